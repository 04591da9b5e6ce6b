// Registration of vtkDilatrixFilter with client-server interpreters.

#include "vtkDilatrixFilterClientServer.h"

#include "DilatrixClassRegistration.h"
#include "vtkDilatrixFilter.h"

#include <vtkClientServerInterpreter.h>

namespace
{

/// The interpreter registered with most recently (see dilatrix::RegisterClass).
vtkClientServerInterpreter* LastRegisteredInterpreter = nullptr;

} // namespace

void vtkDilatrixFilter_Init(vtkClientServerInterpreter* interpreter)
{
  dilatrix::RegisterClass<vtkDilatrixFilter>(interpreter, "vtkDilatrixFilter", &vtkDilatrixFilterCommand, LastRegisteredInterpreter);
}

void DilatrixModuleModule_Init(vtkClientServerInterpreter* /*interpreter*/)
{
}

extern "C" void DilatrixModuleCS_Initialize(vtkClientServerInterpreter* interpreter)
{
  vtkDilatrixFilter_Init(interpreter);
  DilatrixModuleModule_Init(interpreter);
}
