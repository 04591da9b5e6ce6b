// Execution of client-server method calls on vtkDilatrixFiniteValues
// instances. The filter adds no methods to vtkPassInputTypeAlgorithm's (its
// array is chosen with SetInputArrayToProcess): its command function
// answers the type queries and hands the rest on, through the shared
// dispatch of DilatrixCommandDispatch.h.

#include "vtkDilatrixFiniteValuesClientServer.h"

#include "DilatrixCommandDispatch.h"
#include "vtkDilatrixFiniteValues.h"

#include <vtkClientServerInterpreter.h>
#include <vtkClientServerStream.h>

namespace
{

constexpr dilatrix::command::ClassCommands<vtkDilatrixFiniteValues> Commands = {
  "vtkDilatrixFiniteValues", "vtkPassInputTypeAlgorithm", nullptr, 0
};

} // namespace

int vtkDilatrixFiniteValuesCommand(vtkClientServerInterpreter* interpreter, vtkObjectBase* object,
  const char* method, const vtkClientServerStream& message, vtkClientServerStream& result,
  void* /*context*/)
{
  return dilatrix::command::Execute(Commands, interpreter, object, method, message, result);
}
