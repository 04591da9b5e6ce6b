// Registration of vtkDilatrixFrdReader with client-server interpreters.

#include "vtkDilatrixFrdReaderClientServer.h"

#include "vtkDilatrixFrdReader.h"

#include <vtkClientServerInterpreter.h>

namespace
{

/// The key the class is registered under: its class name, by which the host
/// asks for new instances and looks up the command function.
constexpr const char* RegistrationKey = "vtkDilatrixFrdReader";

/// The interpreter registered with most recently. A plain pointer that owns
/// nothing; it is never dereferenced on its own, only compared.
vtkClientServerInterpreter* LastRegisteredInterpreter = nullptr;

/// The new-instance function: the interpreter passes its registration
/// context, which is null here and not needed.
vtkObjectBase* NewDilatrixFrdReader(void* /*context*/)
{
  return vtkDilatrixFrdReader::New();
}

} // namespace

void vtkDilatrixFrdReader_Init(vtkClientServerInterpreter* interpreter)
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
  interpreter->AddNewInstanceFunction(RegistrationKey, &NewDilatrixFrdReader, nullptr, nullptr);
  interpreter->AddCommandFunction(RegistrationKey, &vtkDilatrixFrdReaderCommand, nullptr, nullptr);
}

void DilatrixFrdReaderModuleModule_Init(vtkClientServerInterpreter* /*interpreter*/)
{
}

extern "C" void DilatrixFrdReaderModuleCS_Initialize(vtkClientServerInterpreter* interpreter)
{
  vtkDilatrixFrdReader_Init(interpreter);
  DilatrixFrdReaderModuleModule_Init(interpreter);
}
