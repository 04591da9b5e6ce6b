/**
 * @file    vtkDilatrixModeSurfaceClientServer.h
 * @brief   makes vtkDilatrixModeSurface creatable and drivable by a
 *          client-server interpreter
 *
 * Registration remembers only the interpreter it ran for most recently, in a
 * plain pointer without a lock: registrations must not run concurrently.
 */

#ifndef vtkDilatrixModeSurfaceClientServer_h
#define vtkDilatrixModeSurfaceClientServer_h

#include "DilatrixWarpBindingExport.h"

class vtkClientServerInterpreter;
class vtkClientServerStream;
class vtkObjectBase;

/**
 * Register, under the key "vtkDilatrixModeSurface", a new-instance function
 * and the command function vtkDilatrixModeSurfaceCommand with `interpreter`,
 * unless it is the one registered with most recently and still holds the
 * registration. A null interpreter is ignored.
 */
DILATRIXWARPBINDING_EXPORT void vtkDilatrixModeSurface_Init(vtkClientServerInterpreter* interpreter);

/**
 * Execute the call `method` on `object`, a vtkDilatrixModeSurface, with the
 * arguments of message 0 of `message`: the type queries and the filter's
 * own setters and getters (NumberOfArrowPoints, IgnorePipelineTime,
 * ForcedTime) here, everything else (SetInputArrayToProcess, the
 * pipeline's calls) through the command function of
 * "vtkDataObjectAlgorithm". Returns 1 when handled, with the reply if any
 * in `result`; 0 with an error in `result` otherwise. `context` is not used.
 */
DILATRIXWARPBINDING_EXPORT int vtkDilatrixModeSurfaceCommand(vtkClientServerInterpreter* interpreter,
  vtkObjectBase* object, const char* method, const vtkClientServerStream& message,
  vtkClientServerStream& result, void* context);

#endif
