// How a file that is not a result file begins, said in one line. A result
// file begins with a text record ("    1C"); a file that begins otherwise
// (with nothing, blank lines only, binary data or a line of other text)
// is told apart before it is parsed, so that its error says what the file
// is rather than what the parse of its first bytes expected there.

#ifndef DilatrixFrdFileStart_h
#define DilatrixFrdFileStart_h

#include <cstddef>
#include <cstdint>
#include <string>

namespace dilatrix
{

/// How many of a file's first bytes ForeignFileReason needs to tell.
constexpr std::size_t FrdFileStartBytes = std::size_t(64) << 10;

/**
 * Why the file of `fileSize` bytes whose first `length` bytes lie at
 * `start` is not a result file, in one line ("the file is empty (0
 * bytes), ..."), or an empty string when its first line that is not blank
 * begins with one of the format's record keys, or when the bytes given
 * hold blank lines only but the file goes on past them.
 */
std::string ForeignFileReason(const char* start, std::size_t length, std::uint64_t fileSize);

}

#endif
