/**
 * @class   DilatrixPlugin
 * @brief   the object through which ParaView learns about the Dilatrix filter
 *
 * DilatrixPlugin is what the host's plug-in loader receives from
 * pv_plugin_instance(). It names the plug-in, hands over the proxy
 * definition and the help collection, and gives the callback that
 * registers vtkDilatrixFilter with each client-server interpreter the host
 * creates. Built against ParaView with Qt 6 (5.13), it also offers the
 * desktop client a start-up component that registers the help collection
 * with the client's read-only help engine and sets the page the help window
 * opens on (DilatrixHelpRegistration); ParaView 5.11 needs none.
 *
 * The object has no state: every answer is a constant, and the two
 * list-filling operations append a fresh copy each time they are called.
 * One instance exists per loaded library (see DilatrixPluginEntryPoints.cxx).
 *
 * It is not a vtkObject: the host owns no reference to it and never deletes
 * it, so it follows the host's plug-in interfaces rather than VTK's
 * reference-counting conventions.
 */

#ifndef DilatrixPlugin_h
#define DilatrixPlugin_h

#include <vtkPVPlugin.h>
#include <vtkPVServerManagerPluginInterface.h>
#if DILATRIX_HELP_REGISTRATION
#include <vtkPVGUIPluginInterface.h>
#endif

#include <string>
#include <vector>

class DilatrixPlugin
  : public vtkPVPlugin
  , public vtkPVServerManagerPluginInterface
#if DILATRIX_HELP_REGISTRATION
  , public vtkPVGUIPluginInterface
#endif
{
public:
  /**
   * Construct the bases; the plug-in keeps no state of its own. The first
   * construction in a process checks that the host reads appended XML and
   * warns once if it does not.
   */
  DilatrixPlugin();
  ~DilatrixPlugin() override;

  /**
   * "Dilatrix", the name under which the host tracks the plug-in.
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
   * "This plugin provides the Dilatrix filter".
   */
  const char* GetDescription() override;

  /**
   * nullptr: the plug-in has no licence to confirm.
   */
  const char* GetEULA() override;

  /**
   * Append the base64 text of the help collection to `resources`, keeping
   * what the list already holds.
   */
  void GetBinaryResources(std::vector<std::string>& resources) override;

  /**
   * Append the proxy definition to `xmls`, keeping what the list already
   * holds.
   */
  void GetXMLs(std::vector<std::string>& xmls) override;

  /**
   * A function that registers vtkDilatrixFilter with the interpreter it is
   * given.
   */
  vtkClientServerInterpreterInitializer::InterpreterInitializationCallback
  GetInitializeInterpreterCallback() override;

#if DILATRIX_HELP_REGISTRATION
  /**
   * For the desktop client: a new DilatrixHelpRegistration, which the
   * client takes over.
   */
  QObjectList interfaces() override;
#endif

private:
  DilatrixPlugin(const DilatrixPlugin&) = delete;
  void operator=(const DilatrixPlugin&) = delete;
};

#endif
