// Benchmark of the CalculiX result reader against the machine's own limits.
//
//   DilatrixFrdReaderBench [--nodes=1e6] [--modes=10] [--folder=DIR] [--repeats=3] [--reuse]
//
// Writes a brick mesh of about --nodes nodes (8-node bricks) with --modes
// eigenmodes, once in the text form and once in the binary form, into
// DIR (default: the working folder; --reuse keeps files written there by
// an earlier run of the same size), then, with the files in the page
// cache, times in this process:
// - `wc -l` on the text file and `cat` of the binary file to /dev/null,
//   the time a program needs just to pass over the bytes;
// - the reader's update on each file, a new reader each time;
// - the growth of the resident peak during one update in a fresh child
//   process, against the output's own size;
// - both again with one mode alone chosen of the reader's point arrays, as
//   scripts/animate reads, against the reads of every array.
// Each time is the median of --repeats runs. It prints the ratios: reading
// the text form against wc -l, the binary form against cat, the peak
// against the output. It judges nothing; see bench/README.md.

#include "BenchPeakMemory.h"
#include "BenchStopwatch.h"

#include "vtkDilatrixFrdReader.h"

#include <vtkDataArraySelection.h>
#include <vtkNew.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

struct Options
{
  double Nodes = 1e6;
  int Modes = 10;
  std::string Folder = ".";
  int Repeats = 3;
  bool Reuse = false;
};

Options ParseOptions(int argc, char* argv[])
{
  Options options;
  for (int i = 1; i < argc; ++i)
  {
    const std::string argument = argv[i];
    auto value = [&](const char* name) -> const char* {
      const std::size_t length = std::strlen(name);
      return argument.compare(0, length, name) == 0 ? argv[i] + length : nullptr;
    };
    if (const char* v = value("--nodes="))
    {
      options.Nodes = std::atof(v);
    }
    else if (const char* v = value("--modes="))
    {
      options.Modes = std::atoi(v);
    }
    else if (const char* v = value("--folder="))
    {
      options.Folder = v;
    }
    else if (argument == "--reuse")
    {
      options.Reuse = true;
    }
    else if (const char* v = value("--repeats="))
    {
      options.Repeats = std::max(1, std::atoi(v));
    }
    else
    {
      std::cerr << "error: unknown argument " << argument
                << " (expected --nodes=N, --modes=K, --folder=DIR, --repeats=R, --reuse)\n";
      std::exit(2);
    }
  }
  if (options.Nodes < 8 || options.Modes < 1)
  {
    std::cerr << "error: --nodes takes at least 8 and --modes at least 1\n";
    std::exit(2);
  }
  return options;
}

/// The mesh: n x n x n nodes on a unit-spaced grid, (n-1)^3 bricks.
struct Grid
{
  int N;
  std::int64_t Nodes() const { return std::int64_t(N) * N * N; }
  std::int64_t Cells() const { return std::int64_t(N - 1) * (N - 1) * (N - 1); }
  int Number(int i, int j, int k) const { return 1 + i + N * (j + N * k); }
  /// A smooth displacement of mode m at node (i, j, k).
  void Mode(int m, int i, int j, int k, double d[3]) const
  {
    const double x = double(i) / N, y = double(j) / N, z = double(k) / N;
    d[0] = std::sin(m * x) * std::cos(y) * 1e-3;
    d[1] = std::cos(m * y) * z * 2.5;
    d[2] = -std::sin(m * z + x) * 7.0e2;
  }
};

void Write(std::FILE* file, const std::string& text)
{
  std::fwrite(text.data(), 1, text.size(), file);
}

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...)
{
  char buffer[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  va_end(arguments);
  return buffer;
}

std::string ResultHeader(int mode, int count, int form)
{
  return Line("    1PMODE%27d\n", mode) +
    Line("  100CL  %3d%12.5f%12d%20s%2d%5d%-10s%2d\n", 100 + mode, 10.0 * mode, count, "", 2, mode,
      "MODAL", form) +
    " -4  DISP        4    1\n -5  D1          1    2    1    0\n"
    " -5  D2          1    2    2    0\n -5  D3          1    2    3    0\n"
    " -5  ALL         1    2    0    0    1ALL\n";
}

void WriteText(const Grid& grid, int modes, const std::string& path)
{
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
  {
    std::cerr << "error: cannot write " << path << "\n";
    std::exit(1);
  }
  Write(file, "    1C\n");
  Write(file, Line("    2C%18s%12lld%37s1\n", "", static_cast<long long>(grid.Nodes()), ""));
  const int n = grid.N;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
      {
        std::fprintf(file, " -1%10d%12.5E%12.5E%12.5E\n", grid.Number(i, j, k), double(i), double(j),
          double(k));
      }
  Write(file, " -3\n");
  Write(file, Line("    3C%18s%12lld%37s1\n", "", static_cast<long long>(grid.Cells()), ""));
  int element = 0;
  for (int k = 0; k + 1 < n; ++k)
    for (int j = 0; j + 1 < n; ++j)
      for (int i = 0; i + 1 < n; ++i)
      {
        std::fprintf(file, " -1%10d    1    0    1\n -2%10d%10d%10d%10d%10d%10d%10d%10d\n", ++element,
          grid.Number(i, j, k), grid.Number(i + 1, j, k), grid.Number(i + 1, j + 1, k),
          grid.Number(i, j + 1, k), grid.Number(i, j, k + 1), grid.Number(i + 1, j, k + 1),
          grid.Number(i + 1, j + 1, k + 1), grid.Number(i, j + 1, k + 1));
      }
  Write(file, " -3\n");
  for (int m = 1; m <= modes; ++m)
  {
    Write(file, ResultHeader(m, static_cast<int>(grid.Nodes()), 1));
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
          double d[3];
          grid.Mode(m, i, j, k, d);
          std::fprintf(file, " -1%10d%12.5E%12.5E%12.5E\n", grid.Number(i, j, k), d[0], d[1], d[2]);
        }
    Write(file, " -3\n");
  }
  Write(file, " 9999\n");
  std::fclose(file);
}

