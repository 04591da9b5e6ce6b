/*
 * Answers the host's queries about one plug-in library, partly from the Description copied at
 * construction and partly with constants shared by the libraries using this class. The copy holds
 * only pointers, so the strings and functions behind them stay owned by the library.
 */
#include "DilatrixSidePlugin.h"

//------------------------------------------------------------------------------
DilatrixSidePlugin::DilatrixSidePlugin(const Description& description)
  : Facts(description)
{
}

//------------------------------------------------------------------------------
DilatrixSidePlugin::~DilatrixSidePlugin() = default;

//------------------------------------------------------------------------------
const char* DilatrixSidePlugin::GetPluginName()
{
  // Handed out without a copy. It must equal the NAME given to the entry-point macro, which the
  // unload notice reports to the loader.
  return this->Facts.Name;
}

//------------------------------------------------------------------------------
const char* DilatrixSidePlugin::GetPluginVersionString()
{
  // Not part of the Description, so a change here applies to each library built on this class.
  return "1.0";
}

//------------------------------------------------------------------------------
bool DilatrixSidePlugin::GetRequiredOnServer()
{
  return false;
}

//------------------------------------------------------------------------------
bool DilatrixSidePlugin::GetRequiredOnClient()
{
  return false;
}

//------------------------------------------------------------------------------
const char* DilatrixSidePlugin::GetRequiredPlugins()
{
  // The host copies this into a std::string, which a null pointer would
  // crash.
  return "";
}

//------------------------------------------------------------------------------
const char* DilatrixSidePlugin::GetDescription()
{
  return this->Facts.Text;
}

//------------------------------------------------------------------------------
const char* DilatrixSidePlugin::GetEULA()
{
  // Null stands for no licence here, whereas GetRequiredPlugins() has to return an empty string.
  return nullptr;
}

//------------------------------------------------------------------------------
void DilatrixSidePlugin::GetXMLs(std::vector<std::string>& xmls)
{
  // The host may pass a list that other plug-ins or earlier calls filled.
  xmls.emplace_back(this->Facts.ProxyDefinitionXML());
}

//------------------------------------------------------------------------------
vtkClientServerInterpreterInitializer::InterpreterInitializationCallback
DilatrixSidePlugin::GetInitializeInterpreterCallback()
{
  // Only the function pointer is returned; no class is registered until the caller invokes it with
  // an interpreter.
  return this->Facts.InitializeInterpreter;
}
