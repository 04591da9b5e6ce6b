#include "DilatrixPackedSweep.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// AVX2 is no part of Debian's x86-64 baseline: its sweep is compiled for it
// alone and chosen at run time.
#define DILATRIX_PACKED_AVX2 1
#endif

namespace dilatrix
{
namespace
{

/// Where a lane's minimum or maximum is a zero, the per-tuple sweep keeps
/// the first zero of that component it met, which may be 0.0 or -0.0; the
/// lanes met the chunk's values in another order, so take the sign from
/// the first zero in the values themselves. Any other value is its own
/// unique bit pattern, whichever lane found it.
template <typename T>
void TakeFirstZeros(const T* in, vtkIdType tuples, PartialRanges<T>& chunk)
{
  for (int c = 0; c < 3; ++c)
  {
    const bool minIsZero = chunk.Min[c] == T(0);
    const bool maxIsZero = chunk.Max[c] == T(0);
    if (!minIsZero && !maxIsZero)
    {
      continue;
    }
    for (vtkIdType t = 0; t < tuples; ++t)
    {
      const T value = in[3 * t + c];
      if (value == T(0))
      {
        if (minIsZero)
        {
          chunk.Min[c] = value;
        }
        if (maxIsZero)
        {
          chunk.Max[c] = value;
        }
        break;
      }
    }
  }
}

/// Fold the lane bounds into `chunk`: lane p of a run of Lanes values,
/// Lanes a multiple of 3, always holds component p % 3.
template <typename T, int Lanes>
void FoldComponentLanes(const T (&lows)[Lanes], const T (&highs)[Lanes], PartialRanges<T>& chunk)
{
  static_assert(Lanes % 3 == 0, "each lane must keep one component");
  for (int p = 0; p < Lanes; ++p)
  {
    KeepMin(chunk.Min[p % 3], lows[p]);
    KeepMax(chunk.Max[p % 3], highs[p]);
  }
}

/// Fold the lane bounds of the squared norms into `chunk`.
template <typename T, int Lanes>
void FoldNormLanes(const double (&lows)[Lanes], const double (&highs)[Lanes], PartialRanges<T>& chunk)
{
  for (int p = 0; p < Lanes; ++p)
  {
    KeepMin(chunk.NormMin, lows[p]);
    KeepMax(chunk.NormMax, highs[p]);
  }
}

#if defined(__SSE2__)

// _mm_min_ps(value, running) is `value < running ? value : running` and
// _mm_max_ps(value, running) is `value > running ? value : running`, lane
// by lane: KeepMin and KeepMax, so a NaN value never replaces a bound.

/// The whole groups of four tuples (twelve floats, three registers) of the
/// chunk; returns how many tuples it did.
vtkIdType SweepGroups(
  const float* in, float* out, vtkIdType tuples, double factor, PartialRanges<float>& chunk)
{
  const vtkIdType groups = tuples / 4;
  const __m128d f = _mm_set1_pd(factor);
  // Lanes of register a: x0 y0 z0 x1, b: y1 z1 x2 y2, c: z2 x3 y3 z3.
  __m128 lowA = _mm_set1_ps(chunk.Min[0]), lowB = lowA, lowC = lowA;
  __m128 highA = _mm_set1_ps(chunk.Max[0]), highB = highA, highC = highA;
  // Squared norms of tuples 0, 1 and of tuples 2, 3, kept apart so that
  // each running bound takes one comparison per group.
  __m128d normLow01 = _mm_set1_pd(chunk.NormMin), normLow23 = normLow01;
  __m128d normHigh01 = _mm_set1_pd(chunk.NormMax), normHigh23 = normHigh01;
  for (vtkIdType g = 0; g < groups; ++g)
  {
    const float* source = in + 12 * g;
    float* target = out + 12 * g;
    const __m128 a = _mm_loadu_ps(source);
    const __m128 b = _mm_loadu_ps(source + 4);
    const __m128 c = _mm_loadu_ps(source + 8);
    lowA = _mm_min_ps(a, lowA);
    lowB = _mm_min_ps(b, lowB);
    lowC = _mm_min_ps(c, lowC);
    highA = _mm_max_ps(a, highA);
    highB = _mm_max_ps(b, highB);
    highC = _mm_max_ps(c, highC);

    // The values in double, two a register: x0 y0 | z0 x1 | y1 z1 | x2 y2
    // | z2 x3 | y3 z3.
    const __m128d d0 = _mm_cvtps_pd(a);
    const __m128d d1 = _mm_cvtps_pd(_mm_movehl_ps(a, a));
    const __m128d d2 = _mm_cvtps_pd(b);
    const __m128d d3 = _mm_cvtps_pd(_mm_movehl_ps(b, b));
    const __m128d d4 = _mm_cvtps_pd(c);
    const __m128d d5 = _mm_cvtps_pd(_mm_movehl_ps(c, c));

    // Products in double, rounded to float as static_cast rounds them.
    _mm_storeu_ps(target,
      _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(d0, f)), _mm_cvtpd_ps(_mm_mul_pd(d1, f))));
    _mm_storeu_ps(target + 4,
      _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(d2, f)), _mm_cvtpd_ps(_mm_mul_pd(d3, f))));
    _mm_storeu_ps(target + 8,
      _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(d4, f)), _mm_cvtpd_ps(_mm_mul_pd(d5, f))));

    // Components gathered per tuple pair, then (x*x + y*y) + z*z, the sum
    // SquaredSum forms (its leading 0.0 + x*x is x*x itself).
    const __m128d x01 = _mm_shuffle_pd(d0, d1, 2);
    const __m128d y01 = _mm_shuffle_pd(d0, d2, 1);
    const __m128d z01 = _mm_shuffle_pd(d1, d2, 2);
    const __m128d x23 = _mm_shuffle_pd(d3, d4, 2);
    const __m128d y23 = _mm_shuffle_pd(d3, d5, 1);
    const __m128d z23 = _mm_shuffle_pd(d4, d5, 2);
    const __m128d s01 =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(x01, x01), _mm_mul_pd(y01, y01)), _mm_mul_pd(z01, z01));
    const __m128d s23 =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(x23, x23), _mm_mul_pd(y23, y23)), _mm_mul_pd(z23, z23));
    normLow01 = _mm_min_pd(s01, normLow01);
    normHigh01 = _mm_max_pd(s01, normHigh01);
    normLow23 = _mm_min_pd(s23, normLow23);
    normHigh23 = _mm_max_pd(s23, normHigh23);
  }

  alignas(16) float lows[12];
  alignas(16) float highs[12];
  _mm_store_ps(lows, lowA);
  _mm_store_ps(lows + 4, lowB);
  _mm_store_ps(lows + 8, lowC);
  _mm_store_ps(highs, highA);
  _mm_store_ps(highs + 4, highB);
  _mm_store_ps(highs + 8, highC);
  FoldComponentLanes(lows, highs, chunk);
  alignas(16) double normLows[4];
  alignas(16) double normHighs[4];
  _mm_store_pd(normLows, normLow01);
  _mm_store_pd(normLows + 2, normLow23);
  _mm_store_pd(normHighs, normHigh01);
  _mm_store_pd(normHighs + 2, normHigh23);
  FoldNormLanes(normLows, normHighs, chunk);
  return groups * 4;
}

