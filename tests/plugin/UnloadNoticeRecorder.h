// Records the unload notices that plug-in libraries give the host's plug-in
// loader in this process. The test executable defines the loader's notice
// function itself, which takes precedence over the host library's
// definition for every library loaded later, records the call and hands it
// on to the host's loader unchanged.

#ifndef UnloadNoticeRecorder_h
#define UnloadNoticeRecorder_h

#include <string>
#include <vector>

class vtkPVPlugin;

namespace UnloadNoticeRecorder
{
/**
 * One notice as the loader received it.
 */
struct Notice
{
  std::string PluginName;
  // Whether the watched plug-in object's file name, which the host's loader
  // sets and the plug-in object's base destructor clears, was already
  // cleared when the notice arrived: i.e. the object had been destroyed.
  bool WatchedObjectDestroyed;
};

/**
 * The notices received since the last Reset().
 */
const std::vector<Notice>& Notices();

/**
 * Forget earlier notices and watch `plugin` (may be null) from now on.
 */
void Reset(vtkPVPlugin* plugin);
}

#endif
