// Benchmark of the compiled Warp By Vector against vtkWarpVector, on the
// same inputs in one run.
//
//   DilatrixWarpBench [--sizes=1e6,4e6]
//
// For poly data and unstructured grids of each size, with float and with
// double points and vectors, times a full update of each filter (the
// filter marked modified before each, as an animation frame re-runs it),
// checks that the two outputs' points are byte-identical, and prints the
// medians and the ratio ours / vtkWarpVector. The SMP backend and its
// thread count are VTK's choice (VTK_SMP_BACKEND_IN_USE,
// VTK_SMP_MAX_THREADS).

#include "BenchStopwatch.h"

#include "vtkDilatrixWarpVector.h"

#include <vtkAOSDataArrayTemplate.h>
#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>
#include <vtkWarpVector.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr double Factor = 0.37;

/// Deterministic values of both signs in [-10, 10).
template <typename T>
void Fill(T* values, vtkIdType count, std::uint64_t state)
{
  for (vtkIdType i = 0; i < count; ++i)
  {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    values[i] = static_cast<T>(static_cast<double>(state >> 11) * 0x1.0p-53 * 20.0 - 10.0);
  }
}

/// Cells over consecutive point ids, `size` points each.
vtkSmartPointer<vtkCellArray> Cells(vtkIdType points, vtkIdType size)
{
  const vtkIdType cells = points / size;
  vtkNew<vtkIdTypeArray> offsets, connectivity;
  offsets->SetNumberOfValues(cells + 1);
  connectivity->SetNumberOfValues(cells * size);
  for (vtkIdType c = 0; c <= cells; ++c)
  {
    offsets->SetValue(c, c * size);
  }
  for (vtkIdType i = 0; i < cells * size; ++i)
  {
    connectivity->SetValue(i, i);
  }
  auto array = vtkSmartPointer<vtkCellArray>::New();
  array->SetData(offsets, connectivity);
  return array;
}

/// A poly data set of triangles or an unstructured grid of tetrahedra over
/// `n` points of type T, with the point vectors "mode" of type T.
template <typename T>
vtkSmartPointer<vtkPointSet> MakeInput(bool unstructured, vtkIdType n)
{
  vtkNew<vtkAOSDataArrayTemplate<T>> coordinates;
  coordinates->SetNumberOfComponents(3);
  coordinates->SetNumberOfTuples(n);
  Fill(coordinates->GetPointer(0), 3 * n, 1);
  vtkNew<vtkPoints> points;
  points->SetData(coordinates);
  vtkNew<vtkAOSDataArrayTemplate<T>> vectors;
  vectors->SetName("mode");
  vectors->SetNumberOfComponents(3);
  vectors->SetNumberOfTuples(n);
  Fill(vectors->GetPointer(0), 3 * n, 2);
  vtkSmartPointer<vtkPointSet> data;
  if (unstructured)
  {
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    grid->SetPoints(points);
    grid->SetCells(VTK_TETRA, Cells(n, 4));
    data = grid;
  }
  else
  {
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetPolys(Cells(n, 3));
    data = poly;
  }
  data->GetPointData()->SetVectors(vectors);
  return data;
}

struct Row
{
  std::string Label;
  vtkIdType Points = 0;
  double Ours = 0, Theirs = 0;
  bool Identical = false;
};

template <typename T>
Row Measure(bool unstructured, vtkIdType n)
{
  auto input = MakeInput<T>(unstructured, n);
  vtkNew<vtkWarpVector> theirs;
  vtkNew<vtkDilatrixWarpVector> ours;
  for (vtkWarpVector* filter : { theirs.Get(), static_cast<vtkWarpVector*>(ours.Get()) })
  {
    filter->SetInputData(input);
    filter->SetScaleFactor(Factor);
    filter->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "mode");
    filter->Update(); // the first update's allocations are not a frame's
  }
  std::vector<bench::TimedStep> steps = {
    { "vtkWarpVector", [&] { theirs->Update(); }, [&] { theirs->Modified(); }, {} },
    { "ours", [&] { ours->Update(); }, [&] { ours->Modified(); }, {} },
  };
  const double once = bench::TimeOnce(steps[0].Run, steps[0].Prepare) +
    bench::TimeOnce(steps[1].Run, steps[1].Prepare);
  bench::RunInRounds(steps, bench::RoundsFor(once));

  Row row;
  row.Label = std::string(unstructured ? "unstructured" : "polydata") + " " +
    (sizeof(T) == 4 ? "float" : "double");
  row.Points = n;
  row.Theirs = bench::Median(steps[0].Samples);
  row.Ours = bench::Median(steps[1].Samples);
  vtkDataArray* a = vtkPointSet::SafeDownCast(ours->GetOutput())->GetPoints()->GetData();
  vtkDataArray* b = vtkPointSet::SafeDownCast(theirs->GetOutput())->GetPoints()->GetData();
  row.Identical = a->GetDataType() == b->GetDataType() &&
    a->GetNumberOfValues() == b->GetNumberOfValues() &&
    std::memcmp(a->GetVoidPointer(0), b->GetVoidPointer(0),
      static_cast<std::size_t>(a->GetNumberOfValues()) * a->GetDataTypeSize()) == 0;
  return row;
}

std::vector<vtkIdType> ParseSizes(const std::string& list)
{
  std::vector<vtkIdType> sizes;
  std::stringstream stream(list);
  std::string item;
  while (std::getline(stream, item, ','))
  {
    sizes.push_back(static_cast<vtkIdType>(std::stod(item)));
  }
  return sizes;
}

} // namespace

int main(int argc, char* argv[])
{
  std::vector<vtkIdType> sizes = { 1000000, 4000000 };
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    if (arg.rfind("--sizes=", 0) == 0)
    {
      sizes = ParseSizes(arg.substr(8));
    }
    else
    {
      std::fprintf(stderr, "usage: %s [--sizes=1e6,4e6]\n", argv[0]);
      return 2;
    }
  }
  std::printf("SMP backend %s, %d threads\n", vtkSMPTools::GetBackend(),
    vtkSMPTools::GetEstimatedNumberOfThreads());
  std::printf("%-20s %10s %16s %10s %12s %s\n", "input", "points", "vtkWarpVector ms", "ours ms",
    "ours/theirs", "points identical");
  bool allIdentical = true;
  for (const vtkIdType n : sizes)
  {
    for (const bool unstructured : { false, true })
    {
      for (const Row& row : { Measure<float>(unstructured, n), Measure<double>(unstructured, n) })
      {
        std::printf("%-20s %10lld %16.2f %10.2f %12.4f %s\n", row.Label.c_str(),
          static_cast<long long>(row.Points), 1e3 * row.Theirs, 1e3 * row.Ours,
          row.Ours / row.Theirs, row.Identical ? "yes" : "NO");
        std::fflush(stdout);
        allIdentical = allIdentical && row.Identical;
      }
    }
  }
  return allIdentical ? 0 : 1;
}
