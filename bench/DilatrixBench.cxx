// Benchmark of the filter's data pass against the memory-speed limit and
// the passes a user could use instead, on the same input in one run.
//
//   DilatrixBench [--sizes=1e5,1e6,1e7,3e7] [--types=double,float]
//
// Prints the medians per value type and tuple count, then the ratios the
// pass is judged by. The SMP backend is VTK's choice (VTK_SMP_BACKEND_IN_USE).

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

#include <malloc.h>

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
  double Limit = 0, LimitSMP = 0, Cached = 0, Cold = 0, Naive = 0, Calculator = 0;
  double CacheRanges = 0; // the input's own GetRange / GetFiniteRange, once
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

  vtkNew<vtkImageData> image;
  image->SetDimensions(static_cast<int>(numberOfTuples), 1, 1);
  vtkNew<vtkAOSDataArrayTemplate<T>> array;
  array->SetName("displacement");
  array->SetNumberOfComponents(3);
  array->SetNumberOfTuples(numberOfTuples);
  Fill(array->GetPointer(0), numberOfValues);
  image->GetPointData()->AddArray(array);

  bench::RawLoop<T> raw(array->GetPointer(0), numberOfValues, Factor);
  bench::FilterPass filter(image, array, Factor);
  bench::NaivePass naive;
  bench::CalculatorPass calculator(image, array->GetName(), array->GetDataType(), Factor);

  m.CacheRanges = bench::TimeOnce([&] { filter.CacheRanges(); });

  // The fast steps, in rounds; each starts from released outputs so that
  // all of them write into fresh memory.
  auto releaseAll = [&] {
    raw.Release();
    filter.Release();
  };
  std::vector<bench::TimedStep> fast = {
    { "limit", [&] { raw.RunSequential(); }, releaseAll, {} },
    { "limit-smp", [&] { raw.RunParallel(); }, releaseAll, {} },
    { "cached", [&] { filter.Run(); },
      [&] {
        releaseAll();
        filter.RestoreRanges();
      },
      {} },
    { "cold", [&] { filter.Run(); },
      [&] {
        releaseAll();
        filter.ForgetRanges();
      },
      {} },
  };
  double warmUp = 0;
  for (bench::TimedStep& step : fast)
  {
    warmUp += bench::TimeOnce(step.Run, step.Prepare);
  }
  bench::RunInRounds(fast, bench::RoundsFor(warmUp));
  m.Limit = bench::Median(fast[0].Samples);
  m.LimitSMP = bench::Median(fast[1].Samples);
  m.Cached = bench::Median(fast[2].Samples);
  m.Cold = bench::Median(fast[3].Samples);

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
  vtkNew<vtkImageData> image;
  image->SetDimensions(10, 1, 1);
  vtkNew<vtkAOSDataArrayTemplate<double>> array;
  array->SetName("displacement");
  array->SetNumberOfComponents(3);
  array->SetNumberOfTuples(10);
  Fill(array->GetPointer(0), 30);
  image->GetPointData()->AddArray(array);
  bench::FilterPass filter(image, array, Factor);
  std::vector<bench::TimedStep> steps = { { "tiny", [&] { filter.Run(); },
    [&] {
      filter.Release();
      filter.ForgetRanges();
    },
    {} } };
  bench::RunInRounds(steps, 201);
  return bench::Median(steps[0].Samples);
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

const char* YesNo(bool value)
{
  return value ? "yes" : "NO";
}

