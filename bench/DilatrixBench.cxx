// Benchmark of the filter's data pass against the memory-speed limits and
// the passes a user could use instead, on the same input in one run.
//
//   DilatrixBench [--sizes=1e5,1e6,1e7,3e7] [--types=double,float] [--thp=off]
//   DilatrixBench --first-update [--rounds=9] [--sizes=...] [--types=...]
//   DilatrixBench --table [--rounds=15] [--sizes=8e6] [--types=...]
//
// Prints the medians per value type and tuple count, then the ratios the
// pass is judged by. The SMP backend is VTK's choice (VTK_SMP_BACKEND_IN_USE).
// --thp=off turns transparent huge pages off for this process
// (prctl(PR_SET_THP_DISABLE)), leaving the machine's setting alone.
// --first-update times the first update of a new process instead, in fresh
// child processes with huge pages on and off in turn.
// --table prints, for the Sequential and STDThread backends side by side in
// this one process, the filter's update against the fresh huge-page and
// touched-buffer loops as a Markdown table, and the sweep alone at each
// register width against the touched-buffer loop.

#include "BenchFilterPass.h"
#include "BenchPeakMemory.h"
#include "BenchPeers.h"
#include "BenchStopwatch.h"

#include <vtkAOSDataArrayTemplate.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include "DilatrixHugePageMemory.h"
#include "DilatrixPackedSweep.h"

#include <malloc.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr double Factor = 0.75;

/// Medians (seconds) and checks for one value type and tuple count.
struct Measurement
{
  std::string Type;
  vtkIdType Tuples = 0;
  std::size_t OutputBytes = 0;
  double Limit = 0, LimitSMP = 0;     // raw loop, fresh buffer in 4 KiB pages
  double Huge = 0, HugeSMP = 0;       // raw loop, fresh buffer marked for huge pages
  double Touched = 0, TouchedSMP = 0; // raw loop, buffer already touched
  double Cached = 0, Cold = 0;        // filter update
  double Cached4K = 0, Cold4K = 0;    // filter update with huge pages turned off
  double Naive = 0, Calculator = 0;
  double CacheRanges = 0; // the input's own GetRange / GetFiniteRange, once
  bool HugePagesOnOffer = false; // for the product, when measured
  long long GrowthCached = -1, GrowthCold = -1;
  bool CachedIdentical = false, ColdIdentical = false, SameEnvelope = false;
  bool NaiveIdentical = false, CalculatorIdentical = false;
};

/// Deterministic values of both signs in [-10, 10).
template <typename T>
void Fill(T* values, vtkIdType count)
{
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  for (vtkIdType i = 0; i < count; ++i)
  {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    values[i] = static_cast<T>(static_cast<double>(state >> 11) * 0x1.0p-53 * 20.0 - 10.0);
  }
}

/// The benchmark's input: an image of `numberOfTuples` points carrying the
/// three-component point array "displacement", filled by Fill.
template <typename T>
struct BenchInput
{
  vtkNew<vtkImageData> Image;
  vtkNew<vtkAOSDataArrayTemplate<T>> Array;

  explicit BenchInput(vtkIdType numberOfTuples)
  {
    this->Image->SetDimensions(static_cast<int>(numberOfTuples), 1, 1);
    this->Array->SetName("displacement");
    this->Array->SetNumberOfComponents(3);
    this->Array->SetNumberOfTuples(numberOfTuples);
    Fill(this->Array->GetPointer(0), 3 * numberOfTuples);
    this->Image->GetPointData()->AddArray(this->Array);
  }
};

bool SameBytes(vtkDataArray* array, const void* expected, std::size_t bytes)
{
  return array && std::memcmp(array->GetVoidPointer(0), expected, bytes) == 0;
}

/// The ranges a product carries in its information, read back through
/// GetRange / GetFiniteRange for the norm (-1) and each component.
struct StoredRanges
{
  double All[4][2];
  double Finite[4][2];

