// The methods the command function serves itself: each call's reply, its
// value type and its value, checked against the same call made in C++.

#include "BindingFixtures.h"

#include "vtkDilatrixFilter.h"

#include <vtkNew.h>
#include <vtkPolyData.h>

#include <functional>
#include <ostream>
#include <string>

namespace
{

using binding_test::BeginCall;
using binding_test::CallCommand;
using binding_test::NewHostInterpreter;

/// How a call is carried to the command function.
enum class Route
{
  /// Called directly, as the interpreter calls it after the class look-up.
  Direct,
  /// Sent as a stream through the interpreter's own message processing.
  Interpreter
};

// The strings also become the name suffixes of the parameterized tests instantiated at the end, so
// they must stay distinct and hold nothing but letters, digits and underscores.
std::string RouteName(Route route)
{
  return route == Route::Direct ? "Direct" : "Interpreter";
}

/// How GoogleTest names the route in failure reports.
void PrintTo(Route route, std::ostream* os)
{
  *os << RouteName(route);
}

/// Send `message` on `route` and return the result stream and return value.
binding_test::CallOutcome Send(Route route, vtkClientServerInterpreter* interpreter,
  vtkObjectBase* target, const char* method, const vtkClientServerStream& message)
{
  // The direct route passes the target and the method name as separate parameters, since it skips
  // the interpreter's look-up. The interpreter route leaves both parameters unused, so there the
  // message itself must carry them.
  if (route == Route::Direct)
  {
    return CallCommand(interpreter, target, method, message);
  }
  binding_test::CallOutcome outcome;
  outcome.Returned = interpreter->ProcessStream(message);
  // Assignment copies the stream, so the outcome still holds this call's reply after a later
  // message has replaced the interpreter's last result.
  outcome.Result = interpreter->GetLastResult();
  return outcome;
}

// GoogleTest builds a new fixture for each test and route, so a body starts with its own
// interpreter and a newly created filter. Tests can therefore change the target's scale factor
// without affecting one another.
class BindingReplies : public ::testing::TestWithParam<Route>
{
protected:
  void SetUp() override
  {
    this->Interpreter = NewHostInterpreter();
    // A filter created by the interpreter, as the host creates it.
    this->Target.TakeReference(
      vtkDilatrixFilter::SafeDownCast(this->Interpreter->NewInstance("vtkDilatrixFilter")));
    // The down-cast gives null when the interpreter returned nothing or an object of another
    // class. A fatal failure in SetUp makes GoogleTest skip the test body, which would otherwise
    // work on a null target.
    ASSERT_NE(this->Target, nullptr);
  }

  // Builds one complete message and sends it on the route under test. `arguments` streams whatever
  // follows the method name, and leaving it out makes a call without arguments.
  binding_test::CallOutcome Call(
    const char* method, const std::function<void(vtkClientServerStream&)>& arguments = {})
  {
    vtkClientServerStream message;
    BeginCall(message, this->Target, method);
    // A defaulted std::function is empty, and calling it would throw std::bad_function_call.
    if (arguments)
    {
      arguments(message);
    }
    message << vtkClientServerStream::End;
    return Send(this->GetParam(), this->Interpreter, this->Target, method, message);
  }

