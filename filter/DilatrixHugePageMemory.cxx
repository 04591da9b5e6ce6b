#include "DilatrixHugePageMemory.h"

#include "DilatrixArrayTypes.h"

#include <vtkDataArray.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifdef __linux__
#include <sys/mman.h>
#include <sys/prctl.h>
#endif

namespace dilatrix
{
namespace
{

/// The bracketed word of a sysfs selection such as "always [madvise] never".
std::string Selected(const std::string& text)
{
  const std::string::size_type open = text.find('[');
  const std::string::size_type close = text.find(']', open);
  if (open == std::string::npos || close == std::string::npos)
  {
    return std::string();
  }
  return text.substr(open + 1, close - open - 1);
}

std::string ReadFile(const char* path)
{
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return file ? text.str() : std::string();
}

/// The machine's policy, read once: it is the administrator's setting.
const HugePagePolicy& MachinePolicy()
{
  static const HugePagePolicy policy = [] {
    const char* root = "/sys/kernel/mm/transparent_hugepage/";
    HugePagePolicy p =
      ParseHugePagePolicy(ReadFile((std::string(root) + "enabled").c_str()),
        ReadFile((std::string(root) + "defrag").c_str()));
    // Newer kernels also have a setting per page size; "inherit" defers
    // to the one above.
    const std::string ownSize =
      Selected(ReadFile((std::string(root) + "hugepages-2048kB/enabled").c_str()));
    if (!ownSize.empty() && ownSize != "inherit")
    {
      p.Enabled = ownSize == "always" || ownSize == "madvise";
    }
    // The alignment below assumes the x86-64 size of a huge page.
    const std::string pmdSize = ReadFile((std::string(root) + "hpage_pmd_size").c_str());
    if (std::strtoull(pmdSize.c_str(), nullptr, 10) != HugePageBytes)
    {
      p.Enabled = false;
    }
    return p;
  }();
  return policy;
}

struct AllocateWorker
{
  bool Sized = false;
  bool Huge = false;

  template <typename T>
  void operator()(vtkAOSDataArrayTemplate<T>* array, vtkIdType numberOfTuples)
  {
    const vtkIdType numberOfValues = numberOfTuples * array->GetNumberOfComponents();
    const std::size_t bytes = static_cast<std::size_t>(numberOfValues) * sizeof(T);
    if (bytes < HugePageThresholdBytes)
    {
      return;
    }
    if (void* buffer = AllocateHugePageBuffer(bytes))
    {
      array->SetArray(static_cast<T*>(buffer), numberOfValues, 0,
        vtkAOSDataArrayTemplate<T>::VTK_DATA_ARRAY_FREE);
      this->Sized = true;
      this->Huge = true;
    }
  }

  /// A fresh SOA array keeps its values in one interleaved buffer of its
  /// own until it is given per-component buffers, and is left so: in this
  /// VTK an array holding per-component buffers cannot be shallow-copied
  /// into a fresh one. Its buffer, not touched yet, is marked instead,
  /// where it holds whole huge pages.
  template <typename T>
  void operator()(vtkSOADataArrayTemplate<T>* array, vtkIdType numberOfTuples)
  {
    const vtkIdType numberOfValues = numberOfTuples * array->GetNumberOfComponents();
    const std::size_t bytes = static_cast<std::size_t>(numberOfValues) * sizeof(T);
    array->SetNumberOfTuples(numberOfTuples);
    this->Sized = true;
    if (bytes >= HugePageThresholdBytes && HugePagesOnOffer(bytes))
    {
      this->Huge = AdviseHugePages(array->GetVoidPointer(0), bytes);
    }
  }
};

} // namespace

HugePagePolicy ParseHugePagePolicy(const std::string& enabled, const std::string& defrag)
{
  HugePagePolicy policy;
  const std::string mode = Selected(enabled);
  policy.Enabled = mode == "always" || mode == "madvise";
  // "defer" only wakes the background compaction and "never" does none;
  // "always", "madvise" and "defer+madvise" compact on the fault of a
  // region marked as ours is.
  const std::string compaction = Selected(defrag);
  policy.FaultMayCompact = !(compaction == "defer" || compaction == "never");
  return policy;
}

long long FreeHugePageBlocks(const std::string& buddyinfo)
{
  // Lines read "Node 0, zone   Normal  n0 n1 ... n10": the free blocks of
  // each order, order k being 2^k pages of 4 KiB; order 9 is 2 MiB.
  constexpr int hugeOrder = 9;
  std::istringstream lines(buddyinfo);
  std::string line;
  long long blocks = 0;
  bool any = false;
  while (std::getline(lines, line))
  {
    std::istringstream words(line);
    std::string node, nodeId, zoneWord, zone;
    if (!(words >> node >> nodeId >> zoneWord >> zone) || node != "Node" || zoneWord != "zone")
    {
      continue;
    }
    any = true;
    if (zone == "DMA")
    {
      continue; // the first 16 MiB, kept for devices
    }
    long long count = 0;
    for (int order = 0; words >> count; ++order)
    {
      if (order >= hugeOrder)
      {
        blocks += count << (order - hugeOrder);
      }
    }
  }
  return any ? blocks : -1;
}

bool HugePagesWorthTrying(const HugePagePolicy& policy, long long freeBlocks, std::size_t hugePages)
{
  if (!policy.Enabled)
  {
    return false;
  }
  if (!policy.FaultMayCompact)
  {
    return true;
  }
  return freeBlocks >= 0 && static_cast<unsigned long long>(freeBlocks) >= 2 * hugePages;
}

bool HugePagesOnOffer(std::size_t bytes)
{
#ifdef __linux__
  const HugePagePolicy& policy = MachinePolicy();
  // A process may have turned huge pages off for itself.
  if (!policy.Enabled || prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1)
  {
    return false;
  }
  const std::size_t hugePages = (bytes + HugePageBytes - 1) / HugePageBytes;
  const long long freeBlocks =
    policy.FaultMayCompact ? FreeHugePageBlocks(ReadFile("/proc/buddyinfo")) : -1;
  return HugePagesWorthTrying(policy, freeBlocks, hugePages);
#else
  (void)bytes;
  return false;
#endif
}

bool AdviseHugePages(void* buffer, std::size_t bytes)
{
#ifdef __linux__
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t first = (begin + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
  const std::uintptr_t last = (begin + bytes) / HugePageBytes * HugePageBytes;
  return last > first &&
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0;
#else
  (void)buffer;
  (void)bytes;
  return false;
#endif
}

void* AllocateHugePageBuffer(std::size_t bytes)
{
  if (!HugePagesOnOffer(bytes))
  {
    return nullptr;
  }
  void* buffer = nullptr;
  if (posix_memalign(&buffer, HugePageBytes, bytes) != 0)
  {
    return nullptr;
  }
  // The buffer starts on a huge page; its last, partial one stays in
  // ordinary pages, so the memory used is the buffer's size.
  AdviseHugePages(buffer, bytes);
  return buffer;
}

bool AllocateTuples(vtkDataArray* array, vtkIdType numberOfTuples)
{
  AllocateWorker worker;
  vtkArrayDispatch::DispatchByArray<CompiledArrays>::Execute(array, worker, numberOfTuples);
  if (!worker.Sized)
  {
    array->SetNumberOfTuples(numberOfTuples);
  }
  return worker.Huge;
}

} // namespace dilatrix
