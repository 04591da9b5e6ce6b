// Calls the filter does not serve itself reach the platform's command
// function for vtkPassInputTypeAlgorithm, registered as the host registers it.

#include "BindingFixtures.h"

#include "vtkDilatrixFilter.h"

#include <vtkAlgorithmOutput.h>
#include <vtkDataObject.h>
#include <vtkInformation.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkTrivialProducer.h>

#include <string>

namespace
{

using binding_test::BeginCall;
using binding_test::CallCommand;
using binding_test::IsTextOnlyError;
using binding_test::MethodNotFoundText;
using binding_test::NewHostInterpreter;

// Sends calls for inherited methods through the filter's command function and checks who answers
// them and with what. The fixture's tests use an interpreter holding the platform's wrappers and
// look at the filter's state or the reply; a bare interpreter then shows such calls failing. The
// last tests register a scripted function under the base class's name, so that they can see what
// is handed on and how its return value and error shape the final answer. The script and its
// record are static, so a test sets what it relies on before calling.
class BindingBaseClass : public ::testing::Test
{
protected:
  void SetUp() override
  {
    this->Interpreter = NewHostInterpreter();
    // A fatal failure here keeps the test body from running, so a platform without this wrapper
    // shows up as a set-up failure and not as a wrong reply.
    ASSERT_TRUE(this->Interpreter->HasCommandFunction("vtkPassInputTypeAlgorithm"));
    this->Producer->SetOutput(this->Data);
  }

