/**
 * @class   vtkDilatrixFilter
 * @brief   scale a point vector field and publish it under its base name
 *
 * vtkDilatrixFilter multiplies the selected three-component point array
 * (input array to process 0) by ScaleFactor, clamped to [-1, 1], and makes
 * the product the active vectors of the output. When the array's name ends
 * in a bracketed suffix ("disp [2]"), the product is published under the
 * base name ("disp") and every point array whose name begins with that base
 * name is dropped from the output.
 *
 * The product carries, in its cached-range information keys, ranges that
 * hold for every factor in [-1, 1]: each component lies in [-m, m], where m
 * is the largest magnitude of that component in the input, and the vector
 * norm lies in [0, h], where h is the largest input norm. A colour legend
 * built from these ranges therefore does not move while the factor changes.
 * The product is of the selected array's class; for VTK's value arrays it
 * also answers the range computations that vtkFieldData::GetRange calls
 * directly with these ranges (see vtkDilatrixEnvelopeArray).
 *
 * Inputs without a qualifying array (missing, not three components, not
 * point data) leave the output empty and report nothing.
 */

#ifndef vtkDilatrixFilter_h
#define vtkDilatrixFilter_h

#include "DilatrixFilterExport.h"

#include <vtkPassInputTypeAlgorithm.h>

class DILATRIXFILTER_EXPORT vtkDilatrixFilter : public vtkPassInputTypeAlgorithm
{
public:
  /**
   * Create a filter with ScaleFactor 0.5, unless VTK's object factory
   * provides an override for "vtkDilatrixFilter".
   */
  static vtkDilatrixFilter* New();
  vtkTypeMacro(vtkDilatrixFilter, vtkPassInputTypeAlgorithm);

  /**
   * Print the base class, then the scale factor.
   */
  void PrintSelf(ostream& os, vtkIndent indent) override;

  ///@{
  /**
   * The factor applied to the selected vectors, clamped to [-1, 1].
   * Setting the stored value again does not mark the filter modified.
   */
  vtkSetClampMacro(ScaleFactor, double, -1.0, 1.0);
  vtkGetMacro(ScaleFactor, double);
  ///@}

protected:
  vtkDilatrixFilter();
  ~vtkDilatrixFilter() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

  double ScaleFactor;

private:
  vtkDilatrixFilter(const vtkDilatrixFilter&) = delete;
  void operator=(const vtkDilatrixFilter&) = delete;
};

#endif
