// Registration of the filter with interpreters, and the names the host finds
// the binding functions under.

#include "BindingFixtures.h"

#include "vtkDilatrixFilter.h"

#include <vtkClientServerID.h>
#include <vtkNew.h>

#include <dlfcn.h>

#include <cstddef>
#include <new>
#include <string>

namespace
{

using binding_test::CountEvents;
using binding_test::NewHostInterpreter;

TEST(BindingRegistration, HostInterpretersCreateFiltersByClassName)
{
  const auto interpreter = NewHostInterpreter();
  EXPECT_TRUE(interpreter->HasCommandFunction("vtkDilatrixFilter"));

  vtkObjectBase* created = interpreter->NewInstance("vtkDilatrixFilter");
  ASSERT_NE(created, nullptr);
  EXPECT_STREQ(created->GetClassName(), "vtkDilatrixFilter");
  EXPECT_EQ(created->GetReferenceCount(), 1);
  created->Delete();

  // The host's own way: a New message naming the class and an id.
  vtkClientServerStream message;
  message << vtkClientServerStream::New << "vtkDilatrixFilter" << vtkClientServerID(7)
          << vtkClientServerStream::End;
  ASSERT_EQ(interpreter->ProcessStream(message), 1);
  vtkObjectBase* held = interpreter->GetObjectFromID(vtkClientServerID(7));
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->IsA("vtkDilatrixFilter"));
}

/// Functions another party registered under the filter's key first. A
/// registration that reaches such an interpreter is refused by it with one
/// error per function, which is what makes a registration visible.
vtkObjectBase* OtherNewInstance(void*)
{
  return nullptr;
}
int OtherCommand(vtkClientServerInterpreter*, vtkObjectBase*, const char*,
  const vtkClientServerStream&, vtkClientServerStream&, void*)
{
  return 0;
}

/// The number of registrations that reached `interpreter`, from the refusals
/// it reported.
int Registrations(const binding_test::EventCounter& refusals)
{
  int functions = 0;
  for (const std::string& text : refusals.Texts)
  {
    if (text.find("Ignoring duplicate") != std::string::npos &&
      text.find("vtkDilatrixFilter") != std::string::npos)
    {
      ++functions;
    }
  }
  EXPECT_EQ(functions % 2, 0) << "a registration adds both functions";
  return functions / 2;
}

TEST(BindingRegistration, RegistersOnceForTheSameInterpreterAndAgainAfterAnother)
{
  vtkNew<vtkClientServerInterpreter> first;
  vtkNew<vtkClientServerInterpreter> second;
  first->AddNewInstanceFunction("vtkDilatrixFilter", &OtherNewInstance);
  first->AddCommandFunction("vtkDilatrixFilter", &OtherCommand);
  const auto refusals = CountEvents(first, vtkCommand::ErrorEvent);

  // Whatever earlier tests registered with, the record now names `second`.
  vtkDilatrixFilter_Init(second);
  ASSERT_TRUE(second->HasCommandFunction("vtkDilatrixFilter"));

  struct
  {
    const char* Label;
    void (*Initialize)(vtkClientServerInterpreter*);
    vtkClientServerInterpreter* With;
    int Registrations; // reaching `first` so far
  } const steps[] = {
    { "first registration", &vtkDilatrixFilter_Init, first, 1 },
    { "the same interpreter again", &vtkDilatrixFilter_Init, first, 1 },
    { "the module initialiser, same interpreter", &DilatrixModuleCS_Initialize, first, 1 },
    { "a null interpreter", &DilatrixModuleCS_Initialize, nullptr, 1 },
    { "the same interpreter after the null one", &vtkDilatrixFilter_Init, first, 1 },
    { "the other interpreter", &vtkDilatrixFilter_Init, second, 1 },
    { "back to the first", &vtkDilatrixFilter_Init, first, 2 },
    { "the first once more", &DilatrixModuleCS_Initialize, first, 2 },
    { "the other interpreter again", &DilatrixModuleCS_Initialize, second, 2 },
    { "back to the first again", &DilatrixModuleCS_Initialize, first, 3 },
  };
  for (const auto& step : steps)
  {
    SCOPED_TRACE(step.Label);
    step.Initialize(step.With);
    EXPECT_EQ(Registrations(*refusals), step.Registrations);
  }
}

