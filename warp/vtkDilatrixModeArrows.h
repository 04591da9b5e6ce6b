/**
 * @class   vtkDilatrixModeArrows
 * @brief   arrows of a mode shape on the marked points of a moving surface
 *
 * vtkDilatrixModeArrows draws a mode shape's vectors as arrows on a fixed
 * set of points of a surface that an animation moves in every frame. The
 * points are those whose point array MarkArrayName holds a value of at
 * least 0 (-1 elsewhere); a mode-shape animation marks a few hundred of
 * them once, spread over the model at rest, and the mark follows them
 * through the scaling and the warp of each frame.
 *
 * Output port 1 ("Arrow Points") holds those points as a vtkPolyData
 * without cells: the points of a data set in index order, those of a
 * composite data set leaf after leaf, with copies of the selected vectors
 * (input array 0) and of the mark there, under their names and of their
 * value types (see dilatrix::GatherMarkedPoints). Output port 0 ("Arrows")
 * holds the arrows ParaView's Glyph filter draws on those points with its
 * Arrow glyph at its defaults, on every point, oriented and scaled by the
 * magnitude of the vectors times ScaleFactor, and no glyph transform: a
 * vtkPVGlyphFilter inside runs on port 1's points, so the arrows are the
 * Glyph filter's own, point for point.
 *
 * The mark is read in one compiled pass per update, and only the marked
 * points are copied, so the filter costs little on every frame of a large
 * model. On several processes each glyphs the points of its own piece.
 */

#ifndef vtkDilatrixModeArrows_h
#define vtkDilatrixModeArrows_h

#include "DilatrixWarpExport.h"

#include <vtkNew.h>
#include <vtkPolyDataAlgorithm.h>

class vtkArrowSource;
class vtkPVGlyphFilter;
class vtkTransform;

class DILATRIXWARP_EXPORT vtkDilatrixModeArrows : public vtkPolyDataAlgorithm
{
public:
  /**
   * Create a filter with ScaleFactor 1, MarkArrayName
   * "vtkDilatrixArrowPoints" and no vectors selected.
   */
  static vtkDilatrixModeArrows* New();
  vtkTypeMacro(vtkDilatrixModeArrows, vtkPolyDataAlgorithm);

  /**
   * Print the scale factor and the mark array's name.
   */
  void PrintSelf(ostream& os, vtkIndent indent) override;

  ///@{
  /**
   * The factor each arrow's length (the vectors' magnitude times the
   * arrow's unit length) is multiplied by, as the Glyph filter's Scale
   * Factor. Default 1.
   */
  vtkSetMacro(ScaleFactor, double);
  vtkGetMacro(ScaleFactor, double);
  ///@}

  ///@{
  /**
   * The point array whose values of at least 0 mark the points arrows
   * stand on. Default "vtkDilatrixArrowPoints".
   */
  vtkSetStringMacro(MarkArrayName);
  vtkGetStringMacro(MarkArrayName);
  ///@}

protected:
  vtkDilatrixModeArrows();
  ~vtkDilatrixModeArrows() override;

  /**
   * Take a data set or a composite data set.
   */
  int FillInputPortInformation(int port, vtkInformation* info) override;

  /**
   * Gather the marked points into port 1 and glyph them into port 0.
   */
  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

private:
  vtkDilatrixModeArrows(const vtkDilatrixModeArrows&) = delete;
  void operator=(const vtkDilatrixModeArrows&) = delete;

  double ScaleFactor = 1.0;
  char* MarkArrayName = nullptr;
  /// The Glyph filter's pipeline as ParaView's Glyph proxy sets it up
  /// with the Arrow glyph type.
  vtkNew<vtkArrowSource> Arrow;
  vtkNew<vtkTransform> GlyphTransform;
  vtkNew<vtkPVGlyphFilter> Glyph;
};

#endif