template <typename T>
void Append(std::vector<char>& out, const T& value)
{
  const char* bytes = reinterpret_cast<const char*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

void WriteBinary(const Grid& grid, int modes, const std::string& path)
{
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
  {
    std::cerr << "error: cannot write " << path << "\n";
    std::exit(1);
  }
  const int n = grid.N;
  std::vector<char> out;
  Write(file, "    1C\n");
  Write(file, Line("    2C%18s%12lld%37s3\n", "", static_cast<long long>(grid.Nodes()), ""));
  for (int k = 0; k < n; ++k)
  {
    out.clear();
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
      {
        Append(out, std::int32_t(grid.Number(i, j, k)));
        Append(out, double(i));
        Append(out, double(j));
        Append(out, double(k));
      }
    std::fwrite(out.data(), 1, out.size(), file);
  }
  Write(file, Line("    3C%18s%12lld%37s2\n", "", static_cast<long long>(grid.Cells()), ""));
  std::int32_t element = 0;
  for (int k = 0; k + 1 < n; ++k)
  {
    out.clear();
    for (int j = 0; j + 1 < n; ++j)
      for (int i = 0; i + 1 < n; ++i)
      {
        const std::int32_t record[12] = { ++element, 1, 0, 1, grid.Number(i, j, k),
          grid.Number(i + 1, j, k), grid.Number(i + 1, j + 1, k), grid.Number(i, j + 1, k),
          grid.Number(i, j, k + 1), grid.Number(i + 1, j, k + 1), grid.Number(i + 1, j + 1, k + 1),
          grid.Number(i, j + 1, k + 1) };
        Append(out, record);
      }
    std::fwrite(out.data(), 1, out.size(), file);
  }
  for (int m = 1; m <= modes; ++m)
  {
    Write(file, ResultHeader(m, static_cast<int>(grid.Nodes()), 2));
    for (int k = 0; k < n; ++k)
    {
      out.clear();
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
          double d[3];
          grid.Mode(m, i, j, k, d);
          Append(out, std::int32_t(grid.Number(i, j, k)));
          Append(out, float(d[0]));
          Append(out, float(d[1]));
          Append(out, float(d[2]));
        }
      std::fwrite(out.data(), 1, out.size(), file);
    }
  }
  Write(file, " 9999\n");
  std::fclose(file);
}

/// Median seconds of `repeats` runs of a shell command.
double CommandSeconds(const std::string& command, int repeats)
{
  std::vector<double> samples;
  for (int r = 0; r < repeats; ++r)
  {
    samples.push_back(bench::TimeOnce([&] {
      if (std::system(command.c_str()) != 0)
      {
        std::cerr << "error: '" << command << "' failed\n";
        std::exit(1);
      }
    }));
  }
  return bench::Median(samples);
}

struct ReadFigures
{
  double Seconds = 1e300;
  long long PeakGrowth = -1;
  unsigned long OutputBytes = 0;
  vtkIdType Points = 0;
};

/// With `only`, the reader is made to read that point array alone, as
/// scripts/animate does.
void Choose(vtkDilatrixFrdReader* reader, const char* only)
{
  if (only)
  {
    reader->UpdateInformation();
    reader->GetPointDataArraySelection()->DisableAllArrays();
    reader->SetPointArrayStatus(only, 1);
  }
}

