/**
 * @file    vtkDilatrixModeArrowsClientServer.h
 * @brief   makes vtkDilatrixModeArrows creatable and drivable by a
 *          client-server interpreter
 *
 * The host creates filters on its server processes by class name and
 * operates them by named method calls carried in vtkClientServerStream
 * messages. These functions register vtkDilatrixModeArrows with an
 * interpreter and execute those calls on a filter instance; the warp
 * library's module initialisation (DilatrixWarpModuleCS_Initialize) calls
 * the registration.
 */

#ifndef vtkDilatrixModeArrowsClientServer_h
#define vtkDilatrixModeArrowsClientServer_h

#include "DilatrixWarpBindingExport.h"

class vtkClientServerInterpreter;
class vtkClientServerStream;
class vtkObjectBase;

/**
 * Register, under the key "vtkDilatrixModeArrows", a new-instance function
 * and the command function vtkDilatrixModeArrowsCommand with `interpreter`.
 * Does nothing when `interpreter` is the one registered with most recently
 * and still holds the registration. A null interpreter is ignored.
 * Registrations must not run concurrently.
 */
DILATRIXWARPBINDING_EXPORT void vtkDilatrixModeArrows_Init(vtkClientServerInterpreter* interpreter);

/**
 * Execute the call `method` on `object`, a vtkDilatrixModeArrows, with the
 * arguments of message 0 of `message` (argument 0 the object, argument 1
 * the method name, the method's own arguments from argument 2 on). The type
 * queries are served here, so that they name this class. SetScaleFactor, GetScaleFactor, SetMarkArrayName and GetMarkArrayName are served here; everything else (SetInputArrayToProcess, the pipeline's calls) goes to the interpreter's command function for "vtkPolyDataAlgorithm".
 *
 * Returns 1 when the call was handled, with the reply, if the method has
 * one, as the single message of `result`. Returns 0 with an error message
 * in `result` when `object` is not a vtkDilatrixModeArrows or no method
 * accepts the call. Objects returned by "New" and "NewInstance" belong to
 * the caller. `context` is not used.
 */
DILATRIXWARPBINDING_EXPORT int vtkDilatrixModeArrowsCommand(vtkClientServerInterpreter* interpreter,
  vtkObjectBase* object, const char* method, const vtkClientServerStream& message,
  vtkClientServerStream& result, void* context);

#endif
