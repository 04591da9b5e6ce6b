// Registration of vtkDilatrixFrdReader with client-server interpreters.

#include "vtkDilatrixFrdReaderClientServer.h"

#include "DilatrixClassRegistration.h"
#include "vtkDilatrixFrdReader.h"

#include <vtkClientServerInterpreter.h>

namespace
{

/// The interpreter registered with most recently (see dilatrix::RegisterClass).
vtkClientServerInterpreter* LastRegisteredInterpreter = nullptr;

} // namespace

void vtkDilatrixFrdReader_Init(vtkClientServerInterpreter* interpreter)
{
  dilatrix::RegisterClass<vtkDilatrixFrdReader>(interpreter, "vtkDilatrixFrdReader", &vtkDilatrixFrdReaderCommand, LastRegisteredInterpreter);
}

void DilatrixFrdReaderModuleModule_Init(vtkClientServerInterpreter* /*interpreter*/)
{
}

extern "C" void DilatrixFrdReaderModuleCS_Initialize(vtkClientServerInterpreter* interpreter)
{
  vtkDilatrixFrdReader_Init(interpreter);
  DilatrixFrdReaderModuleModule_Init(interpreter);
}
