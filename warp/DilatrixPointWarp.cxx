#include "DilatrixPointWarp.h"

#include <vtkAOSDataArrayTemplate.h>
#include <vtkArrayDispatch.h>
#include <vtkDataArray.h>
#include <vtkDataArrayRange.h>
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
/// (-ffp-contract=off), which would round once instead of twice.
template <typename PointsArray, typename VectorsArray, typename OutValue>
struct WarpFunctor
{
  PointsArray* Points;
  VectorsArray* Vectors;
  vtkAOSDataArrayTemplate<OutValue>* Output;
  double Factor;

  void operator()(vtkIdType begin, vtkIdType end) const
  {
    const auto points = vtk::DataArrayTupleRange<3>(this->Points, begin, end);
    const auto vectors = vtk::DataArrayTupleRange<3>(this->Vectors, begin, end);
    OutValue* out = this->Output->GetPointer(3 * begin);
    const double factor = this->Factor;
    auto vector = vectors.cbegin();
    for (const auto point : points)
    {
      const auto v = *vector++;
      out[0] = static_cast<OutValue>(static_cast<double>(point[0]) + factor * static_cast<double>(v[0]));
      out[1] = static_cast<OutValue>(static_cast<double>(point[1]) + factor * static_cast<double>(v[1]));
      out[2] = static_cast<OutValue>(static_cast<double>(point[2]) + factor * static_cast<double>(v[2]));
      out += 3;
    }
  }
};

struct WarpWorker
{
  template <typename PointsArray, typename VectorsArray>
  void operator()(PointsArray* points, VectorsArray* vectors, double factor, vtkDataArray* output)
  {
    if (auto* asFloat = vtkArrayDownCast<vtkAOSDataArrayTemplate<float>>(output))
    {
      this->Run(points, vectors, factor, asFloat);
    }
    else if (auto* asDouble = vtkArrayDownCast<vtkAOSDataArrayTemplate<double>>(output))
    {
      this->Run(points, vectors, factor, asDouble);
    }
  }

  template <typename PointsArray, typename VectorsArray, typename OutValue>
  void Run(PointsArray* points, VectorsArray* vectors, double factor,
    vtkAOSDataArrayTemplate<OutValue>* output)
  {
    const vtkIdType numberOfPoints = points->GetNumberOfTuples();
    const vtkIdType grain = numberOfPoints < SerialWarpTuples ? numberOfPoints : 0;
    vtkSMPTools::For(0, numberOfPoints, grain,
      WarpFunctor<PointsArray, VectorsArray, OutValue>{ points, vectors, output, factor });
    this->Warped = true;
  }

  bool Warped = false;
};

} // namespace

bool WarpPoints(vtkDataArray* points, vtkDataArray* vectors, double factor, vtkDataArray* output)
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
  return Dispatcher::Execute(points, vectors, worker, factor, output) && worker.Warped;
}

} // namespace dilatrix
