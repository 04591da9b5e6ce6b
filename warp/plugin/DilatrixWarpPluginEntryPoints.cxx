// The functions the host's plug-in loader looks up after opening the
// library, and the notice the library gives the loader when it is unloaded.

#include "DilatrixWarpPlugin.h"

#include <vtkPVPlugin.h>
#include <vtkPVPluginLoader.h>

namespace
{
/**
 * Tells the host's plug-in loader that the library is going away, so that
 * the loader does not close it a second time when the application ends.
 *
 * Constructed during the library's static initialisation, before any
 * plug-in object can exist. Objects with static storage are destroyed in the
 * reverse order of their construction, so at finalisation the plug-in object
 * (created later, on the first instance call) is destroyed first and the
 * notice follows.
 */
class DilatrixWarpUnloadNotice
{
public:
  DilatrixWarpUnloadNotice() = default;
  ~DilatrixWarpUnloadNotice() { vtkPVPluginLoader::PluginLibraryUnloaded("DilatrixWarp"); }

  DilatrixWarpUnloadNotice(const DilatrixWarpUnloadNotice&) = delete;
  void operator=(const DilatrixWarpUnloadNotice&) = delete;
};

DilatrixWarpUnloadNotice UnloadNotice;
}

/**
 * The plug-in object of this library, created on the first call.
 * Initialisation of a function-local static is thread-safe, so concurrent
 * first calls create it once; its destructor runs when the library is
 * finalised.
 */
C_EXPORT vtkPVPlugin* C_DECL pv_plugin_instance_DilatrixWarp()
{
  static DilatrixWarpPlugin instance;
  return &instance;
}

/**
 * The name the loader looks for in every library it opens; the same object
 * as pv_plugin_instance_DilatrixWarp().
 */
C_EXPORT vtkPVPlugin* C_DECL pv_plugin_instance()
{
  return pv_plugin_instance_DilatrixWarp();
}
