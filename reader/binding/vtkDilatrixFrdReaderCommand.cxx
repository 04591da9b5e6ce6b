// Execution of client-server method calls on vtkDilatrixFrdReader instances:
// the reader's own methods. The type queries, the dispatch and the error
// replies are the shared ones of DilatrixCommandDispatch.h.

#include "vtkDilatrixFrdReaderClientServer.h"

#include "DilatrixCommandDispatch.h"
#include "vtkDilatrixFrdReader.h"

#include <vtkClientServerInterpreter.h>
#include <vtkClientServerStream.h>
#include <vtkType.h>

#include <iterator>

namespace
{

using namespace dilatrix::command;

/// Argument 2 read as a string; a null string is allowed (it clears the
/// file name).
bool ReadString(const Stream& message, const char*& text)
{
  text = nullptr;
  return message.GetArgument(0, FirstMethodArgument, &text) != 0;
}

Outcome SetFileName(vtkDilatrixFrdReader* reader, const Stream& message, Stream&)
{
  const char* name;
  if (!ReadString(message, name))
  {
    return Outcome::Declined;
  }
  // A setter has no reply: the result is left as the caller passed it.
  reader->SetFileName(name);
  return Outcome::Handled;
}

Outcome GetFileName(vtkDilatrixFrdReader* reader, const Stream&, Stream& result)
{
  // An unset name goes out as the empty string, which the stream can carry.
  const char* name = reader->GetFileName();
  Reply(result, name ? name : "");
  return Outcome::Handled;
}

Outcome CanReadFile(vtkDilatrixFrdReader* reader, const Stream& message, Stream& result)
{
  const char* name;
  if (!ReadString(message, name))
  {
    return Outcome::Declined;
  }
  Reply(result, static_cast<vtkTypeInt32>(reader->CanReadFile(name)));
  return Outcome::Handled;
}

/// Argument count of message 0 for a method that takes two arguments.
constexpr int TwoArguments = 4;

// The point array selection, as ParaView's array selection property and
// its information helper call it.

Outcome GetNumberOfPointArrays(vtkDilatrixFrdReader* reader, const Stream&, Stream& result)
{
  Reply(result, static_cast<vtkTypeInt32>(reader->GetNumberOfPointArrays()));
  return Outcome::Handled;
}

Outcome GetPointArrayName(vtkDilatrixFrdReader* reader, const Stream& message, Stream& result)
{
  int index;
  if (!message.GetArgument(0, FirstMethodArgument, &index))
  {
    return Outcome::Declined;
  }
  // An index out of range has no name; the stream carries the empty string.
  const char* name = reader->GetPointArrayName(index);
  Reply(result, name ? name : "");
  return Outcome::Handled;
}

Outcome GetPointArrayStatus(vtkDilatrixFrdReader* reader, const Stream& message, Stream& result)
{
  const char* name;
  if (!ReadString(message, name) || !name)
  {
    return Outcome::Declined;
  }
  Reply(result, static_cast<vtkTypeInt32>(reader->GetPointArrayStatus(name)));
  return Outcome::Handled;
}

Outcome SetPointArrayStatus(vtkDilatrixFrdReader* reader, const Stream& message, Stream&)
{
  const char* name;
  int status;
  if (!ReadString(message, name) || !name || !message.GetArgument(0, FirstMethodArgument + 1, &status))
  {
    return Outcome::Declined;
  }
  reader->SetPointArrayStatus(name, status);
  return Outcome::Handled;
}

/// Tried in this order, after the type queries; the first row that applies
/// serves the call.
constexpr MethodRow<vtkDilatrixFrdReader> Methods[] = {
  { "SetFileName", OneArgument, &SetFileName, false },
  { "GetFileName", NoArguments, &GetFileName, false },
  { "CanReadFile", OneArgument, &CanReadFile, false },
  { "GetNumberOfPointArrays", NoArguments, &GetNumberOfPointArrays, false },
  { "GetPointArrayName", OneArgument, &GetPointArrayName, false },
  { "GetPointArrayStatus", OneArgument, &GetPointArrayStatus, false },
  { "SetPointArrayStatus", TwoArguments, &SetPointArrayStatus, false },
};

constexpr ClassCommands<vtkDilatrixFrdReader> Commands = { "vtkDilatrixFrdReader",
  "vtkUnstructuredGridAlgorithm", Methods, std::size(Methods) };

} // namespace

int vtkDilatrixFrdReaderCommand(vtkClientServerInterpreter* interpreter, vtkObjectBase* object,
  const char* method, const vtkClientServerStream& message, vtkClientServerStream& result,
  void* /*context*/)
{
  return dilatrix::command::Execute(Commands, interpreter, object, method, message, result);
}
