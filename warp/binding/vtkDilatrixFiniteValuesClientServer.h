/**
 * @file    vtkDilatrixFiniteValuesClientServer.h
 * @brief   makes vtkDilatrixFiniteValues creatable and drivable by a
 *          client-server interpreter
 *
 * The host creates filters on its server processes by class name and
 * operates them by named method calls carried in vtkClientServerStream
 * messages. These functions register vtkDilatrixFiniteValues with an
 * interpreter and execute those calls on a filter instance; the warp
 * library's module initialisation (DilatrixWarpModuleCS_Initialize) calls
 * the registration.
 */

#ifndef vtkDilatrixFiniteValuesClientServer_h
#define vtkDilatrixFiniteValuesClientServer_h

#include "DilatrixWarpBindingExport.h"

class vtkClientServerInterpreter;
class vtkClientServerStream;
class vtkObjectBase;

/**
 * Register, under the key "vtkDilatrixFiniteValues", a new-instance function
 * and the command function vtkDilatrixFiniteValuesCommand with `interpreter`.
 * Does nothing when `interpreter` is the one registered with most recently
 * and still holds the registration. A null interpreter is ignored.
 * Registrations must not run concurrently.
 */
DILATRIXWARPBINDING_EXPORT void vtkDilatrixFiniteValues_Init(vtkClientServerInterpreter* interpreter);

/**
 * Execute the call `method` on `object`, a vtkDilatrixFiniteValues, with the
 * arguments of message 0 of `message` (argument 0 the object, argument 1
 * the method name, the method's own arguments from argument 2 on). The type
 * queries are served here, so that they name this class. The filter has no methods of its own: everything else (SetInputArrayToProcess, the pipeline's calls) goes to the interpreter's command function for "vtkPassInputTypeAlgorithm".
 *
 * Returns 1 when the call was handled, with the reply, if the method has
 * one, as the single message of `result`. Returns 0 with an error message
 * in `result` when `object` is not a vtkDilatrixFiniteValues or no method
 * accepts the call. Objects returned by "New" and "NewInstance" belong to
 * the caller. `context` is not used.
 */
DILATRIXWARPBINDING_EXPORT int vtkDilatrixFiniteValuesCommand(vtkClientServerInterpreter* interpreter,
  vtkObjectBase* object, const char* method, const vtkClientServerStream& message,
  vtkClientServerStream& result, void* context);

#endif