  // Declared before Target and so destroyed after it: the filter's reference is released while the
  // interpreter still exists.
  vtkSmartPointer<vtkClientServerInterpreter> Interpreter;
  vtkSmartPointer<vtkDilatrixFilter> Target;
};

/// A call whose reply is one number of a fixed stream type.
struct NumberCase
{
  const char* Method;
  const char* Name; // the name argument, or null for a call without one
  vtkClientServerStream::Types ReplyType;
  // Converting to double lets integer and floating-point methods share one signature. That hides
  // the original type, which is why ReplyType is stated separately. For a call without a name the
  // second argument is null, and those lambdas ignore it.
  std::function<double(vtkDilatrixFilter*, const char*)> InCxx;
};

// Static queries and their per-object counterparts are both listed, with names inside and outside
// the filter's class hierarchy. A row's function must call the same method with the same name as
// its first two fields, or the test would compare two different calls.
const NumberCase NumberCases[] = {
  { "IsTypeOf", "vtkDilatrixFilter", vtkClientServerStream::int32_value,
    [](vtkDilatrixFilter*, const char* n) { return vtkDilatrixFilter::IsTypeOf(n); } },
  { "IsTypeOf", "vtkPassInputTypeAlgorithm", vtkClientServerStream::int32_value,
    [](vtkDilatrixFilter*, const char* n) { return vtkDilatrixFilter::IsTypeOf(n); } },
  { "IsTypeOf", "vtkPolyData", vtkClientServerStream::int32_value,
    [](vtkDilatrixFilter*, const char* n) { return vtkDilatrixFilter::IsTypeOf(n); } },
  { "IsA", "vtkAlgorithm", vtkClientServerStream::int32_value,
    [](vtkDilatrixFilter* f, const char* n) { return f->IsA(n); } },
  { "IsA", "vtkDataSet", vtkClientServerStream::int32_value,
    [](vtkDilatrixFilter* f, const char* n) { return f->IsA(n); } },
  { "GetNumberOfGenerationsFromBaseType", "vtkObjectBase", vtkClientServerStream::int64_value,
    [](vtkDilatrixFilter*, const char* n) {
      return vtkDilatrixFilter::GetNumberOfGenerationsFromBaseType(n);
    } },
  { "GetNumberOfGenerationsFromBaseType", "vtkPassInputTypeAlgorithm",
    vtkClientServerStream::int64_value,
    [](vtkDilatrixFilter*, const char* n) {
      return vtkDilatrixFilter::GetNumberOfGenerationsFromBaseType(n);
    } },
  { "GetNumberOfGenerationsFromBaseType", "vtkPolyData", vtkClientServerStream::int64_value,
    [](vtkDilatrixFilter*, const char* n) {
      // vtkPolyData is no ancestor of the filter, so this row covers the count returned for an
      // unrelated class.
      return vtkDilatrixFilter::GetNumberOfGenerationsFromBaseType(n);
    } },
  { "GetNumberOfGenerationsFromBase", "vtkAlgorithm", vtkClientServerStream::int64_value,
    [](vtkDilatrixFilter* f, const char* n) { return f->GetNumberOfGenerationsFromBase(n); } },
  { "GetNumberOfGenerationsFromBase", "vtkDilatrixFilter", vtkClientServerStream::int64_value,
    [](vtkDilatrixFilter* f, const char* n) { return f->GetNumberOfGenerationsFromBase(n); } },
  { "GetScaleFactor", nullptr, vtkClientServerStream::float64_value,
    [](vtkDilatrixFilter* f, const char*) { return f->GetScaleFactor(); } },
  { "GetScaleFactorMinValue", nullptr, vtkClientServerStream::float64_value,
    [](vtkDilatrixFilter* f, const char*) { return f->GetScaleFactorMinValue(); } },
  { "GetScaleFactorMaxValue", nullptr, vtkClientServerStream::float64_value,
    [](vtkDilatrixFilter* f, const char*) { return f->GetScaleFactorMaxValue(); } },
};

TEST_P(BindingReplies, NumbersHaveTheirStreamTypeAndTheValueOfTheCxxCall)
{
  // Created in C++ and left unmodified. The target is equally fresh, so the getters of both must
  // give the same initial values.
  vtkNew<vtkDilatrixFilter> reference;
  for (const NumberCase& c : NumberCases)
  {
    // Building a std::string from a null pointer is undefined, so a missing name is traced as
    // empty parentheses.
    SCOPED_TRACE(std::string(c.Method) + "(" + (c.Name ? c.Name : "") + ")");
    const binding_test::CallOutcome outcome = this->Call(c.Method, [&](vtkClientServerStream& m) {
      if (c.Name)
      {
        m << c.Name;
      }
    });
    EXPECT_EQ(outcome.Returned, 1);
    // Fatal, because the checks below index message 0; the argument count is fatal for the same
    // reason.
    ASSERT_EQ(outcome.Result.GetNumberOfMessages(), 1);
    EXPECT_EQ(outcome.Result.GetCommand(0), vtkClientServerStream::Reply);
    ASSERT_EQ(outcome.Result.GetNumberOfArguments(0), 1);
    // Checked apart from the value, because reading into a double converts from other number types
    // and would let a reply of the wrong width pass.
    EXPECT_EQ(outcome.Result.GetArgumentType(0, 0), c.ReplyType);
    double value = 0.0;
    ASSERT_TRUE(outcome.Result.GetArgument(0, 0, &value));
    EXPECT_EQ(value, c.InCxx(reference, c.Name));
  }
}

/// The type queries must tell classes apart; otherwise the comparisons above
/// could pass for a binding that answered the same value to everything.
TEST(BindingRepliesOracle, TypeQueriesDistinguishTheirArguments)
{
  EXPECT_EQ(vtkDilatrixFilter::IsTypeOf("vtkPassInputTypeAlgorithm"), 1);
  EXPECT_EQ(vtkDilatrixFilter::IsTypeOf("vtkPolyData"), 0);
  // vtkObjectBase is the root above vtkPassInputTypeAlgorithm, so the filter is more generations
  // away from it and the two counts must differ.
  EXPECT_NE(vtkDilatrixFilter::GetNumberOfGenerationsFromBaseType("vtkObjectBase"),
    vtkDilatrixFilter::GetNumberOfGenerationsFromBaseType("vtkPassInputTypeAlgorithm"));
}

/// The reply of a call whose value is an object; null when it is not one.
vtkObjectBase* ReplyObject(const binding_test::CallOutcome& outcome)
{
  // The checks are non-fatal because GoogleTest's ASSERT macros return void and cannot be used in
  // a function that returns a pointer.
  EXPECT_EQ(outcome.Returned, 1);
  EXPECT_EQ(outcome.Result.GetNumberOfMessages(), 1);
  EXPECT_EQ(outcome.Result.GetCommand(0), vtkClientServerStream::Reply);
  EXPECT_EQ(outcome.Result.GetNumberOfArguments(0), 1);
  EXPECT_EQ(outcome.Result.GetArgumentType(0, 0), vtkClientServerStream::vtk_object_pointer);
  // Stays null if the read fails. A null result alone therefore does not show that the reply held
  // a null object; the check on GetArgument tells the two apart.
  vtkObjectBase* object = nullptr;
  EXPECT_TRUE(outcome.Result.GetArgument(0, 0, &object));
  return object;
}

TEST_P(BindingReplies, NewAndNewInstanceReplyAFreshFilterOwnedByTheCaller)
{
  for (const char* method : { "New", "NewInstance" })
  {
    SCOPED_TRACE(method);
    vtkObjectBase* created = ReplyObject(this->Call(method));
    ASSERT_NE(created, nullptr);
    // The interpreter's own result stream holds a reference while it keeps
    // the reply; clearing it leaves the caller's.
    this->Interpreter->ClearLastResult();
    // Catches a reply that hands back the target itself instead of a new filter.
    EXPECT_NE(created, this->Target.GetPointer());
    EXPECT_STREQ(created->GetClassName(), "vtkDilatrixFilter");
    // The reply stream holds a plain pointer: the one reference is ours.
    EXPECT_EQ(created->GetReferenceCount(), 1);
    // Gives up the caller's reference; without this the filter would leak on each pass of the
    // loop.
    created->Delete();
  }
}

TEST_P(BindingReplies, SafeDownCastRepliesFiltersAndNullForEverythingElse)
{
  vtkNew<vtkDilatrixFilter> other;
  vtkNew<vtkPolyData> foreign;
  struct
  {
    const char* Label;
    vtkObjectBase* Argument;
    vtkObjectBase* Expected;
  } const cases[] = {
    { "the target", this->Target, this->Target },
    { "another filter", other, other },
    { "a foreign object", foreign, nullptr },
    { "null", nullptr, nullptr },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Label);
    // A refused cast still has to reply one argument of object type, holding null. ReplyObject
    // checks that form, so an empty reply or an error fails here even where null is expected.
    EXPECT_EQ(ReplyObject(this->Call("SafeDownCast",
                [&](vtkClientServerStream& m) { m << c.Argument; })),
      c.Expected);
  }
}

