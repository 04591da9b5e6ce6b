// Opens the built plug-in library the way the host does (by path, with the
// operating system's loader) and resolves its entry points, so that each
// test sees exactly what the host sees.

#ifndef PluginLibrary_h
#define PluginLibrary_h

#include <dlfcn.h>

#include <string>

class vtkPVPlugin;

/**
 * One reference to the plug-in library, released on destruction. The
 * library is finalised when the last reference goes.
 */
class PluginLibrary
{
public:
  using InstanceFunction = vtkPVPlugin* (*)();

  /**
   * Open the library with the given dlopen flags.
   */
  explicit PluginLibrary(int flags = RTLD_NOW | RTLD_LOCAL)
    : Handle(dlopen(DILATRIX_PLUGIN_FILE, flags))
  {
  }
  ~PluginLibrary() { this->Close(); }

  PluginLibrary(const PluginLibrary&) = delete;
  void operator=(const PluginLibrary&) = delete;

  /**
   * Whether the library was opened.
   */
  bool IsOpen() const { return this->Handle != nullptr; }

  /**
   * The loader's message for the last failure, for test diagnostics.
   */
  static std::string LastError()
  {
    const char* error = dlerror();
    return error ? error : "";
  }

  /**
   * An exported function of the library, or nullptr.
   */
  InstanceFunction Function(const char* name) const
  {
    return this->Handle ? reinterpret_cast<InstanceFunction>(dlsym(this->Handle, name)) : nullptr;
  }

  /**
   * Release this reference now.
   */
  void Close()
  {
    if (this->Handle)
    {
      dlclose(this->Handle);
      this->Handle = nullptr;
    }
  }

  /**
   * Whether the library is mapped in this process at all, by anyone.
   */
  static bool IsLoadedInProcess()
  {
    void* handle = dlopen(DILATRIX_PLUGIN_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
    {
      return false;
    }
    dlclose(handle);
    return true;
  }

private:
  void* Handle;
};

#endif
