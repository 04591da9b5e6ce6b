// What a result file holds, as the parser hands it to the reader: the mesh
// in VTK's form and every result block with its values.

#ifndef DilatrixFrdContents_h
#define DilatrixFrdContents_h

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIntArray.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <string>
#include <vector>

namespace dilatrix
{

/// One result block: one field (such as DISP) of one step, mode or time.
struct FrdResultBlock
{
  /// The block's name as the solver writes it, blanks trimmed ("DISP").
  std::string Name;
  /// The names of the stored components ("D1", "D2", "D3").
  std::vector<std::string> ComponentNames;
  /// The step number of the block's header (for a mode, its number).
  int Step = 0;
  /// The number of the analysis step (*STEP) the block belongs to, from
  /// the "1PSTEP" line before it; 0 where the file gives none.
  int AnalysisStep = 0;
  /// The header's value: the time of a static or transient step, the
  /// eigenfrequency (cycles per time) of a mode.
  double Value = 0.0;
  /// Whether the block is an eigenmode (analysis type 2 in its header).
  bool Modal = false;
  /// The mode number the solver gives the block, 0 when not modal.
  int Mode = 0;
  /// The eigenvalue (generalised stiffness over generalised mass) where
  /// the file gives them, else NaN.
  double Eigenvalue = 0.0;
  /// One tuple per point of the mesh, in the mesh's order; points the block
  /// does not list hold zeros. Null when only headers were read.
  vtkSmartPointer<vtkDataArray> Values;
};

/// The parsed file.
struct FrdContents
{
  vtkSmartPointer<vtkPoints> Points;
  /// The solver's node number of each point.
  vtkSmartPointer<vtkIntArray> NodeNumbers;
  vtkSmartPointer<vtkUnsignedCharArray> CellTypes;
  vtkSmartPointer<vtkCellArray> Cells;
  /// The solver's element number of each cell.
  vtkSmartPointer<vtkIntArray> ElementNumbers;
  std::vector<FrdResultBlock> Blocks;
};

/**
 * Read the result file at `path`. With `headersOnly`, the mesh is left
 * empty and the blocks carry no values: only what the headers say is
 * gathered, the data records are passed over. Otherwise `wanted`, when not
 * empty, says per result block in the file's order whether its values are
 * read; the others are passed over as with `headersOnly` and carry none.
 * Throws FrdError, naming the line or byte offset and what was expected
 * there, when the file is not a well-formed result file.
 */
FrdContents ReadFrdFile(const std::string& path, bool headersOnly, std::vector<bool> wanted = {});

/**
 * Whether the file at `path` begins as a result file does: its first line
 * is the header record "1C".
 */
bool LooksLikeFrdFile(const std::string& path);

}

#endif
