#include "DilatrixFiniteTuples.h"

#include <vtkArrayDispatch.h>
#include <vtkDataArray.h>
#include <vtkDataArrayRange.h>
#include <vtkType.h>

#include <cmath>

namespace
{

/// The first tuple of an array, from `first` on, with a component that is
/// NaN or infinite; the number of tuples where there is none.
template <typename Tuples>
vtkIdType FirstNonFinite(const Tuples& tuples, vtkIdType first)
{
  const vtkIdType count = tuples.size();
  for (vtkIdType t = first; t < count; ++t)
  {
    for (const auto value : tuples[t])
    {
      if (!std::isfinite(value))
      {
        return t;
      }
    }
  }
  return count;
}

/// Makes `cleaned` the copy of an array with its non-finite tuples zeroed,
/// where it has any.
struct ZeroNonFinite
{
  template <typename Values>
  void operator()(Values* values, vtkSmartPointer<vtkDataArray>& cleaned) const
  {
    const vtkIdType count = values->GetNumberOfTuples();
    vtkIdType bad = FirstNonFinite(vtk::DataArrayTupleRange(values), 0);
    if (bad == count)
    {
      return;
    }
    cleaned.TakeReference(values->NewInstance());
    cleaned->DeepCopy(values);
    auto* copy = Values::FastDownCast(cleaned);
    auto tuples = vtk::DataArrayTupleRange(copy);
    while (bad < count)
    {
      for (auto&& component : tuples[bad])
      {
        component = 0;
      }
      bad = FirstNonFinite(tuples, bad + 1);
    }
    // Written through the range, which leaves the modification time.
    cleaned->Modified();
  }
};

} // namespace

namespace dilatrix
{

vtkSmartPointer<vtkDataArray> FiniteCopy(vtkDataArray* values)
{
  vtkSmartPointer<vtkDataArray> cleaned;
  if (!values || (values->GetDataType() != VTK_FLOAT && values->GetDataType() != VTK_DOUBLE))
  {
    return cleaned;
  }
  ZeroNonFinite zero;
  if (!vtkArrayDispatch::DispatchByValueType<vtkArrayDispatch::Reals>::Execute(values, zero, cleaned))
  {
    // A float or double array of a kind outside the dispatch list: read
    // through vtkDataArray's double API, which holds float and double
    // values exactly.
    zero(values, cleaned);
  }
  return cleaned;
}

} // namespace dilatrix
