// Execution of client-server method calls on vtkDilatrixFilter instances:
// the filter's own methods. The type queries, the dispatch and the error
// replies are the shared ones of DilatrixCommandDispatch.h.

#include "vtkDilatrixFilterClientServer.h"

#include "DilatrixCommandDispatch.h"
#include "vtkDilatrixFilter.h"

#include <vtkClientServerInterpreter.h>
#include <vtkClientServerStream.h>

#include <iterator>

namespace
{

using namespace dilatrix::command;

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

/// Tried in this order, after the type queries; the first row that applies
/// serves the call.
constexpr MethodRow<vtkDilatrixFilter> Methods[] = {
  { "SetScaleFactor", OneArgument, &SetScaleFactor, false },
  { "GetScaleFactorMinValue", NoArguments, &GetScaleFactorMinValue, false },
  { "GetScaleFactorMaxValue", NoArguments, &GetScaleFactorMaxValue, false },
  { "GetScaleFactor", NoArguments, &GetScaleFactor, false },
};

constexpr ClassCommands<vtkDilatrixFilter> Commands = { "vtkDilatrixFilter",
  "vtkPassInputTypeAlgorithm", Methods, std::size(Methods) };

} // namespace

int vtkDilatrixFilterCommand(vtkClientServerInterpreter* interpreter, vtkObjectBase* object,
  const char* method, const vtkClientServerStream& message, vtkClientServerStream& result,
  void* /*context*/)
{
  return dilatrix::command::Execute(Commands, interpreter, object, method, message, result);
}
