#include "DilatrixWarpPlugin.h"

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
}

//------------------------------------------------------------------------------
DilatrixWarpPlugin::DilatrixWarpPlugin() = default;

//------------------------------------------------------------------------------
DilatrixWarpPlugin::~DilatrixWarpPlugin() = default;

//------------------------------------------------------------------------------
const char* DilatrixWarpPlugin::GetPluginName()
{
  return "DilatrixWarp";
}

//------------------------------------------------------------------------------
const char* DilatrixWarpPlugin::GetPluginVersionString()
{
  return "1.0";
}

//------------------------------------------------------------------------------
bool DilatrixWarpPlugin::GetRequiredOnServer()
{
  return false;
}

//------------------------------------------------------------------------------
bool DilatrixWarpPlugin::GetRequiredOnClient()
{
  return false;
}

//------------------------------------------------------------------------------
const char* DilatrixWarpPlugin::GetRequiredPlugins()
{
  // The host copies this into a std::string, which a null pointer would
  // crash.
  return "";
}

//------------------------------------------------------------------------------
const char* DilatrixWarpPlugin::GetDescription()
{
  return "This plugin provides Warp By Vector with its point loop compiled";
}

//------------------------------------------------------------------------------
const char* DilatrixWarpPlugin::GetEULA()
{
  return nullptr;
}

//------------------------------------------------------------------------------
void DilatrixWarpPlugin::GetXMLs(std::vector<std::string>& xmls)
{
  // The host may pass a list that other plug-ins or earlier calls filled.
  xmls.emplace_back(dilatrix::WarpProxyDefinitionXML());
}

//------------------------------------------------------------------------------
vtkClientServerInterpreterInitializer::InterpreterInitializationCallback
DilatrixWarpPlugin::GetInitializeInterpreterCallback()
{
  return &InitializeDilatrixWarpInterpreter;
}
