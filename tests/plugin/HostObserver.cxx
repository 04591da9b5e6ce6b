/*
 * Three exported functions stand in for host functions: each finds the host's own definition
 * through dlsym, calls it, and appends one event to a list shared by the whole process. A mutex
 * guards the list, so calls arriving on several threads can be recorded while a test reads or
 * clears it. A test calls Reset, makes the library act, then takes a copy from Events and narrows
 * it with OfKind.
 */
#include "HostObserver.h"

#include <dlfcn.h>

#include <mutex>

namespace
{
std::mutex EventsMutex;
std::vector<HostObserver::Event> ObservedEvents;

void Record(HostObserver::Event::Kind what, const void* address, const char* name)
{
  std::lock_guard<std::mutex> lock(EventsMutex);
  // A null name is stored as an empty string, because a std::string cannot be built from null.
  ObservedEvents.push_back({ what, address, name ? name : "" });
}

// The host library's own definition of a symbol this executable replaces.
template <typename Function>
Function HostFunction(const char* symbol)
{
  // RTLD_NEXT starts the search after this executable; a default search would find the replacement
  // itself and recurse without end.
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

using MemberFunction = void (*)(void*);
using NoticeFunction = void (*)(const char*);
}

// The replacements carry the host's (mangled) symbol names through assembler
// labels, and default visibility, since the project builds with hidden
// visibility. Constructors and destructors take the object as their one
// argument.
#define HOST_OBSERVER_EXPORT __attribute__((visibility("default")))
extern "C" HOST_OBSERVER_EXPORT void ObservePluginConstructor(void* self) __asm__("_ZN11vtkPVPluginC2Ev");
extern "C" HOST_OBSERVER_EXPORT void ObservePluginDestructor(void* self) __asm__("_ZN11vtkPVPluginD2Ev");
extern "C" HOST_OBSERVER_EXPORT void ObserveUnloadNotice(const char* pluginname) __asm__(
  "_ZN17vtkPVPluginLoader21PluginLibraryUnloadedEPKc");

extern "C" void ObservePluginConstructor(void* self)
{
  static const auto host = HostFunction<MemberFunction>("_ZN11vtkPVPluginC2Ev");
  host(self);
  Record(HostObserver::Event::PluginConstructed, self, nullptr);
}

extern "C" void ObservePluginDestructor(void* self)
{
  static const auto host = HostFunction<MemberFunction>("_ZN11vtkPVPluginD2Ev");
  host(self);
  // The object is already destroyed here, so its address is recorded but must not be dereferenced.
  Record(HostObserver::Event::PluginDestroyed, self, nullptr);
}

extern "C" void ObserveUnloadNotice(const char* pluginname)
{
  Record(HostObserver::Event::UnloadNotice, nullptr, pluginname);
  static const auto host =
    HostFunction<NoticeFunction>("_ZN17vtkPVPluginLoader21PluginLibraryUnloadedEPKc");
  host(pluginname);
}

std::vector<HostObserver::Event> HostObserver::Events()
{
  std::lock_guard<std::mutex> lock(EventsMutex);
  // The copy is made under the lock, so later calls cannot change what the caller holds.
  return ObservedEvents;
}

void HostObserver::Reset()
{
  std::lock_guard<std::mutex> lock(EventsMutex);
  ObservedEvents.clear();
}

std::vector<HostObserver::Event> HostObserver::OfKind(
  const std::vector<Event>& events, Event::Kind what)
{
  std::vector<Event> selected;
  for (const auto& event : events)
  {
    if (event.What == what)
    {
      selected.push_back(event);
    }
  }
  return selected;
}
