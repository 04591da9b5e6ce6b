// Calls no method accepts, and objects that are not filters: the exact error
// replies, the return value 0, and no change to the filter.

#include "BindingFixtures.h"

#include "vtkDilatrixFilter.h"

#include <vtkNew.h>
#include <vtkObject.h>
#include <vtkPolyData.h>
#include <vtkTrivialProducer.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using binding_test::BeginCall;
using binding_test::CallCommand;
using binding_test::CastErrorText;
using binding_test::IsCastError;
using binding_test::IsTextOnlyError;
using binding_test::MethodNotFoundText;
using binding_test::NewHostInterpreter;

using Arguments = std::function<void(vtkClientServerStream&)>;

// Append writes only the arguments: BeginCall has already written the target and the name, and the
// test adds End. An empty Append stands for a call without arguments. Method is a std::string
// because one row builds its name at run time, and the expected error text is put together from
// it.
struct UnservedCall
{
  const char* Label;
  std::string Method;
  Arguments Append;
};

std::vector<UnservedCall> UnservedCalls()
{
  // The rows fail by name, by argument count or by argument type. The string "3.5" belongs to the
  // last kind: it must be refused, not parsed into a number.
  return {
    { "unknown method", "Frobnicate", {} },
    { "lower-case new", "new", {} },
    { "SetScaleFactor without a value", "SetScaleFactor", {} },
    { "SetScaleFactor with a string", "SetScaleFactor",
      [](vtkClientServerStream& m) { m << "3.5"; } },
    { "SetScaleFactor with two values", "SetScaleFactor",
      [](vtkClientServerStream& m) { m << 0.25 << 0.25; } },
    { "GetScaleFactor with an extra argument", "GetScaleFactor",
      [](vtkClientServerStream& m) { m << 1.0; } },
    { "IsA with a null name", "IsA", [](vtkClientServerStream& m) {
       // The cast gives the null a type, so that the string overload of operator<< is chosen.
       m << static_cast<const char*>(nullptr);
     } },
    { "IsTypeOf with a number", "IsTypeOf", [](vtkClientServerStream& m) { m << 1.0; } },
    { "GetNumberOfGenerationsFromBase with a null name", "GetNumberOfGenerationsFromBase",
      [](vtkClientServerStream& m) { m << static_cast<const char*>(nullptr); } },
    { "SafeDownCast with a number", "SafeDownCast",
      [](vtkClientServerStream& m) { m << vtkTypeInt32(1); } },
    { "empty method name", "", {} },
    { "very long method name", std::string(1 << 20, 'S'), {} },
    { "base-class method with a wrong argument", "SetInputConnection",
      [](vtkClientServerStream& m) { m << "port"; } },
  };
}

TEST(BindingErrors, UnservedCallsReplyTheMethodNotFoundTextAndLeaveTheFilterAlone)
{
  const auto interpreter = NewHostInterpreter();
  // Attached before the loop so that no report is missed. Each of the 13 rows is sent twice, but
  // only the call through ProcessStream reports, so the final count is 13 and not 26.
  const auto failures = binding_test::CountEvents(interpreter, vtkCommand::UserEvent);
  vtkNew<vtkDilatrixFilter> filter;
  const double factor = filter->GetScaleFactor();
  // Compared again after the loop. It catches a refused call that still marked the filter as
  // modified, which would make the pipeline execute again even with an unchanged factor.
  const vtkMTimeType modified = filter->GetMTime();

  for (const UnservedCall& c : UnservedCalls())
  {
    SCOPED_TRACE(c.Label);
    vtkClientServerStream message;
    BeginCall(message, filter, c.Method.c_str());
    // Calling an empty std::function throws std::bad_function_call, so rows without arguments have
    // to be skipped here.
    if (c.Append)
    {
      c.Append(message);
    }
    message << vtkClientServerStream::End;

    // The name is passed twice, inside the message and as a parameter of its own, and both must
    // agree.
    const binding_test::CallOutcome direct =
      CallCommand(interpreter, filter, c.Method.c_str(), message);
    EXPECT_EQ(direct.Returned, 0);
    EXPECT_TRUE(IsTextOnlyError(direct.Result, MethodNotFoundText(c.Method)));

    // The same call sent through the interpreter ends in the same reply.
    EXPECT_EQ(interpreter->ProcessStream(message), 0);
    EXPECT_TRUE(IsTextOnlyError(interpreter->GetLastResult(), MethodNotFoundText(c.Method)));
  }
  EXPECT_EQ(filter->GetScaleFactor(), factor);
  EXPECT_EQ(filter->GetMTime(), modified);
  // The interpreter reported each failed stream once.
  EXPECT_EQ(failures->Count, static_cast<int>(UnservedCalls().size()));
}

