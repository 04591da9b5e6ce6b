// Peak resident memory of this process, as Linux reports it in
// /proc/self/status. The peak can be reset to the current size, so the
// growth during one step is measured without a child process.

#ifndef BenchPeakMemory_h
#define BenchPeakMemory_h

#include <fstream>
#include <string>

namespace bench
{

/// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"), or -1.
inline long long StatusBytes(const char* field)
{
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  std::string line;
  while (std::getline(status, line))
  {
    if (line.compare(0, prefix.size(), prefix) == 0)
    {
      return std::stoll(line.substr(prefix.size())) * 1024; // reported in kB
    }
  }
  return -1;
}

/// Reset the peak (VmHWM) to the current resident size. Returns false
/// when the kernel does not allow it.
inline bool ResetPeak()
{
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << "5";
  clearRefs.flush();
  return static_cast<bool>(clearRefs);
}

/// Bytes by which the resident peak rose above the resident size while
/// `step` ran, or -1 when the peak cannot be reset.
template <typename Step>
long long PeakGrowth(Step&& step)
{
  if (!ResetPeak())
  {
    return -1;
  }
  const long long before = StatusBytes("VmRSS");
  step();
  const long long peak = StatusBytes("VmHWM");
  return before < 0 || peak < 0 ? -1 : peak - before;
}

} // namespace bench

#endif