  vtkSmartPointer<vtkClientServerInterpreter> Interpreter;
  vtkNew<vtkDilatrixFilter> Filter;
  vtkNew<vtkPolyData> Data;
  vtkNew<vtkTrivialProducer> Producer;
};

TEST_F(BindingBaseClass, SetInputConnectionConnectsTheProducer)
{
  vtkClientServerStream message;
  // BeginCall writes only the command, the target and the method name; the arguments and End must
  // follow, or the message stays incomplete. The port goes in as a vtkObjectBase pointer, the type
  // in which a stream carries objects.
  BeginCall(message, this->Filter, "SetInputConnection")
    << vtkTypeInt32(0) << static_cast<vtkObjectBase*>(this->Producer->GetOutputPort(0))
    << vtkClientServerStream::End;
  const binding_test::CallOutcome outcome =
    CallCommand(this->Interpreter, this->Filter, "SetInputConnection", message);
  EXPECT_EQ(outcome.Returned, 1);
  // Fatal, because the next line reads connection 0 and needs it to exist.
  ASSERT_EQ(this->Filter->GetNumberOfInputConnections(0), 1);
  EXPECT_EQ(this->Filter->GetInputConnection(0, 0), this->Producer->GetOutputPort(0));
}

TEST_F(BindingBaseClass, SetInputArrayToProcessWithTheProxysFiveValuesSelectsThePointArray)
{
  // What the proxy's array selection sends: index, port, connection, field
  // association and array name.
  vtkClientServerStream message;
  // No array of this name has to exist: the filter is never updated, and the call only records the
  // selection under index 0, where it is read back below.
  BeginCall(message, this->Filter, "SetInputArrayToProcess")
    << vtkTypeInt32(0) << vtkTypeInt32(0) << vtkTypeInt32(0)
    << vtkTypeInt32(vtkDataObject::FIELD_ASSOCIATION_POINTS) << "disp [2]"
    << vtkClientServerStream::End;
  const binding_test::CallOutcome outcome =
    CallCommand(this->Interpreter, this->Filter, "SetInputArrayToProcess", message);
  EXPECT_EQ(outcome.Returned, 1);
  vtkInformation* selection = this->Filter->GetInputArrayInformation(0);
  ASSERT_NE(selection, nullptr);
  EXPECT_STREQ(selection->Get(vtkDataObject::FIELD_NAME()), "disp [2]");
  EXPECT_EQ(selection->Get(vtkDataObject::FIELD_ASSOCIATION()),
    vtkDataObject::FIELD_ASSOCIATION_POINTS);
}

TEST_F(BindingBaseClass, GetNumberOfInputPortsRepliesTheAlgorithmsCount)
{
  vtkClientServerStream message;
  BeginCall(message, this->Filter, "GetNumberOfInputPorts") << vtkClientServerStream::End;
  const binding_test::CallOutcome outcome =
    CallCommand(this->Interpreter, this->Filter, "GetNumberOfInputPorts", message);
  EXPECT_EQ(outcome.Returned, 1);
  ASSERT_EQ(outcome.Result.GetNumberOfMessages(), 1);
  EXPECT_EQ(outcome.Result.GetCommand(0), vtkClientServerStream::Reply);
  // The type is checked apart from the value, so a reply holding the right number in another
  // integer type fails.
  EXPECT_EQ(outcome.Result.GetArgumentType(0, 0), vtkClientServerStream::int32_value);
  vtkTypeInt32 ports = -1;
  ASSERT_TRUE(outcome.Result.GetArgument(0, 0, &ports));
  // Compared with the filter's own answer, so the test holds for whatever number of ports the
  // filter has.
  EXPECT_EQ(ports, this->Filter->GetNumberOfInputPorts());
}

/// Without the platform's wrapper for the base class the same calls find no
/// method: the ones above were served by that wrapper and nothing else.
TEST(BindingBaseClassAbsent, BaseClassCallsEndInTheMethodNotFoundError)
{
  // Made directly and not by the host's initialiser, so the registered callbacks do not run on it
  // and only the plug-in's own classes are added.
  vtkNew<vtkClientServerInterpreter> bare;
  DilatrixModuleCS_Initialize(bare);
  ASSERT_FALSE(bare->HasCommandFunction("vtkPassInputTypeAlgorithm"));
  vtkNew<vtkDilatrixFilter> filter;
  // One method comes from vtkAlgorithm and one from vtkObject. Neither takes arguments, so a wrong
  // argument list cannot be the cause of the error.
  for (const char* method : { "GetNumberOfInputPorts", "Modified" })
  {
    SCOPED_TRACE(method);
    vtkClientServerStream message;
    BeginCall(message, filter, method) << vtkClientServerStream::End;
    const binding_test::CallOutcome outcome = CallCommand(bare, filter, method, message);
    EXPECT_EQ(outcome.Returned, 0);
    EXPECT_TRUE(IsTextOnlyError(outcome.Result, MethodNotFoundText(method)));
  }
}

/// A stand-in for the base class's command function whose answer a test
/// chooses, to see what the filter's command function does with it.
struct ScriptedBaseClass
{
  // Command gets no instance and ignores its last parameter, so the answer to give and the record
  // of the call are static. They keep their values from one test to the next.
  static int Returns;
  static vtkClientServerStream Writes;
  static int Calls;
  static vtkObjectBase* SeenObject;
  static std::string SeenMethod;
  // Kept for comparing addresses only: the streams belong to the caller and may be gone once the
  // call is over.
  static const vtkClientServerStream* SeenMessage;
  static vtkClientServerStream* SeenResult;

