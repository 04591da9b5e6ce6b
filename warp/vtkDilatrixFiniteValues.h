/**
 * @class   vtkDilatrixFiniteValues
 * @brief   a point array's NaN and infinite tuples set to zero, in a copy
 *
 * vtkDilatrixFiniteValues passes its input on (a data set, or a composite
 * data set with its structure kept) with one point array, selected by name
 * as input array 0, cleaned: each tuple that holds a NaN or an infinity in
 * any component is zero in every component, so that what is derived from
 * the array (its range, a colour legend, a scale fitted to its largest
 * magnitude, points warped by it) comes from its finite values alone. A
 * solver that diverged, or a converter that wrote missing values as NaN,
 * leaves such tuples in a mode shape.
 *
 * The cleaned array is a copy (see dilatrix::FiniteCopy) that takes the
 * original's place in the output's point data; the input is never
 * modified. A data set whose array holds no such tuple, or that lacks the
 * array, is passed on as it is, the very same array in it; blocks of a
 * composite data set that are no data sets are passed on untouched.
 */

#ifndef vtkDilatrixFiniteValues_h
#define vtkDilatrixFiniteValues_h

#include "DilatrixWarpExport.h"

#include <vtkPassInputTypeAlgorithm.h>

class DILATRIXWARP_EXPORT vtkDilatrixFiniteValues : public vtkPassInputTypeAlgorithm
{
public:
  /**
   * Create a filter with no array selected.
   */
  static vtkDilatrixFiniteValues* New();
  vtkTypeMacro(vtkDilatrixFiniteValues, vtkPassInputTypeAlgorithm);

  /**
   * Print the base class; the filter has no state of its own.
   */
  void PrintSelf(ostream& os, vtkIndent indent) override;

protected:
  vtkDilatrixFiniteValues();
  ~vtkDilatrixFiniteValues() override;

  /**
   * Take a data set or a composite data set.
   */
  int FillInputPortInformation(int port, vtkInformation* info) override;

  /**
   * Pass the input on with the selected point array cleaned where it needs it.
   */
  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

private:
  vtkDilatrixFiniteValues(const vtkDilatrixFiniteValues&) = delete;
  void operator=(const vtkDilatrixFiniteValues&) = delete;
};

#endif
