#include "DilatrixFrdReaderPlugin.h"

#include "DilatrixFrdReaderResources.h"
#include "vtkDilatrixFrdReaderClientServer.h"

namespace
{
// The host stores this pointer and calls it for every interpreter it makes,
// including interpreters created after the plug-in was loaded.
void InitializeDilatrixFrdReaderInterpreter(vtkClientServerInterpreter* interpreter)
{
  DilatrixFrdReaderModuleCS_Initialize(interpreter);
}
}

//------------------------------------------------------------------------------
DilatrixFrdReaderPlugin::DilatrixFrdReaderPlugin() = default;

//------------------------------------------------------------------------------
DilatrixFrdReaderPlugin::~DilatrixFrdReaderPlugin() = default;

//------------------------------------------------------------------------------
const char* DilatrixFrdReaderPlugin::GetPluginName()
{
  return "DilatrixFrdReader";
}

//------------------------------------------------------------------------------
const char* DilatrixFrdReaderPlugin::GetPluginVersionString()
{
  return "1.0";
}

//------------------------------------------------------------------------------
bool DilatrixFrdReaderPlugin::GetRequiredOnServer()
{
  return false;
}

//------------------------------------------------------------------------------
bool DilatrixFrdReaderPlugin::GetRequiredOnClient()
{
  return false;
}

//------------------------------------------------------------------------------
const char* DilatrixFrdReaderPlugin::GetRequiredPlugins()
{
  // The host copies this into a std::string, which a null pointer would
  // crash.
  return "";
}

//------------------------------------------------------------------------------
const char* DilatrixFrdReaderPlugin::GetDescription()
{
  return "This plugin provides a reader for CalculiX result files (.frd)";
}

//------------------------------------------------------------------------------
const char* DilatrixFrdReaderPlugin::GetEULA()
{
  return nullptr;
}

//------------------------------------------------------------------------------
void DilatrixFrdReaderPlugin::GetXMLs(std::vector<std::string>& xmls)
{
  // The host may pass a list that other plug-ins or earlier calls filled.
  xmls.emplace_back(dilatrix::FrdReaderProxyDefinitionXML());
}

//------------------------------------------------------------------------------
vtkClientServerInterpreterInitializer::InterpreterInitializationCallback
DilatrixFrdReaderPlugin::GetInitializeInterpreterCallback()
{
  return &InitializeDilatrixFrdReaderInterpreter;
}