TEST(BindingErrors, NullMethodNameRepliesTheMethodNotFoundTextWithAnEmptyName)
{
  // A std::string cannot hold a null pointer, so this case cannot be a row of UnservedCalls; the
  // empty name there is a valid pointer to a zero-length string. Here the name is null both in the
  // message and as the parameter, and the reply must show an empty pair of quotes.
  const auto interpreter = NewHostInterpreter();
  vtkNew<vtkDilatrixFilter> filter;
  vtkClientServerStream message;
  BeginCall(message, filter, nullptr) << vtkClientServerStream::End;
  const binding_test::CallOutcome outcome = CallCommand(interpreter, filter, nullptr, message);
  EXPECT_EQ(outcome.Returned, 0);
  EXPECT_TRUE(IsTextOnlyError(outcome.Result, MethodNotFoundText("")));
}

TEST(BindingErrors, ObjectsThatAreNotFiltersReplyTheCastErrorWithZero)
{
  const auto interpreter = NewHostInterpreter();
  vtkNew<vtkPolyData> data;
  vtkNew<vtkTrivialProducer> producer;
  struct
  {
    const char* Label;
    // Borrowed: data and producer are declared first and so outlive the table.
    vtkObjectBase* Object;
    std::string Expected;
  } const cases[] = {
    { "data object", data, CastErrorText("vtkPolyData") },
    { "another algorithm", producer, CastErrorText("vtkTrivialProducer") },
    { "null object", nullptr, CastErrorText("(null)") },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Label);
    // One method of the filter, one that vtkTrivialProducer also has as an algorithm, and one
    // unknown name. All three must give the same cast error, so the target's type has to be judged
    // before the name.
    for (const char* method : { "GetScaleFactor", "SetInputConnection", "Frobnicate" })
    {
      SCOPED_TRACE(method);
      vtkClientServerStream message;
      BeginCall(message, c.Object, method) << vtkClientServerStream::End;
      // CallCommand starts with an empty result, so the function is called directly here to hand
      // it a filled one. If the old reply survived, IsCastError would count two messages and fail.
      binding_test::CallOutcome outcome;
      // Whatever the result held before is replaced.
      outcome.Result << vtkClientServerStream::Reply << "stale" << vtkClientServerStream::End;
      outcome.Returned =
        vtkDilatrixFilterCommand(interpreter, c.Object, method, message, outcome.Result, nullptr);
      EXPECT_EQ(outcome.Returned, 0);
      EXPECT_TRUE(IsCastError(outcome.Result, c.Expected));
    }
  }
}

/// Values of every kind a stream can carry, to be combined into argument
/// lists no method expects.
std::vector<Arguments> ArgumentPool(vtkObjectBase* filter, vtkObjectBase* foreign)
{
  // Static because the lambdas run after this function has returned; a static local also needs no
  // capture.
  static const double triple[3] = { 1.0, 2.0, 3.0 };
  return {
    [](vtkClientServerStream& m) { m << vtkTypeInt32(0); },
    [](vtkClientServerStream& m) { m << vtkTypeInt32(-1); },
    [](vtkClientServerStream& m) { m << vtkTypeInt64(1) << vtkTypeUInt8(255); },
    [](vtkClientServerStream& m) { m << 0.5; },
    [](vtkClientServerStream& m) { m << std::numeric_limits<double>::quiet_NaN(); },
    [](vtkClientServerStream& m) { m << true; },
    [](vtkClientServerStream& m) { m << "vtkObjectBase"; },
    [](vtkClientServerStream& m) { m << ""; },
    [](vtkClientServerStream& m) { m << static_cast<const char*>(nullptr); },
    [filter](vtkClientServerStream& m) { m << filter; },
    [foreign](vtkClientServerStream& m) { m << foreign; },
    [](vtkClientServerStream& m) { m << static_cast<vtkObjectBase*>(nullptr); },
    [](vtkClientServerStream& m) { m << vtkClientServerStream::InsertArray(triple, 3); },
    [](vtkClientServerStream& m) {
      vtkClientServerStream inner;
      inner << vtkClientServerStream::Reply << 1.0 << vtkClientServerStream::End;
      m << inner;
    },
    [](vtkClientServerStream& m) { m << vtkClientServerID(12345); },
  };
}

