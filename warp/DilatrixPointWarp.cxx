#include "DilatrixPointWarp.h"

#include "DilatrixValueRanges.h"

#include <vtkAOSDataArrayTemplate.h>
#include <vtkArrayDispatch.h>
#include <vtkDataArray.h>
#include <vtkDataArrayRange.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>
#include <vtkSOADataArrayTemplate.h>
#include <vtkTypeList.h>

namespace dilatrix
{
namespace
{

/// The arrays the loop is compiled for: the real value types, in VTK's AOS
/// layout (points and most vectors) and in the SOA layout, which some
/// readers give their arrays.
using RealArrays = vtkTypeList::Create<vtkAOSDataArrayTemplate<float>,
  vtkAOSDataArrayTemplate<double>, vtkSOADataArrayTemplate<float>, vtkSOADataArrayTemplate<double>>;

/// Inputs shorter than this are warped on the calling thread. VTK 9.2's
/// STDThread backend starts a fresh pool of threads in every For, which
/// costs about a millisecond: as much as warping this many points alone.
constexpr vtkIdType SerialWarpTuples = vtkIdType(1) << 17;

/// One chunk of the loop. The sum is formed in double from the stored
/// values, as vtkWarpVector forms it, and converted once to the output's
/// type; the build keeps the compiler from fusing the multiply and the add
/// (-ffp-contract=off), which would round once instead of twice. The
/// output's bounds over all values are kept on the way, in the output's
/// type, and its squared norms in double, as VTK's range code keeps them.
template <typename PointsArray, typename VectorsArray, typename OutValue>
struct WarpFunctor
{
  PointsArray* Points;
  VectorsArray* Vectors;
  vtkAOSDataArrayTemplate<OutValue>* Output;
  double Factor;
  vtkSMPThreadLocal<PartialRanges<OutValue>> Local;
  PartialRanges<OutValue> Result;

  WarpFunctor(PointsArray* points, VectorsArray* vectors, vtkAOSDataArrayTemplate<OutValue>* output,
    double factor)
    : Points(points)
    , Vectors(vectors)
    , Output(output)
    , Factor(factor)
  {
  }

  void Initialize() { this->Local.Local() = PartialRanges<OutValue>(); }

  void operator()(vtkIdType begin, vtkIdType end)
  {
    ChunkBounds<OutValue> bounds(this->Local.Local());
    const auto points = vtk::DataArrayTupleRange<3>(this->Points, begin, end);
    const auto vectors = vtk::DataArrayTupleRange<3>(this->Vectors, begin, end);
    OutValue* out = this->Output->GetPointer(3 * begin);
    const double factor = this->Factor;
    auto vector = vectors.cbegin();
    for (const auto point : points)
    {
      const auto v = *vector++;
      const OutValue x = static_cast<OutValue>(static_cast<double>(point[0]) + factor * static_cast<double>(v[0]));
      const OutValue y = static_cast<OutValue>(static_cast<double>(point[1]) + factor * static_cast<double>(v[1]));
      const OutValue z = static_cast<OutValue>(static_cast<double>(point[2]) + factor * static_cast<double>(v[2]));
      out[0] = x;
      out[1] = y;
      out[2] = z;
      out += 3;
      bounds.Add(x, y, z, SquaredSum(static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)));
    }
    bounds.StoreInto(this->Local.Local());
  }

  void Reduce()
  {
    for (const PartialRanges<OutValue>& r : this->Local)
    {
      Merge(this->Result, r);
    }
  }
};

struct WarpWorker
{
  template <typename PointsArray, typename VectorsArray>
  void operator()(
    PointsArray* points, VectorsArray* vectors, double factor, vtkDataArray* output, ValueRanges& ranges)
  {
    if (auto* asFloat = vtkArrayDownCast<vtkAOSDataArrayTemplate<float>>(output))
    {
      this->Run(points, vectors, factor, asFloat, ranges);
    }
    else if (auto* asDouble = vtkArrayDownCast<vtkAOSDataArrayTemplate<double>>(output))
    {
      this->Run(points, vectors, factor, asDouble, ranges);
    }
  }

  template <typename PointsArray, typename VectorsArray, typename OutValue>
  void Run(PointsArray* points, VectorsArray* vectors, double factor,
    vtkAOSDataArrayTemplate<OutValue>* output, ValueRanges& ranges)
  {
    const vtkIdType numberOfPoints = points->GetNumberOfTuples();
    const vtkIdType grain = numberOfPoints < SerialWarpTuples ? numberOfPoints : 0;
    WarpFunctor<PointsArray, VectorsArray, OutValue> warp(points, vectors, output, factor);
    vtkSMPTools::For(0, numberOfPoints, grain, warp);
    CopyBounds(warp.Result, ranges.Component, ranges.Norm);
    if (ShowsInfinity(warp.Result))
    {
      FiniteRangesFunctor<vtkAOSDataArrayTemplate<OutValue>> finite(output);
      vtkSMPTools::For(0, numberOfPoints, grain, finite);
      CopyBounds(finite.Result, ranges.FiniteComponent, ranges.FiniteNorm);
    }
    else
    {
      // Without infinities the finite values are all the values.
      CopyBounds(warp.Result, ranges.FiniteComponent, ranges.FiniteNorm);
    }
    this->Warped = true;
  }

  bool Warped = false;
};

} // namespace

bool WarpPoints(
  vtkDataArray* points, vtkDataArray* vectors, double factor, vtkDataArray* output, ValueRanges& ranges)
{
  if (!points || !vectors || !output || points->GetNumberOfComponents() != 3 ||
    vectors->GetNumberOfComponents() != 3 || output->GetNumberOfComponents() != 3 ||
    vectors->GetNumberOfTuples() < points->GetNumberOfTuples() ||
    output->GetNumberOfTuples() != points->GetNumberOfTuples())
  {
    return false;
  }
  WarpWorker worker;
  using Dispatcher = vtkArrayDispatch::Dispatch2ByArray<RealArrays, RealArrays>;
  return Dispatcher::Execute(points, vectors, worker, factor, output, ranges) && worker.Warped;
}

} // namespace dilatrix