ReadFigures TimeReader(const std::string& path, int repeats, const char* only = nullptr)
{
  ReadFigures figures;
  std::vector<double> samples;
  for (int r = 0; r < repeats; ++r)
  {
    vtkNew<vtkDilatrixFrdReader> reader;
    reader->SetFileName(path.c_str());
    // The information is part of the time: a pipeline asks for it first.
    samples.push_back(bench::TimeOnce([&] {
      Choose(reader, only);
      reader->Update();
    }));
    figures.Points = reader->GetOutput()->GetNumberOfPoints();
  }
  figures.Seconds = bench::Median(samples);
  // The peak in a child of its own: in this process the allocator keeps
  // the memory of the runs before, and a new run would grow into it.
  int channel[2];
  if (::pipe(channel) != 0)
  {
    return figures;
  }
  const pid_t child = ::fork();
  if (child == 0)
  {
    ::close(channel[0]);
    vtkNew<vtkDilatrixFrdReader> reader;
    reader->SetFileName(path.c_str());
    const long long figuresOut[2] = { bench::PeakGrowth([&] {
                                       Choose(reader, only);
                                       reader->Update();
                                     }),
      static_cast<long long>(reader->GetOutput()->GetActualMemorySize()) * 1024LL };
    const ssize_t sent = ::write(channel[1], figuresOut, sizeof(figuresOut));
    ::_exit(sent == sizeof(figuresOut) ? 0 : 1);
  }
  ::close(channel[1]);
  long long figuresIn[2] = { -1, 0 };
  if (::read(channel[0], figuresIn, sizeof(figuresIn)) == sizeof(figuresIn))
  {
    figures.PeakGrowth = figuresIn[0];
    figures.OutputBytes = static_cast<unsigned long>(figuresIn[1]);
  }
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  return figures;
}

} // namespace

int main(int argc, char* argv[])
{
  const Options options = ParseOptions(argc, argv);
  const Grid grid{ std::max(2, static_cast<int>(std::lround(std::cbrt(options.Nodes)))) };
  const std::string text = options.Folder + "/bench-modes-text.frd";
  const std::string binary = options.Folder + "/bench-modes-binary.frd";
  if (options.Reuse && ::access(text.c_str(), R_OK) == 0 && ::access(binary.c_str(), R_OK) == 0)
  {
    std::cout << "reusing " << text << ", " << binary << std::endl;
  }
  else
  {
    std::cout << "writing " << grid.Nodes() << " nodes, " << grid.Cells() << " bricks, "
              << options.Modes << " modes: " << text << ", " << binary << std::endl;
    WriteText(grid, options.Modes, text);
    WriteBinary(grid, options.Modes, binary);
  }

  // Both files into the page cache, and the commands' own start-up warm.
  CommandSeconds("cat '" + text + "' '" + binary + "' > /dev/null", 1);
  const double wc = CommandSeconds("wc -l '" + text + "' > /dev/null", options.Repeats);
  const double cat = CommandSeconds("cat '" + binary + "' > /dev/null", options.Repeats);
  const ReadFigures textRead = TimeReader(text, options.Repeats);
  const ReadFigures binaryRead = TimeReader(binary, options.Repeats);
  const ReadFigures textOne = TimeReader(text, options.Repeats, "DISP [1]");
  const ReadFigures binaryOne = TimeReader(binary, options.Repeats, "DISP [1]");

  std::printf("%-34s %10s %10s %8s\n", "", "seconds", "baseline", "ratio");
  std::printf("%-34s %10.3f %10.3f %8.2f   (limit 10)\n", "text form against wc -l", textRead.Seconds,
    wc, textRead.Seconds / wc);
  std::printf("%-34s %10.3f %10.3f %8.2f   (limit 3)\n", "binary form against cat", binaryRead.Seconds,
    cat, binaryRead.Seconds / cat);
  for (const auto& row : { std::make_pair("text", textRead), std::make_pair("binary", binaryRead) })
  {
    std::printf("%-34s %9.1fM %9.1fM %8.2f   (limit 1.5)\n",
      (std::string("peak growth, ") + row.first + " form, vs output").c_str(),
      row.second.PeakGrowth / 1048576.0, row.second.OutputBytes / 1048576.0,
      double(row.second.PeakGrowth) / double(row.second.OutputBytes));
  }
  // One mode chosen of them all, as scripts/animate reads: against the
  // whole file's read, in time and in the peak's growth.
  for (const auto& row : { std::make_pair("text", std::make_pair(textOne, textRead)),
         std::make_pair("binary", std::make_pair(binaryOne, binaryRead)) })
  {
    const ReadFigures& one = row.second.first;
    const ReadFigures& all = row.second.second;
    std::printf("%-34s %10.3f %10.3f %8.2f\n",
      (std::string("one mode chosen, ") + row.first + ", vs all").c_str(), one.Seconds, all.Seconds,
      one.Seconds / all.Seconds);
    std::printf("%-34s %9.1fM %9.1fM %8.2f\n", "  its peak growth vs all's",
      one.PeakGrowth / 1048576.0, all.PeakGrowth / 1048576.0, double(one.PeakGrowth) / double(all.PeakGrowth));
  }
  std::printf("points read: %lld (text), %lld (binary)\n", static_cast<long long>(textRead.Points),
    static_cast<long long>(binaryRead.Points));
  return textRead.Points == grid.Nodes() && binaryRead.Points == grid.Nodes() ? 0 : 1;
}
