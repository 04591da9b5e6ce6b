// The sweep over AOS float and double values takes several tuples at a
// time in SIMD registers; every register width must give the bits the
// per-tuple sweep gives: the products, the bounds with NaN never taken,
// the sign of a zero bound (the first zero met), the squared norms, and the
// merge of one chunk's bounds into those of the chunks before it.

#include "DilatrixPackedSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

using dilatrix::ChunkBounds;
using dilatrix::PartialRanges;
using dilatrix::SweepLanes;

/// The per-tuple sweep, as ProductAndRangesFunctor runs it on other arrays.
template <typename T>
void SweepOneByOne(
  const T* in, T* out, vtkIdType tuples, double factor, ChunkBounds<T>& bounds)
{
  for (vtkIdType t = 0; t < tuples; ++t)
  {
    const double x = static_cast<double>(in[3 * t]);
    const double y = static_cast<double>(in[3 * t + 1]);
    const double z = static_cast<double>(in[3 * t + 2]);
    out[3 * t] = static_cast<T>(x * factor);
    out[3 * t + 1] = static_cast<T>(y * factor);
    out[3 * t + 2] = static_cast<T>(z * factor);
    bounds.Add(in[3 * t], in[3 * t + 1], in[3 * t + 2], dilatrix::SquaredSum(x, y, z));
  }
}

template <typename V>
bool SameBits(V a, V b)
{
  return std::memcmp(&a, &b, sizeof(V)) == 0;
}

template <typename T>
::testing::AssertionResult SameBounds(const PartialRanges<T>& expected, const PartialRanges<T>& actual)
{
  for (int c = 0; c < 3; ++c)
  {
    if (!SameBits(expected.Min[c], actual.Min[c]) || !SameBits(expected.Max[c], actual.Max[c]))
    {
      return ::testing::AssertionFailure()
        << "component " << c << ": expected [" << expected.Min[c] << ", " << expected.Max[c]
        << "] (sign bits " << std::signbit(expected.Min[c]) << std::signbit(expected.Max[c])
        << "), got [" << actual.Min[c] << ", " << actual.Max[c] << "] (sign bits "
        << std::signbit(actual.Min[c]) << std::signbit(actual.Max[c]) << ")";
    }
  }
  if (!SameBits(expected.NormMin, actual.NormMin) || !SameBits(expected.NormMax, actual.NormMax))
  {
    return ::testing::AssertionFailure() << "squared norms: expected [" << expected.NormMin << ", "
                                         << expected.NormMax << "], got [" << actual.NormMin
                                         << ", " << actual.NormMax << "]";
  }
  return ::testing::AssertionSuccess();
}

template <typename T>
PartialRanges<T> Stored(const ChunkBounds<T>& bounds)
{
  PartialRanges<T> r;
  bounds.StoreInto(r);
  return r;
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/// Value of component c of tuple t in a test input.
using Pattern = std::function<double(vtkIdType t, int c, std::mt19937_64& random)>;

template <typename T>
std::vector<T> MakeValues(vtkIdType tuples, const Pattern& pattern, unsigned seed)
{
  std::mt19937_64 random(seed);
  std::vector<T> values(static_cast<std::size_t>(3 * tuples));
  for (vtkIdType t = 0; t < tuples; ++t)
  {
    for (int c = 0; c < 3; ++c)
    {
      double v = pattern(t, c, random);
      if (std::isfinite(v) && std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max()))
      {
        v = std::copysign(inf, v); // what a store of the value would give, made explicit
      }
      values[static_cast<std::size_t>(3 * t + c)] = static_cast<T>(v);
    }
  }
  return values;
}

double Uniform(std::mt19937_64& random, double low, double high)
{
  return std::uniform_real_distribution<double>(low, high)(random);
}

struct NamedPattern
{
  const char* Name;
  Pattern Value;
};

