/**
 * @class   vtkDilatrixWarpVector
 * @brief   vtkWarpVector with its point loop compiled into the plug-in
 *
 * vtkDilatrixWarpVector moves each point of its input along a point vector
 * array times ScaleFactor, exactly as vtkWarpVector does, and is one: it
 * has the same properties, input types and output types. What differs is
 * where the loop over the points runs. The platform's VTK libraries may be
 * built without optimisation, and a mode-shape animation warps a mesh of a
 * million points again in every frame; here the loop is compiled with the
 * plug-in and split among vtkSMPTools' threads.
 *
 * The compiled loop serves a vtkPointSet input (polygonal data,
 * unstructured and structured grids) whose points and vectors are float or
 * double arrays, in VTK's AOS or SOA layout, when the vectors are a
 * three-component point array with a tuple per point and the output points
 * are to be float or double. Each coordinate is formed as vtkWarpVector
 * forms it, `double(x) + ScaleFactor * double(v)` converted to the output
 * points' type, so the output agrees with vtkWarpVector's bit for bit: the
 * same points, the same point data without its normals (the geometry they
 * belonged to is gone), the same cell data.
 *
 * Every other case, image data and rectilinear grids (turned into
 * structured grids), missing vectors, empty inputs, integer points or
 * vectors, is vtkWarpVector's own.
 */

#ifndef vtkDilatrixWarpVector_h
#define vtkDilatrixWarpVector_h

#include "DilatrixWarpExport.h"

#include <vtkWarpVector.h>

class DILATRIXWARP_EXPORT vtkDilatrixWarpVector : public vtkWarpVector
{
public:
  /**
   * Create a filter with vtkWarpVector's defaults: ScaleFactor 1, output
   * points of the input points' precision.
   */
  static vtkDilatrixWarpVector* New();
  vtkTypeMacro(vtkDilatrixWarpVector, vtkWarpVector);

  /**
   * Print the base class; the filter has no state of its own.
   */
  void PrintSelf(ostream& os, vtkIndent indent) override;

protected:
  vtkDilatrixWarpVector();
  ~vtkDilatrixWarpVector() override;

  /**
   * Warp through the compiled loop where it serves the input (see the
   * class description), else through vtkWarpVector::RequestData.
   */
  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

private:
  vtkDilatrixWarpVector(const vtkDilatrixWarpVector&) = delete;
  void operator=(const vtkDilatrixWarpVector&) = delete;
};

#endif
