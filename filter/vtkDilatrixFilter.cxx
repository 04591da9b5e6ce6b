#include "vtkDilatrixFilter.h"

#include "DilatrixHugePageMemory.h"
#include "DilatrixProductArray.h"
#include "DilatrixVectorScaling.h"

#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

vtkObjectFactoryNewMacro(vtkDilatrixFilter);

namespace
{

/// The name the product is published under: the part of `name` before its
/// last '[', without trailing blanks. `hasSuffix` tells whether there was
/// a '[' at all; without one the name stays as it is.
std::string BaseName(const std::string& name, bool& hasSuffix)
{
  const std::string::size_type bracket = name.rfind('[');
  hasSuffix = bracket != std::string::npos;
  if (!hasSuffix)
  {
    return name;
  }
  std::string base = name.substr(0, bracket);
  // Only the space character is stripped: a tab is part of the name.
  const std::string::size_type last = base.find_last_not_of(' ');
  base.erase(last == std::string::npos ? 0 : last + 1);
  return base;
}

/// Drop from `output` every named data array of `input` whose name begins
/// with `base`. Reading the input while removing from the output keeps the
/// iteration stable.
void RemoveSiblings(vtkPointData* input, vtkPointData* output, const std::string& base)
{
  const int numberOfArrays = input->GetNumberOfArrays();
  for (int i = 0; i < numberOfArrays; ++i)
  {
    vtkDataArray* array = input->GetArray(i);
    const char* name = array ? array->GetName() : nullptr;
    if (name && std::strncmp(name, base.c_str(), base.size()) == 0)
    {
      output->RemoveArray(name);
    }
  }
}

/// Remove the array the output shares with the input by identity, for a
/// selected array that has no name to remove it by.
void RemoveSameArray(vtkPointData* output, vtkDataArray* array)
{
  for (int i = 0; i < output->GetNumberOfArrays(); ++i)
  {
    if (output->GetAbstractArray(i) == array)
    {
      output->RemoveArray(i);
      return;
    }
  }
}

/// The input's ranges as the array itself answers them: cached entries are
/// taken as they stand, the rest come from the product sweep when it could
/// compute them and from the array otherwise.
dilatrix::ValueRanges ResolveRanges(
  vtkDataArray* selected, const dilatrix::ValueRanges* computed, bool componentsCached,
  bool normCached, bool finiteComponentsCached, bool finiteNormCached)
{
  dilatrix::ValueRanges ranges{};
  if (computed)
  {
    ranges = *computed;
  }
  for (int c = 0; c < 3; ++c)
  {
    if (!computed || componentsCached)
    {
      selected->GetRange(ranges.Component[c], c);
    }
    if (!computed || finiteComponentsCached)
    {
      selected->GetFiniteRange(ranges.FiniteComponent[c], c);
    }
  }
  if (!computed || normCached)
  {
    selected->GetRange(ranges.Norm, -1);
  }
  if (!computed || finiteNormCached)
  {
    selected->GetFiniteRange(ranges.FiniteNorm, -1);
  }
  return ranges;
}

/// Store [-m, m] per component, m being the larger magnitude of the input
/// component's bounds, under `perComponentKey` of `info`.
void StoreComponentEnvelope(vtkInformation* info, vtkInformationInformationVectorKey* perComponentKey,
  const double (&componentRanges)[3][2], int numberOfComponents)
{
  double envelopes[3][2] = {};
  for (int c = 0; c < numberOfComponents; ++c)
  {
    const double m = std::max(std::fabs(componentRanges[c][0]), std::fabs(componentRanges[c][1]));
    envelopes[c][0] = -m;
    envelopes[c][1] = m;
  }
  dilatrix::StoreComponentRanges(info, perComponentKey, envelopes, numberOfComponents);
}

} // namespace

//------------------------------------------------------------------------------
vtkDilatrixFilter::vtkDilatrixFilter()
  : ScaleFactor(0.5)
{
}

//------------------------------------------------------------------------------
vtkDilatrixFilter::~vtkDilatrixFilter() = default;

//------------------------------------------------------------------------------
void vtkDilatrixFilter::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "ScaleFactor : " << this->ScaleFactor << endl;
}

//------------------------------------------------------------------------------
int vtkDilatrixFilter::FillInputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataSet");
  return 1;
}

