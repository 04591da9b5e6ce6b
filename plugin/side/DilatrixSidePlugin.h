/**
 * @class   DilatrixSidePlugin
 * @brief   the plug-in object of the project's plug-in libraries beside Dilatrix's
 *
 * The CalculiX result reader and the compiled Warp By Vector each come in a
 * plug-in library of their own, so that Dilatrix's library, proxy
 * definition and plug-in face stay as they are. Their plug-in objects differ
 * only in what a Description gives: the name under which the host tracks
 * the plug-in, the text the Plugin Manager shows, the embedded proxy
 * definition and the function that registers the library's classes with a
 * client-server interpreter. Neither is required on the other side of a
 * connection, needs another plug-in or has a licence to confirm.
 *
 * One instance exists per loaded library (see DilatrixSidePluginEntryPoints.h).
 */

#ifndef DilatrixSidePlugin_h
#define DilatrixSidePlugin_h

#include <vtkPVPlugin.h>
#include <vtkPVServerManagerPluginInterface.h>

#include <string>
#include <vector>

class DilatrixSidePlugin
  : public vtkPVPlugin
  , public vtkPVServerManagerPluginInterface
{
public:
  /**
   * What one library's plug-in object answers. The strings and functions
   * must outlive the object (string literals and functions of the library).
   */
  struct Description
  {
    const char* Name;
    const char* Text;
    const char* (*ProxyDefinitionXML)();
    vtkClientServerInterpreterInitializer::InterpreterInitializationCallback InitializeInterpreter;
  };

  /**
   * The plug-in object answering as `description` says.
   */
  explicit DilatrixSidePlugin(const Description& description);
  ~DilatrixSidePlugin() override;

  /**
   * The Description's name, under which the host tracks the plug-in.
   */
  const char* GetPluginName() override;

  /**
   * "1.0".
   */
  const char* GetPluginVersionString() override;

  /**
   * false: a client without the plug-in may still connect to a server that
   * has it, and the other way round.
   */
  bool GetRequiredOnServer() override;

  /**
   * false, for the same reason as GetRequiredOnServer().
   */
  bool GetRequiredOnClient() override;

  /**
   * The empty string: no other plug-in is needed.
   */
  const char* GetRequiredPlugins() override;

  /**
   * The Description's text.
   */
  const char* GetDescription() override;

  /**
   * nullptr: the plug-in has no licence to confirm.
   */
  const char* GetEULA() override;

  /**
   * Append the proxy definition to `xmls`, keeping what the list already
   * holds.
   */
  void GetXMLs(std::vector<std::string>& xmls) override;

  /**
   * The Description's function that registers the library's classes with
   * the interpreter it is given.
   */
  vtkClientServerInterpreterInitializer::InterpreterInitializationCallback
  GetInitializeInterpreterCallback() override;

private:
  DilatrixSidePlugin(const DilatrixSidePlugin&) = delete;
  void operator=(const DilatrixSidePlugin&) = delete;

  const Description Facts;
};

#endif
