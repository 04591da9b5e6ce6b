// The element types of the CalculiX result format and how each maps onto a
// VTK cell: the cell type, the number of nodes, and the position in the
// solver's node list of each of VTK's points.

#ifndef DilatrixFrdElementTypes_h
#define DilatrixFrdElementTypes_h

namespace dilatrix
{

/// The most nodes an element of the format has (the 20-node brick).
constexpr int FrdMaxElementNodes = 20;

/// One element type of the format.
struct FrdElementType
{
  /// The type number the solver writes ("he8" is 1, ..., "be3" is 12).
  int Number;
  /// The format's own short name, for messages.
  const char* Name;
  /// The VTK cell type it becomes.
  int CellType;
  int NodeCount;
  /// VTK point i of the cell is node VtkFromFrd[i] of the solver's list.
  int VtkFromFrd[FrdMaxElementNodes];
};

/**
 * The element type numbered `number` in the format, or nullptr when the
 * format has no such type.
 */
const FrdElementType* FindFrdElementType(int number);

}

#endif