const std::vector<NamedPattern>& Patterns()
{
  static const std::vector<NamedPattern> patterns = {
    { "both signs", [](vtkIdType, int, std::mt19937_64& r) { return Uniform(r, -10.0, 10.0); } },
    { "one sign per component",
      [](vtkIdType, int c, std::mt19937_64& r) {
        return c == 0 ? Uniform(r, 1.0, 2.0) : (c == 1 ? Uniform(r, -2.0, -1.0) : Uniform(r, -1, 1));
      } },
    // Non-negative components whose least value is a zero of either sign,
    // the first zero of each component at a different lane.
    { "zeros of both signs as minimum",
      [](vtkIdType t, int c, std::mt19937_64& r) {
        const bool zero = r() % 3 == 0 || t == 5 + c;
        if (!zero)
        {
          return Uniform(r, 0.5, 4.0);
        }
        return r() % 2 ? -0.0 : 0.0;
      } },
    { "zeros of both signs as maximum",
      [](vtkIdType, int, std::mt19937_64& r) {
        return r() % 4 == 0 ? (r() % 2 ? -0.0 : 0.0) : Uniform(r, -4.0, -0.5);
      } },
    { "only zeros",
      [](vtkIdType, int, std::mt19937_64& r) { return r() % 2 ? -0.0 : 0.0; } },
    { "a late first zero",
      [](vtkIdType t, int c, std::mt19937_64& r) {
        return t >= 29 && c == 1 ? (t % 2 ? -0.0 : 0.0) : Uniform(r, 1.0, 3.0);
      } },
    { "NaN scattered",
      [](vtkIdType, int, std::mt19937_64& r) { return r() % 5 == 0 ? nan : Uniform(r, -3, 3); } },
    { "NaN first in every lane",
      [](vtkIdType t, int, std::mt19937_64& r) { return t < 9 ? nan : Uniform(r, -3, 3); } },
    { "NaN everywhere", [](vtkIdType, int, std::mt19937_64&) { return nan; } },
    { "infinities",
      [](vtkIdType, int, std::mt19937_64& r) {
        const auto k = r() % 11;
        return k == 0 ? inf : (k == 1 ? -inf : Uniform(r, -5, 5));
      } },
    // Squares beyond the float range, tiny and subnormal values, the
    // largest finite values.
    { "extreme magnitudes",
      [](vtkIdType, int, std::mt19937_64& r) {
        const double sign = r() % 2 ? -1.0 : 1.0;
        switch (r() % 5)
        {
          case 0:
            return sign * 3e38;
          case 1:
            return sign * 1e-40;
          case 2:
            return sign * 1e300;
          case 3:
            return sign * 4.9e-324;
          default:
            return sign * Uniform(r, 0, 1e20);
        }
      } },
    // Norms that rise to the last tuple, so the maximum is always the
    // newest and the minimum the first.
    { "rising norms",
      [](vtkIdType t, int c, std::mt19937_64&) { return static_cast<double>(t) * (c + 1) * 0.25; } },
  };
  return patterns;
}

/// The lane widths this processor runs.
std::vector<SweepLanes> Widths()
{
  std::vector<SweepLanes> widths;
  for (SweepLanes lanes : { SweepLanes::None, SweepLanes::SSE2, SweepLanes::AVX2 })
  {
    if (dilatrix::SweepLanesAvailable(lanes))
    {
      widths.push_back(lanes);
    }
  }
  return widths;
}

const char* WidthName(SweepLanes lanes)
{
  return lanes == SweepLanes::AVX2 ? "AVX2" : (lanes == SweepLanes::SSE2 ? "SSE2" : "one by one");
}

