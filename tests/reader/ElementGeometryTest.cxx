// Every element type of the format comes out as a VTK cell of the right
// type with VTK's node order, judged by geometry alone: the fixture holds
// one element of each type with its nodes as the solver lists them (taken
// from the solver's own output for a deck of one element per type), and
// each cell must have a positive Jacobian, mid-edge nodes halfway along
// VTK's edges, and surface cells must face the way the solver's do.

#include "ReaderFixtures.h"

#include <vtkCell.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkIntArray.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>

#include <gtest/gtest.h>

#include <map>

namespace
{

struct ElementCase
{
  int Element; // the element number in the fixture
  int CellType;
  const char* Label;
};

std::ostream& operator<<(std::ostream& os, const ElementCase& c)
{
  return os << c.Label;
}

class ElementGeometry : public ::testing::TestWithParam<ElementCase>
{
protected:
  static void SetUpTestSuite()
  {
    Result = new readertest::ReadResult(readertest::Read(readertest::Fixture("elements.frd")));
  }
  static void TearDownTestSuite()
  {
    delete Result;
    Result = nullptr;
  }

  vtkCell* CellOfElement(int number)
  {
    auto* numbers = vtkIntArray::SafeDownCast(
      Result->Output->GetCellData()->GetArray("Element Number"));
    for (vtkIdType i = 0; numbers && i < numbers->GetNumberOfValues(); ++i)
    {
      if (numbers->GetValue(i) == number)
      {
        return Result->Output->GetCell(i);
      }
    }
    return nullptr;
  }