/// The whole pairs of tuples (six doubles, three registers) of the chunk;
/// returns how many tuples it did.
vtkIdType SweepGroups(
  const double* in, double* out, vtkIdType tuples, double factor, PartialRanges<double>& chunk)
{
  const vtkIdType pairs = tuples / 2;
  const __m128d f = _mm_set1_pd(factor);
  // Lanes of register a: x0 y0, b: z0 x1, c: y1 z1.
  __m128d lowA = _mm_set1_pd(chunk.Min[0]), lowB = lowA, lowC = lowA;
  __m128d highA = _mm_set1_pd(chunk.Max[0]), highB = highA, highC = highA;
  __m128d normLow = _mm_set1_pd(chunk.NormMin);
  __m128d normHigh = _mm_set1_pd(chunk.NormMax);
  for (vtkIdType p = 0; p < pairs; ++p)
  {
    const double* source = in + 6 * p;
    double* target = out + 6 * p;
    const __m128d a = _mm_loadu_pd(source);
    const __m128d b = _mm_loadu_pd(source + 2);
    const __m128d c = _mm_loadu_pd(source + 4);
    lowA = _mm_min_pd(a, lowA);
    lowB = _mm_min_pd(b, lowB);
    lowC = _mm_min_pd(c, lowC);
    highA = _mm_max_pd(a, highA);
    highB = _mm_max_pd(b, highB);
    highC = _mm_max_pd(c, highC);
    _mm_storeu_pd(target, _mm_mul_pd(a, f));
    _mm_storeu_pd(target + 2, _mm_mul_pd(b, f));
    _mm_storeu_pd(target + 4, _mm_mul_pd(c, f));
    const __m128d x = _mm_shuffle_pd(a, b, 2);
    const __m128d y = _mm_shuffle_pd(a, c, 1);
    const __m128d z = _mm_shuffle_pd(b, c, 2);
    const __m128d s = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(z, z));
    normLow = _mm_min_pd(s, normLow);
    normHigh = _mm_max_pd(s, normHigh);
  }

  alignas(16) double lows[6];
  alignas(16) double highs[6];
  _mm_store_pd(lows, lowA);
  _mm_store_pd(lows + 2, lowB);
  _mm_store_pd(lows + 4, lowC);
  _mm_store_pd(highs, highA);
  _mm_store_pd(highs + 2, highB);
  _mm_store_pd(highs + 4, highC);
  FoldComponentLanes(lows, highs, chunk);
  alignas(16) double normLows[2];
  alignas(16) double normHighs[2];
  _mm_store_pd(normLows, normLow);
  _mm_store_pd(normHighs, normHigh);
  FoldNormLanes(normLows, normHighs, chunk);
  return pairs * 2;
}