  explicit StoredRanges(vtkDataArray* product)
  {
    for (int c = -1; c < 3; ++c)
    {
      product->GetRange(this->All[c + 1], c);
      product->GetFiniteRange(this->Finite[c + 1], c);
    }
  }
  bool operator==(const StoredRanges& other) const
  {
    return std::memcmp(this, &other, sizeof(StoredRanges)) == 0;
  }
};

template <typename T>
Measurement Measure(const char* typeName, vtkIdType numberOfTuples)
{
  Measurement m;
  m.Type = typeName;
  m.Tuples = numberOfTuples;
  const vtkIdType numberOfValues = 3 * numberOfTuples;
  m.OutputBytes = static_cast<std::size_t>(numberOfValues) * sizeof(T);

  BenchInput<T> input(numberOfTuples);
  vtkImageData* image = input.Image;
  vtkAOSDataArrayTemplate<T>* array = input.Array;

  bench::RawLoop<T> raw(array->GetPointer(0), numberOfValues, Factor);
  bench::FilterPass filter(image, array, Factor);
  bench::NaivePass naive;
  bench::CalculatorPass calculator(image, array->GetName(), array->GetDataType(), Factor);

  m.CacheRanges = bench::TimeOnce([&] { filter.CacheRanges(); });

  // The fast steps, in rounds; each starts from released outputs so that
  // all of them write into fresh memory (except the touched-buffer limits).
  auto releaseAll = [&] {
    raw.Release();
    filter.Release();
  };
  auto cached = [&] {
    releaseAll();
    filter.RestoreRanges();
  };
  auto cold = [&] {
    releaseAll();
    filter.ForgetRanges();
  };
  // Huge pages turned off for the process around one update, as a user can
  // turn them off for a whole session.
  auto withoutHugePages = [&] {
    const int wasOff = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    filter.Run();
    prctl(PR_SET_THP_DISABLE, wasOff == 1 ? 1 : 0, 0, 0, 0);
  };
  using bench::Memory;
  std::vector<bench::TimedStep> fast = {
    { "limit", [&] { raw.RunSequential(Memory::Fresh); }, releaseAll, {} },
    { "limit-smp", [&] { raw.RunParallel(Memory::Fresh); }, releaseAll, {} },
    { "huge", [&] { raw.RunSequential(Memory::FreshHugePages); }, releaseAll, {} },
    { "huge-smp", [&] { raw.RunParallel(Memory::FreshHugePages); }, releaseAll, {} },
    { "touched", [&] { raw.RunSequential(Memory::Touched); }, releaseAll, {} },
    { "touched-smp", [&] { raw.RunParallel(Memory::Touched); }, releaseAll, {} },
    { "cached", [&] { filter.Run(); }, cached, {} },
    { "cold", [&] { filter.Run(); }, cold, {} },
    { "cached-4k", withoutHugePages, cached, {} },
    { "cold-4k", withoutHugePages, cold, {} },
  };
  double warmUp = 0;
  for (bench::TimedStep& step : fast)
  {
    warmUp += bench::TimeOnce(step.Run, step.Prepare);
  }
  bench::RunInRounds(fast, bench::RoundsFor(warmUp));
  m.Limit = bench::Median(fast[0].Samples);
  m.LimitSMP = bench::Median(fast[1].Samples);
  m.Huge = bench::Median(fast[2].Samples);
  m.HugeSMP = bench::Median(fast[3].Samples);
  m.Touched = bench::Median(fast[4].Samples);
  m.TouchedSMP = bench::Median(fast[5].Samples);
  m.Cached = bench::Median(fast[6].Samples);
  m.Cold = bench::Median(fast[7].Samples);
  m.Cached4K = bench::Median(fast[8].Samples);
  m.Cold4K = bench::Median(fast[9].Samples);
  m.HugePagesOnOffer = dilatrix::HugePagesOnOffer(m.OutputBytes);

  // Products of both filter runs against the raw loop, and the ranges the
  // cold run computed itself against those the array cached.
  raw.Release();
  raw.RunSequential();
  filter.Release();
  filter.RestoreRanges();
  filter.Run();
  m.CachedIdentical = SameBytes(filter.Result(), raw.Result(), m.OutputBytes);
  const StoredRanges cachedEnvelope(filter.Result());
  filter.Release();
  filter.ForgetRanges();
  filter.Run();
  m.ColdIdentical = SameBytes(filter.Result(), raw.Result(), m.OutputBytes);
  m.SameEnvelope = StoredRanges(filter.Result()) == cachedEnvelope;
  filter.Release();

  // The slow peers, fewer rounds.
  std::vector<bench::TimedStep> slow = {
    { "naive", [&] { naive.Run(array, Factor); }, [&] { naive.Release(); }, {} },
    { "calculator", [&] { calculator.Run(); }, [&] { calculator.Release(); }, {} },
  };
  double slowRound = 0;
  for (bench::TimedStep& step : slow)
  {
    step.Samples.push_back(bench::TimeOnce(step.Run, step.Prepare));
    slowRound += step.Samples.back();
  }
  bench::RunInRounds(slow, std::max(0, bench::RoundsFor(slowRound) - 1));
  m.Naive = bench::Median(slow[0].Samples);
  m.Calculator = bench::Median(slow[1].Samples);
  m.NaiveIdentical = SameBytes(naive.Result(), raw.Result(), m.OutputBytes);
  m.CalculatorIdentical = SameBytes(calculator.Result(), raw.Result(), m.OutputBytes);
  naive.Release();
  calculator.Release();
  raw.Release();

  // Peak memory of one update, with nothing else held.
  filter.RestoreRanges();
  m.GrowthCached = bench::PeakGrowth([&] { filter.Run(); });
  filter.Release();
  filter.ForgetRanges();
  m.GrowthCold = bench::PeakGrowth([&] { filter.Run(); });
  filter.Release();
  return m;
}