//------------------------------------------------------------------------------
int vtkDilatrixFilter::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkDataSet* input = vtkDataSet::GetData(inputVector[0], 0);
  vtkDataSet* output = vtkDataSet::GetData(outputVector, 0);
  vtkDataArray* selected = this->GetInputArrayToProcess(0, inputVector);
  if (!input || !output || !selected || selected->GetNumberOfComponents() != 3 ||
    this->GetInputArrayAssociation(0, inputVector) != vtkDataObject::FIELD_ASSOCIATION_POINTS)
  {
    return 1;
  }

  output->ShallowCopy(input);
  vtkPointData* inPD = input->GetPointData();
  vtkPointData* outPD = output->GetPointData();

  const char* selectedName = selected->GetName();
  if (selectedName)
  {
    outPD->RemoveArray(selectedName);
  }
  else
  {
    RemoveSameArray(outPD, selected);
  }

  // An array of the selected array's class that also answers the range
  // queries which bypass the cached-range keys with the envelope.
  vtkDataArray* scaled = dilatrix::NewProductArray(selected);
  scaled->SetName(selectedName);

  if (selectedName)
  {
    bool hasSuffix = false;
    const std::string base = BaseName(selectedName, hasSuffix);
    if (hasSuffix)
    {
      scaled->SetName(base.c_str());
      RemoveSiblings(inPD, outPD, base);
    }
  }

  const int scaledIndex = outPD->AddArray(scaled);
  scaled->Delete();

  const vtkIdType numberOfTuples = selected->GetNumberOfTuples();
  scaled->SetNumberOfComponents(selected->GetNumberOfComponents());
  // A large product gets memory the kernel can fault in 2 MiB at a time.
  dilatrix::AllocateTuples(scaled, numberOfTuples);

  if (selected->HasAComponentName())
  {
    scaled->CopyComponentNames(selected);
  }
  if (selected->HasInformation())
  {
    scaled->CopyInformation(selected->GetInformation(), 1);
  }

  // Ranges the input already caches are answered by the array itself; the
  // rest are computed in the product sweep rather than in further passes.
  vtkInformation* selectedInfo = selected->HasInformation() ? selected->GetInformation() : nullptr;
  const bool componentsCached = selectedInfo && selectedInfo->Has(vtkAbstractArray::PER_COMPONENT());
  const bool normCached = selectedInfo && selectedInfo->Has(vtkDataArray::L2_NORM_RANGE());
  const bool finiteComponentsCached =
    selectedInfo && selectedInfo->Has(vtkAbstractArray::PER_FINITE_COMPONENT());
  const bool finiteNormCached =
    selectedInfo && selectedInfo->Has(vtkDataArray::L2_NORM_FINITE_RANGE());
  const bool allCached = componentsCached && normCached && finiteComponentsCached && finiteNormCached;

  dilatrix::ValueRanges computed;
  const bool sweepComputesRanges = !allCached && numberOfTuples > 0;
  const bool swept = dilatrix::ScaleVectors(
    selected, scaled, this->ScaleFactor, sweepComputesRanges ? &computed : nullptr);
  const bool haveComputed = swept && sweepComputesRanges;
  const dilatrix::ValueRanges ranges = ResolveRanges(selected, haveComputed ? &computed : nullptr,
    componentsCached, normCached, finiteComponentsCached, finiteNormCached);

  // The envelope covers every factor in [-1, 1]; it comes from the input,
  // never from the products, so it does not change with the factor. The
  // finite-value entries, which ParaView's colour legends read, get the
  // same treatment so that they do not carry the input's own ranges.
  vtkInformation* scaledInfo = scaled->GetInformation();
  const double normEnvelope[2] = { 0.0, ranges.Norm[1] };
  scaledInfo->Set(vtkDataArray::L2_NORM_RANGE(), normEnvelope, 2);
  StoreComponentEnvelope(
    scaledInfo, vtkAbstractArray::PER_COMPONENT(), ranges.Component, scaled->GetNumberOfComponents());
  const double finiteNormEnvelope[2] = { 0.0, ranges.FiniteNorm[1] };
  scaledInfo->Set(vtkDataArray::L2_NORM_FINITE_RANGE(), finiteNormEnvelope, 2);
  StoreComponentEnvelope(scaledInfo, vtkAbstractArray::PER_FINITE_COMPONENT(),
    ranges.FiniteComponent, scaled->GetNumberOfComponents());

  if (scaled->GetName())
  {
    outPD->SetActiveVectors(scaled->GetName());
  }
  else
  {
    outPD->SetActiveAttribute(scaledIndex, vtkDataSetAttributes::VECTORS);
  }
  return 1;
}