#endif

#if defined(DILATRIX_PACKED_AVX2)

/// The squared norms of four tuples held as doubles in p0 = x0 y0 z0 x1,
/// p1 = y1 z1 x2 y2, p2 = z2 x3 y3 z3: (x*x + y*y) + z*z per tuple, the sum
/// SquaredSum forms (its leading 0.0 + x*x is x*x itself).
__attribute__((target("avx2"))) inline __m256d SquaredNorms(__m256d p0, __m256d p1, __m256d p2)
{
  const __m256d q0 = _mm256_mul_pd(p0, p0);
  const __m256d q1 = _mm256_mul_pd(p1, p1);
  const __m256d q2 = _mm256_mul_pd(p2, p2);
  // x: q0[0] q0[3] q1[2] q2[1], gathered as q0[0] q2[1] q1[2] q0[3].
  const __m256d x = _mm256_permute4x64_pd(
    _mm256_blend_pd(_mm256_blend_pd(q0, q1, 0x4), q2, 0x2), _MM_SHUFFLE(1, 2, 3, 0));
  // y: q0[1] q1[0] q1[3] q2[2], gathered as q1[0] q0[1] q2[2] q1[3].
  const __m256d y =
    _mm256_permute_pd(_mm256_blend_pd(_mm256_blend_pd(q1, q0, 0x2), q2, 0x4), 0x5);
  // z: q0[2] q1[1] q2[0] q2[3], gathered as q2[0] q1[1] q0[2] q2[3].
  const __m256d z = _mm256_permute4x64_pd(
    _mm256_blend_pd(_mm256_blend_pd(q2, q1, 0x2), q0, 0x4), _MM_SHUFFLE(3, 0, 1, 2));
  return _mm256_add_pd(_mm256_add_pd(x, y), z);
}

/// Four floats in double, multiplied by `f` and rounded back to float as
/// static_cast rounds them.
__attribute__((target("avx2"))) inline __m128 Product(__m256d values, __m256d f)
{
  return _mm256_cvtpd_ps(_mm256_mul_pd(values, f));
}

