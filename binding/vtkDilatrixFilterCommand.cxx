// Execution of client-server method calls on vtkDilatrixFilter instances.
//
// The calls arrive from remote clients, so nothing in a message is trusted:
// every argument is read through the stream's checked accessors, and a call
// that no method accepts ends in an error reply, never in a crash.

#include "vtkDilatrixFilterClientServer.h"

#include "vtkDilatrixFilter.h"

#include <vtkClientServerInterpreter.h>
#include <vtkClientServerStream.h>
#include <vtkType.h>

#include <cstring>
#include <string>

namespace
{

/// The command function the calls this class does not serve itself go to.
constexpr const char* BaseClassName = "vtkPassInputTypeAlgorithm";

/// Stands in for the class name of a null object in the cast error.
constexpr const char* NullObjectName = "(null)";

/// Argument counts of message 0: the object and the method name, plus one
/// for a method that takes one argument.
constexpr int NoArguments = 2;
constexpr int OneArgument = 3;

/// Argument index of a method's first argument in message 0.
constexpr int FirstMethodArgument = 2;

/// Whether a row took the call. A row that does not take it passes it on.
enum class Outcome
{
  Declined,
  Handled
};

using Stream = vtkClientServerStream;

/// Replace `result` with a reply holding `value`.
template <typename T>
void Reply(Stream& result, const T& value)
{
  result.Reset();
  result << Stream::Reply << value << Stream::End;
}

/// Argument 2 read as a class or type name. A null string is not a name:
/// the type queries it would be passed to compare it character by character.
bool ReadName(const Stream& message, const char*& name)
{
  name = nullptr;
  return message.GetArgument(0, FirstMethodArgument, &name) && name != nullptr;
}

Outcome New(vtkDilatrixFilter*, const Stream&, Stream& result)
{
  Reply(result, static_cast<vtkObjectBase*>(vtkDilatrixFilter::New()));
  return Outcome::Handled;
}

Outcome IsTypeOf(vtkDilatrixFilter*, const Stream& message, Stream& result)
{
  const char* name;
  if (!ReadName(message, name))
  {
    return Outcome::Declined;
  }
  Reply(result, static_cast<vtkTypeInt32>(vtkDilatrixFilter::IsTypeOf(name)));
  return Outcome::Handled;
}

Outcome IsA(vtkDilatrixFilter* filter, const Stream& message, Stream& result)
{
  const char* name;
  if (!ReadName(message, name))
  {
    return Outcome::Declined;
  }
  Reply(result, static_cast<vtkTypeInt32>(filter->IsA(name)));
  return Outcome::Handled;
}

Outcome SafeDownCast(vtkDilatrixFilter*, const Stream& message, Stream& result)
{
  vtkObjectBase* object = nullptr;
  if (!message.GetArgumentObject(0, FirstMethodArgument, &object, "vtkObjectBase"))
  {
    return Outcome::Declined;
  }
  Reply(result, static_cast<vtkObjectBase*>(vtkDilatrixFilter::SafeDownCast(object)));
  return Outcome::Handled;
}

Outcome NewInstance(vtkDilatrixFilter* filter, const Stream&, Stream& result)
{
  Reply(result, static_cast<vtkObjectBase*>(filter->NewInstance()));
  return Outcome::Handled;
}

Outcome GetNumberOfGenerationsFromBaseType(
  vtkDilatrixFilter*, const Stream& message, Stream& result)
{
  const char* name;
  if (!ReadName(message, name))
  {
    return Outcome::Declined;
  }
  Reply(result,
    static_cast<vtkTypeInt64>(vtkDilatrixFilter::GetNumberOfGenerationsFromBaseType(name)));
  return Outcome::Handled;
}

Outcome GetNumberOfGenerationsFromBase(
  vtkDilatrixFilter* filter, const Stream& message, Stream& result)
{
  const char* name;
  if (!ReadName(message, name))
  {
    return Outcome::Declined;
  }
  Reply(result, static_cast<vtkTypeInt64>(filter->GetNumberOfGenerationsFromBase(name)));
  return Outcome::Handled;
}

Outcome SetScaleFactor(vtkDilatrixFilter* filter, const Stream& message, Stream&)
{
  double factor;
  if (!message.GetArgument(0, FirstMethodArgument, &factor))
  {
    return Outcome::Declined;
  }
  // A setter has no reply: the result is left as the caller passed it.
  filter->SetScaleFactor(factor);
  return Outcome::Handled;
}

Outcome GetScaleFactorMinValue(vtkDilatrixFilter* filter, const Stream&, Stream& result)
{
  Reply(result, filter->GetScaleFactorMinValue());
  return Outcome::Handled;
}

Outcome GetScaleFactorMaxValue(vtkDilatrixFilter* filter, const Stream&, Stream& result)
{
  Reply(result, filter->GetScaleFactorMaxValue());
  return Outcome::Handled;
}

Outcome GetScaleFactor(vtkDilatrixFilter* filter, const Stream&, Stream& result)
{
  Reply(result, filter->GetScaleFactor());
  return Outcome::Handled;
}

/// One method the class serves itself: the call applies when its name
/// matches exactly, message 0 has `ArgumentCount` arguments and `Execute`
/// can read the method argument, if any.
struct MethodRow
{
  const char* Name;
  int ArgumentCount;
  Outcome (*Execute)(vtkDilatrixFilter* filter, const Stream& message, Stream& result);
  /// Whether a call of this name and count with a null string as argument
  /// would crash the base class's command function, which passes such a
  /// string on to the same type query of vtkObjectBase.
  bool TakesName;
};

/// Tried in this order; the first row that applies serves the call.
constexpr MethodRow Methods[] = {
  { "New", NoArguments, &New, false },
  { "IsTypeOf", OneArgument, &IsTypeOf, true },
  { "IsA", OneArgument, &IsA, true },
  { "SafeDownCast", OneArgument, &SafeDownCast, false },
  { "NewInstance", NoArguments, &NewInstance, false },
  { "GetNumberOfGenerationsFromBaseType", OneArgument, &GetNumberOfGenerationsFromBaseType,
    true },
  { "GetNumberOfGenerationsFromBase", OneArgument, &GetNumberOfGenerationsFromBase, true },
  { "SetScaleFactor", OneArgument, &SetScaleFactor, false },
  { "GetScaleFactorMinValue", NoArguments, &GetScaleFactorMinValue, false },
  { "GetScaleFactorMaxValue", NoArguments, &GetScaleFactorMaxValue, false },
  { "GetScaleFactor", NoArguments, &GetScaleFactor, false },
};

/// Whether the base class's command function can be handed this call
/// without crashing: it compares the method name without checking it for
/// null, and passes a null type name straight to vtkObjectBase.
bool SafeForBaseClass(const char* method, const Stream& message)
{
  if (!method)
  {
    return false;
  }
  for (const MethodRow& row : Methods)
  {
    if (row.TakesName && message.GetNumberOfArguments(0) == row.ArgumentCount &&
      std::strcmp(method, row.Name) == 0)
    {
      const char* name = nullptr;
      if (message.GetArgument(0, FirstMethodArgument, &name) && name == nullptr)
      {
        return false;
      }
    }
  }
  return true;
}

void ReplyCastError(vtkObjectBase* object, Stream& result)
{
  const char* className = object ? object->GetClassName() : nullptr;
  std::string text = "Cannot cast ";
  text += className ? className : NullObjectName;
  text += " object to vtkDilatrixFilter.  ";
  text += "This probably means the class specifies the incorrect superclass in vtkTypeMacro.";
  result.Reset();
  result << Stream::Error << text.c_str() << static_cast<vtkTypeInt32>(0) << Stream::End;
}

/// An error that carries more than its text was prepared deliberately by the
/// base class (a cast error, for one) and says more than a generic message.
bool HoldsDetailedError(const Stream& result)
{
  return result.GetNumberOfMessages() > 0 && result.GetCommand(0) == Stream::Error &&
    result.GetNumberOfArguments(0) > 1;
}

void ReplyMethodNotFound(const char* method, Stream& result)
{
  std::string text = "Object type: vtkDilatrixFilter, could not find requested method: \"";
  text += method ? method : "";
  text += "\"\nor the method was called with incorrect arguments.\n";
  result.Reset();
  result << Stream::Error << text.c_str() << Stream::End;
}

} // namespace

int vtkDilatrixFilterCommand(vtkClientServerInterpreter* interpreter, vtkObjectBase* object,
  const char* method, const vtkClientServerStream& message, vtkClientServerStream& result,
  void* /*context*/)
{
  vtkDilatrixFilter* filter = object ? vtkDilatrixFilter::SafeDownCast(object) : nullptr;
  if (!filter)
  {
    ReplyCastError(object, result);
    return 0;
  }

  if (method)
  {
    const int argumentCount = message.GetNumberOfArguments(0);
    for (const MethodRow& row : Methods)
    {
      if (argumentCount == row.ArgumentCount && std::strcmp(method, row.Name) == 0 &&
        row.Execute(filter, message, result) == Outcome::Handled)
      {
        return 1;
      }
    }
  }

  if (interpreter && SafeForBaseClass(method, message) &&
    interpreter->HasCommandFunction(BaseClassName) &&
    interpreter->CallCommandFunction(BaseClassName, filter, method, message, result))
  {
    return 1;
  }

  if (!HoldsDetailedError(result))
  {
    ReplyMethodNotFound(method, result);
  }
  return 0;
}
