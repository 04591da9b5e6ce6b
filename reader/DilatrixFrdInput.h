// Sequential access to a result file: its text lines and, between them, the
// fixed-size binary records of the binary form. The file is mapped into
// memory one window at a time, so that nothing is copied and memory stays
// small whatever the file's size; every line or record is handed out where
// it lies in the window.

#ifndef DilatrixFrdInput_h
#define DilatrixFrdInput_h

#include <cstddef>
#include <cstdint>
#include <string>

namespace dilatrix
{

class FrdInput
{
public:
  /// The most a line, one Take() or one Peek() may span.
  static constexpr std::size_t BufferBytes = std::size_t(32) << 20;

  /**
   * Open `path` for reading. Throws FrdError, saying why without the
   * path (its caller names it), when it cannot be opened or is not a file.
   */
  explicit FrdInput(const std::string& path);
  ~FrdInput();

  FrdInput(const FrdInput&) = delete;
  void operator=(const FrdInput&) = delete;

  /**
   * The next line, without its line end ("\n" or "\r\n"), in [begin, end).
   * False at the end of the file. The pointers stay valid until the next
   * call of any method. A line longer than BufferBytes throws FrdError.
   */
  bool NextLine(const char*& begin, const char*& end);

  /**
   * The next `bytes` bytes, which must be at most BufferBytes; valid until
   * the next call of any method. Throws FrdError when the file ends first.
   */
  const char* Take(std::size_t bytes);

  /**
   * Make up to `bytes` (at most BufferBytes) of the next bytes available at
   * `at` without handing them out; returns how many there are, fewer only
   * at the end of the file. Valid until the next call of any method.
   */
  std::size_t Peek(std::size_t bytes, const char*& at);

  /**
   * Hand out `bytes` bytes that Peek() made available, which hold `lines`
   * whole lines.
   */
  void Consume(std::size_t bytes, std::uint64_t lines)
  {
    this->Next += bytes;
    this->Line += lines;
  }

  /**
   * Pass over the next `bytes` bytes without reading them. Throws FrdError
   * when the file ends first.
   */
  void Skip(std::uint64_t bytes);

  /// The number of the line NextLine() returned last, counting from 1.
  std::uint64_t LineNumber() const { return this->Line; }

  /// Offset in the file of the next byte to be handed out.
  std::uint64_t Offset() const { return this->WindowOffset + (this->Next - this->Window); }

  /// The file's size in bytes, as when it was opened.
  std::uint64_t FileSize() const { return this->Size; }

  /// Bytes of the file not handed out yet.
  std::uint64_t Remaining() const { return this->Size - this->Offset(); }

private:
  /// Map the window that begins at the page holding the next byte and
  /// spans at least `bytes` past it, where the file has them; false when
  /// that adds nothing to what is mapped.
  bool MapFrom(std::size_t bytes);
  void Unmap();

  int Descriptor = -1;
  std::string Path;
  std::uint64_t Size = 0;
  /// The mapped window: file offset WindowOffset (a multiple of the page
  /// size) at Window, mapped up to Limit.
  const char* Window = nullptr;
  std::size_t WindowBytes = 0;
  std::uint64_t WindowOffset = 0;
  const char* Next = nullptr;
  const char* Limit = nullptr;
  std::uint64_t Line = 0;
};

}

#endif
