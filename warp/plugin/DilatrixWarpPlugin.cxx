// The plug-in object and entry points of the compiled Warp By Vector's
// library (see DilatrixSidePlugin).

#include "DilatrixSidePluginEntryPoints.h"
#include "DilatrixWarpResources.h"
#include "vtkDilatrixWarpVectorClientServer.h"

namespace
{
// The host stores this pointer and calls it for every interpreter it makes,
// including interpreters created after the plug-in was loaded.
void InitializeDilatrixWarpInterpreter(vtkClientServerInterpreter* interpreter)
{
  DilatrixWarpModuleCS_Initialize(interpreter);
}

const DilatrixSidePlugin::Description WarpPlugin = { "DilatrixWarp",
  "This plugin provides Warp By Vector with its point loop compiled, and the filters of a mode-shape "
  "animation's scene: Mode Shape Surface, Mode Shape Arrows and Zero Non-Finite Values",
  &dilatrix::WarpProxyDefinitionXML,
  &InitializeDilatrixWarpInterpreter };
}

DILATRIX_SIDE_PLUGIN_ENTRY_POINTS(DilatrixWarp, WarpPlugin)
