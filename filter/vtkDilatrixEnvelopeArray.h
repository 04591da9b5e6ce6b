/**
 * @class   vtkDilatrixEnvelopeArray
 * @brief   a value array that answers range queries with its stored envelope
 *
 * vtkDilatrixEnvelopeArray<ArrayT> is the array class ArrayT, with the same
 * values, layout, class name and value type, whose range computations
 * return the ranges stored in its own cached-range information keys
 * (vtkAbstractArray::PER_COMPONENT, PER_FINITE_COMPONENT and
 * vtkDataArray::L2_NORM_RANGE, L2_NORM_FINITE_RANGE) while these are there.
 *
 * vtkDataArray::GetRange reads those keys itself, but vtkFieldData::GetRange,
 * which skips ghost values and keeps a range cache of its own (VTK 9.3 and
 * ParaView 5.13 compute the data information through it), calls the
 * array's range computations directly. Answering there too keeps every
 * range query on the filter's product at the envelope.
 *
 * Modifying the array removes the keys (vtkDataArray::Modified), and the
 * array then computes its ranges from its values as ArrayT does. Ghost
 * values do not change the answer: the envelope holds for every value.
 *
 * The class deliberately declares no type macro of its own: GetClassName,
 * IsA and NewInstance stay those of ArrayT, so the product reports the
 * selected array's class and its copies are plain ArrayT arrays.
 */

#ifndef vtkDilatrixEnvelopeArray_h
#define vtkDilatrixEnvelopeArray_h

#include <vtkDataArray.h>
#include <vtkInformation.h>
#include <vtkInformationDoubleVectorKey.h>
#include <vtkInformationInformationVectorKey.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>

template <class ArrayT>
class vtkDilatrixEnvelopeArray : public ArrayT
{
public:
  using Superclass = ArrayT;

  /**
   * An empty array of class ArrayT that answers with its envelope.
   */
  static vtkDilatrixEnvelopeArray* New() { VTK_STANDARD_NEW_BODY(vtkDilatrixEnvelopeArray); }

protected:
  vtkDilatrixEnvelopeArray() = default;
  ~vtkDilatrixEnvelopeArray() override = default;

  bool ComputeScalarRange(double* ranges) override
  {
    return this->StoredComponents(vtkAbstractArray::PER_COMPONENT(), ranges) ||
      this->Superclass::ComputeScalarRange(ranges);
  }
  bool ComputeScalarRange(
    double* ranges, const unsigned char* ghosts, unsigned char ghostsToSkip) override
  {
    return this->StoredComponents(vtkAbstractArray::PER_COMPONENT(), ranges) ||
      this->Superclass::ComputeScalarRange(ranges, ghosts, ghostsToSkip);
  }
  bool ComputeFiniteScalarRange(double* ranges) override
  {
    return this->StoredComponents(vtkAbstractArray::PER_FINITE_COMPONENT(), ranges) ||
      this->Superclass::ComputeFiniteScalarRange(ranges);
  }
  bool ComputeFiniteScalarRange(
    double* ranges, const unsigned char* ghosts, unsigned char ghostsToSkip) override
  {
    return this->StoredComponents(vtkAbstractArray::PER_FINITE_COMPONENT(), ranges) ||
      this->Superclass::ComputeFiniteScalarRange(ranges, ghosts, ghostsToSkip);
  }
  bool ComputeVectorRange(double range[2]) override
  {
    return this->StoredNorm(vtkDataArray::L2_NORM_RANGE(), range) ||
      this->Superclass::ComputeVectorRange(range);
  }
  bool ComputeVectorRange(
    double range[2], const unsigned char* ghosts, unsigned char ghostsToSkip) override
  {
    return this->StoredNorm(vtkDataArray::L2_NORM_RANGE(), range) ||
      this->Superclass::ComputeVectorRange(range, ghosts, ghostsToSkip);
  }
  bool ComputeFiniteVectorRange(double range[2]) override
  {
    return this->StoredNorm(vtkDataArray::L2_NORM_FINITE_RANGE(), range) ||
      this->Superclass::ComputeFiniteVectorRange(range);
  }
  bool ComputeFiniteVectorRange(
    double range[2], const unsigned char* ghosts, unsigned char ghostsToSkip) override
  {
    return this->StoredNorm(vtkDataArray::L2_NORM_FINITE_RANGE(), range) ||
      this->Superclass::ComputeFiniteVectorRange(range, ghosts, ghostsToSkip);
  }

private:
  vtkDilatrixEnvelopeArray(const vtkDilatrixEnvelopeArray&) = delete;
  void operator=(const vtkDilatrixEnvelopeArray&) = delete;

  /// Copy the range stored for every component under `perComponentKey`
  /// into `ranges` (min, max per component); false when any is missing.
  bool StoredComponents(vtkInformationInformationVectorKey* perComponentKey, double* ranges)
  {
    vtkInformation* info = this->HasInformation() ? this->GetInformation() : nullptr;
    vtkInformationVector* perComponent = info ? info->Get(perComponentKey) : nullptr;
    const int numberOfComponents = this->GetNumberOfComponents();
    if (!perComponent || perComponent->GetNumberOfInformationObjects() < numberOfComponents)
    {
      return false;
    }
    for (int c = 0; c < numberOfComponents; ++c)
    {
      vtkInformation* component = perComponent->GetInformationObject(c);
      if (!component->Has(vtkDataArray::COMPONENT_RANGE()))
      {
        return false;
      }
    }
    for (int c = 0; c < numberOfComponents; ++c)
    {
      perComponent->GetInformationObject(c)->Get(vtkDataArray::COMPONENT_RANGE(), ranges + 2 * c);
    }
    return true;
  }

  /// Copy the norm range stored under `key` into `range`; false when missing.
  bool StoredNorm(vtkInformationDoubleVectorKey* key, double range[2])
  {
    vtkInformation* info = this->HasInformation() ? this->GetInformation() : nullptr;
    if (!info || !info->Has(key))
    {
      return false;
    }
    info->Get(key, range);
    return true;
  }
};

#endif
