// The filter's full update through its executive, with the input array's
// ranges either cached (as after ParaView's data information asked for
// them) or not cached at all.

#ifndef BenchFilterPass_h
#define BenchFilterPass_h

#include "vtkDilatrixFilter.h"

#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkInformation.h>
#include <vtkNew.h>
#include <vtkPointData.h>

namespace bench
{

class FilterPass
{
public:
  FilterPass(vtkDataSet* input, vtkDataArray* array, double factor)
    : Array(array)
  {
    this->Filter->SetInputData(input);
    this->Filter->SetInputArrayToProcess(
      0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, array->GetName());
    this->Filter->SetScaleFactor(factor);
  }

  /// Ask the array for every range the filter reads, as ParaView does
  /// for its data information, and remember the cached entries.
  void CacheRanges()
  {
    double range[2];
    for (int c = -1; c < 3; ++c)
    {
      this->Array->GetRange(range, c);
      this->Array->GetFiniteRange(range, c);
    }
    this->CachedInformation->Copy(this->Array->GetInformation(), 1);
  }

  /// Put the remembered range entries back on the input array.
  void RestoreRanges() { this->Array->GetInformation()->Copy(this->CachedInformation, 1); }

  /// Remove every cached range from the input array.
  void ForgetRanges()
  {
    vtkInformation* info = this->Array->GetInformation();
    info->Remove(vtkAbstractArray::PER_COMPONENT());
    info->Remove(vtkAbstractArray::PER_FINITE_COMPONENT());
    info->Remove(vtkDataArray::L2_NORM_RANGE());
    info->Remove(vtkDataArray::L2_NORM_FINITE_RANGE());
  }

  /// One update of the filter.
  void Run()
  {
    this->Filter->Modified();
    this->Filter->Update();
  }

  /// The product of the last update.
  vtkDataArray* Result() const
  {
    vtkDataSet* output = vtkDataSet::SafeDownCast(this->Filter->GetOutput());
    return output ? output->GetPointData()->GetVectors() : nullptr;
  }

  /// Drop the previous output, so every run writes into fresh memory as
  /// the raw loops do.
  void Release() { this->Filter->GetOutput()->Initialize(); }

private:
  vtkDataArray* Array;
  vtkNew<vtkDilatrixFilter> Filter;
  vtkNew<vtkInformation> CachedInformation;
};

} // namespace bench

#endif
