/**
 * @file    vtkDilatrixWarpVectorClientServer.h
 * @brief   makes vtkDilatrixWarpVector creatable and drivable by a
 *          client-server interpreter
 *
 * The host creates filters on its server processes by class name and
 * operates them by named method calls carried in vtkClientServerStream
 * messages. These functions register vtkDilatrixWarpVector with an
 * interpreter and execute those calls on a filter instance.
 *
 * Registration remembers only the interpreter it ran for most recently, in a
 * plain pointer without a lock: registrations must not run concurrently.
 */

#ifndef vtkDilatrixWarpVectorClientServer_h
#define vtkDilatrixWarpVectorClientServer_h

#include "DilatrixWarpBindingExport.h"

class vtkClientServerInterpreter;
class vtkClientServerStream;
class vtkObjectBase;

/**
 * Register vtkDilatrixWarpVector with `interpreter` and initialise the
 * module: vtkDilatrixWarpVector_Init, then DilatrixWarpModuleModule_Init.
 * The plug-in's interpreter-initialisation callback calls this. Exported
 * undecorated.
 */
extern "C" DILATRIXWARPBINDING_EXPORT void DilatrixWarpModuleCS_Initialize(
  vtkClientServerInterpreter* interpreter);

/**
 * Register, under the key "vtkDilatrixWarpVector", a new-instance function
 * and the command function vtkDilatrixWarpVectorCommand with `interpreter`.
 * Does nothing when `interpreter` is the one registered with most recently
 * and still holds the registration; alternating between two interpreters
 * registers again each time. A null interpreter is ignored.
 */
DILATRIXWARPBINDING_EXPORT void vtkDilatrixWarpVector_Init(vtkClientServerInterpreter* interpreter);

/**
 * Module-level initialisation. The module has nothing beyond its one class
 * to set up, so this does nothing.
 */
DILATRIXWARPBINDING_EXPORT void DilatrixWarpModuleModule_Init(vtkClientServerInterpreter* interpreter);

/**
 * Execute the call `method` on `object`, a vtkDilatrixWarpVector, with the
 * arguments of message 0 of `message` (argument 0 the object, argument 1 the
 * method name, the method's own arguments from argument 2 on). The type
 * queries are served here, so that they name this class; the filter has no
 * methods of its own, and everything else (SetScaleFactor,
 * SetInputArrayToProcess, the pipeline's calls) goes to the interpreter's
 * command function for "vtkWarpVector".
 *
 * Returns 1 when the call was handled, with the reply, if the method has
 * one, as the single message of `result`. Returns 0 with an error message in
 * `result` when `object` is not a vtkDilatrixWarpVector or no method accepts
 * the call. Objects returned by "New" and "NewInstance" belong to the
 * caller. `context` is not used.
 */
DILATRIXWARPBINDING_EXPORT int vtkDilatrixWarpVectorCommand(vtkClientServerInterpreter* interpreter,
  vtkObjectBase* object, const char* method, const vtkClientServerStream& message,
  vtkClientServerStream& result, void* context);

#endif
