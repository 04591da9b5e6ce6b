// The plug-in object and entry points of the CalculiX result reader's
// library (see DilatrixSidePlugin).

#include "DilatrixFrdReaderResources.h"
#include "DilatrixSidePluginEntryPoints.h"
#include "vtkDilatrixFrdReaderClientServer.h"

namespace
{
// The host stores this pointer and calls it for every interpreter it makes,
// including interpreters created after the plug-in was loaded.
void InitializeDilatrixFrdReaderInterpreter(vtkClientServerInterpreter* interpreter)
{
  DilatrixFrdReaderModuleCS_Initialize(interpreter);
}

const DilatrixSidePlugin::Description FrdReaderPlugin = { "DilatrixFrdReader",
  "This plugin provides a reader for CalculiX result files (.frd)", &dilatrix::FrdReaderProxyDefinitionXML,
  &InitializeDilatrixFrdReaderInterpreter };
}

DILATRIX_SIDE_PLUGIN_ENTRY_POINTS(DilatrixFrdReader, FrdReaderPlugin)