/// Median time of a filter update on a tiny input: the executive's fixed
/// cost, which weighs on the ratios at the smallest sizes.
double FixedUpdateCost()
{
  BenchInput<double> input(10);
  bench::FilterPass filter(input.Image, input.Array, Factor);
  std::vector<bench::TimedStep> steps = { { "tiny", [&] { filter.Run(); },
    [&] {
      filter.Release();
      filter.ForgetRanges();
    },
    {} } };
  bench::RunInRounds(steps, 201);
  return bench::Median(steps[0].Samples);
}

const char* YesNo(bool value)
{
  return value ? "yes" : "NO";
}

double Ms(double seconds)
{
  return seconds * 1e3;
}

/// Seconds of the first filter update in this process (input ranges not
/// cached, nothing of the product's size allocated before), after the
/// input is made.
template <typename T>
double FirstUpdate(vtkIdType numberOfTuples)
{
  BenchInput<T> input(numberOfTuples);
  bench::FilterPass filter(input.Image, input.Array, Factor);
  return bench::TimeOnce([&] { filter.Run(); });
}

/// The first update's time in a new process of this program, in seconds,
/// or a negative value if the child failed.
double FirstUpdateInChild(const std::string& type, vtkIdType numberOfTuples, bool hugePagesOff)
{
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0)
  {
    return -1;
  }
  self[length] = '\0';
  const std::string command = std::string("'") + self + "' --first-update-child --types=" + type +
    " --sizes=" + std::to_string(static_cast<long long>(numberOfTuples)) +
    (hugePagesOff ? " --thp=off" : "");
  FILE* child = popen(command.c_str(), "r");
  if (!child)
  {
    return -1;
  }
  double seconds = -1;
  if (std::fscanf(child, "first update %lf", &seconds) != 1)
  {
    seconds = -1;
  }
  return pclose(child) == 0 ? seconds : -1;
}

