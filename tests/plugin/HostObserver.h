// Watches, from inside the test process, the calls a plug-in library makes
// into the host's library at the moments that matter for its lifetime: the
// plug-in object's base constructor and destructor (vtkPVPlugin) and the
// unload notice to the plug-in loader.
//
// The test executable defines those three functions under the host's
// symbol names and exports them, so the plug-in library, which resolves
// them when it is loaded, calls these definitions; each records the call
// and then runs the host's own function, so the host sees exactly what it
// would see without the observer.

#ifndef HostObserver_h
#define HostObserver_h

#include <string>
#include <vector>

namespace HostObserver
{
/**
 * One observed call.
 */
struct Event
{
  enum Kind
  {
    PluginConstructed, // vtkPVPlugin's constructor ran for Address
    PluginDestroyed,   // vtkPVPlugin's destructor ran for Address
    UnloadNotice       // vtkPVPluginLoader::PluginLibraryUnloaded(Name)
  };
  Kind What;
  const void* Address;
  std::string Name;
};

/**
 * The calls observed since the last Reset(), in order.
 */
std::vector<Event> Events();

/**
 * Forget the calls observed so far.
 */
void Reset();

/**
 * The events of the given kind among `events`.
 */
std::vector<Event> OfKind(const std::vector<Event>& events, Event::Kind what);
}

#endif