/// Every method name the filter knows and those the host sends, with every
/// list of up to two pooled values: each call either succeeds or fails with
/// exactly one error message, and never brings the process down.
TEST(BindingErrors, EveryArgumentListGetsAReplyOrAnError)
{
  const auto interpreter = NewHostInterpreter();
  vtkNew<vtkDilatrixFilter> filter;
  vtkNew<vtkPolyData> foreign;
  // The lambdas keep plain pointers to both objects, which must therefore be declared before the
  // pool and outlive it.
  const std::vector<Arguments> pool = ArgumentPool(filter, foreign);
  const char* methods[] = { "New", "IsTypeOf", "IsA", "SafeDownCast", "NewInstance",
    "GetNumberOfGenerationsFromBaseType", "GetNumberOfGenerationsFromBase", "SetScaleFactor",
    "GetScaleFactorMinValue", "GetScaleFactorMaxValue", "GetScaleFactor", "SetInputConnection",
    "GetNumberOfInputPorts", "Frobnicate" };

  // Starts with one empty list, the call without arguments. The 15 pool entries add 15 single
  // lists and 225 ordered pairs, 241 in all, so the 14 methods get 3374 calls. One entry writes
  // two values, so a pair can carry up to four arguments.
  std::vector<std::vector<int>> lists = { {} };
  for (int a = 0; a < static_cast<int>(pool.size()); ++a)
  {
    lists.push_back({ a });
    for (int b = 0; b < static_cast<int>(pool.size()); ++b)
    {
      lists.push_back({ a, b });
    }
  }

  // Base-class methods given nonsense complain through VTK's error output.
  const bool display = vtkObject::GetGlobalWarningDisplay() != 0;
  // This switch is global to the process, so the value found is put back after the sweep.
  vtkObject::GlobalWarningDisplayOff();
  int handled = 0;
  int failed = 0;
  for (const char* method : methods)
  {
    for (const std::vector<int>& list : lists)
    {
      vtkClientServerStream message;
      BeginCall(message, filter, method);
      for (int index : list)
      {
        pool[index](message);
      }
      message << vtkClientServerStream::End;
      const binding_test::CallOutcome outcome = CallCommand(interpreter, filter, method, message);
      if (outcome.Returned == 1)
      {
        ++handled;
        vtkObjectBase* created = nullptr;
        // A successful New or NewInstance leaves the caller with a reference to release. Other
        // replies may name an object that already has an owner: SafeDownCast can answer with the
        // filter itself, and deleting that would take away the reference vtkNew holds.
        if ((std::string(method) == "New" || std::string(method) == "NewInstance") &&
          outcome.Result.GetArgument(0, 0, &created) && created)
        {
          created->Delete();
        }
        continue;
      }
      ++failed;
      // Any return value other than 0 or 1 ends the test here, with the method named.
      ASSERT_EQ(outcome.Returned, 0) << method;
      ASSERT_EQ(outcome.Result.GetNumberOfMessages(), 1) << method;
      ASSERT_EQ(outcome.Result.GetCommand(0), vtkClientServerStream::Error) << method;
    }
  }
  vtkObject::SetGlobalWarningDisplay(display ? 1 : 0);
  // Both outcomes occurred: the sweep exercised the rows and the errors.
  EXPECT_GT(handled, 0);
  EXPECT_GT(failed, 0);
}

} // namespace
