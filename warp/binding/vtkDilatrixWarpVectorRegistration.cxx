// Registration of vtkDilatrixWarpVector with client-server interpreters.

#include "vtkDilatrixWarpVectorClientServer.h"
#include "vtkDilatrixModeSurfaceClientServer.h"

#include "DilatrixClassRegistration.h"
#include "vtkDilatrixFiniteValuesClientServer.h"
#include "vtkDilatrixModeArrowsClientServer.h"
#include "vtkDilatrixWarpVector.h"

#include <vtkClientServerInterpreter.h>

namespace
{

/// The interpreter registered with most recently (see dilatrix::RegisterClass).
vtkClientServerInterpreter* LastRegisteredInterpreter = nullptr;

} // namespace

void vtkDilatrixWarpVector_Init(vtkClientServerInterpreter* interpreter)
{
  // LastRegisteredInterpreter is this file's own variable: the other filter classes each keep
  // theirs, so registering one class does not make another count as registered.
  dilatrix::RegisterClass<vtkDilatrixWarpVector>(interpreter, "vtkDilatrixWarpVector", &vtkDilatrixWarpVectorCommand, LastRegisteredInterpreter);
}

void DilatrixWarpModuleModule_Init(vtkClientServerInterpreter* /*interpreter*/)
{
}

// Runs once for each interpreter the host creates and registers all four filter classes, not just
// the warp filter. A further class needs its _Init call added here.
extern "C" void DilatrixWarpModuleCS_Initialize(vtkClientServerInterpreter* interpreter)
{
  vtkDilatrixWarpVector_Init(interpreter);
  vtkDilatrixModeSurface_Init(interpreter);
  vtkDilatrixModeArrows_Init(interpreter);
  vtkDilatrixFiniteValues_Init(interpreter);
  DilatrixWarpModuleModule_Init(interpreter);
}
