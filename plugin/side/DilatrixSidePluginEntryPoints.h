// The functions the host's plug-in loader looks up after opening one of the
// project's plug-in libraries beside Dilatrix's, and the notice the library
// gives the loader when it is unloaded. A library defines them once, in the
// source that holds its DilatrixSidePlugin::Description:
//
//   DILATRIX_SIDE_PLUGIN_ENTRY_POINTS(DilatrixWarp, WarpDescription)
//
// defines pv_plugin_instance_DilatrixWarp() and pv_plugin_instance(), both
// giving the one plug-in object made from WarpDescription. NAME is the
// plug-in's name as the loader spells it in those symbols and in its
// unload notice; it must equal the Description's name.

#ifndef DilatrixSidePluginEntryPoints_h
#define DilatrixSidePluginEntryPoints_h

#include "DilatrixSidePlugin.h"

#include <vtkPVPlugin.h>
#include <vtkPVPluginLoader.h>

namespace dilatrix
{
/**
 * Tells the host's plug-in loader that the library `Name` is going away,
 * so that the loader does not close it a second time when the application
 * ends.
 *
 * Constructed during the library's static initialisation, before any
 * plug-in object can exist. Objects with static storage are destroyed in
 * the reverse order of their construction, so at finalisation the plug-in
 * object (created later, on the first instance call) is destroyed first and
 * the notice follows.
 */
class SidePluginUnloadNotice
{
public:
  explicit SidePluginUnloadNotice(const char* name)
    : Name(name)
  {
  }
  ~SidePluginUnloadNotice() { vtkPVPluginLoader::PluginLibraryUnloaded(this->Name); }

  SidePluginUnloadNotice(const SidePluginUnloadNotice&) = delete;
  void operator=(const SidePluginUnloadNotice&) = delete;

private:
  const char* Name;
};
}

// The plug-in object is created on the first call: initialisation of a
// function-local static is thread-safe, so concurrent first calls create it
// once; its destructor runs when the library is finalised.
#define DILATRIX_SIDE_PLUGIN_ENTRY_POINTS(NAME, DESCRIPTION)                                      \
  namespace                                                                                        \
  {                                                                                                \
  dilatrix::SidePluginUnloadNotice UnloadNotice(#NAME);                                            \
  }                                                                                                \
  C_EXPORT vtkPVPlugin* C_DECL pv_plugin_instance_##NAME()                                         \
  {                                                                                                \
    static DilatrixSidePlugin instance(DESCRIPTION);                                               \
    return &instance;                                                                              \
  }                                                                                                \
  C_EXPORT vtkPVPlugin* C_DECL pv_plugin_instance()                                                \
  {                                                                                                \
    return pv_plugin_instance_##NAME();                                                            \
  }

#endif
