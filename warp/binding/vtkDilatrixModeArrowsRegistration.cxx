// Registration of vtkDilatrixModeArrows with client-server interpreters.

#include "vtkDilatrixModeArrowsClientServer.h"

#include "DilatrixClassRegistration.h"
#include "vtkDilatrixModeArrows.h"

#include <vtkClientServerInterpreter.h>

namespace
{

/// The interpreter registered with most recently (see dilatrix::RegisterClass).
vtkClientServerInterpreter* LastRegisteredInterpreter = nullptr;

} // namespace

void vtkDilatrixModeArrows_Init(vtkClientServerInterpreter* interpreter)
{
  dilatrix::RegisterClass<vtkDilatrixModeArrows>(
    interpreter, "vtkDilatrixModeArrows", &vtkDilatrixModeArrowsCommand, LastRegisteredInterpreter);
}
