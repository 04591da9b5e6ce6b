// Execution of client-server method calls on vtkDilatrixModeSurface
// instances: the filter's own setters and getters. The type queries, the
// dispatch and the error replies are the shared ones of
// DilatrixCommandDispatch.h.

#include "vtkDilatrixModeSurfaceClientServer.h"

#include "DilatrixCommandDispatch.h"
#include "vtkDilatrixModeSurface.h"

#include <vtkClientServerInterpreter.h>
#include <vtkClientServerStream.h>

#include <iterator>

namespace
{

using namespace dilatrix::command;

// The count is read from message 0 at FirstMethodArgument, past the object and the method name, so
// a call carrying 12 ends as filter->SetNumberOfArrowPoints(12). Zero and negative counts are
// handed on without a range check here.
Outcome SetNumberOfArrowPoints(vtkDilatrixModeSurface* filter, const Stream& message, Stream&)
{
  int count;
  if (!message.GetArgument(0, FirstMethodArgument, &count))
  {
    // When the argument cannot be read as an int, count is still uninitialised, so the function
    // has to leave before using it; the filter keeps its old value.
    return Outcome::Declined;
  }
  filter->SetNumberOfArrowPoints(count);
  return Outcome::Handled;
}

Outcome GetNumberOfArrowPoints(vtkDilatrixModeSurface* filter, const Stream&, Stream& result)
{
  Reply(result, filter->GetNumberOfArrowPoints());
  return Outcome::Handled;
}

Outcome SetIgnorePipelineTime(vtkDilatrixModeSurface* filter, const Stream& message, Stream&)
{
  int ignore;
  if (!message.GetArgument(0, FirstMethodArgument, &ignore))
  {
    return Outcome::Declined;
  }
  // The int is passed on as it came, not reduced to 0 or 1 here.
  filter->SetIgnorePipelineTime(ignore);
  return Outcome::Handled;
}

Outcome GetIgnorePipelineTime(vtkDilatrixModeSurface* filter, const Stream&, Stream& result)
{
  // The cast fixes the reply's type as int, the type SetIgnorePipelineTime reads, whatever type
  // the getter returns.
  Reply(result, static_cast<int>(filter->GetIgnorePipelineTime()));
  return Outcome::Handled;
}

Outcome SetForcedTime(vtkDilatrixModeSurface* filter, const Stream& message, Stream&)
{
  double time;
  if (!message.GetArgument(0, FirstMethodArgument, &time))
  {
    return Outcome::Declined;
  }
  filter->SetForcedTime(time);
  return Outcome::Handled;
}

Outcome GetForcedTime(vtkDilatrixModeSurface* filter, const Stream&, Stream& result)
{
  Reply(result, filter->GetForcedTime());
  return Outcome::Handled;
}

/// Tried in this order, after the type queries.
constexpr MethodRow<vtkDilatrixModeSurface> Methods[] = {
  { "SetNumberOfArrowPoints", OneArgument, &SetNumberOfArrowPoints, false },
  { "GetNumberOfArrowPoints", NoArguments, &GetNumberOfArrowPoints, false },
  { "SetIgnorePipelineTime", OneArgument, &SetIgnorePipelineTime, false },
  { "GetIgnorePipelineTime", NoArguments, &GetIgnorePipelineTime, false },
  { "SetForcedTime", OneArgument, &SetForcedTime, false },
  { "GetForcedTime", NoArguments, &GetForcedTime, false },
};

// std::size takes the row count from the table, six at present, so a row added to Methods is
// counted without a change here.
constexpr ClassCommands<vtkDilatrixModeSurface> Commands = { "vtkDilatrixModeSurface",
  "vtkDataObjectAlgorithm", Methods, std::size(Methods) };

} // namespace

int vtkDilatrixModeSurfaceCommand(vtkClientServerInterpreter* interpreter, vtkObjectBase* object,
  const char* method, const vtkClientServerStream& message, vtkClientServerStream& result,
  void* /*context*/)
{
  // The object goes on as a plain vtkObjectBase; the row functions take a vtkDilatrixModeSurface,
  // so Execute has to settle the type before it calls one.
  return dilatrix::command::Execute(Commands, interpreter, object, method, message, result);
}
