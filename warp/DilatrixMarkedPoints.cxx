#include "DilatrixMarkedPoints.h"

#include "DilatrixArrayTypes.h"

#include <vtkArrayDispatch.h>
#include <vtkCompositeDataIterator.h>
#include <vtkCompositeDataSet.h>
#include <vtkDataArray.h>
#include <vtkDataArrayRange.h>
#include <vtkDataSet.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPointSet.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{

/// Whether a mark value picks its point: at least 0, which NaN is not.
template <typename T>
bool IsMarked(T value)
{
  if constexpr (std::is_unsigned_v<T>)
  {
    static_cast<void>(value);
    return true;
  }
  else
  {
    return value >= T(0);
  }
}

/// The ids of the tuples a one-component mark array picks, in one pass.
struct CollectMarked
{
  template <typename MarkArray>
  void operator()(MarkArray* mark, std::vector<vtkIdType>& ids) const
  {
    using Value = vtk::GetAPIType<MarkArray>;
    vtkIdType id = 0;
    for (const Value value : vtk::DataArrayValueRange<1>(mark))
    {
      if (IsMarked(value))
      {
        ids.push_back(id);
      }
      ++id;
    }
  }
};

/// Copies the tuples `ids` of an array into `target`, from tuple `offset`
/// on: value for value where `target` holds the same value type in the AOS
/// layout (as the gathered arrays are made), else converted by
/// vtkDataArray.
struct CopyTuples
{
  template <typename SourceArray>
  void operator()(SourceArray* source, const std::vector<vtkIdType>& ids, vtkDataArray* target,
    vtkIdType offset) const
  {
    using Value = vtk::GetAPIType<SourceArray>;
    auto* typed = vtkAOSDataArrayTemplate<Value>::FastDownCast(target);
    if (!typed || typed->GetNumberOfComponents() != source->GetNumberOfComponents())
    {
      for (std::size_t i = 0; i < ids.size(); ++i)
      {
        target->SetTuple(offset + static_cast<vtkIdType>(i), ids[i], source);
      }
      return;
    }
    const auto from = vtk::DataArrayTupleRange(source);
    auto to = vtk::DataArrayTupleRange(typed);
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
      const auto in = from[ids[i]];
      auto out = to[offset + static_cast<vtkIdType>(i)];
      for (int c = 0; c < in.size(); ++c)
      {
        out[c] = in[c];
      }
    }
  }
};

/// Copies the tuples `ids` of `source` into `target` from `offset` on.
void Gather(vtkDataArray* source, const std::vector<vtkIdType>& ids, vtkDataArray* target, vtkIdType offset)
{
  CopyTuples copy;
  if (!vtkArrayDispatch::DispatchByArray<dilatrix::CompiledArrays>::Execute(source, copy, ids, target, offset))
  {
    copy(source, ids, target, offset);
  }
}

/// One leaf that takes part: its marked point ids and its arrays.
struct MarkedLeaf
{
  vtkDataSet* Leaf;
  vtkDataArray* Vectors;
  vtkDataArray* Mark;
  std::vector<vtkIdType> Ids;
};

/// The data sets of `data`: itself, or the non-empty leaves of a composite.
std::vector<vtkDataSet*> LeavesOf(vtkDataObject* data)
{
  std::vector<vtkDataSet*> leaves;
  if (auto* composite = vtkCompositeDataSet::SafeDownCast(data))
  {
    vtkSmartPointer<vtkCompositeDataIterator> blocks;
    blocks.TakeReference(composite->NewIterator());
    for (blocks->InitTraversal(); !blocks->IsDoneWithTraversal(); blocks->GoToNextItem())
    {
      if (auto* leaf = vtkDataSet::SafeDownCast(blocks->GetCurrentDataObject()))
      {
        leaves.push_back(leaf);
      }
    }
  }
  else if (auto* leaf = vtkDataSet::SafeDownCast(data))
  {
    leaves.push_back(leaf);
  }
  return leaves;
}

/// The value type of the leaves' coordinates: that of their points, or
/// double for data sets whose coordinates are implicit.
int PointsType(vtkDataSet* leaf)
{
  auto* pointSet = vtkPointSet::SafeDownCast(leaf);
  return pointSet && pointSet->GetPoints() ? pointSet->GetPoints()->GetDataType() : VTK_DOUBLE;
}

