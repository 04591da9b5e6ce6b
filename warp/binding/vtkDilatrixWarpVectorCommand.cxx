// Execution of client-server method calls on vtkDilatrixWarpVector
// instances. The filter adds no methods to vtkWarpVector's: its command
// function answers the type queries and hands the rest to vtkWarpVector's,
// through the shared dispatch of DilatrixCommandDispatch.h.

#include "vtkDilatrixWarpVectorClientServer.h"

#include "DilatrixCommandDispatch.h"
#include "vtkDilatrixWarpVector.h"

#include <vtkClientServerInterpreter.h>
#include <vtkClientServerStream.h>

namespace
{

constexpr dilatrix::command::ClassCommands<vtkDilatrixWarpVector> Commands = {
  "vtkDilatrixWarpVector", "vtkWarpVector", nullptr, 0
};

} // namespace

int vtkDilatrixWarpVectorCommand(vtkClientServerInterpreter* interpreter, vtkObjectBase* object,
  const char* method, const vtkClientServerStream& message, vtkClientServerStream& result,
  void* /*context*/)
{
  return dilatrix::command::Execute(Commands, interpreter, object, method, message, result);
}