/// The whole groups of eight tuples (24 floats, three 256-bit registers)
/// of the chunk; returns how many tuples it did.
__attribute__((target("avx2"))) vtkIdType SweepGroupsAVX2(
  const float* in, float* out, vtkIdType tuples, double factor, PartialRanges<float>& chunk)
{
  const vtkIdType groups = tuples / 8;
  const __m256d f = _mm256_set1_pd(factor);
  // 24 lanes, lane p holding component p % 3.
  __m256 lowA = _mm256_set1_ps(chunk.Min[0]), lowB = lowA, lowC = lowA;
  __m256 highA = _mm256_set1_ps(chunk.Max[0]), highB = highA, highC = highA;
  // Squared norms of tuples 0-3 and of tuples 4-7.
  __m256d normLow0 = _mm256_set1_pd(chunk.NormMin), normLow1 = normLow0;
  __m256d normHigh0 = _mm256_set1_pd(chunk.NormMax), normHigh1 = normHigh0;
  for (vtkIdType g = 0; g < groups; ++g)
  {
    const float* source = in + 24 * g;
    float* target = out + 24 * g;
    const __m256 a = _mm256_loadu_ps(source);
    const __m256 b = _mm256_loadu_ps(source + 8);
    const __m256 c = _mm256_loadu_ps(source + 16);
    lowA = _mm256_min_ps(a, lowA);
    lowB = _mm256_min_ps(b, lowB);
    lowC = _mm256_min_ps(c, lowC);
    highA = _mm256_max_ps(a, highA);
    highB = _mm256_max_ps(b, highB);
    highC = _mm256_max_ps(c, highC);

    // In double: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3 | x4 y4 z4 x5 |
    // y5 z5 x6 y6 | z6 x7 y7 z7.
    const __m256d d0 = _mm256_cvtps_pd(_mm256_castps256_ps128(a));
    const __m256d d1 = _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
    const __m256d d2 = _mm256_cvtps_pd(_mm256_castps256_ps128(b));
    const __m256d d3 = _mm256_cvtps_pd(_mm256_extractf128_ps(b, 1));
    const __m256d d4 = _mm256_cvtps_pd(_mm256_castps256_ps128(c));
    const __m256d d5 = _mm256_cvtps_pd(_mm256_extractf128_ps(c, 1));

    _mm256_storeu_ps(target, _mm256_set_m128(Product(d1, f), Product(d0, f)));
    _mm256_storeu_ps(target + 8, _mm256_set_m128(Product(d3, f), Product(d2, f)));
    _mm256_storeu_ps(target + 16, _mm256_set_m128(Product(d5, f), Product(d4, f)));

    const __m256d s0 = SquaredNorms(d0, d1, d2);
    const __m256d s1 = SquaredNorms(d3, d4, d5);
    normLow0 = _mm256_min_pd(s0, normLow0);
    normHigh0 = _mm256_max_pd(s0, normHigh0);
    normLow1 = _mm256_min_pd(s1, normLow1);
    normHigh1 = _mm256_max_pd(s1, normHigh1);
  }

  float lows[24];
  float highs[24];
  _mm256_storeu_ps(lows, lowA);
  _mm256_storeu_ps(lows + 8, lowB);
  _mm256_storeu_ps(lows + 16, lowC);
  _mm256_storeu_ps(highs, highA);
  _mm256_storeu_ps(highs + 8, highB);
  _mm256_storeu_ps(highs + 16, highC);
  FoldComponentLanes(lows, highs, chunk);
  double normLows[8];
  double normHighs[8];
  _mm256_storeu_pd(normLows, normLow0);
  _mm256_storeu_pd(normLows + 4, normLow1);
  _mm256_storeu_pd(normHighs, normHigh0);
  _mm256_storeu_pd(normHighs + 4, normHigh1);
  FoldNormLanes(normLows, normHighs, chunk);
  return groups * 8;
}

/// The whole groups of four tuples (12 doubles, three 256-bit registers)
/// of the chunk; returns how many tuples it did.
__attribute__((target("avx2"))) vtkIdType SweepGroupsAVX2(
  const double* in, double* out, vtkIdType tuples, double factor, PartialRanges<double>& chunk)
{
  const vtkIdType groups = tuples / 4;
  const __m256d f = _mm256_set1_pd(factor);
  // 12 lanes, lane p holding component p % 3.
  __m256d lowA = _mm256_set1_pd(chunk.Min[0]), lowB = lowA, lowC = lowA;
  __m256d highA = _mm256_set1_pd(chunk.Max[0]), highB = highA, highC = highA;
  __m256d normLow = _mm256_set1_pd(chunk.NormMin);
  __m256d normHigh = _mm256_set1_pd(chunk.NormMax);
  for (vtkIdType g = 0; g < groups; ++g)
  {
    const double* source = in + 12 * g;
    double* target = out + 12 * g;
    const __m256d a = _mm256_loadu_pd(source);
    const __m256d b = _mm256_loadu_pd(source + 4);
    const __m256d c = _mm256_loadu_pd(source + 8);
    lowA = _mm256_min_pd(a, lowA);
    lowB = _mm256_min_pd(b, lowB);
    lowC = _mm256_min_pd(c, lowC);
    highA = _mm256_max_pd(a, highA);
    highB = _mm256_max_pd(b, highB);
    highC = _mm256_max_pd(c, highC);
    _mm256_storeu_pd(target, _mm256_mul_pd(a, f));
    _mm256_storeu_pd(target + 4, _mm256_mul_pd(b, f));
    _mm256_storeu_pd(target + 8, _mm256_mul_pd(c, f));
    const __m256d s = SquaredNorms(a, b, c);
    normLow = _mm256_min_pd(s, normLow);
    normHigh = _mm256_max_pd(s, normHigh);
  }

  double lows[12];
  double highs[12];
  _mm256_storeu_pd(lows, lowA);
  _mm256_storeu_pd(lows + 4, lowB);
  _mm256_storeu_pd(lows + 8, lowC);
  _mm256_storeu_pd(highs, highA);
  _mm256_storeu_pd(highs + 4, highB);
  _mm256_storeu_pd(highs + 8, highC);
  FoldComponentLanes(lows, highs, chunk);
  double normLows[4];
  double normHighs[4];
  _mm256_storeu_pd(normLows, normLow);
  _mm256_storeu_pd(normHighs, normHigh);
  FoldNormLanes(normLows, normHighs, chunk);
  return groups * 4;
}

