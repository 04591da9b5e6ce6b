#include "UnloadNoticeRecorder.h"

#include <vtkPVPlugin.h>
#include <vtkPVPluginLoader.h>

#include <dlfcn.h>

namespace
{
std::vector<UnloadNoticeRecorder::Notice> ReceivedNotices;
vtkPVPlugin* WatchedPlugin = nullptr;
}

const std::vector<UnloadNoticeRecorder::Notice>& UnloadNoticeRecorder::Notices()
{
  return ReceivedNotices;
}

void UnloadNoticeRecorder::Reset(vtkPVPlugin* plugin)
{
  ReceivedNotices.clear();
  WatchedPlugin = plugin;
}

// Replaces the host's definition for libraries that resolve the symbol
// through this executable (it is linked with its symbols exported).
void vtkPVPluginLoader::PluginLibraryUnloaded(const char* pluginname)
{
  // The object lives in the unloading library's static storage, which stays
  // mapped until finalisation is over; its base destructor sets the file
  // name to null, so reading it tells whether the object is gone.
  const bool destroyed = WatchedPlugin && WatchedPlugin->GetFileName() == nullptr;
  ReceivedNotices.push_back({ pluginname ? pluginname : "(null)", destroyed });

  // Hand the notice on, so the loader does not close the library again at
  // exit.
  using NoticeFunction = void (*)(const char*);
  static const auto hostNotice = reinterpret_cast<NoticeFunction>(
    dlsym(RTLD_NEXT, "_ZN17vtkPVPluginLoader21PluginLibraryUnloadedEPKc"));
  if (hostNotice)
  {
    hostNotice(pluginname);
  }
}
