// Execution of client-server method calls on vtkDilatrixModeArrows
// instances: the rows of its own setters and getters, the rest handed to
// vtkPolyDataAlgorithm's command function, through the shared dispatch of
// DilatrixCommandDispatch.h.

#include "vtkDilatrixModeArrowsClientServer.h"

#include "DilatrixCommandDispatch.h"
#include "vtkDilatrixModeArrows.h"

#include <vtkClientServerInterpreter.h>
#include <vtkClientServerStream.h>

#include <iterator>

namespace
{

using dilatrix::command::FirstMethodArgument;
using dilatrix::command::MethodRow;
using dilatrix::command::NoArguments;
using dilatrix::command::OneArgument;
using dilatrix::command::Outcome;
using dilatrix::command::Reply;
using dilatrix::command::Stream;

Outcome SetScaleFactor(vtkDilatrixModeArrows* filter, const Stream& message, Stream&)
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

Outcome GetScaleFactor(vtkDilatrixModeArrows* filter, const Stream&, Stream& result)
{
  Reply(result, filter->GetScaleFactor());
  return Outcome::Handled;
}

Outcome SetMarkArrayName(vtkDilatrixModeArrows* filter, const Stream& message, Stream&)
{
  const char* name = nullptr;
  if (!message.GetArgument(0, FirstMethodArgument, &name))
  {
    return Outcome::Declined;
  }
  filter->SetMarkArrayName(name);
  return Outcome::Handled;
}

Outcome GetMarkArrayName(vtkDilatrixModeArrows* filter, const Stream&, Stream& result)
{
  Reply(result, filter->GetMarkArrayName());
  return Outcome::Handled;
}

/// Tried in this order, after the type queries; the first row that applies
/// serves the call.
constexpr MethodRow<vtkDilatrixModeArrows> Methods[] = {
  { "SetScaleFactor", OneArgument, &SetScaleFactor, false },
  { "GetScaleFactor", NoArguments, &GetScaleFactor, false },
  { "SetMarkArrayName", OneArgument, &SetMarkArrayName, false },
  { "GetMarkArrayName", NoArguments, &GetMarkArrayName, false },
};

constexpr dilatrix::command::ClassCommands<vtkDilatrixModeArrows> Commands = { "vtkDilatrixModeArrows",
  "vtkPolyDataAlgorithm", Methods, std::size(Methods) };

} // namespace

int vtkDilatrixModeArrowsCommand(vtkClientServerInterpreter* interpreter, vtkObjectBase* object,
  const char* method, const vtkClientServerStream& message, vtkClientServerStream& result,
  void* /*context*/)
{
  return dilatrix::command::Execute(Commands, interpreter, object, method, message, result);
}
