#include "DilatrixFrdElementTypes.h"

#include <vtkCellType.h>

namespace dilatrix
{
namespace
{
// The solver lists the mid-edge nodes of a 20-node brick as bottom face,
// vertical edges, top face, where VTK has bottom, top, vertical; the
// 15-node wedge likewise. The other types share VTK's order.
constexpr FrdElementType Types[] = {
  { 1, "he8", VTK_HEXAHEDRON, 8, { 0, 1, 2, 3, 4, 5, 6, 7 } },
  { 2, "pe6", VTK_WEDGE, 6, { 0, 1, 2, 3, 4, 5 } },
  { 3, "te4", VTK_TETRA, 4, { 0, 1, 2, 3 } },
  { 4, "he20", VTK_QUADRATIC_HEXAHEDRON, 20,
    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 12, 13, 14, 15 } },
  { 5, "pe15", VTK_QUADRATIC_WEDGE, 15, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 9, 10, 11 } },
  { 6, "te10", VTK_QUADRATIC_TETRA, 10, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
  { 7, "tr3", VTK_TRIANGLE, 3, { 0, 1, 2 } },
  { 8, "tr6", VTK_QUADRATIC_TRIANGLE, 6, { 0, 1, 2, 3, 4, 5 } },
  { 9, "qu4", VTK_QUAD, 4, { 0, 1, 2, 3 } },
  { 10, "qu8", VTK_QUADRATIC_QUAD, 8, { 0, 1, 2, 3, 4, 5, 6, 7 } },
  { 11, "be2", VTK_LINE, 2, { 0, 1 } },
  // The solver writes the two end nodes first and the middle one last, as
  // VTK's quadratic edge has them.
  { 12, "be3", VTK_QUADRATIC_EDGE, 3, { 0, 1, 2 } },
};
}

const FrdElementType* FindFrdElementType(int number)
{
  // The table lists the types by number, from 1.
  constexpr int Count = static_cast<int>(sizeof(Types) / sizeof(Types[0]));
  return number >= 1 && number <= Count ? &Types[number - 1] : nullptr;
}

}
