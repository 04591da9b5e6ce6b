// Finalising the plug-in library destroys the plug-in object and then tells
// the host's plug-in loader that the library is gone.

#include "PluginLibrary.h"
#include "UnloadNoticeRecorder.h"

#include <vtkNew.h>
#include <vtkPVPlugin.h>
#include <vtkPVPluginLoader.h>
#include <vtkPVPluginTracker.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Closes every reference to the library, including the one the host's
// loader keeps until the application ends, so the library is finalised.
void UnloadCompletely()
{
  for (int guard = 0; guard < 16 && PluginLibrary::IsLoadedInProcess(); ++guard)
  {
    void* handle = dlopen(DILATRIX_PLUGIN_FILE, RTLD_NOW | RTLD_NOLOAD);
    dlclose(handle); // the reference just taken
    dlclose(handle); // one of the earlier ones
  }
}

vtkPVPlugin* TrackedPlugin(const char* name)
{
  vtkPVPluginTracker* tracker = vtkPVPluginTracker::GetInstance();
  for (unsigned int i = 0; i < tracker->GetNumberOfPlugins(); ++i)
  {
    const char* trackedName = tracker->GetPluginName(i);
    if (trackedName && std::string(trackedName) == name)
    {
      return tracker->GetPlugin(i);
    }
  }
  return nullptr;
}

TEST(PluginUnload, LoadedByTheHostTheObjectGoesFirstThenTheNotice)
{
  ASSERT_FALSE(PluginLibrary::IsLoadedInProcess());
  if (TrackedPlugin("Dilatrix"))
  {
    // The host's tracker remembers plug-ins for the life of the process and
    // never loads the same file twice, so only a process's first run loads.
    GTEST_SKIP() << "the host's loader already loaded the plug-in in this process";
  }
  vtkNew<vtkPVPluginLoader> loader;
  ASSERT_TRUE(loader->LoadPlugin(DILATRIX_PLUGIN_FILE))
    << (loader->GetErrorString() ? loader->GetErrorString() : "");
  EXPECT_STREQ(loader->GetPluginName(), "Dilatrix");
  EXPECT_STREQ(loader->GetPluginVersion(), "1.0");

  vtkPVPlugin* plugin = TrackedPlugin("Dilatrix");
  ASSERT_NE(plugin, nullptr);
  ASSERT_NE(plugin->GetFileName(), nullptr) << "the loader records where it loaded the plug-in";
  UnloadNoticeRecorder::Reset(plugin);

  UnloadCompletely();
  ASSERT_FALSE(PluginLibrary::IsLoadedInProcess());

  const auto& notices = UnloadNoticeRecorder::Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].PluginName, "Dilatrix");
  EXPECT_TRUE(notices[0].WatchedObjectDestroyed)
    << "the notice came while the plug-in object was still alive";
  UnloadNoticeRecorder::Reset(nullptr);
}

TEST(PluginUnload, WithoutAnInstanceOnlyTheNoticeIsGiven)
{
  ASSERT_FALSE(PluginLibrary::IsLoadedInProcess());
  UnloadNoticeRecorder::Reset(nullptr);
  {
    PluginLibrary library;
    ASSERT_TRUE(library.IsOpen()) << PluginLibrary::LastError();
    EXPECT_TRUE(UnloadNoticeRecorder::Notices().empty()) << "loading must not give the notice";
  }
  ASSERT_FALSE(PluginLibrary::IsLoadedInProcess());
  const auto& notices = UnloadNoticeRecorder::Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].PluginName, "Dilatrix");
}

TEST(PluginUnload, EveryLoadGivesItsOwnNotice)
{
  UnloadNoticeRecorder::Reset(nullptr);
  constexpr int loads = 3;
  for (int i = 0; i < loads; ++i)
  {
    PluginLibrary library;
    ASSERT_TRUE(library.IsOpen()) << PluginLibrary::LastError();
    ASSERT_NE(library.Function("pv_plugin_instance")(), nullptr);
  }
  EXPECT_EQ(UnloadNoticeRecorder::Notices().size(), static_cast<size_t>(loads));
}
}
