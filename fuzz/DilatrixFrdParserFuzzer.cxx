// libFuzzer target for the CalculiX result parser, which reads whatever
// file a user opens.
//
// Each input is a whole file, handed to the parser through an anonymous
// in-memory file (the parser maps files by their path), and parsed three
// times: headers only, as the ranks other than 0 read and the pipeline
// information is gathered, in full, and with every other result block's
// values wanted, as a reader with some arrays chosen reads. A parse must
// end in contents or in an FrdError; the contents must hold together:
// every cell's points exist, every result array read has a tuple per
// point, the blocks not wanted carry none.

#include "DilatrixFrdContents.h"
#include "DilatrixFrdError.h"

#include <vtkCellArray.h>
#include <vtkTypeInt64Array.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
void CheckContents(const dilatrix::FrdContents& contents, const std::vector<bool>& wanted = {})
{
  const vtkIdType points = contents.Points->GetNumberOfPoints();
  if (contents.NodeNumbers->GetNumberOfValues() != points)
  {
    std::abort();
  }
  vtkCellArray::ArrayType64* connectivity = contents.Cells->GetConnectivityArray64();
  for (vtkIdType i = 0; connectivity && i < connectivity->GetNumberOfValues(); ++i)
  {
    const vtkIdType point = connectivity->GetValue(i);
    if (point < 0 || point >= points)
    {
      std::abort();
    }
  }
  if (contents.Cells->GetNumberOfCells() != contents.CellTypes->GetNumberOfValues())
  {
    std::abort();
  }
  for (std::size_t b = 0; b < contents.Blocks.size(); ++b)
  {
    const dilatrix::FrdResultBlock& block = contents.Blocks[b];
    if (!wanted.empty() && !(b < wanted.size() && wanted[b]))
    {
      // A block not wanted carries no values.
      if (block.Values)
      {
        std::abort();
      }
      continue;
    }
    if (!block.Values || block.Values->GetNumberOfTuples() != points ||
      block.Values->GetNumberOfComponents() != static_cast<int>(block.ComponentNames.size()))
    {
      std::abort();
    }
  }
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const int file = ::memfd_create("frd-fuzz", MFD_CLOEXEC);
  if (file < 0)
  {
    return 0;
  }
  std::size_t written = 0;
  while (written < size)
  {
    const ssize_t now = ::write(file, data + written, size - written);
    if (now <= 0)
    {
      ::close(file);
      return 0;
    }
    written += static_cast<std::size_t>(now);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(file);
  std::size_t blocks = 0;
  for (const bool headersOnly : { true, false })
  {
    try
    {
      const dilatrix::FrdContents contents = dilatrix::ReadFrdFile(path, headersOnly);
      if (!headersOnly)
      {
        CheckContents(contents);
      }
      else
      {
        blocks = contents.Blocks.size();
      }
    }
    catch (const dilatrix::FrdError&)
    {
      // A refused file: what the parser is for.
    }
  }
  // Every other block wanted, as a reader with some arrays chosen reads.
  std::vector<bool> wanted(blocks + 1);
  for (std::size_t b = 0; b < wanted.size(); b += 2)
  {
    wanted[b] = true;
  }
  try
  {
    CheckContents(dilatrix::ReadFrdFile(path, false, wanted), wanted);
  }
  catch (const dilatrix::FrdError&)
  {
  }
  ::close(file);
  return 0;
}