double Ms(double seconds)
{
  return seconds * 1e3;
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
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    if (arg.rfind("--sizes=", 0) == 0)
    {
      sizes = ParseSizes(arg.substr(8));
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
    else
    {
      std::fprintf(stderr, "usage: %s [--sizes=1e5,1e6,...] [--types=double,float]\n", argv[0]);
      return 2;
    }
  }

  // glibc serves a block from reused heap memory or from fresh pages
  // depending on a threshold that adapts up to 32 MB, so without a fixed
  // threshold the smaller sizes would run on warm memory and the larger on
  // fresh pages, and the cost per tuple would jump between them. Every
  // array of the benchmark gets fresh pages, as large arrays always do.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);

  const bool sequential = std::string(vtkSMPTools::GetBackend()) == "Sequential";
  std::printf("SMP backend: %s, %d threads\n", vtkSMPTools::GetBackend(),
    vtkSMPTools::GetEstimatedNumberOfThreads());
  std::printf("Fixed cost of one filter update (10 tuples, executive included): %.3f ms\n",
    Ms(FixedUpdateCost()));
  std::printf("Medians in ms. limit = raw loop into a fresh buffer; limit-smp = the same "
              "through vtkSMPTools;\ncached/cold = filter update with the input's ranges "
              "cached / not cached; getrange = the input's own GetRange+GetFiniteRange.\n\n");
  std::printf("%-6s %10s %9s %9s %9s %9s %9s %10s %9s  %s\n", "type", "tuples", "limit",
    "limit-smp", "cached", "cold", "naive", "calculator", "getrange", "identical(cached,cold,env,naive,calc)");

  std::vector<Measurement> all;
  for (const std::string& type : types)
  {
    for (vtkIdType n : sizes)
    {
      Measurement m;
      if (type == "double")
      {
        m = Measure<double>("double", n);
      }
      else if (type == "float")
      {
        m = Measure<float>("float", n);
      }
      else
      {
        std::fprintf(stderr, "unknown type %s\n", type.c_str());
        return 2;
      }
      std::printf("%-6s %10lld %9.2f %9.2f %9.2f %9.2f %9.2f %10.2f %9.2f  %s %s %s %s %s\n",
        m.Type.c_str(), static_cast<long long>(m.Tuples), Ms(m.Limit), Ms(m.LimitSMP),
        Ms(m.Cached), Ms(m.Cold), Ms(m.Naive), Ms(m.Calculator), Ms(m.CacheRanges),
        YesNo(m.CachedIdentical), YesNo(m.ColdIdentical), YesNo(m.SameEnvelope),
        YesNo(m.NaiveIdentical), YesNo(m.CalculatorIdentical));
      std::fflush(stdout);
      all.push_back(m);
    }
  }

  // The limit the filter is held to: the plain loop under the sequential
  // backend, the vtkSMPTools loop under a threaded one.
  const char* limitName = sequential ? "limit" : "limit-smp";
  auto limitOf = [sequential](const Measurement& m) { return sequential ? m.Limit : m.LimitSMP; };
  std::printf("\nRatios (limit = %s; targets: cached/limit <= %s, cold/limit <= 1.5, "
              "calculator/cached >= %s,\nmemory growth/output <= 1.1)\n",
    limitName, sequential ? "1.3" : "2", sequential ? "10" : "3");
  std::printf("%-6s %10s %13s %11s %11s %16s %12s %12s %12s\n", "type", "tuples",
    "cached/limit", "cold/limit", "limit/seq", "calculator/cached", "naive/cached",
    "mem(cached)", "mem(cold)");
  for (const Measurement& m : all)
  {
    const double output = static_cast<double>(m.OutputBytes);
    std::printf("%-6s %10lld %13.2f %11.2f %11.2f %16.1f %12.1f %12.2f %12.2f\n", m.Type.c_str(),
      static_cast<long long>(m.Tuples), m.Cached / limitOf(m), m.Cold / limitOf(m),
      limitOf(m) / m.Limit, m.Calculator / m.Cached, m.Naive / m.Cached,
      static_cast<double>(m.GrowthCached) / output, static_cast<double>(m.GrowthCold) / output);
  }
  std::printf("\nTime per tuple at the largest N over that at 1e6 (target <= 1.3)\n");
  for (const std::string& type : types)
  {
    std::printf("%-6s cached %.2f  cold %.2f  (%s %.2f)\n", type.c_str(),
      Linearity(all, type, [](const Measurement& m) { return m.Cached; }),
      Linearity(all, type, [](const Measurement& m) { return m.Cold; }), limitName,
      Linearity(all, type, limitOf));
  }
  return 0;
}
