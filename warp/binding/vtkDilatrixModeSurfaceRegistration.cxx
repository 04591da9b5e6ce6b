// Registration of vtkDilatrixModeSurface with client-server interpreters.

#include "vtkDilatrixModeSurfaceClientServer.h"

#include "DilatrixClassRegistration.h"
#include "vtkDilatrixModeSurface.h"

#include <vtkClientServerInterpreter.h>

namespace
{

/// The interpreter registered with most recently (see dilatrix::RegisterClass).
vtkClientServerInterpreter* LastRegisteredInterpreter = nullptr;

} // namespace

void vtkDilatrixModeSurface_Init(vtkClientServerInterpreter* interpreter)
{
  dilatrix::RegisterClass<vtkDilatrixModeSurface>(
    interpreter, "vtkDilatrixModeSurface", &vtkDilatrixModeSurfaceCommand, LastRegisteredInterpreter);
}
