// The plug-in object as the host reads it: identity, the two list-filling
// operations and the interpreter callback.

#include "PluginLibrary.h"

#include "DilatrixResources.h"

#include <vtkClientServerInterpreter.h>
#include <vtkClientServerStream.h>
#include <vtkObjectBase.h>
#include <vtkPVPlugin.h>
#include <vtkPVServerManagerPluginInterface.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Each test gets its own fixture, which opens the library and fetches the plug-in object through
// the generic entry point. The tests then reach that one object through two interfaces. A failed
// assertion in SetUp keeps the test body from running, so the bodies use both pointers without
// checking them again.
class PluginObject : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(this->Library.IsOpen()) << PluginLibrary::LastError();
    auto instance = this->Library.Function("pv_plugin_instance");
    ASSERT_NE(instance, nullptr);
    this->Plugin = instance();
    ASSERT_NE(this->Plugin, nullptr);
    // The host reaches the server-manager side with this cross cast.
    this->ServerManager = dynamic_cast<vtkPVServerManagerPluginInterface*>(this->Plugin);
    // The cast gives null if the object does not also derive from the server-manager interface.
    ASSERT_NE(this->ServerManager, nullptr);
  }

  // This member holds the library reference; the two pointers below are borrowed from it, are not
  // deleted by the tests and are invalid once it closes.
  PluginLibrary Library;
  vtkPVPlugin* Plugin = nullptr;
  vtkPVServerManagerPluginInterface* ServerManager = nullptr;
};

struct TextGetterCase
{
  const char* Name;
  // Wrapping each member call in a function lets one loop run the same checks on every getter.
  std::function<const char*(vtkPVPlugin*)> Get;
  const char* Expected;
};

TEST_F(PluginObject, TextGettersAnswerTheirConstants)
{
  const TextGetterCase cases[] = {
    { "GetPluginName", [](vtkPVPlugin* p) { return p->GetPluginName(); }, "Dilatrix" },
    { "GetPluginVersionString", [](vtkPVPlugin* p) { return p->GetPluginVersionString(); },
      "1.0" },
    // Empty, not null: the host copies it into a std::string.
    { "GetRequiredPlugins", [](vtkPVPlugin* p) { return p->GetRequiredPlugins(); }, "" },
    { "GetDescription", [](vtkPVPlugin* p) { return p->GetDescription(); },
      "This plugin provides the Dilatrix filter" },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    const char* first = c.Get(this->Plugin);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, c.Expected);
    // The comparison is by content, so the first pointer must still be readable after the second
    // call.
    EXPECT_STREQ(c.Get(this->Plugin), first) << "answers must not change between calls";
  }
}

TEST_F(PluginObject, HasNoLicenceAndIsRequiredNowhere)
{
  // Null is the expected answer for no licence text, unlike the required plug-ins above, where an
  // empty string is expected.
  EXPECT_EQ(this->Plugin->GetEULA(), nullptr);
  EXPECT_FALSE(this->Plugin->GetRequiredOnServer());
  EXPECT_FALSE(this->Plugin->GetRequiredOnClient());
}

// The two fillers belong to different interfaces, so Fill receives both pointers and each case
// uses the one it needs.
struct ListCase
{
  const char* Name;
  std::function<void(vtkPVPlugin*, vtkPVServerManagerPluginInterface*, std::vector<std::string>&)>
    Fill;
  const char* (*Expected)();
};

TEST_F(PluginObject, ListFillersAppendAFreshCopyAndKeepWhatWasThere)
{
  const ListCase cases[] = {
    { "GetXMLs",
      [](vtkPVPlugin*, vtkPVServerManagerPluginInterface* sm, std::vector<std::string>& list) {
        sm->GetXMLs(list);
      },
      &dilatrix::ProxyDefinitionXML },
    { "GetBinaryResources",
      [](vtkPVPlugin* p, vtkPVServerManagerPluginInterface*, std::vector<std::string>& list) {
        p->GetBinaryResources(list);
      },
      &dilatrix::HelpCollectionBase64 },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    const std::string expected = c.Expected();
    // An empty expected text would let a filler that appends an empty string pass unnoticed.
    ASSERT_FALSE(expected.empty());

    std::vector<std::string> list = { "first entry of another plug-in", "second entry" };
    c.Fill(this->Plugin, this->ServerManager, list);
    // The list must grow from 2 entries to 3; stopping here on a mismatch also protects the
    // indexing below.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "first entry of another plug-in");
    EXPECT_EQ(list[1], "second entry");
    EXPECT_EQ(list[2], expected);

    // A second call appends another, independent copy.
    list[2].assign("overwritten by the host");
    c.Fill(this->Plugin, this->ServerManager, list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2], "overwritten by the host");
    // Entry 3 must hold the original text although entry 2 was overwritten, which shows that the
    // host's edits do not reach the plug-in's source text.
    EXPECT_EQ(list[3], expected);
  }
}

TEST_F(PluginObject, InterpreterCallbackRegistersTheFilter)
{
  auto callback = this->ServerManager->GetInitializeInterpreterCallback();
  ASSERT_NE(callback, nullptr);

  auto interpreter = vtkSmartPointer<vtkClientServerInterpreter>::New();
  // Checking first that the name is unknown proves that the callback made the registration.
  ASSERT_FALSE(interpreter->HasCommandFunction("vtkDilatrixFilter"));
  callback(interpreter);
  EXPECT_TRUE(interpreter->HasCommandFunction("vtkDilatrixFilter"));

  // The interpreter now makes filters by class name...
  vtkObjectBase* filter = interpreter->NewInstance("vtkDilatrixFilter");
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(filter->GetClassName(), "vtkDilatrixFilter");
  // IsA also accepts the names of base classes, so this checks the filter's ancestry rather than
  // its own name.
  EXPECT_TRUE(filter->IsA("vtkPassInputTypeAlgorithm"));

  // ...and executes method calls on them.
  vtkClientServerStream calls;
  calls << vtkClientServerStream::Invoke << filter << "SetScaleFactor" << 0.25
        << vtkClientServerStream::End;
  calls << vtkClientServerStream::Invoke << filter << "GetScaleFactor"
        << vtkClientServerStream::End;
  // The two messages run in order and a zero result means failure. The last result then belongs to
  // the second message, the getter's reply.
  EXPECT_NE(interpreter->ProcessStream(calls), 0);
  const vtkClientServerStream& reply = interpreter->GetLastResult();
  ASSERT_EQ(reply.GetCommand(0), vtkClientServerStream::Reply);
  double factor = 0.0;
  ASSERT_TRUE(reply.GetArgument(0, 0, &factor));
  // 0.25 has an exact binary form and lies within [-1, 1], so it must return unchanged; it also
  // differs from the initial 0.0.
  EXPECT_EQ(factor, 0.25);

  // The filter's code lives in the library: release it before the fixture
  // closes the library.
  filter->Delete();
}
}
