/**
 * @class   DilatrixWarpPlugin
 * @brief   the object through which ParaView learns about the compiled Warp By Vector
 *
 * DilatrixWarpPlugin is what the host's plug-in loader receives from
 * pv_plugin_instance(). It names the plug-in, hands over the proxy
 * definition, and gives the callback that registers
 * vtkDilatrixWarpVector with each client-server interpreter the host creates.
 *
 * The object has no state: every answer is a constant, and the
 * list-filling operation appends a fresh copy each time it is called.
 * One instance exists per loaded library (see DilatrixWarpPluginEntryPoints.cxx).
 *
 * It is not a vtkObject: the host owns no reference to it and never deletes
 * it, so it follows the host's plug-in interfaces rather than VTK's
 * reference-counting conventions.
 */

#ifndef DilatrixWarpPlugin_h
#define DilatrixWarpPlugin_h

#include <vtkPVPlugin.h>
#include <vtkPVServerManagerPluginInterface.h>

#include <string>
#include <vector>

class DilatrixWarpPlugin
  : public vtkPVPlugin
  , public vtkPVServerManagerPluginInterface
{
public:
  /**
   * Construct both bases; the plug-in keeps no state of its own.
   */
  DilatrixWarpPlugin();
  ~DilatrixWarpPlugin() override;

  /**
   * "DilatrixWarp", the name under which the host tracks the plug-in.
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
   * "This plugin provides Warp By Vector with its point loop compiled".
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
   * A function that registers vtkDilatrixWarpVector with the interpreter it is
   * given.
   */
  vtkClientServerInterpreterInitializer::InterpreterInitializationCallback
  GetInitializeInterpreterCallback() override;

private:
  DilatrixWarpPlugin(const DilatrixWarpPlugin&) = delete;
  void operator=(const DilatrixWarpPlugin&) = delete;
};

#endif