/// An interpreter that always lives at the same address, so that a new one
/// takes the place of a destroyed one as the heap is free to arrange.
class vtkSameAddressInterpreter : public vtkClientServerInterpreter
{
public:
  static vtkSameAddressInterpreter* New()
  {
    auto* interpreter = new vtkSameAddressInterpreter;
    interpreter->InitializeObjectBase();
    return interpreter;
  }
  static void* operator new(std::size_t size);
  static void operator delete(void*) {}
};

alignas(vtkSameAddressInterpreter) unsigned char SameAddress[sizeof(vtkSameAddressInterpreter)];

void* vtkSameAddressInterpreter::operator new(std::size_t size)
{
  if (size > sizeof(SameAddress))
  {
    throw std::bad_alloc();
  }
  return SameAddress;
}

TEST(BindingRegistration, AnInterpreterInTheAddressOfADestroyedOneIsRegistered)
{
  vtkSameAddressInterpreter* old = vtkSameAddressInterpreter::New();
  DilatrixModuleCS_Initialize(old);
  ASSERT_TRUE(old->HasCommandFunction("vtkDilatrixFilter"));
  old->Delete();

  vtkSameAddressInterpreter* successor = vtkSameAddressInterpreter::New();
  ASSERT_EQ(static_cast<void*>(successor), static_cast<void*>(SameAddress));
  ASSERT_FALSE(successor->HasCommandFunction("vtkDilatrixFilter"));
  DilatrixModuleCS_Initialize(successor);
  EXPECT_TRUE(successor->HasCommandFunction("vtkDilatrixFilter"));
  vtkObjectBase* created = successor->NewInstance("vtkDilatrixFilter");
  ASSERT_NE(created, nullptr);
  EXPECT_STREQ(created->GetClassName(), "vtkDilatrixFilter");
  created->Delete();
  successor->Delete();
}

/// The host looks the functions up by name: the module initialiser plain,
/// the others under their C++ names, all with default visibility (the test
/// program exports its dynamic symbols, which hidden ones never are).
TEST(BindingRegistration, FunctionsAreExportedUnderTheirPlainOrDecoratedNames)
{
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  struct
  {
    const char* Symbol;
    void* Address;
  } const exported[] = {
    { "DilatrixModuleCS_Initialize", reinterpret_cast<void*>(&DilatrixModuleCS_Initialize) },
    { "_Z22vtkDilatrixFilter_InitP26vtkClientServerInterpreter",
      reinterpret_cast<void*>(&vtkDilatrixFilter_Init) },
    { "_Z25DilatrixModuleModule_InitP26vtkClientServerInterpreter",
      reinterpret_cast<void*>(&DilatrixModuleModule_Init) },
    { "_Z24vtkDilatrixFilterCommandP26vtkClientServerInterpreterP13vtkObjectBasePKcRK21"
      "vtkClientServerStreamRS5_Pv",
      reinterpret_cast<void*>(&vtkDilatrixFilterCommand) },
  };
  for (const auto& e : exported)
  {
    SCOPED_TRACE(e.Symbol);
    EXPECT_EQ(dlsym(self, e.Symbol), e.Address);
  }
  for (const char* plain : { "vtkDilatrixFilter_Init", "DilatrixModuleModule_Init",
         "vtkDilatrixFilterCommand" })
  {
    SCOPED_TRACE(plain);
    EXPECT_EQ(dlsym(self, plain), nullptr);
  }
  dlclose(self);
}

} // namespace