/// Medians of the first update in fresh processes, huge pages on and off
/// in turn, for every type and size.
int MeasureFirstUpdates(const std::vector<std::string>& types, const std::vector<vtkIdType>& sizes,
  int rounds)
{
  std::printf("First filter update in a new process (input ranges not cached), median of %d "
              "processes each, ms;\n4k = the same with huge pages turned off for the process "
              "(VTK's ordinary allocation).\n\n",
    rounds);
  std::printf("%-6s %10s %10s %10s %10s\n", "type", "tuples", "huge", "4k", "huge/4k");
  for (const std::string& type : types)
  {
    for (vtkIdType n : sizes)
    {
      std::vector<double> on, off;
      for (int r = 0; r < rounds; ++r)
      {
        const double a = FirstUpdateInChild(type, n, false);
        const double b = FirstUpdateInChild(type, n, true);
        if (a < 0 || b < 0)
        {
          std::fprintf(stderr, "error: a child process failed\n");
          return 1;
        }
        on.push_back(a);
        off.push_back(b);
      }
      const double medianOn = bench::Median(on);
      const double medianOff = bench::Median(off);
      std::printf("%-6s %10lld %10.2f %10.2f %10.2f\n", type.c_str(), static_cast<long long>(n),
        Ms(medianOn), Ms(medianOff), medianOn / medianOff);
      std::fflush(stdout);
    }
  }
  return 0;
}

/// Medians (seconds) of one value type and size under one backend, for
/// the --table summary.
struct BackendRow
{
  std::string Backend;
  std::string Type;
  vtkIdType Tuples = 0;
  double Huge = 0, Touched = 0, Cold = 0, Cached = 0;
  bool Identical = false;
};

/// Medians (seconds) of the sweep alone, one thread, into a buffer written
/// before, at each register width, and of the raw loop into the same.
struct SweepRow
{
  std::string Type;
  vtkIdType Tuples = 0;
  double Touched = 0;
  std::vector<std::pair<dilatrix::SweepLanes, double>> Widths;
  bool Identical = true;
};

const char* LanesName(dilatrix::SweepLanes lanes)
{
  switch (lanes)
  {
    case dilatrix::SweepLanes::AVX2:
      return "AVX2";
    case dilatrix::SweepLanes::SSE2:
      return "SSE2";
    default:
      return "one tuple at a time";
  }
}

