// Memory for large product arrays that the kernel can back with transparent
// huge pages. A fresh buffer is otherwise faulted in one 4 KiB page at a
// time, which costs several times the pass that fills it; a 2 MiB-aligned
// buffer marked for huge pages is faulted in 2 MiB at a time.
//
// An AOS array's buffer is handed to it through its own SetArray with
// VTK_DATA_ARRAY_FREE, so copies, resizes and the release of the array
// take VTK's ordinary paths: the memory comes from posix_memalign, which
// free() and realloc() accept. An SOA array keeps VTK's own buffer, marked
// where it holds whole huge pages (see AllocateTuples).

#ifndef DilatrixHugePageMemory_h
#define DilatrixHugePageMemory_h

#include <vtkType.h>

#include <cstddef>
#include <string>

class vtkDataArray;

namespace dilatrix
{

/// Size of one transparent huge page on x86-64 and of the alignment used.
constexpr std::size_t HugePageBytes = std::size_t(2) << 20;

/// Buffers smaller than this take VTK's ordinary allocation. One huge page
/// is the least that can be backed by one, and from there on the fresh
/// buffer fills in a quarter of the time (see bench/README.md).
constexpr std::size_t HugePageThresholdBytes = HugePageBytes;

/**
 * Give `array`, a fresh array whose number of components is set,
 * `numberOfTuples` tuples of uninitialised values, as SetNumberOfTuples
 * does. Where huge pages are on offer (HugePagesOnOffer) and the values
 * take at least HugePageThresholdBytes:
 * - an AOS array gets a buffer from AllocateHugePageBuffer;
 * - an SOA array is sized by SetNumberOfTuples, which leaves a fresh one
 *   with one interleaved buffer, and the whole huge pages inside that buffer
 *   are marked before anything touches them. It is not given per-component
 *   buffers: in this VTK an SOA array holding them aborts when it is
 *   shallow-copied into a fresh one.
 * Every other array is sized by SetNumberOfTuples. Returns whether memory
 * marked for huge pages was used.
 */
bool AllocateTuples(vtkDataArray* array, vtkIdType numberOfTuples);

/**
 * A buffer of `bytes`, aligned to HugePageBytes and marked for transparent
 * huge pages, to be released with free(); null when huge pages are not on
 * offer or the allocation failed.
 */
void* AllocateHugePageBuffer(std::size_t bytes);

/**
 * Whether a buffer of `bytes` can be given huge pages now: on Linux, with
 * huge pages enabled for the machine and not turned off for this process
 * (prctl(PR_SET_THP_DISABLE)), and with enough free 2 MiB blocks where the
 * first touch could otherwise stall (HugePagesWorthTrying).
 */
bool HugePagesOnOffer(std::size_t bytes);

/// Mark the whole huge pages inside [buffer, buffer + bytes) for
/// transparent huge pages; false if there are none or the kernel refused.
bool AdviseHugePages(void* buffer, std::size_t bytes);

/// How the kernel treats a region marked for transparent huge pages.
struct HugePagePolicy
{
  bool Enabled = false;        // "always" or "madvise" in .../transparent_hugepage/enabled
  bool FaultMayCompact = true; // a fault may stall in direct compaction (defrag setting)
};

/// The policy described by the texts of /sys/kernel/mm/transparent_hugepage/
/// enabled and defrag (the selected word is in brackets). Unreadable or
/// unknown texts give the cautious answer: disabled, or compacting.
HugePagePolicy ParseHugePagePolicy(const std::string& enabled, const std::string& defrag);

/// Free blocks of at least 2 MiB listed in the text of /proc/buddyinfo,
/// counted in 2 MiB units, over every zone but DMA; -1 if unreadable.
long long FreeHugePageBlocks(const std::string& buddyinfo);

/**
 * Whether a buffer spanning `hugePages` huge pages is worth marking, given
 * the policy and the free 2 MiB blocks (-1: unknown). Where a fault may
 * stall in compaction, the kernel must list at least twice the blocks
 * needed, so that the first touch of the buffer does not wait for the
 * kernel to assemble them on a fragmented machine.
 */
bool HugePagesWorthTrying(const HugePagePolicy& policy, long long freeBlocks, std::size_t hugePages);

} // namespace dilatrix

#endif
