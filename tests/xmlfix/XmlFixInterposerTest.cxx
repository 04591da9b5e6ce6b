// The XML work-around library, preloaded into this test (ctest sets
// LD_PRELOAD): parsers made through it defer no reparsing, and it leaves
// alone what it must not touch. This program does not link libexpat; the
// libraries it opens bring it, or a stand-in.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace
{
void* Open(const char* path, int mode)
{
  void* library = dlopen(path, mode);
  EXPECT_NE(library, nullptr) << dlerror();
  return library;
}

template <typename Function>
Function Find(void* library, const char* name)
{
  void* symbol = dlsym(library, name);
  EXPECT_NE(symbol, nullptr) << name;
  return reinterpret_cast<Function>(symbol);
}

// The library that a call of XML_ParserCreate from anywhere reaches first.
std::string FirstProviderOf(const char* name)
{
  Dl_info info;
  void* symbol = dlsym(RTLD_DEFAULT, name);
  return symbol && dladdr(symbol, &info) && info.dli_fname ? info.dli_fname : "";
}

TEST(XmlFixInterposer, IsPreloaded)
{
  EXPECT_NE(FirstProviderOf("XML_ParserCreate").find("libdilatrix-xmlfix"), std::string::npos)
    << FirstProviderOf("XML_ParserCreate");
}

// (namespaces, created through the work-around)
class XmlFixDeferral : public ::testing::TestWithParam<bool>
{
};

TEST_P(XmlFixDeferral, TurnsItOffForALibexpatOutsideTheGlobalScope)
{
  void* probe = Open(DILATRIX_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(probe, nullptr);
  auto startTagSeen = Find<int (*)(int, int)>(probe, "ProbeStartTagSeen");
  auto expatDefers = Find<int (*)()>(probe, "ProbeExpatDefers");
  const int namespaces = GetParam() ? 1 : 0;

  EXPECT_EQ(startTagSeen(namespaces, 0), 1) << "a parser made through the work-around";
  // Without it the same input shows the fault where libexpat can defer.
  EXPECT_EQ(startTagSeen(namespaces, 1), expatDefers() ? 0 : 1) << "a parser made by libexpat itself";
  dlclose(probe);
}

INSTANTIATE_TEST_SUITE_P(Creators, XmlFixDeferral, ::testing::Bool(),
  [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? std::string("XML_ParserCreateNS") : std::string("XML_ParserCreate");
  });

// Run in a process of its own: the stand-in, loaded into the global scope,
// would serve every later caller.
TEST(XmlFixWithoutDeferralFunction, HandsTheParserBackUntouched)
{
  // A real libexpat with the function is in memory too, outside the global
  // scope: the work-around must not hand the stand-in's parser to it.
  void* probe = Open(DILATRIX_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
  void* fake = Open(DILATRIX_FAKE_EXPAT, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(fake, nullptr);
  auto marker = Find<char* (*)()>(fake, "FakeExpatMarker")();
  auto create = reinterpret_cast<void* (*)(const char*)>(dlsym(RTLD_DEFAULT, "XML_ParserCreate"));
  auto createNS = reinterpret_cast<void* (*)(const char*, char)>(dlsym(RTLD_DEFAULT, "XML_ParserCreateNS"));
  ASSERT_NE(FirstProviderOf("XML_ParserCreate").find("libdilatrix-xmlfix"), std::string::npos);
  EXPECT_EQ(create(nullptr), marker);
  EXPECT_EQ(createNS(nullptr, '|'), marker + 1);
  if (probe)
  {
    dlclose(probe);
  }
}
}