/// The --table figures of one type and size: every step of both backends
/// in the same rounds, so that the machine's drifts spread over all alike.
template <typename T>
void MeasureTable(const char* typeName, vtkIdType numberOfTuples, int rounds,
  std::vector<BackendRow>& rows, std::vector<SweepRow>& sweeps)
{
  const vtkIdType numberOfValues = 3 * numberOfTuples;
  const std::size_t bytes = static_cast<std::size_t>(numberOfValues) * sizeof(T);
  BenchInput<T> input(numberOfTuples);
  vtkAOSDataArrayTemplate<T>* array = input.Array;
  bench::RawLoop<T> raw(array->GetPointer(0), numberOfValues, Factor);
  bench::FilterPass filter(input.Image, array, Factor);
  filter.CacheRanges();

  const char* backends[] = { "Sequential", "STDThread" };
  std::vector<bench::TimedStep> steps;
  for (const char* backend : backends)
  {
    const bool sequential = std::string(backend) == "Sequential";
    auto use = [backend] { vtkSMPTools::SetBackend(backend); };
    auto release = [&raw, &filter, use] {
      use();
      raw.Release();
      filter.Release();
    };
    steps.push_back({ "huge",
      [&raw, sequential] {
        sequential ? raw.RunSequential(bench::Memory::FreshHugePages)
                   : raw.RunParallel(bench::Memory::FreshHugePages);
      },
      release, {} });
    steps.push_back({ "touched",
      [&raw, sequential] {
        sequential ? raw.RunSequential(bench::Memory::Touched)
                   : raw.RunParallel(bench::Memory::Touched);
      },
      release, {} });
    steps.push_back({ "cold", [&filter] { filter.Run(); },
      [release, &filter] {
        release();
        filter.ForgetRanges();
      },
      {} });
    steps.push_back({ "cached", [&filter] { filter.Run(); },
      [release, &filter] {
        release();
        filter.RestoreRanges();
      },
      {} });
  }

  // The sweep alone, on the calling thread, into one buffer written before.
  std::vector<T> sweepOut(static_cast<std::size_t>(numberOfValues), T(0));
  std::vector<std::vector<T>> widthResults;
  std::vector<dilatrix::SweepLanes> widths;
  for (dilatrix::SweepLanes lanes :
    { dilatrix::SweepLanes::None, dilatrix::SweepLanes::SSE2, dilatrix::SweepLanes::AVX2 })
  {
    if (dilatrix::SweepLanesAvailable(lanes))
    {
      widths.push_back(lanes);
    }
  }
  steps.push_back({ "touched-1", [&raw] { raw.RunSequential(bench::Memory::Touched); }, {}, {} });
  for (dilatrix::SweepLanes lanes : widths)
  {
    steps.push_back({ "sweep",
      [&sweepOut, array, numberOfTuples, lanes] {
        dilatrix::ChunkBounds<T> bounds{ dilatrix::PartialRanges<T>() };
        dilatrix::SweepPackedTuples(
          array->GetPointer(0), sweepOut.data(), numberOfTuples, Factor, bounds, lanes);
      },
      {}, {} });
  }

  double warmUp = 0;
  for (bench::TimedStep& step : steps)
  {
    warmUp += bench::TimeOnce(step.Run, step.Prepare);
  }
  bench::RunInRounds(steps, rounds > 0 ? rounds : bench::RoundsFor(warmUp));

  // The products of both filter updates and of every width against the
  // raw loop's.
  vtkSMPTools::SetBackend("Sequential");
  raw.Release();
  raw.RunSequential();
  for (std::size_t b = 0; b < 2; ++b)
  {
    vtkSMPTools::SetBackend(backends[b]);
    BackendRow row;
    row.Backend = backends[b];
    row.Type = typeName;
    row.Tuples = numberOfTuples;
    row.Huge = bench::Median(steps[4 * b].Samples);
    row.Touched = bench::Median(steps[4 * b + 1].Samples);
    row.Cold = bench::Median(steps[4 * b + 2].Samples);
    row.Cached = bench::Median(steps[4 * b + 3].Samples);
    filter.Release();
    filter.ForgetRanges();
    filter.Run();
    row.Identical = SameBytes(filter.Result(), raw.Result(), bytes);
    const StoredRanges cold(filter.Result());
    filter.Release();
    filter.RestoreRanges();
    filter.Run();
    row.Identical = row.Identical && SameBytes(filter.Result(), raw.Result(), bytes) &&
      StoredRanges(filter.Result()) == cold;
    filter.Release();
    rows.push_back(row);
  }
  vtkSMPTools::SetBackend("Sequential");
  SweepRow sweep;
  sweep.Type = typeName;
  sweep.Tuples = numberOfTuples;
  sweep.Touched = bench::Median(steps[8].Samples);
  for (std::size_t w = 0; w < widths.size(); ++w)
  {
    sweep.Widths.emplace_back(widths[w], bench::Median(steps[9 + w].Samples));
    std::fill(sweepOut.begin(), sweepOut.end(), T(0));
    steps[9 + w].Run();
    sweep.Identical =
      sweep.Identical && std::memcmp(sweepOut.data(), raw.Result(), bytes) == 0;
  }
  sweeps.push_back(sweep);
  raw.Release();
}

