// Shared set-up of the binding tests: interpreters initialised the way the
// host initialises them, and helpers to build calls and read replies.

#ifndef BindingFixtures_h
#define BindingFixtures_h

#include "vtkDilatrixFilterClientServer.h"

#include <vtkClientServerInterpreter.h>
#include <vtkClientServerInterpreterInitializer.h>
#include <vtkClientServerStream.h>
#include <vtkCommand.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The platform's client-server modules register ParaView's wrapped VTK
// classes; each is a generated initialiser in a static library.
extern "C" void vtkCommonCoreCS_Initialize(vtkClientServerInterpreter*);
extern "C" void vtkCommonDataModelCS_Initialize(vtkClientServerInterpreter*);
extern "C" void vtkCommonExecutionModelCS_Initialize(vtkClientServerInterpreter*);

namespace binding_test
{

/// The class wrappers the filter's calls can reach: vtkObjectBase up to
/// vtkPassInputTypeAlgorithm, the pipeline objects and the data objects.
inline void RegisterPlatformClasses(vtkClientServerInterpreter* interpreter)
{
  vtkCommonCoreCS_Initialize(interpreter);
  vtkCommonDataModelCS_Initialize(interpreter);
  vtkCommonExecutionModelCS_Initialize(interpreter);
}

/// The plug-in's interpreter callback does exactly this.
inline void RegisterPlugin(vtkClientServerInterpreter* interpreter)
{
  DilatrixModuleCS_Initialize(interpreter);
}

/// A new interpreter made by the host's initialiser, which runs every
/// registered callback on it: the platform's classes, then the plug-in's.
///
/// The interpreters live until the program ends. The platform's generated
/// registration functions remember the last interpreter by address alone, so
/// an interpreter created where a destroyed one lived would be left without
/// the platform's classes.
inline vtkClientServerInterpreter* NewHostInterpreter()
{
  static const bool callbacksRegistered = [] {
    vtkClientServerInterpreterInitializer* initializer =
      vtkClientServerInterpreterInitializer::GetInitializer();
    initializer->RegisterCallback(&RegisterPlatformClasses);
    initializer->RegisterCallback(&RegisterPlugin);
    return true;
  }();
  (void)callbacksRegistered;
  static std::vector<vtkSmartPointer<vtkClientServerInterpreter>> alive;
  alive.push_back(vtkSmartPointer<vtkClientServerInterpreter>::Take(
    vtkClientServerInterpreterInitializer::GetInitializer()->NewInterpreter()));
  return alive.back();
}

/// The exact texts the command function answers failures with.
inline std::string MethodNotFoundText(const std::string& method)
{
  return "Object type: vtkDilatrixFilter, could not find requested method: \"" + method +
    "\"\nor the method was called with incorrect arguments.\n";
}

inline std::string CastErrorText(const std::string& className)
{
  return "Cannot cast " + className +
    " object to vtkDilatrixFilter.  "
    "This probably means the class specifies the incorrect superclass in vtkTypeMacro.";
}

/// Start an Invoke message on `target` for `method`; the caller appends the
/// method's arguments and vtkClientServerStream::End.
inline vtkClientServerStream& BeginCall(
  vtkClientServerStream& message, vtkObjectBase* target, const char* method)
{
  message << vtkClientServerStream::Invoke << target << method;
  return message;
}

/// The outcome of one call of the command function.
struct CallOutcome
{
  int Returned = -1;
  vtkClientServerStream Result;
};

/// Call the command function directly, as the interpreter does once it has
/// looked the class up.
inline CallOutcome CallCommand(vtkClientServerInterpreter* interpreter, vtkObjectBase* target,
  const char* method, const vtkClientServerStream& message)
{
  CallOutcome outcome;
  outcome.Returned =
    vtkDilatrixFilterCommand(interpreter, target, method, message, outcome.Result, nullptr);
  return outcome;
}

/// Whether `result` is exactly one error message holding `text` alone.
inline ::testing::AssertionResult IsTextOnlyError(
  const vtkClientServerStream& result, const std::string& text)
{
  const char* got = nullptr;
  if (result.GetNumberOfMessages() != 1 || result.GetCommand(0) != vtkClientServerStream::Error ||
    result.GetNumberOfArguments(0) != 1 || !result.GetArgument(0, 0, &got) || !got)
  {
    return ::testing::AssertionFailure() << "not a one-argument error message";
  }
  if (text != got)
  {
    return ::testing::AssertionFailure() << "error text is \"" << got << "\"";
  }
  return ::testing::AssertionSuccess();
}

/// Whether `result` is exactly one error message holding `text` and the
/// 32-bit integer 0.
inline ::testing::AssertionResult IsCastError(
  const vtkClientServerStream& result, const std::string& text)
{
  const char* got = nullptr;
  if (result.GetNumberOfMessages() != 1 || result.GetCommand(0) != vtkClientServerStream::Error ||
    result.GetNumberOfArguments(0) != 2 || !result.GetArgument(0, 0, &got) || !got)
  {
    return ::testing::AssertionFailure() << "not a two-argument error message";
  }
  if (text != got)
  {
    return ::testing::AssertionFailure() << "error text is \"" << got << "\"";
  }
  vtkTypeInt32 code = -1;
  if (result.GetArgumentType(0, 1) != vtkClientServerStream::int32_value ||
    !result.GetArgument(0, 1, &code) || code != 0)
  {
    return ::testing::AssertionFailure() << "second argument is not the 32-bit integer 0";
  }
  return ::testing::AssertionSuccess();
}

/// Whether two streams hold the same bytes, that is the same messages.
inline bool SameStream(const vtkClientServerStream& a, const vtkClientServerStream& b)
{
  const unsigned char* aData = nullptr;
  const unsigned char* bData = nullptr;
  size_t aLength = 0;
  size_t bLength = 0;
  return a.GetData(&aData, &aLength) && b.GetData(&bData, &bLength) && aLength == bLength &&
    std::memcmp(aData, bData, aLength) == 0;
}

/// Counts the events an object invokes. The interpreter reports a failed
/// message through UserEvent; vtkErrorMacro reports through ErrorEvent with
/// the text as call data, and an observer keeps it from being printed.
class EventCounter : public vtkCommand
{
public:
  static EventCounter* New() { return new EventCounter; }
  void Execute(vtkObject*, unsigned long event, void* callData) override
  {
    ++this->Count;
    if (event == vtkCommand::ErrorEvent && callData)
    {
      this->Texts.emplace_back(static_cast<const char*>(callData));
    }
  }
  int Count = 0;
  std::vector<std::string> Texts;
};

/// Attach a new counter to `event` of `object`.
inline vtkSmartPointer<EventCounter> CountEvents(vtkObject* object, unsigned long event)
{
  auto counter = vtkSmartPointer<EventCounter>::New();
  object->AddObserver(event, counter);
  return counter;
}

} // namespace binding_test

#endif