TEST_P(BindingReplies, SetScaleFactorStoresTheClampedValueAndWritesNoReply)
{
  struct
  {
    const char* Label;
    std::function<void(vtkClientServerStream&)> Argument;
    // Must equal the number that Argument streams, as the reference filter is set from it. 0.75f
    // converts to double exactly; a value such as 0.1f would not equal the double 0.1.
    double Value;
  } const cases[] = {
    { "double above the range", [](vtkClientServerStream& m) { m << 3.5; }, 3.5 },
    { "double below the range", [](vtkClientServerStream& m) { m << -7.0; }, -7.0 },
    { "double inside the range", [](vtkClientServerStream& m) { m << 0.25; }, 0.25 },
    { "32-bit integer", [](vtkClientServerStream& m) { m << vtkTypeInt32(-1); }, -1.0 },
    { "32-bit float", [](vtkClientServerStream& m) { m << 0.75f; }, 0.75 },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Label);
    vtkNew<vtkDilatrixFilter> reference;
    // The expected clamping comes from the C++ setter itself, so the table needs no copy of the
    // range limits.
    reference->SetScaleFactor(c.Value);

    vtkClientServerStream message;
    BeginCall(message, this->Target, "SetScaleFactor");
    c.Argument(message);
    message << vtkClientServerStream::End;
    if (this->GetParam() == Route::Direct)
    {
      // What the result held before the call is still there after it.
      binding_test::CallOutcome outcome;
      // Call cannot be used here, because the result stream has to hold a message before the
      // command function runs. A setter that reset the stream or appended a reply would change the
      // count or the text checked below.
      outcome.Result << vtkClientServerStream::Reply << "before" << vtkClientServerStream::End;
      outcome.Returned = vtkDilatrixFilterCommand(
        this->Interpreter, this->Target, "SetScaleFactor", message, outcome.Result, nullptr);
      EXPECT_EQ(outcome.Returned, 1);
      const char* kept = nullptr;
      ASSERT_EQ(outcome.Result.GetNumberOfMessages(), 1);
      ASSERT_TRUE(outcome.Result.GetArgument(0, 0, &kept));
      EXPECT_STREQ(kept, "before");
    }
    else
    {
      EXPECT_EQ(this->Interpreter->ProcessStream(message), 1);
      // From the second case on, the previous GetScaleFactor reply was the last result, so a count
      // of zero also shows that it was cleared.
      EXPECT_EQ(this->Interpreter->GetLastResult().GetNumberOfMessages(), 0);
    }
    // The stored value is checked first on the object and then through the binding, which
    // separates a faulty setter call from a faulty getter call.
    EXPECT_EQ(this->Target->GetScaleFactor(), reference->GetScaleFactor());

    const binding_test::CallOutcome read = this->Call("GetScaleFactor");
    double value = 0.0;
    ASSERT_TRUE(read.Result.GetArgument(0, 0, &value));
    EXPECT_EQ(value, reference->GetScaleFactor());
  }
}

TEST_P(BindingReplies, SetScaleFactorThreePointFiveReadsBackAsOne)
{
  vtkClientServerStream message;
  BeginCall(message, this->Target, "SetScaleFactor") << 3.5 << vtkClientServerStream::End;
  ASSERT_EQ(Send(this->GetParam(), this->Interpreter, this->Target, "SetScaleFactor", message)
              .Returned,
    1);
  const binding_test::CallOutcome read = this->Call("GetScaleFactor");
  double value = 0.0;
  ASSERT_TRUE(read.Result.GetArgument(0, 0, &value));
  // The expected value is a literal, not taken from a reference filter, so an upper limit other
  // than 1.0 fails here even if the binding and C++ agree: 3.5 must come back as 1.0.
  EXPECT_EQ(value, 1.0);
}

// Runs each parameterized test above once per route, with RouteName supplying the last part of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Routes, BindingReplies,
  ::testing::Values(Route::Direct, Route::Interpreter),
  [](const ::testing::TestParamInfo<Route>& info) { return RouteName(info.param); });

} // namespace
