// Splitting the records of one buffered piece of a block among threads.
// Records of fixed size (every binary record, and the text lines of the
// node and result blocks as the solver writes them) can be parsed where
// they lie by several threads at once, each on a slice of its own. The
// threads are vtkSMPTools', so the reader follows the backend and thread
// count the process chose (ParaView's settings, VTK_SMP_BACKEND_IN_USE), as
// the filter's data pass does.

#ifndef DilatrixFrdParallel_h
#define DilatrixFrdParallel_h

#include <vtkSMPTools.h>

#include <cstdint>
#include <exception>
#include <mutex>

namespace dilatrix
{

/// Fewer records than this in a slice are not worth a thread.
constexpr std::int64_t FrdRecordsPerThread = 16384;

/**
 * Call `slice(first, last)` for consecutive slices that cover [0, count),
 * through vtkSMPTools::For, and wait for all. A parse error is an
 * exception, which must not leave a worker thread: the one thrown by the
 * slice nearest the start is thrown again here after every slice has
 * finished, so the error reported is the first in the file.
 */
template <typename Slice>
void ForEachSlice(std::int64_t count, Slice&& slice)
{
  if (count <= FrdRecordsPerThread)
  {
    slice(std::int64_t(0), count);
    return;
  }
  std::mutex guard;
  std::int64_t failedAt = count;
  std::exception_ptr failure;
  vtkSMPTools::For(vtkIdType(0), static_cast<vtkIdType>(count), static_cast<vtkIdType>(FrdRecordsPerThread),
    [&](vtkIdType begin, vtkIdType end) {
      try
      {
        slice(static_cast<std::int64_t>(begin), static_cast<std::int64_t>(end));
      }
      catch (...)
      {
        std::lock_guard<std::mutex> lock(guard);
        if (begin < failedAt)
        {
          failedAt = begin;
          failure = std::current_exception();
        }
      }
    });
  if (failure)
  {
    std::rethrow_exception(failure);
  }
}

}

#endif