/// The value type of the gathered values: the leaves' one, or double
/// where they differ.
template <typename TypeOf>
int CommonType(const std::vector<MarkedLeaf>& leaves, TypeOf typeOf)
{
  const int first = typeOf(leaves.front());
  for (const MarkedLeaf& leaf : leaves)
  {
    if (typeOf(leaf) != first)
    {
      return VTK_DOUBLE;
    }
  }
  return first;
}

/// A new AOS array of `type` with `components` and `tuples`, named `name`.
vtkSmartPointer<vtkDataArray> NewArray(int type, int components, vtkIdType tuples, const char* name)
{
  vtkSmartPointer<vtkDataArray> array;
  array.TakeReference(vtkDataArray::CreateDataArray(type));
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(tuples);
  array->SetName(name);
  return array;
}

} // namespace

namespace dilatrix
{

int GatherMarkedPoints(vtkDataObject* data, const char* vectorsName, const char* markName,
  vtkPolyData* output)
{
  if (!vectorsName || !markName)
  {
    return 0;
  }
  std::vector<MarkedLeaf> taking;
  vtkIdType total = 0;
  for (vtkDataSet* leaf : LeavesOf(data))
  {
    const vtkIdType points = leaf->GetNumberOfPoints();
    vtkDataArray* mark = leaf->GetPointData()->GetArray(markName);
    vtkDataArray* vectors = leaf->GetPointData()->GetArray(vectorsName);
    if (points == 0 || !mark || !vectors || mark->GetNumberOfComponents() != 1 ||
      mark->GetNumberOfTuples() != points || vectors->GetNumberOfTuples() != points ||
      (!taking.empty() &&
        vectors->GetNumberOfComponents() != taking.front().Vectors->GetNumberOfComponents()))
    {
      continue;
    }
    MarkedLeaf marked{ leaf, vectors, mark, {} };
    CollectMarked collect;
    if (!vtkArrayDispatch::DispatchByArray<CompiledArrays>::Execute(mark, collect, marked.Ids))
    {
      for (vtkIdType id = 0; id < points; ++id)
      {
        if (IsMarked(mark->GetComponent(id, 0)))
        {
          marked.Ids.push_back(id);
        }
      }
    }
    total += static_cast<vtkIdType>(marked.Ids.size());
    taking.push_back(std::move(marked));
  }
  if (taking.empty())
  {
    return 0;
  }

  auto coordinates =
    NewArray(CommonType(taking, [](const MarkedLeaf& m) { return PointsType(m.Leaf); }), 3, total,
      nullptr);
  auto vectors = NewArray(CommonType(taking, [](const MarkedLeaf& m) { return m.Vectors->GetDataType(); }),
    taking.front().Vectors->GetNumberOfComponents(), total, vectorsName);
  auto mark = NewArray(CommonType(taking, [](const MarkedLeaf& m) { return m.Mark->GetDataType(); }), 1,
    total, markName);
  vtkIdType offset = 0;
  for (const MarkedLeaf& marked : taking)
  {
    auto* pointSet = vtkPointSet::SafeDownCast(marked.Leaf);
    if (pointSet && pointSet->GetPoints())
    {
      Gather(pointSet->GetPoints()->GetData(), marked.Ids, coordinates, offset);
    }
    else
    {
      for (std::size_t i = 0; i < marked.Ids.size(); ++i)
      {
        coordinates->SetTuple(offset + static_cast<vtkIdType>(i), marked.Leaf->GetPoint(marked.Ids[i]));
      }
    }
    Gather(marked.Vectors, marked.Ids, vectors, offset);
    Gather(marked.Mark, marked.Ids, mark, offset);
    offset += static_cast<vtkIdType>(marked.Ids.size());
  }
  vtkNew<vtkPoints> points;
  points->SetData(coordinates);
  output->SetPoints(points);
  output->GetPointData()->AddArray(vectors);
  output->GetPointData()->AddArray(mark);
  return static_cast<int>(taking.size());
}

} // namespace dilatrix
