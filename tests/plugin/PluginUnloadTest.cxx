// Finalising the plug-in library destroys the plug-in object and then tells
// the host's plug-in loader that the library is gone.

#include "HostObserver.h"
#include "PluginLibrary.h"

#include <vtkNew.h>
#include <vtkPVPlugin.h>
#include <vtkPVPluginLoader.h>
#include <vtkPVPluginTracker.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
using HostObserver::Event;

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
  HostObserver::Reset();
  vtkNew<vtkPVPluginLoader> loader;
  ASSERT_TRUE(loader->LoadPlugin(DILATRIX_PLUGIN_FILE))
    << (loader->GetErrorString() ? loader->GetErrorString() : "");
  EXPECT_STREQ(loader->GetPluginName(), "Dilatrix");
  EXPECT_STREQ(loader->GetPluginVersion(), "1.0");
  const void* plugin = TrackedPlugin("Dilatrix");
  ASSERT_NE(plugin, nullptr);

  UnloadCompletely();
  ASSERT_FALSE(PluginLibrary::IsLoadedInProcess());

  // In order: the object made for the loader, its destruction, the notice.
  const auto events = HostObserver::Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].What, Event::PluginConstructed);
  EXPECT_EQ(events[0].Address, plugin);
  EXPECT_EQ(events[1].What, Event::PluginDestroyed);
  EXPECT_EQ(events[1].Address, plugin);
  EXPECT_EQ(events[2].What, Event::UnloadNotice);
  EXPECT_EQ(events[2].Name, "Dilatrix");
}

TEST(PluginUnload, WithoutAnInstanceOnlyTheNoticeIsGiven)
{
  ASSERT_FALSE(PluginLibrary::IsLoadedInProcess());
  HostObserver::Reset();
  {
    PluginLibrary library;
    ASSERT_TRUE(library.IsOpen()) << PluginLibrary::LastError();
    EXPECT_TRUE(HostObserver::Events().empty()) << "loading alone must not call the host";
  }
  ASSERT_FALSE(PluginLibrary::IsLoadedInProcess());
  const auto events = HostObserver::Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].What, Event::UnloadNotice);
  EXPECT_EQ(events[0].Name, "Dilatrix");
}

TEST(PluginUnload, EveryLoadDestroysItsObjectAndGivesItsNotice)
{
  constexpr int loads = 3;
  for (int i = 0; i < loads; ++i)
  {
    SCOPED_TRACE(i);
    HostObserver::Reset();
    const void* plugin = nullptr;
    {
      PluginLibrary library;
      ASSERT_TRUE(library.IsOpen()) << PluginLibrary::LastError();
      plugin = library.Function("pv_plugin_instance")();
      ASSERT_NE(plugin, nullptr);
    }
    const auto events = HostObserver::Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].What, Event::PluginConstructed);
    EXPECT_EQ(events[1].What, Event::PluginDestroyed);
    EXPECT_EQ(events[1].Address, plugin);
    EXPECT_EQ(events[2].What, Event::UnloadNotice);
    EXPECT_EQ(events[2].Name, "Dilatrix");
  }
}
}