/// The --table summary: both backends, both ratios, as Markdown.
int PrintTable(const std::vector<std::string>& types, const std::vector<vtkIdType>& sizes, int rounds)
{
  std::vector<BackendRow> rows;
  std::vector<SweepRow> sweeps;
  for (const std::string& type : types)
  {
    for (vtkIdType n : sizes)
    {
      type == "double" ? MeasureTable<double>("double", n, rounds, rows, sweeps)
                       : MeasureTable<float>("float", n, rounds, rows, sweeps);
    }
  }
  vtkSMPTools::SetBackend("STDThread");
  const int threads = vtkSMPTools::GetEstimatedNumberOfThreads();
  std::printf("Filter update (input ranges not cached: cold; cached) against the raw loops in*f "
              "into a fresh buffer marked for huge pages (huge) and into a buffer written before "
              "(touched), under each backend in this one process; STDThread with %d threads, its "
              "loops through vtkSMPTools. Median ms.\n\n",
    threads);
  std::printf("| backend | type | tuples | huge | touched | cold | cached | cold/huge | "
              "cold/touched | cached/huge | cached/touched | identical |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  bool allIdentical = true;
  for (const BackendRow& r : rows)
  {
    std::printf("| %s | %s | %lld | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %s |\n",
      r.Backend.c_str(), r.Type.c_str(), static_cast<long long>(r.Tuples), Ms(r.Huge),
      Ms(r.Touched), Ms(r.Cold), Ms(r.Cached), r.Cold / r.Huge, r.Cold / r.Touched,
      r.Cached / r.Huge, r.Cached / r.Touched, YesNo(r.Identical));
    allIdentical = allIdentical && r.Identical;
  }
  std::printf("\nThe sweep alone (products and input ranges), one thread, into a buffer written "
              "before, at each register width, over the raw touched loop. Median ms.\n\n");
  std::printf("| type | tuples | touched loop | width | sweep | sweep/touched | identical |\n");
  std::printf("|---|---:|---:|---|---:|---:|---|\n");
  for (const SweepRow& s : sweeps)
  {
    for (const auto& width : s.Widths)
    {
      std::printf("| %s | %lld | %.2f | %s | %.2f | %.2f | %s |\n", s.Type.c_str(),
        static_cast<long long>(s.Tuples), Ms(s.Touched), LanesName(width.first), Ms(width.second),
        width.second / s.Touched, YesNo(s.Identical));
    }
    allIdentical = allIdentical && s.Identical;
  }
  if (!allIdentical)
  {
    std::fprintf(stderr, "error: a product or envelope differs from the raw loop's\n");
    return 1;
  }
  return 0;
}

std::vector<vtkIdType> ParseSizes(const std::string& list)
{
  std::vector<vtkIdType> sizes;
  std::stringstream stream(list);
  std::string item;
  while (std::getline(stream, item, ','))
  {
    sizes.push_back(static_cast<vtkIdType>(std::stod(item)));
  }
  return sizes;
}

/// Time per tuple of `pick` at the largest N over that at 1e6 tuples.
template <typename Pick>
double Linearity(const std::vector<Measurement>& all, const std::string& type, Pick pick)
{
  const Measurement* base = nullptr;
  const Measurement* largest = nullptr;
  for (const Measurement& m : all)
  {
    if (m.Type != type)
    {
      continue;
    }
    if (m.Tuples == 1000000)
    {
      base = &m;
    }
    if (!largest || m.Tuples > largest->Tuples)
    {
      largest = &m;
    }
  }
  if (!base || !largest || largest == base)
  {
    return std::nan("");
  }
  return (pick(*largest) / static_cast<double>(largest->Tuples)) /
    (pick(*base) / static_cast<double>(base->Tuples));
}

} // namespace