#endif

template <typename T>
void SweepChunk(
  const T* in, T* out, vtkIdType tuples, double factor, ChunkBounds<T>& bounds, SweepLanes lanes)
{
  // The chunk's own bounds first, from the sentinels: they are merged into
  // the running ones afterwards, which came before them.
  PartialRanges<T> chunk;
  vtkIdType done = 0;
  switch (lanes)
  {
#if defined(DILATRIX_PACKED_AVX2)
    case SweepLanes::AVX2:
      done = SweepGroupsAVX2(in, out, tuples, factor, chunk);
      break;
#endif
#if defined(__SSE2__)
    case SweepLanes::SSE2:
      done = SweepGroups(in, out, tuples, factor, chunk);
      break;
#endif
    default:
      break;
  }
  ChunkBounds<T> rest(chunk);
  for (vtkIdType t = done; t < tuples; ++t)
  {
    const T x = in[3 * t];
    const T y = in[3 * t + 1];
    const T z = in[3 * t + 2];
    const double dx = static_cast<double>(x);
    const double dy = static_cast<double>(y);
    const double dz = static_cast<double>(z);
    out[3 * t] = static_cast<T>(dx * factor);
    out[3 * t + 1] = static_cast<T>(dy * factor);
    out[3 * t + 2] = static_cast<T>(dz * factor);
    rest.Add(x, y, z, SquaredSum(dx, dy, dz));
  }
  rest.StoreInto(chunk);
  TakeFirstZeros(in, tuples, chunk);

  PartialRanges<T> running;
  bounds.StoreInto(running);
  Merge(running, chunk);
  bounds = ChunkBounds<T>(running);
}

} // namespace

SweepLanes WidestSweepLanes()
{
  static const SweepLanes widest = [] {
#if defined(DILATRIX_PACKED_AVX2)
    // The processor's features may not be read yet when a plug-in's code
    // first runs; libgcc's check includes the system saving AVX registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
    {
      return SweepLanes::AVX2;
    }
#endif
#if defined(__SSE2__)
    return SweepLanes::SSE2;
#else
    return SweepLanes::None;
#endif
  }();
  return widest;
}

bool SweepLanesAvailable(SweepLanes lanes)
{
  switch (lanes)
  {
    case SweepLanes::None:
      return true;
    case SweepLanes::SSE2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case SweepLanes::AVX2:
      return WidestSweepLanes() == SweepLanes::AVX2;
  }
  return false;
}

void SweepPackedTuples(const float* in, float* out, vtkIdType tuples, double factor,
  ChunkBounds<float>& bounds, SweepLanes lanes)
{
  SweepChunk(in, out, tuples, factor, bounds, SweepLanesAvailable(lanes) ? lanes : SweepLanes::None);
}

void SweepPackedTuples(const double* in, double* out, vtkIdType tuples, double factor,
  ChunkBounds<double>& bounds, SweepLanes lanes)
{
  SweepChunk(in, out, tuples, factor, bounds, SweepLanesAvailable(lanes) ? lanes : SweepLanes::None);
}

} // namespace dilatrix
