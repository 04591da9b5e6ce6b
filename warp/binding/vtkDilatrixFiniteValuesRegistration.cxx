// Registration of vtkDilatrixFiniteValues with client-server interpreters.

#include "vtkDilatrixFiniteValuesClientServer.h"

#include "DilatrixClassRegistration.h"
#include "vtkDilatrixFiniteValues.h"

#include <vtkClientServerInterpreter.h>

namespace
{

/// The interpreter registered with most recently (see dilatrix::RegisterClass).
vtkClientServerInterpreter* LastRegisteredInterpreter = nullptr;

} // namespace

void vtkDilatrixFiniteValues_Init(vtkClientServerInterpreter* interpreter)
{
  dilatrix::RegisterClass<vtkDilatrixFiniteValues>(
    interpreter, "vtkDilatrixFiniteValues", &vtkDilatrixFiniteValuesCommand, LastRegisteredInterpreter);
}
