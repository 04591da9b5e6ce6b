#include "vtkDilatrixModeArrows.h"

#include "DilatrixMarkedPoints.h"
#include "DilatrixSelectedArray.h"

#include <vtkAlgorithm.h>
#include <vtkArrowSource.h>
#include <vtkCompositeDataSet.h>
#include <vtkDataObject.h>
#include <vtkDataSet.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPVGlyphFilter.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

vtkStandardNewMacro(vtkDilatrixModeArrows);

namespace
{

/// The arrows are drawn on port 1's points.
constexpr int ArrowsPort = 0;
constexpr int ArrowPointsPort = 1;

/// The Glyph filter's input array indices, as its proxy's Scale Array and
/// Orientation Array properties set them.
constexpr int GlyphScaleArray = 0;
constexpr int GlyphOrientationArray = 1;

/// The Arrow glyph type's property defaults in ParaView's proxy definition
/// (vtkArrowSource under the group "sources", "ArrowSource").
constexpr int ArrowTipResolution = 6;
constexpr double ArrowTipRadius = 0.1;
constexpr double ArrowTipLength = 0.35;
constexpr int ArrowShaftResolution = 6;
constexpr double ArrowShaftRadius = 0.03;

/// The Glyph proxy's defaults of its masking properties, which All Points
/// does not read; set so that the glyph filter is in the proxy's state.
constexpr int GlyphStride = 1;
constexpr int GlyphSeed = 10339;
constexpr int GlyphMaximumNumberOfSamplePoints = 5000;

} // namespace

//------------------------------------------------------------------------------
vtkDilatrixModeArrows::vtkDilatrixModeArrows()
{
  this->SetNumberOfOutputPorts(2);
  this->SetMarkArrayName("vtkDilatrixArrowPoints");

  this->Arrow->SetTipResolution(ArrowTipResolution);
  this->Arrow->SetTipRadius(ArrowTipRadius);
  this->Arrow->SetTipLength(ArrowTipLength);
  this->Arrow->SetShaftResolution(ArrowShaftResolution);
  this->Arrow->SetShaftRadius(ArrowShaftRadius);
  this->Arrow->SetInvert(false);

  // The Glyph proxy's Glyph Transform is a transform of its own, identity
  // by default, and set on the filter whether or not it moves anything.
  this->GlyphTransform->Identity();
  this->Glyph->SetSourceConnection(this->Arrow->GetOutputPort());
  this->Glyph->SetSourceTransform(this->GlyphTransform);
  this->Glyph->SetGlyphMode(vtkPVGlyphFilter::ALL_POINTS);
  this->Glyph->SetVectorScaleMode(vtkPVGlyphFilter::SCALE_BY_MAGNITUDE);
  this->Glyph->SetStride(GlyphStride);
  this->Glyph->SetSeed(GlyphSeed);
  this->Glyph->SetMaximumNumberOfSamplePoints(GlyphMaximumNumberOfSamplePoints);
}

//------------------------------------------------------------------------------
vtkDilatrixModeArrows::~vtkDilatrixModeArrows()
{
  this->SetMarkArrayName(nullptr);
}

//------------------------------------------------------------------------------
void vtkDilatrixModeArrows::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "ScaleFactor: " << this->ScaleFactor << "\n";
  os << indent << "MarkArrayName: " << (this->MarkArrayName ? this->MarkArrayName : "(none)") << "\n";
}

//------------------------------------------------------------------------------
int vtkDilatrixModeArrows::FillInputPortInformation(int /*port*/, vtkInformation* info)
{
  info->Remove(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE());
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataSet");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkCompositeDataSet");
  return 1;
}

//------------------------------------------------------------------------------
int vtkDilatrixModeArrows::RequestData(vtkInformation* /*request*/, vtkInformationVector** inputVector,
  vtkInformationVector* outputVector)
{
  vtkDataObject* input = vtkDataObject::GetData(inputVector[0]);
  vtkPolyData* arrows = vtkPolyData::GetData(outputVector, ArrowsPort);
  vtkPolyData* points = vtkPolyData::GetData(outputVector, ArrowPointsPort);
  if (!input || !arrows || !points)
  {
    return 0;
  }
  const char* vectors = dilatrix::SelectedArrayName(this, 0);
  if (!vectors)
  {
    vtkErrorMacro("No vectors selected: the arrows follow a point array chosen by name.");
    return 0;
  }
  dilatrix::GatherMarkedPoints(input, vectors, this->MarkArrayName, points);

  // The glyph filter gets a copy of its own: a data object has one
  // producer, and port 1's is this filter.
  vtkNew<vtkPolyData> glyphed;
  glyphed->ShallowCopy(points);
  this->Glyph->SetInputData(glyphed);
  this->Glyph->SetInputArrayToProcess(
    GlyphScaleArray, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, vectors);
  this->Glyph->SetInputArrayToProcess(
    GlyphOrientationArray, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, vectors);
  this->Glyph->SetScaleFactor(this->ScaleFactor);
  this->Glyph->Update();
  arrows->ShallowCopy(this->Glyph->GetOutput());
  // Nothing of this frame is kept inside beyond what the outputs share.
  this->Glyph->SetInputData(nullptr);
  return 1;
}