/// Sweep `values` whole and in uneven chunks, each chunk's bounds merged
/// into the bounds so far, and hold every width to the per-tuple sweep.
template <typename T>
void ExpectSameAsOneByOne(const std::vector<T>& values, double factor, const std::string& label)
{
  const vtkIdType tuples = static_cast<vtkIdType>(values.size() / 3);
  std::vector<T> expectedOut(values.size());
  ChunkBounds<T> expected{ PartialRanges<T>() };
  SweepOneByOne(values.data(), expectedOut.data(), tuples, factor, expected);

  for (SweepLanes lanes : Widths())
  {
    for (vtkIdType chunk : { tuples, vtkIdType(7), vtkIdType(13) })
    {
      if (chunk <= 0)
      {
        chunk = 1;
      }
      std::vector<T> out(values.size(), T(-1));
      ChunkBounds<T> bounds{ PartialRanges<T>() };
      for (vtkIdType begin = 0; begin < tuples; begin += chunk)
      {
        const vtkIdType count = std::min(chunk, tuples - begin);
        dilatrix::SweepPackedTuples(
          values.data() + 3 * begin, out.data() + 3 * begin, count, factor, bounds, lanes);
      }
      // No tuples, no buffers: memcmp takes none.
      EXPECT_TRUE(out.empty() || std::memcmp(out.data(), expectedOut.data(), out.size() * sizeof(T)) == 0)
        << label << ", " << WidthName(lanes) << ", chunks of " << chunk << ": products differ";
      EXPECT_TRUE(SameBounds(Stored(expected), Stored(bounds)))
        << label << ", " << WidthName(lanes) << ", chunks of " << chunk;
    }
  }
}

template <typename T>
void ExpectAllPatterns()
{
  unsigned seed = 1;
  for (const NamedPattern& pattern : Patterns())
  {
    // Every remainder of the 8-, 4- and 2-tuple groups, and a long run.
    for (vtkIdType tuples : { 0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 40, 1000 })
    {
      for (double factor : { 0.75, -0.3183098861837907, 1.0, 0.0, -1.0 })
      {
        ExpectSameAsOneByOne(MakeValues<T>(tuples, pattern.Value, seed++), factor,
          std::string(pattern.Name) + ", " + std::to_string(tuples) + " tuples, factor " +
            std::to_string(factor));
      }
    }
  }
}

TEST(PackedSweep, FloatGivesThePerTupleBits)
{
  ExpectAllPatterns<float>();
}

TEST(PackedSweep, DoubleGivesThePerTupleBits)
{
  ExpectAllPatterns<double>();
}

TEST(PackedSweep, RunningBoundsComeBeforeTheChunks)
{
  // Bounds carried in from earlier chunks win a tie, and a zero of the
  // chunk replaces neither a zero nor anything lower before it.
  for (SweepLanes lanes : Widths())
  {
    PartialRanges<float> before;
    before.Min[0] = 0.0f;
    before.Max[0] = 0.0f;
    before.Min[1] = -0.0f;
    before.Max[1] = 5.0f;
    before.Min[2] = 2.0f;
    before.Max[2] = 2.0f;
    before.NormMin = 4.0;
    before.NormMax = 4.0;
    std::vector<float> values;
    for (int t = 0; t < 20; ++t)
    {
      values.insert(values.end(), { -0.0f, t == 11 ? -0.0f : 0.0f, 2.0f });
    }
    std::vector<float> out(values.size()), expectedOut(values.size());
    ChunkBounds<float> expected(before);
    SweepOneByOne(values.data(), expectedOut.data(), 20, 0.5, expected);
    ChunkBounds<float> bounds(before);
    dilatrix::SweepPackedTuples(values.data(), out.data(), 20, 0.5, bounds, lanes);
    EXPECT_TRUE(SameBounds(Stored(expected), Stored(bounds))) << WidthName(lanes);
    EXPECT_FALSE(std::signbit(Stored(bounds).Min[0])) << WidthName(lanes);
    EXPECT_TRUE(std::signbit(Stored(bounds).Min[1])) << WidthName(lanes);
  }
}

TEST(PackedSweep, WidestLanesAreAvailable)
{
  EXPECT_TRUE(dilatrix::SweepLanesAvailable(dilatrix::WidestSweepLanes()));
#if defined(__x86_64__)
  EXPECT_NE(dilatrix::WidestSweepLanes(), SweepLanes::None);
#endif
}

} // namespace
