// The machinery the hand-written client-server command functions share:
// the type queries every VTK class answers, the table a class lists its own
// methods in, and the dispatch of one call to a row, to the base class's
// command function, or to an error reply. Header-only, so that each binding
// library compiles it for its own class and neither links the other.
//
// The calls arrive from remote clients, so nothing in a message is trusted:
// every argument is read through the stream's checked accessors, and a call
// that no method accepts ends in an error reply, never in a crash.

#ifndef DilatrixCommandDispatch_h
#define DilatrixCommandDispatch_h

#include <vtkClientServerInterpreter.h>
#include <vtkClientServerStream.h>
#include <vtkObjectBase.h>
#include <vtkType.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace dilatrix
{
namespace command
{

using Stream = vtkClientServerStream;

/// Argument counts of message 0: the object and the method name, plus one
/// for a method that takes one argument.
constexpr int NoArguments = 2;
constexpr int OneArgument = 3;

/// Argument index of a method's first argument in message 0.
constexpr int FirstMethodArgument = 2;

/// Stands in for the class name of a null object in the cast error.
constexpr const char* NullObjectName = "(null)";

/// Whether a row took the call. A row that does not take it passes it on.
enum class Outcome
{
  Declined,
  Handled
};

/// One method a class serves itself: the call applies when its name
/// matches exactly, message 0 has `ArgumentCount` arguments and `Execute`
/// can read the method argument, if any.
template <typename T>
struct MethodRow
{
  const char* Name;
  int ArgumentCount;
  Outcome (*Execute)(T* object, const Stream& message, Stream& result);
  /// Whether a call of this name and count with a null string as argument
  /// would crash the base class's command function, which passes such a
  /// string on to the same type query of vtkObjectBase.
  bool TakesName;
};

/// What the command function of class `T` is made of: the names its
/// replies and its fall-through use, and the rows of its own methods,
/// which are tried after the type queries.
template <typename T>
struct ClassCommands
{
  /// The class name the error replies give, e.g. "vtkDilatrixFilter".
  const char* ClassName;
  /// The command function the calls this class does not serve itself go to.
  const char* BaseClassName;
  const MethodRow<T>* Methods;
  std::size_t MethodCount;
};

/// Replace `result` with a reply holding `value`.
template <typename T>
void Reply(Stream& result, const T& value)
{
  result.Reset();
  result << Stream::Reply << value << Stream::End;
}

/// Argument 2 read as a class or type name. A null string is not a name:
/// the type queries it would be passed to compare it character by character.
inline bool ReadName(const Stream& message, const char*& name)
{
  name = nullptr;
  return message.GetArgument(0, FirstMethodArgument, &name) && name != nullptr;
}

/// Serve a query on a class or type name: decline when argument 2 is not a
/// name, else reply with `answer(name)`, whose type is the reply's type.
template <typename Answer>
Outcome ReplyToName(const Stream& message, Stream& result, Answer answer)
{
  const char* name;
  if (!ReadName(message, name))
  {
    return Outcome::Declined;
  }
  Reply(result, answer(name));
  return Outcome::Handled;
}

/// The type queries, each the method of the same name of class `T`; the
/// ones taking a name decline a missing or null one.
template <typename T>
Outcome New(T*, const Stream&, Stream& result)
{
  Reply(result, static_cast<vtkObjectBase*>(T::New()));
  return Outcome::Handled;
}

template <typename T>
Outcome IsTypeOf(T*, const Stream& message, Stream& result)
{
  return ReplyToName(message, result,
    [](const char* name) { return static_cast<vtkTypeInt32>(T::IsTypeOf(name)); });
}

template <typename T>
Outcome IsA(T* object, const Stream& message, Stream& result)
{
  return ReplyToName(message, result,
    [object](const char* name) { return static_cast<vtkTypeInt32>(object->IsA(name)); });
}

template <typename T>
Outcome SafeDownCast(T*, const Stream& message, Stream& result)
{
  vtkObjectBase* object = nullptr;
  if (!message.GetArgumentObject(0, FirstMethodArgument, &object, "vtkObjectBase"))
  {
    return Outcome::Declined;
  }
  Reply(result, static_cast<vtkObjectBase*>(T::SafeDownCast(object)));
  return Outcome::Handled;
}

template <typename T>
Outcome NewInstance(T* object, const Stream&, Stream& result)
{
  Reply(result, static_cast<vtkObjectBase*>(object->NewInstance()));
  return Outcome::Handled;
}

template <typename T>
Outcome GetNumberOfGenerationsFromBaseType(T*, const Stream& message, Stream& result)
{
  return ReplyToName(message, result, [](const char* name)
    { return static_cast<vtkTypeInt64>(T::GetNumberOfGenerationsFromBaseType(name)); });
}

template <typename T>
Outcome GetNumberOfGenerationsFromBase(T* object, const Stream& message, Stream& result)
{
  return ReplyToName(message, result, [object](const char* name)
    { return static_cast<vtkTypeInt64>(object->GetNumberOfGenerationsFromBase(name)); });
}

/// The type queries of class `T`, tried in this order before its own rows.
/// The class answers them itself so that they name it, not its base class.
template <typename T>
inline constexpr MethodRow<T> TypeQueries[] = {
  { "New", NoArguments, &New<T>, false },
  { "IsTypeOf", OneArgument, &IsTypeOf<T>, true },
  { "IsA", OneArgument, &IsA<T>, true },
  { "SafeDownCast", OneArgument, &SafeDownCast<T>, false },
  { "NewInstance", NoArguments, &NewInstance<T>, false },
  { "GetNumberOfGenerationsFromBaseType", OneArgument, &GetNumberOfGenerationsFromBaseType<T>,
    true },
  { "GetNumberOfGenerationsFromBase", OneArgument, &GetNumberOfGenerationsFromBase<T>, true },
};

/// Whether `accepts` holds for a row of `commands`, asked of the type
/// queries first and then of the class's own rows, in table order; stops at
/// the first row it holds for.
template <typename T, typename Predicate>
bool AnyRow(const ClassCommands<T>& commands, Predicate accepts)
{
  for (const MethodRow<T>& row : TypeQueries<T>)
  {
    if (accepts(row))
    {
      return true;
    }
  }
  for (std::size_t i = 0; i < commands.MethodCount; ++i)
  {
    if (accepts(commands.Methods[i]))
    {
      return true;
    }
  }
  return false;
}

/// Whether the base class's command function can be handed this call
/// without crashing: it compares the method name without checking it for
/// null, and passes a null type name straight to vtkObjectBase.
template <typename T>
bool SafeForBaseClass(const ClassCommands<T>& commands, const char* method, const Stream& message)
{
  if (!method)
  {
    return false;
  }
  const auto crashesOnNullName = [&](const MethodRow<T>& row)
  {
    if (row.TakesName && message.GetNumberOfArguments(0) == row.ArgumentCount &&
      std::strcmp(method, row.Name) == 0)
    {
      const char* name = nullptr;
      return message.GetArgument(0, FirstMethodArgument, &name) && name == nullptr;
    }
    return false;
  };
  return !AnyRow(commands, crashesOnNullName);
}

/// Replace `result` with the error for an `object` that is not a
/// `targetClassName`: its text and a 32-bit 0.
inline void ReplyCastError(const char* targetClassName, vtkObjectBase* object, Stream& result)
{
  const char* className = object ? object->GetClassName() : nullptr;
  std::string text = "Cannot cast ";
  text += className ? className : NullObjectName;
  text += " object to ";
  text += targetClassName;
  text += ".  ";
  text += "This probably means the class specifies the incorrect superclass in vtkTypeMacro.";
  result.Reset();
  result << Stream::Error << text.c_str() << static_cast<vtkTypeInt32>(0) << Stream::End;
}

/// An error that carries more than its text was prepared deliberately by the
/// base class (a cast error, for one) and says more than a generic message.
inline bool HoldsDetailedError(const Stream& result)
{
  return result.GetNumberOfMessages() > 0 && result.GetCommand(0) == Stream::Error &&
    result.GetNumberOfArguments(0) > 1;
}

/// Replace `result` with the text-only error for a call no method accepts.
inline void ReplyMethodNotFound(const char* className, const char* method, Stream& result)
{
  std::string text = "Object type: ";
  text += className;
  text += ", could not find requested method: \"";
  text += method ? method : "";
  text += "\"\nor the method was called with incorrect arguments.\n";
  result.Reset();
  result << Stream::Error << text.c_str() << Stream::End;
}

/// The body of the command function of class `T`, with the signature's
/// arguments (the unused context left out): serve the call from the first
/// row that takes it, else hand it to the base class's command function,
/// else reply with an error. Returns 1 when the call was handled, else 0.
template <typename T>
int Execute(const ClassCommands<T>& commands, vtkClientServerInterpreter* interpreter,
  vtkObjectBase* object, const char* method, const Stream& message, Stream& result)
{
  T* target = object ? T::SafeDownCast(object) : nullptr;
  if (!target)
  {
    ReplyCastError(commands.ClassName, object, result);
    return 0;
  }

  if (method)
  {
    const int argumentCount = message.GetNumberOfArguments(0);
    const auto serves = [&](const MethodRow<T>& row)
    {
      return argumentCount == row.ArgumentCount && std::strcmp(method, row.Name) == 0 &&
        row.Execute(target, message, result) == Outcome::Handled;
    };
    if (AnyRow(commands, serves))
    {
      return 1;
    }
  }

  if (interpreter && SafeForBaseClass(commands, method, message) &&
    interpreter->HasCommandFunction(commands.BaseClassName) &&
    interpreter->CallCommandFunction(commands.BaseClassName, target, method, message, result))
  {
    return 1;
  }

  if (!HoldsDetailedError(result))
  {
    ReplyMethodNotFound(commands.ClassName, method, result);
  }
  return 0;
}

} // namespace command
} // namespace dilatrix

#endif
