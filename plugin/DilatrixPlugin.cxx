#include "DilatrixPlugin.h"

#include "DilatrixAppendedXMLCheck.h"
#include "DilatrixResources.h"
#include "vtkDilatrixFilterClientServer.h"

#if DILATRIX_HELP_REGISTRATION
#include "DilatrixHelpRegistration.h"
#endif

namespace
{
// The host stores this pointer and calls it for every interpreter it makes,
// including interpreters created after the plug-in was loaded.
void InitializeDilatrixInterpreter(vtkClientServerInterpreter* interpreter)
{
  DilatrixModuleCS_Initialize(interpreter);
}
}

//------------------------------------------------------------------------------
DilatrixPlugin::DilatrixPlugin()
{
  // Made on the first instance call, when the host loads the library.
  dilatrix::WarnOnceIfHostCannotReadAppendedXML();
}

//------------------------------------------------------------------------------
DilatrixPlugin::~DilatrixPlugin() = default;

//------------------------------------------------------------------------------
const char* DilatrixPlugin::GetPluginName()
{
  return "Dilatrix";
}

//------------------------------------------------------------------------------
const char* DilatrixPlugin::GetPluginVersionString()
{
  return "1.0";
}

//------------------------------------------------------------------------------
bool DilatrixPlugin::GetRequiredOnServer()
{
  return false;
}

//------------------------------------------------------------------------------
bool DilatrixPlugin::GetRequiredOnClient()
{
  return false;
}

//------------------------------------------------------------------------------
const char* DilatrixPlugin::GetRequiredPlugins()
{
  // The host copies this into a std::string, which a null pointer would
  // crash.
  return "";
}

//------------------------------------------------------------------------------
const char* DilatrixPlugin::GetDescription()
{
  return "This plugin provides the Dilatrix filter";
}

//------------------------------------------------------------------------------
const char* DilatrixPlugin::GetEULA()
{
  return nullptr;
}

//------------------------------------------------------------------------------
void DilatrixPlugin::GetBinaryResources(std::vector<std::string>& resources)
{
  // The host may pass a list that other plug-ins or earlier calls filled.
  resources.emplace_back(dilatrix::HelpCollectionBase64());
}

//------------------------------------------------------------------------------
void DilatrixPlugin::GetXMLs(std::vector<std::string>& xmls)
{
  xmls.emplace_back(dilatrix::ProxyDefinitionXML());
}

//------------------------------------------------------------------------------
vtkClientServerInterpreterInitializer::InterpreterInitializationCallback
DilatrixPlugin::GetInitializeInterpreterCallback()
{
  return &InitializeDilatrixInterpreter;
}

#if DILATRIX_HELP_REGISTRATION
//------------------------------------------------------------------------------
QObjectList DilatrixPlugin::interfaces()
{
  return QObjectList{ new DilatrixHelpRegistration(nullptr) };
}
#endif
