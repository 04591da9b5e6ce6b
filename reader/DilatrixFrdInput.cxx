#include "DilatrixFrdInput.h"

#include "DilatrixFrdError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dilatrix
{
namespace
{
/// Windows are mapped this much larger than asked for, so that a file is
/// passed over in few, large windows.
constexpr std::size_t MappedWindowBytes = FrdInput::BufferBytes * 2;

std::uint64_t PageBytes()
{
  static const std::uint64_t bytes = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return bytes;
}
}

FrdInput::FrdInput(const std::string& path)
  : Path(path)
{
  // The reader's message names the path; these say what is wrong with it.
  // Without O_NONBLOCK a named pipe would keep the open waiting for a writer.
  this->Descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (this->Descriptor < 0)
  {
    throw FrdError(std::string("the file cannot be opened: ") + std::strerror(errno));
  }
  struct stat status;
  const bool known = ::fstat(this->Descriptor, &status) == 0;
  if (!known || !S_ISREG(status.st_mode))
  {
    const bool folder = known && S_ISDIR(status.st_mode);
    ::close(this->Descriptor);
    this->Descriptor = -1;
    throw FrdError(folder ? "it is a directory, not a file" : "it is not a regular file");
  }
  this->Size = static_cast<std::uint64_t>(status.st_size);
}

FrdInput::~FrdInput()
{
  this->Unmap();
  if (this->Descriptor >= 0)
  {
    ::close(this->Descriptor);
  }
}

void FrdInput::Unmap()
{
  if (this->Window)
  {
    ::munmap(const_cast<char*>(this->Window), this->WindowBytes);
    this->Window = nullptr;
    this->WindowBytes = 0;
  }
}

bool FrdInput::MapFrom(std::size_t bytes)
{
  const std::uint64_t next = this->Offset();
  const std::uint64_t begin = next / PageBytes() * PageBytes();
  const std::uint64_t end = std::min<std::uint64_t>(this->Size, next + std::max(bytes, MappedWindowBytes));
  if (this->Window && begin == this->WindowOffset &&
    end <= this->WindowOffset + static_cast<std::uint64_t>(this->Limit - this->Window))
  {
    return false; // nothing more to map
  }
  if (end <= next)
  {
    return false; // the end of the file
  }
  this->Unmap();
  const std::size_t length = static_cast<std::size_t>(end - begin);
  // Pages read ahead and filled in at once, where the kernel can: the
  // window is read from start to end.
  void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, this->Descriptor,
    static_cast<off_t>(begin));
  if (mapped == MAP_FAILED)
  {
    throw FrdError("cannot map " + this->Path + " at byte " + std::to_string(begin) + ": " +
      std::strerror(errno));
  }
  ::madvise(mapped, length, MADV_SEQUENTIAL);
  this->Window = static_cast<const char*>(mapped);
  this->WindowBytes = length;
  this->WindowOffset = begin;
  this->Next = this->Window + (next - begin);
  this->Limit = this->Window + length;
  return true;
}

bool FrdInput::NextLine(const char*& begin, const char*& end)
{
  const char* newline = nullptr;
  for (;;)
  {
    newline = this->Limit > this->Next
      ? static_cast<const char*>(
          std::memchr(this->Next, '\n', static_cast<std::size_t>(this->Limit - this->Next)))
      : nullptr;
    if (newline)
    {
      break;
    }
    const std::size_t held = static_cast<std::size_t>(this->Limit - this->Next);
    if (held >= BufferBytes)
    {
      throw FrdError("line " + std::to_string(this->Line + 1) + " (byte " +
        std::to_string(this->Offset()) + ") is longer than " + std::to_string(BufferBytes) +
        " bytes: not a result file");
    }
    if (!this->MapFrom(held + 1))
    {
      // The last line may end without a line end.
      if (this->Next == this->Limit)
      {
        return false;
      }
      newline = this->Limit;
      break;
    }
  }
  begin = this->Next;
  end = newline;
  if (end > begin && end[-1] == '\r')
  {
    --end;
  }
  this->Next = newline < this->Limit ? newline + 1 : newline;
  ++this->Line;
  return true;
}

std::size_t FrdInput::Peek(std::size_t bytes, const char*& at)
{
  bytes = std::min(bytes, BufferBytes);
  if (static_cast<std::size_t>(this->Limit - this->Next) < bytes)
  {
    this->MapFrom(bytes);
  }
  at = this->Next;
  return std::min(bytes, static_cast<std::size_t>(this->Limit - this->Next));
}

const char* FrdInput::Take(std::size_t bytes)
{
  if (static_cast<std::size_t>(this->Limit - this->Next) < bytes)
  {
    this->MapFrom(bytes);
    if (static_cast<std::size_t>(this->Limit - this->Next) < bytes)
    {
      throw FrdError("the file ends at byte " + std::to_string(this->Size) + ", inside a record of " +
        std::to_string(bytes) + " bytes that begins at byte " + std::to_string(this->Offset()));
    }
  }
  const char* record = this->Next;
  this->Next += bytes;
  return record;
}

void FrdInput::Skip(std::uint64_t bytes)
{
  if (bytes > this->Remaining())
  {
    throw FrdError("the file ends at byte " + std::to_string(this->Size) + ", inside a block of " +
      std::to_string(bytes) + " bytes that begins at byte " + std::to_string(this->Offset()));
  }
  if (bytes <= static_cast<std::uint64_t>(this->Limit - this->Next))
  {
    this->Next += bytes;
    return;
  }
  // Past the window: the next window is mapped where the skipped bytes end.
  const std::uint64_t target = this->Offset() + bytes;
  this->Unmap();
  this->WindowOffset = target;
  this->Next = this->Limit = nullptr;
}

}
