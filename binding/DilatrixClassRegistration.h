// The registration of one class with a client-server interpreter, as the
// project's binding libraries do it for their classes. Header-only, so that
// each binding library compiles it for its own class and neither links the
// other.

#ifndef DilatrixClassRegistration_h
#define DilatrixClassRegistration_h

#include <vtkClientServerInterpreter.h>
#include <vtkObjectBase.h>

namespace dilatrix
{

/// The new-instance function of class T: the interpreter passes its
/// registration context, which is null here and not needed.
template <class T>
vtkObjectBase* NewInstanceOf(void* /*context*/)
{
  return T::New();
}

/// Registers class T with `interpreter` under `key` (its class name, by
/// which the host asks for new instances and looks up the command
/// function): first its new-instance function, then `command`, both with a
/// null context and no context-release function. `last` is the library's
/// record of the interpreter registered with most recently, a plain pointer
/// that owns nothing and is only compared.
template <class T>
void RegisterClass(vtkClientServerInterpreter* interpreter, const char* key, vtkClientServerCommandFunction command,
  vtkClientServerInterpreter*& last)
{
  if (!interpreter)
  {
    return;
  }
  // The remembered pointer may name an interpreter that has since been
  // destroyed, its address now reused by a new one; asking the interpreter
  // itself keeps such a newcomer from being left without the class.
  if (interpreter == last && interpreter->HasCommandFunction(key))
  {
    return;
  }
  last = interpreter;
  interpreter->AddNewInstanceFunction(key, &NewInstanceOf<T>, nullptr, nullptr);
  interpreter->AddCommandFunction(key, command, nullptr, nullptr);
}

} // namespace dilatrix

#endif
