/**
 * @file    vtkDilatrixFrdReaderClientServer.h
 * @brief   makes vtkDilatrixFrdReader creatable and drivable by a
 *          client-server interpreter
 *
 * The host creates readers on its server processes by class name and
 * operates them by named method calls carried in vtkClientServerStream
 * messages. These functions register vtkDilatrixFrdReader with an interpreter
 * and execute those calls on a reader instance.
 *
 * Registration remembers only the interpreter it ran for most recently, in a
 * plain pointer without a lock: registrations must not run concurrently.
 */

#ifndef vtkDilatrixFrdReaderClientServer_h
#define vtkDilatrixFrdReaderClientServer_h

#include "DilatrixFrdBindingExport.h"

class vtkClientServerInterpreter;
class vtkClientServerStream;
class vtkObjectBase;

/**
 * Register vtkDilatrixFrdReader with `interpreter` and initialise the module:
 * vtkDilatrixFrdReader_Init, then DilatrixFrdReaderModuleModule_Init. The plug-in's
 * interpreter-initialisation callback calls this. Exported undecorated.
 */
extern "C" DILATRIXFRDBINDING_EXPORT void DilatrixFrdReaderModuleCS_Initialize(
  vtkClientServerInterpreter* interpreter);

/**
 * Register, under the key "vtkDilatrixFrdReader", a new-instance function and
 * the command function vtkDilatrixFrdReaderCommand with `interpreter`. Does
 * nothing when `interpreter` is the one registered with most recently and
 * still holds the registration; alternating between two interpreters
 * registers again each time. A null interpreter is ignored.
 */
DILATRIXFRDBINDING_EXPORT void vtkDilatrixFrdReader_Init(vtkClientServerInterpreter* interpreter);

/**
 * Module-level initialisation. The module has nothing beyond its one class
 * to set up, so this does nothing.
 */
DILATRIXFRDBINDING_EXPORT void DilatrixFrdReaderModuleModule_Init(vtkClientServerInterpreter* interpreter);

/**
 * Execute the call `method` on `object`, a vtkDilatrixFrdReader, with the
 * arguments of message 0 of `message` (argument 0 the object, argument 1 the
 * method name, the method's own arguments from argument 2 on). The reader's
 * own methods are served here; anything else goes to the interpreter's
 * command function for "vtkUnstructuredGridAlgorithm".
 *
 * Returns 1 when the call was handled, with the reply, if the method has
 * one, as the single message of `result`. Returns 0 with an error message in
 * `result` when `object` is not a vtkDilatrixFrdReader or no method accepts
 * the call. Objects returned by "New" and "NewInstance" belong to the
 * caller. `context` is not used.
 */
DILATRIXFRDBINDING_EXPORT int vtkDilatrixFrdReaderCommand(vtkClientServerInterpreter* interpreter,
  vtkObjectBase* object, const char* method, const vtkClientServerStream& message,
  vtkClientServerStream& result, void* context);

#endif