  static int Command(vtkClientServerInterpreter*, vtkObjectBase* object, const char* method,
    const vtkClientServerStream& message, vtkClientServerStream& result, void*)
  {
    ++Calls;
    SeenObject = object;
    // A std::string cannot be assigned from a null pointer, so a null name is recorded as empty.
    SeenMethod = method ? method : "";
    SeenMessage = &message;
    SeenResult = &result;
    // Assignment replaces whatever the result stream held, so the caller sees exactly the scripted
    // messages.
    result = Writes;
    return Returns;
  }
};
int ScriptedBaseClass::Returns = 0;
vtkClientServerStream ScriptedBaseClass::Writes;
int ScriptedBaseClass::Calls = 0;
vtkObjectBase* ScriptedBaseClass::SeenObject = nullptr;
std::string ScriptedBaseClass::SeenMethod;
const vtkClientServerStream* ScriptedBaseClass::SeenMessage = nullptr;
vtkClientServerStream* ScriptedBaseClass::SeenResult = nullptr;

TEST(BindingBaseClassAnswer, DecidesTheReturnValueAndWhichErrorRemains)
{
  vtkNew<vtkClientServerInterpreter> interpreter;
  DilatrixModuleCS_Initialize(interpreter);
  // Registered under the superclass's name, by which the filter's command function finds where to
  // hand a call on.
  interpreter->AddCommandFunction("vtkPassInputTypeAlgorithm", &ScriptedBaseClass::Command);
  vtkNew<vtkDilatrixFilter> filter;

  vtkClientServerStream reply;
  reply << vtkClientServerStream::Reply << vtkTypeInt32(7) << vtkClientServerStream::End;
  vtkClientServerStream detailed;
  // Text followed by the 32-bit integer 0, the shape IsCastError tests for. The second argument is
  // what sets this error apart from the plain one below.
  detailed << vtkClientServerStream::Error << "detailed" << vtkTypeInt32(0)
           << vtkClientServerStream::End;
  vtkClientServerStream plain;
  plain << vtkClientServerStream::Error << "plain" << vtkClientServerStream::End;

  // Both errors make the base class return 0, yet they end differently: the two-argument error
  // reaches the caller unchanged, while the one-argument error is replaced by the method-not-found
  // text.
  struct
  {
    const char* Label;
    int BaseReturns;
    const vtkClientServerStream* BaseWrites;
    int Returned;
    const vtkClientServerStream* Expected; // null: the method-not-found error
  } const cases[] = {
    { "handled by the base class", 1, &reply, 1, &reply },
    { "base-class error with more than its text", 0, &detailed, 0, &detailed },
    { "base-class error with its text alone", 0, &plain, 0, nullptr },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Label);
    ScriptedBaseClass::Returns = c.BaseReturns;
    ScriptedBaseClass::Writes = *c.BaseWrites;
    // Reset for each case, so that the count of 1 below means one call per case and not a running
    // total.
    ScriptedBaseClass::Calls = 0;
    vtkClientServerStream message;
    BeginCall(message, filter, "Unserved") << vtkClientServerStream::End;
    vtkClientServerStream result;
    // Called directly and not through CallCommand, because the test needs the address of the very
    // result stream that is passed in.
    const int returned =
      vtkDilatrixFilterCommand(interpreter, filter, "Unserved", message, result, nullptr);

    EXPECT_EQ(ScriptedBaseClass::Calls, 1);
    EXPECT_EQ(ScriptedBaseClass::SeenObject, filter.GetPointer());
    EXPECT_EQ(ScriptedBaseClass::SeenMethod, "Unserved");
    // Same addresses, not just equal contents: the base class must get the caller's own message
    // and write into the caller's own result.
    EXPECT_EQ(ScriptedBaseClass::SeenMessage, &message);
    EXPECT_EQ(ScriptedBaseClass::SeenResult, &result);
    EXPECT_EQ(returned, c.Returned);
    if (c.Expected)
    {
      EXPECT_TRUE(binding_test::SameStream(result, *c.Expected));
    }
    else
    {
      EXPECT_TRUE(IsTextOnlyError(result, MethodNotFoundText("Unserved")));
    }
  }
}

/// A call the filter serves itself never reaches the base class.
TEST(BindingBaseClassAnswer, OwnMethodsAreNotHandedOn)
{
  vtkNew<vtkClientServerInterpreter> interpreter;
  DilatrixModuleCS_Initialize(interpreter);
  interpreter->AddCommandFunction("vtkPassInputTypeAlgorithm", &ScriptedBaseClass::Command);
  vtkNew<vtkDilatrixFilter> filter;
  // The count outlives a test: the one above leaves it at 1 when both run in the same process.
  ScriptedBaseClass::Calls = 0;
  vtkClientServerStream message;
  BeginCall(message, filter, "GetScaleFactor") << vtkClientServerStream::End;
  // The return value of 1 shows that the call was served, so the zero count below cannot come from
  // a call that simply failed.
  EXPECT_EQ(CallCommand(interpreter, filter, "GetScaleFactor", message).Returned, 1);
  EXPECT_EQ(ScriptedBaseClass::Calls, 0);
}

} // namespace