int main(int argc, char* argv[])
{
  std::vector<vtkIdType> sizes = { 100000, 1000000, 10000000, 30000000 };
  std::vector<std::string> types = { "double", "float" };
  bool hugePagesOff = false;
  bool firstUpdate = false;
  bool firstUpdateChild = false;
  bool table = false;
  bool sizesGiven = false;
  int rounds = 9;
  bool roundsGiven = false;
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    if (arg.rfind("--sizes=", 0) == 0)
    {
      sizes = ParseSizes(arg.substr(8));
      sizesGiven = true;
    }
    else if (arg.rfind("--types=", 0) == 0)
    {
      types.clear();
      std::stringstream stream(arg.substr(8));
      std::string item;
      while (std::getline(stream, item, ','))
      {
        types.push_back(item);
      }
    }
    else if (arg == "--thp=off")
    {
      hugePagesOff = true;
    }
    else if (arg == "--first-update")
    {
      firstUpdate = true;
    }
    else if (arg.rfind("--rounds=", 0) == 0)
    {
      rounds = std::max(1, std::atoi(arg.c_str() + 9));
      roundsGiven = true;
    }
    else if (arg == "--table")
    {
      table = true;
    }
    else if (arg == "--first-update-child")
    {
      firstUpdateChild = true;
    }
    else
    {
      std::fprintf(stderr,
        "usage: %s [--sizes=1e5,1e6,...] [--types=double,float] [--thp=off] "
        "[--first-update [--rounds=N]] [--table [--rounds=N]]\n",
        argv[0]);
      return 2;
    }
  }
  for (const std::string& type : types)
  {
    if (type != "double" && type != "float")
    {
      std::fprintf(stderr, "error: unknown type %s (double or float)\n", type.c_str());
      return 2;
    }
  }
  if (hugePagesOff && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0)
  {
    std::fprintf(stderr, "error: cannot turn transparent huge pages off for this process\n");
    return 1;
  }
  if (firstUpdateChild)
  {
    // A new process as a user starts one: glibc's allocation as it comes.
    const double seconds = types[0] == "double" ? FirstUpdate<double>(sizes.at(0))
                                                : FirstUpdate<float>(sizes.at(0));
    std::printf("first update %.9f\n", seconds);
    return 0;
  }
  if (firstUpdate)
  {
    return MeasureFirstUpdates(types, sizes, rounds);
  }
  if (table)
  {
    // As below: every array gets fresh pages.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    if (!sizesGiven)
    {
      sizes = { 8000000 };
    }
    return PrintTable(types, sizes, roundsGiven ? rounds : 15);
  }

  // glibc serves a block from reused heap memory or from fresh pages
  // depending on a threshold that adapts up to 32 MB, so without a fixed
  // threshold the smaller sizes would run on warm memory and the larger on
  // fresh pages, and the cost per tuple would jump between them. Every
  // array of the benchmark gets fresh pages, as large arrays always do.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);

  const bool sequential = std::string(vtkSMPTools::GetBackend()) == "Sequential";
  std::printf("SMP backend: %s, %d threads; transparent huge pages %s\n", vtkSMPTools::GetBackend(),
    vtkSMPTools::GetEstimatedNumberOfThreads(),
    hugePagesOff ? "turned off for this process" : "as the machine sets them");
  std::printf("Fixed cost of one filter update (10 tuples, executive included): %.3f ms\n",
    Ms(FixedUpdateCost()));
  std::printf(
    "Medians in ms. Raw loops in*f: limit = into a fresh buffer (4 KiB pages), huge = into a "
    "fresh buffer marked\nfor huge pages, touched = into a buffer written before; -smp = the "
    "same through vtkSMPTools. Filter updates:\ncached/cold = input ranges cached / not cached; "
    "-4k = with huge pages turned off for the process\naround the update; getrange = the input's "
    "own GetRange+GetFiniteRange. hp = huge pages on offer for the product.\n\n");
  std::printf("%-6s %9s %8s %9s %8s %8s %8s %8s %8s %8s %8s %8s %8s %9s %8s %3s  %s\n", "type",
    "tuples", "limit", "limit-smp", "huge", "huge-smp", "touched", "tch-smp", "cached", "cold",
    "cach-4k", "cold-4k", "naive", "calcultr", "getrange", "hp",
    "identical(cached,cold,env,naive,calc)");

  std::vector<Measurement> all;
  for (const std::string& type : types)
  {
    for (vtkIdType n : sizes)
    {
      const Measurement m = type == "double" ? Measure<double>("double", n) : Measure<float>("float", n);
      std::printf("%-6s %9lld %8.2f %9.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f "
                  "%9.2f %8.2f %3s  %s %s %s %s %s\n",
        m.Type.c_str(), static_cast<long long>(m.Tuples), Ms(m.Limit), Ms(m.LimitSMP), Ms(m.Huge),
        Ms(m.HugeSMP), Ms(m.Touched), Ms(m.TouchedSMP), Ms(m.Cached), Ms(m.Cold), Ms(m.Cached4K),
        Ms(m.Cold4K), Ms(m.Naive), Ms(m.Calculator), Ms(m.CacheRanges), YesNo(m.HugePagesOnOffer),
        YesNo(m.CachedIdentical), YesNo(m.ColdIdentical), YesNo(m.SameEnvelope),
        YesNo(m.NaiveIdentical), YesNo(m.CalculatorIdentical));
      std::fflush(stdout);
      all.push_back(m);
    }
  }

  // The limits the filter is held to: the plain loops under the sequential
  // backend, the vtkSMPTools loops under a threaded one.
  auto limitOf = [sequential](const Measurement& m) { return sequential ? m.Limit : m.LimitSMP; };
  auto hugeOf = [sequential](const Measurement& m) { return sequential ? m.Huge : m.HugeSMP; };
  auto touchedOf = [sequential](const Measurement& m) {
    return sequential ? m.Touched : m.TouchedSMP;
  };
  std::printf("\nRatios against the limits of this backend (%s). Targets, 1e6 tuples and more: "
              "cached/huge <= %s, cold/huge <= %s;\nmemory growth/output <= 1.1; -4k/limit: "
              "with huge pages off, against the fresh 4 KiB-page buffer.\n",
    sequential ? "huge, limit, touched" : "huge-smp, limit-smp, touched-smp",
    sequential ? "1.3" : "1.5", sequential ? "1.5" : "1.7");
  std::printf("%-6s %9s %11s %9s %12s %10s %13s %11s %10s %13s %11s %12s %10s %10s\n", "type",
    "tuples", "cached/huge", "cold/huge", "cached/limit", "cold/limit", "cached-4k/lim",
    "cold-4k/lim", "huge/limit", "touched/huge", "calc/cached", "naive/cached", "mem(cachd)",
    "mem(cold)");
  for (const Measurement& m : all)
  {
    const double output = static_cast<double>(m.OutputBytes);
    std::printf("%-6s %9lld %11.2f %9.2f %12.2f %10.2f %13.2f %11.2f %10.2f %13.2f %11.1f %12.1f "
                "%10.2f %10.2f\n",
      m.Type.c_str(), static_cast<long long>(m.Tuples), m.Cached / hugeOf(m), m.Cold / hugeOf(m),
      m.Cached / limitOf(m), m.Cold / limitOf(m), m.Cached4K / limitOf(m), m.Cold4K / limitOf(m),
      hugeOf(m) / limitOf(m), touchedOf(m) / hugeOf(m), m.Calculator / m.Cached,
      m.Naive / m.Cached, static_cast<double>(m.GrowthCached) / output,
      static_cast<double>(m.GrowthCold) / output);
  }
  std::printf("\nTime per tuple at the largest N over that at 1e6 (target <= 1.3)\n");
  for (const std::string& type : types)
  {
    std::printf("%-6s cached %.2f  cold %.2f  (huge limit %.2f, 4 KiB limit %.2f)\n", type.c_str(),
      Linearity(all, type, [](const Measurement& m) { return m.Cached; }),
      Linearity(all, type, [](const Measurement& m) { return m.Cold; }), Linearity(all, type, hugeOf),
      Linearity(all, type, limitOf));
  }
  return 0;
}
