/**
 * @class   vtkDilatrixModeSurface
 * @brief   the surface of a model at rest on which a mode shape is drawn,
 *          with the points its arrows stand on marked
 *
 * vtkDilatrixModeSurface prepares, once, what a mode-shape animation
 * draws of a model: the parts whose point data carry the chosen
 * three-component array (the mode shape), as their surface, each with that
 * array only, and the points an arrow stands on, spread evenly over it.
 *
 * Output port 0 ("Surface") is made in these steps:
 * 1. The drawn part: each data set of the input carrying the array, with
 *    that point array and VTK's own arrays (names starting with "vtk")
 *    only, no cell arrays; the others become null blocks.
 * 2. On several processes, when no process's input has ghost cells, one
 *    layer of ghost cells (vtkGhostCellsGenerator), so that the faces
 *    between pieces lie inside.
 * 3. The surface: when any process's input holds a nonlinear cell in an
 *    unstructured grid, the faces of each unstructured grid
 *    (vtkUnstructuredGridGeometryFilter, quadratic faces kept quadratic),
 *    other blocks as they are; else vtkGeometryFilter as ParaView's
 *    Extract Surface sets it up.
 * 4. On several processes, the ghost cells and their information removed
 *    (vtkRemoveGhosts).
 * 5. Each data set carrying the array gets a copy of the array of its own
 *    (no cached value ranges of the whole model) and a double point array
 *    "vtkDilatrixArrowPoints": the array's magnitude at the arrows' points,
 *    -1 elsewhere (see dilatrix::EvenPoints for how about
 *    NumberOfArrowPoints of them are chosen). The output's field data get a
 *    double array "vtkDilatrixLargestMagnitude", the array's largest finite
 *    magnitude over every process (0 for none).
 *
 * A composite input gives a composite output of the same kind; a single
 * data set gives polygonal data, or an unstructured grid of faces where
 * its cells are nonlinear. The output is made of that type from the
 * input's cells as they stand when the pipeline asks for it (in ParaView,
 * an input updated before the filter is made). Where the input's cells
 * then turn out otherwise (an input not updated before, or one whose cells
 * change from linear to nonlinear), RequestData replaces the output, and
 * the filters already made after it keep outputs of the old type until
 * they are made again: update the input before making the filter.
 *
 * Output port 1 ("Still Parts"): of a composite input, the blocks that do
 * not carry the array, the others null; of a single data set, an empty
 * data set of its type.
 *
 * With IgnorePipelineTime, the input is asked for ForcedTime whatever time
 * is asked of the filter, as vtkForceTime does, and the outputs carry no
 * time at all, so that the filters after it do not run again when the
 * animation's time moves on.
 *
 * The array is chosen with SetInputArrayToProcess(0, 0, 0,
 * vtkDataObject::FIELD_ASSOCIATION_POINTS, name). Every process must run
 * the filter: the decisions and the search are made over all of them.
 */

#ifndef vtkDilatrixModeSurface_h
#define vtkDilatrixModeSurface_h

#include "DilatrixWarpExport.h"

#include <vtkDataObjectAlgorithm.h>

#include <string>

class DILATRIXWARP_EXPORT vtkDilatrixModeSurface : public vtkDataObjectAlgorithm
{
public:
  /**
   * Create a filter that marks 300 arrow points and follows the pipeline's time.
   */
  static vtkDilatrixModeSurface* New();
  vtkTypeMacro(vtkDilatrixModeSurface, vtkDataObjectAlgorithm);

  /**
   * Print the filter's settings.
   */
  void PrintSelf(ostream& os, vtkIndent indent) override;

  ///@{
  /**
   * The number of points arrows stand on, about (at least 1; default 300).
   */
  vtkSetClampMacro(NumberOfArrowPoints, int, 1, VTK_INT_MAX);
  vtkGetMacro(NumberOfArrowPoints, int);
  ///@}

  ///@{
  /**
   * Whether the input is asked for ForcedTime whatever time is asked of
   * the filter, its outputs then carrying no time (default off).
   */
  vtkSetMacro(IgnorePipelineTime, vtkTypeBool);
  vtkGetMacro(IgnorePipelineTime, vtkTypeBool);
  vtkBooleanMacro(IgnorePipelineTime, vtkTypeBool);
  ///@}

  ///@{
  /**
   * The time the input is asked for with IgnorePipelineTime (default 0).
   */
  vtkSetMacro(ForcedTime, double);
  vtkGetMacro(ForcedTime, double);
  ///@}

  /**
   * The name of the point array that marks the arrows' points.
   */
  static const char* ArrowPointsArrayName() { return "vtkDilatrixArrowPoints"; }

  /**
   * The name of the field array holding the mode shape's largest magnitude.
   */
  static const char* LargestMagnitudeArrayName() { return "vtkDilatrixLargestMagnitude"; }

protected:
  vtkDilatrixModeSurface();
  ~vtkDilatrixModeSurface() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int FillOutputPortInformation(int port, vtkInformation* info) override;
  int RequestDataObject(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestInformation(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestUpdateExtent(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

  int NumberOfArrowPoints;
  vtkTypeBool IgnorePipelineTime;
  double ForcedTime;

private:
  vtkDilatrixModeSurface(const vtkDilatrixModeSurface&) = delete;
  void operator=(const vtkDilatrixModeSurface&) = delete;
};

#endif
