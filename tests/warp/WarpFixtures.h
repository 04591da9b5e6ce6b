// Inputs for the warp filter's tests: point sets of every kind the filter
// meets, with points and vectors of a chosen value type and layout, and
// the point, cell and field data whose passing is judged.

#ifndef WarpFixtures_h
#define WarpFixtures_h

#include <vtkAOSDataArrayTemplate.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRectilinearGrid.h>
#include <vtkSOADataArrayTemplate.h>
#include <vtkSmartPointer.h>
#include <vtkStructuredGrid.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>
#include <limits>
#include <random>

namespace fixtures
{

/// How a real array stores its tuples.
enum class Layout
{
  AOS,
  SOA
};

/// A three-component array of value type `type` (VTK_FLOAT, VTK_DOUBLE or
/// an integer type, always AOS) in `layout`, `tuples` long, holding values
/// of mixed magnitudes drawn from `seed`: the sums the warp forms then
/// round differently in float and in double.
inline vtkSmartPointer<vtkDataArray> Values(
  const char* name, int type, Layout layout, vtkIdType tuples, unsigned seed)
{
  vtkSmartPointer<vtkDataArray> array;
  if (layout == Layout::SOA && type == VTK_FLOAT)
  {
    array = vtkSmartPointer<vtkSOADataArrayTemplate<float>>::New();
  }
  else if (layout == Layout::SOA && type == VTK_DOUBLE)
  {
    array = vtkSmartPointer<vtkSOADataArrayTemplate<double>>::New();
  }
  else
  {
    array.TakeReference(vtkDataArray::CreateDataArray(type));
  }
  array->SetName(name);
  array->SetNumberOfComponents(3);
  array->SetNumberOfTuples(tuples);
  std::mt19937 random(seed);
  std::normal_distribution<double> normal;
  const double scales[] = { 1e-3, 1.0, 7.0, 1e3 };
  for (vtkIdType t = 0; t < tuples; ++t)
  {
    for (int c = 0; c < 3; ++c)
    {
      array->SetComponent(t, c, normal(random) * scales[random() % 4]);
    }
  }
  return array;
}

/// Point data, cell data and field data beside the vectors "mode": a
/// scalar, the point normals (which the warp drops), cell normals and a
/// cell material, a field value.
inline void AddPassengers(vtkDataSet* data)
{
  const vtkIdType points = data->GetNumberOfPoints();
  const vtkIdType cells = data->GetNumberOfCells();
  vtkNew<vtkDoubleArray> temperature;
  temperature->SetName("Temperature");
  temperature->SetNumberOfTuples(points);
  temperature->Fill(293.15);
  data->GetPointData()->SetScalars(temperature);
  vtkNew<vtkFloatArray> normals;
  normals->SetName("Normals");
  normals->SetNumberOfComponents(3);
  normals->SetNumberOfTuples(points);
  normals->Fill(0.5);
  data->GetPointData()->SetNormals(normals);
  vtkNew<vtkFloatArray> cellNormals;
  cellNormals->SetName("CellNormals");
  cellNormals->SetNumberOfComponents(3);
  cellNormals->SetNumberOfTuples(cells);
  cellNormals->Fill(1.0);
  data->GetCellData()->SetNormals(cellNormals);
  vtkNew<vtkIntArray> material;
  material->SetName("Material");
  material->SetNumberOfTuples(cells);
  material->Fill(7);
  data->GetCellData()->AddArray(material);
  vtkNew<vtkDoubleArray> frequency;
  frequency->SetName("Frequency");
  frequency->InsertNextValue(13.5);
  data->GetFieldData()->AddArray(frequency);
}

/// The kinds of input the filter meets.
enum class Kind
{
  PolyData,
  UnstructuredGrid,
  StructuredGrid,
  ImageData,
  RectilinearGrid
};

/// Points of `pointsType` in `pointsLayout` for a point set of `n` points
/// (a structured grid has n rounded to whole rows of 10 by 10).
inline vtkSmartPointer<vtkPoints> MakePoints(int pointsType, Layout pointsLayout, vtkIdType n)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetData(Values("Points", pointsType, pointsLayout, n, 11));
  return points;
}

/// A data set of `kind` with about `n` points, its vectors "mode" of
/// `vectorsType` in `vectorsLayout` set as the active vectors, and the
/// passengers of AddPassengers. Image data and rectilinear grids have
/// double coordinates of their own; the other kinds get points of
/// `pointsType` in `pointsLayout`.
inline vtkSmartPointer<vtkDataSet> MakeInput(Kind kind, int pointsType, Layout pointsLayout,
  int vectorsType, Layout vectorsLayout, vtkIdType n)
{
  vtkSmartPointer<vtkDataSet> data;
  const vtkIdType layers = n < 100 ? 1 : n / 100;
  switch (kind)
  {
    case Kind::PolyData:
    {
      auto poly = vtkSmartPointer<vtkPolyData>::New();
      poly->SetPoints(MakePoints(pointsType, pointsLayout, n));
      vtkNew<vtkCellArray> triangles;
      for (vtkIdType i = 0; i + 2 < n; i += 3)
      {
        const vtkIdType ids[3] = { i, i + 1, i + 2 };
        triangles->InsertNextCell(3, ids);
      }
      poly->SetPolys(triangles);
      data = poly;
      break;
    }
    case Kind::UnstructuredGrid:
    {
      auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
      grid->SetPoints(MakePoints(pointsType, pointsLayout, n));
      grid->Allocate(n / 4 + 1);
      for (vtkIdType i = 0; i + 7 < n; i += 8)
      {
        const vtkIdType tetra[4] = { i, i + 1, i + 2, i + 3 };
        grid->InsertNextCell(VTK_TETRA, 4, tetra);
        const vtkIdType quad[4] = { i + 4, i + 5, i + 6, i + 7 };
        grid->InsertNextCell(VTK_QUAD, 4, quad);
      }
      data = grid;
      break;
    }
    case Kind::StructuredGrid:
    {
      auto grid = vtkSmartPointer<vtkStructuredGrid>::New();
      grid->SetDimensions(10, 10, static_cast<int>(layers));
      grid->SetPoints(MakePoints(pointsType, pointsLayout, 100 * layers));
      data = grid;
      break;
    }
    case Kind::ImageData:
    {
      auto image = vtkSmartPointer<vtkImageData>::New();
      image->SetDimensions(10, 10, static_cast<int>(layers));
      image->SetSpacing(0.1, 0.25, 3.0);
      image->SetOrigin(-1.0, 0.5, 2.0);
      data = image;
      break;
    }
    case Kind::RectilinearGrid:
    {
      auto grid = vtkSmartPointer<vtkRectilinearGrid>::New();
      grid->SetDimensions(10, 10, static_cast<int>(layers));
      const int dims[3] = { 10, 10, static_cast<int>(layers) };
      vtkSmartPointer<vtkDoubleArray> axes[3];
      for (int a = 0; a < 3; ++a)
      {
        axes[a] = vtkSmartPointer<vtkDoubleArray>::New();
        for (int i = 0; i < dims[a]; ++i)
        {
          axes[a]->InsertNextValue(0.3 * i * i + a);
        }
      }
      grid->SetXCoordinates(axes[0]);
      grid->SetYCoordinates(axes[1]);
      grid->SetZCoordinates(axes[2]);
      data = grid;
      break;
    }
  }
  data->GetPointData()->SetVectors(
    Values("mode", vectorsType, vectorsLayout, data->GetNumberOfPoints(), 23));
  AddPassengers(data);
  return data;
}

} // namespace fixtures

#endif
