// Registration of vtkDilatrixWarpVector with client-server interpreters.

#include "vtkDilatrixWarpVectorClientServer.h"

#include "vtkDilatrixWarpVector.h"

#include <vtkClientServerInterpreter.h>

namespace
{

/// The key the class is registered under: its class name, by which the host
/// asks for new instances and looks up the command function.
constexpr const char* RegistrationKey = "vtkDilatrixWarpVector";

/// The interpreter registered with most recently. A plain pointer that owns
/// nothing; it is never dereferenced on its own, only compared.
vtkClientServerInterpreter* LastRegisteredInterpreter = nullptr;

/// The new-instance function: the interpreter passes its registration
/// context, which is null here and not needed.
vtkObjectBase* NewDilatrixWarpVector(void* /*context*/)
{
  return vtkDilatrixWarpVector::New();
}

} // namespace

void vtkDilatrixWarpVector_Init(vtkClientServerInterpreter* interpreter)
{
  if (!interpreter)
  {
    return;
  }
  // The remembered pointer may name an interpreter that has since been
  // destroyed, its address now reused by a new one; asking the interpreter
  // itself keeps such a newcomer from being left without the class.
  if (interpreter == LastRegisteredInterpreter && interpreter->HasCommandFunction(RegistrationKey))
  {
    return;
  }
  LastRegisteredInterpreter = interpreter;
  interpreter->AddNewInstanceFunction(RegistrationKey, &NewDilatrixWarpVector, nullptr, nullptr);
  interpreter->AddCommandFunction(RegistrationKey, &vtkDilatrixWarpVectorCommand, nullptr, nullptr);
}

void DilatrixWarpModuleModule_Init(vtkClientServerInterpreter* /*interpreter*/)
{
}

extern "C" void DilatrixWarpModuleCS_Initialize(vtkClientServerInterpreter* interpreter)
{
  vtkDilatrixWarpVector_Init(interpreter);
  DilatrixWarpModuleModule_Init(interpreter);
}