  static readertest::ReadResult* Result;
};
readertest::ReadResult* ElementGeometry::Result = nullptr;

// dX/d(r,s,t) at parametric point `pcoords` by central differences of the
// cell's own interpolation.
double JacobianDeterminant(vtkCell* cell, const double pcoords[3])
{
  const double h = 1e-4;
  double columns[3][3];
  for (int d = 0; d < 3; ++d)
  {
    double plus[3] = { pcoords[0], pcoords[1], pcoords[2] };
    double minus[3] = { pcoords[0], pcoords[1], pcoords[2] };
    plus[d] += h;
    minus[d] -= h;
    double weights[32];
    double xPlus[3], xMinus[3];
    int subId = 0;
    cell->EvaluateLocation(subId, plus, xPlus, weights);
    cell->EvaluateLocation(subId, minus, xMinus, weights);
    for (int k = 0; k < 3; ++k)
    {
      columns[d][k] = (xPlus[k] - xMinus[k]) / (2 * h);
    }
  }
  return vtkMath::Determinant3x3(columns[0], columns[1], columns[2]);
}

TEST_P(ElementGeometry, BecomesTheCellTypeWithVtkNodeOrder)
{
  ASSERT_TRUE(Result->Succeeded) << Result->Errors;
  const ElementCase& c = GetParam();
  vtkCell* cell = CellOfElement(c.Element);
  ASSERT_NE(cell, nullptr) << "no cell for element " << c.Element;
  EXPECT_EQ(cell->GetCellType(), c.CellType);

  // Mid-edge nodes lie halfway along the edge VTK says they belong to.
  if (cell->IsLinear() == 0)
  {
    for (int e = 0; e < cell->GetNumberOfEdges(); ++e)
    {
      vtkCell* edge = cell->GetEdge(e);
      ASSERT_EQ(edge->GetNumberOfPoints(), 3);
      double a[3], b[3], m[3];
      edge->GetPoints()->GetPoint(0, a);
      edge->GetPoints()->GetPoint(1, b);
      edge->GetPoints()->GetPoint(2, m);
      for (int k = 0; k < 3; ++k)
      {
        EXPECT_NEAR(m[k], 0.5 * (a[k] + b[k]), 1e-6) << "edge " << e << ", coordinate " << k;
      }
    }
  }

  if (cell->GetCellDimension() == 3)
  {
    // Positive at the centre and at every corner: the cell is not turned
    // inside out anywhere.
    double centre[3];
    cell->GetParametricCenter(centre);
    EXPECT_GT(JacobianDeterminant(cell, centre), 0.0) << "at the parametric centre";
    const double* corners = cell->GetParametricCoords();
    for (int p = 0; p < cell->GetNumberOfPoints(); ++p)
    {
      double inside[3];
      for (int k = 0; k < 3; ++k)
      {
        // A little towards the centre, where every type's map is regular.
        inside[k] = 0.9 * corners[3 * p + k] + 0.1 * centre[k];
      }
      EXPECT_GT(JacobianDeterminant(cell, inside), 0.0) << "near node " << p;
    }
  }
  else if (cell->GetCellDimension() == 2)
  {
    // The fixture's surface elements lie in the plane z = 0, listed
    // counter-clockwise seen from +z, as the solver writes them: VTK's
    // right-hand normal of the first three corners points to +z.
    double p0[3], p1[3], p2[3], u[3], v[3], n[3];
    cell->GetPoints()->GetPoint(0, p0);
    cell->GetPoints()->GetPoint(1, p1);
    cell->GetPoints()->GetPoint(2, p2);
    vtkMath::Subtract(p1, p0, u);
    vtkMath::Subtract(p2, p0, v);
    vtkMath::Cross(u, v, n);
    EXPECT_GT(n[2], 0.0);
  }
  else
  {
    // Beams: the two ends first, a unit apart.
    double a[3], b[3];
    cell->GetPoints()->GetPoint(0, a);
    cell->GetPoints()->GetPoint(1, b);
    EXPECT_NEAR(std::sqrt(vtkMath::Distance2BetweenPoints(a, b)), 1.0, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryType, ElementGeometry,
  ::testing::Values(ElementCase{ 1, VTK_HEXAHEDRON, "he8" }, ElementCase{ 2, VTK_WEDGE, "pe6" },
    ElementCase{ 3, VTK_TETRA, "te4" }, ElementCase{ 4, VTK_QUADRATIC_HEXAHEDRON, "he20" },
    ElementCase{ 5, VTK_QUADRATIC_WEDGE, "pe15" }, ElementCase{ 6, VTK_QUADRATIC_TETRA, "te10" },
    ElementCase{ 11, VTK_TRIANGLE, "tr3" }, ElementCase{ 12, VTK_QUADRATIC_TRIANGLE, "tr6" },
    ElementCase{ 13, VTK_QUAD, "qu4" }, ElementCase{ 14, VTK_QUADRATIC_QUAD, "qu8" },
    ElementCase{ 15, VTK_LINE, "be2" }, ElementCase{ 16, VTK_QUADRATIC_EDGE, "be3" }),
  [](const ::testing::TestParamInfo<ElementCase>& info) { return std::string(info.param.Label); });

TEST(ElementNumbers, NodeAndElementNumbersAreKept)
{
  const readertest::ReadResult result = readertest::Read(readertest::Fixture("elements.frd"));
  ASSERT_TRUE(result.Succeeded) << result.Errors;
  auto* nodes = vtkIntArray::SafeDownCast(result.Output->GetPointData()->GetArray("Node Number"));
  ASSERT_NE(nodes, nullptr);
  ASSERT_EQ(nodes->GetNumberOfValues(), 89);
  // The fixture's node 101 is the first corner of the triangle, at x = 0.
  vtkIdType triangleCorner = -1;
  for (vtkIdType i = 0; i < nodes->GetNumberOfValues(); ++i)
  {
    if (nodes->GetValue(i) == 101)
    {
      triangleCorner = i;
    }
  }
  ASSERT_GE(triangleCorner, 0);
  double x[3];
  result.Output->GetPoint(triangleCorner, x);
  EXPECT_DOUBLE_EQ(x[0], 0.0);
  EXPECT_DOUBLE_EQ(x[1], 0.0);
  auto* elements =
    vtkIntArray::SafeDownCast(result.Output->GetCellData()->GetArray("Element Number"));
  ASSERT_NE(elements, nullptr);
  ASSERT_EQ(elements->GetNumberOfValues(), 12);
  EXPECT_EQ(elements->GetValue(6), 11);
  // Cell 6 (element 11, the triangle) uses node 101 first.
  EXPECT_EQ(result.Output->GetCell(6)->GetPointId(0), triangleCorner);
}

}
