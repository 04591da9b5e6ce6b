// Building blocks of the bad-input matrix: data sets of every concrete
// type, arrays of every value type and layout, a typed reader that loses no
// bits, the reference conversion of a product, a snapshot that proves an
// input unchanged, and an output window that counts every message.

#ifndef RobustnessFixtures_h
#define RobustnessFixtures_h

#include <gtest/gtest.h>

#include <vtkAOSDataArrayTemplate.h>
#include <vtkAbstractArray.h>
#include <vtkBitArray.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCompositeDataIterator.h>
#include <vtkCompositeDataSet.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkImageData.h>
#include <vtkIntArray.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>
#include <vtkPartitionedDataSet.h>
#include <vtkPartitionedDataSetCollection.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRectilinearGrid.h>
#include <vtkSOADataArrayTemplate.h>
#include <vtkSmartPointer.h>
#include <vtkStringArray.h>
#include <vtkStructuredGrid.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

/**
 * @class   vtkCountingOutputWindow
 * @brief   output window that records every message instead of printing it
 *
 * Installed as VTK's output window while the matrix runs, so that any
 * error, warning or text the filter or the pipeline emits is seen.
 */
class vtkCountingOutputWindow : public vtkOutputWindow
{
public:
  /** Create an empty recorder. */
  static vtkCountingOutputWindow* New();
  vtkTypeMacro(vtkCountingOutputWindow, vtkOutputWindow);

  /** Record the text; nothing is printed. */
  void DisplayText(const char* text) override { this->Messages.emplace_back(text ? text : ""); }

  /** Everything recorded since the last Clear. */
  std::vector<std::string> Messages;

protected:
  vtkCountingOutputWindow() = default;
  ~vtkCountingOutputWindow() override = default;

private:
  vtkCountingOutputWindow(const vtkCountingOutputWindow&) = delete;
  void operator=(const vtkCountingOutputWindow&) = delete;
};
vtkStandardNewMacro(vtkCountingOutputWindow);

namespace robustness
{

/// Value contents of a generated array.
enum class Values
{
  Ramp,      // small values of both signs (non-negative for unsigned types)
  Extremes,  // the type's lowest, highest and neighbours of 0
  NonFinite, // NaN and infinities among ordinary values (floating types)
};

/// How an array of a value type is laid out in memory.
enum class Layout
{
  AOS,
  SOA,
  Bit, // vtkBitArray, its own layout
};

template <typename T>
T ValueAt(Values values, vtkIdType index)
{
  using L = std::numeric_limits<T>;
  switch (values)
  {
    case Values::Extremes:
    {
      const T cycle[] = { L::lowest(), L::max(), T(0), T(L::lowest() + T(1)), T(L::max() - T(1)),
        T(1), L::is_integer ? L::lowest() : L::denorm_min() };
      return cycle[index % 7];
    }
    case Values::NonFinite:
      if constexpr (L::has_quiet_NaN)
      {
        const T cycle[] = { L::quiet_NaN(), L::infinity(), T(-2.5), -L::infinity(), T(7),
          -L::quiet_NaN(), T(-0.0) };
        return cycle[index % 7];
      }
      [[fallthrough]];
    case Values::Ramp:
    default:
      if (L::is_signed)
      {
        return static_cast<T>((index % 11) * 3 - 13);
      }
      return static_cast<T>((index % 11) * 3);
  }
}

template <typename ArrayT>
vtkSmartPointer<vtkDataArray> FillTyped(Values values, vtkIdType tuples, int components)
{
  using T = typename ArrayT::ValueType;
  auto array = vtkSmartPointer<ArrayT>::New();
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(tuples);
  const int width = array->GetNumberOfComponents();
  for (vtkIdType t = 0; t < tuples; ++t)
  {
    for (int c = 0; c < width; ++c)
    {
      array->SetTypedComponent(t, c, ValueAt<T>(values, t * width + c));
    }
  }
  return array;
}

/// One kind of numeric array: a label, its VTK type and its factory.
struct ArrayKind
{
  std::string Label;
  int DataType;
  Layout Shape;
  std::function<vtkSmartPointer<vtkDataArray>(Values, vtkIdType, int)> Make;
};

template <typename T>
void AddKinds(std::vector<ArrayKind>& kinds, const char* typeName, int dataType)
{
  kinds.push_back({ std::string("AOS<") + typeName + ">", dataType, Layout::AOS,
    FillTyped<vtkAOSDataArrayTemplate<T>> });
  kinds.push_back({ std::string("SOA<") + typeName + ">", dataType, Layout::SOA,
    FillTyped<vtkSOADataArrayTemplate<T>> });
}

/// Every value type VTK's data arrays hold, in both layouts, the id type
/// as its own array class, and the bit array.
inline const std::vector<ArrayKind>& AllArrayKinds()
{
  static const std::vector<ArrayKind> kinds = [] {
    std::vector<ArrayKind> k;
    AddKinds<char>(k, "char", VTK_CHAR);
    AddKinds<signed char>(k, "signed char", VTK_SIGNED_CHAR);
    AddKinds<unsigned char>(k, "unsigned char", VTK_UNSIGNED_CHAR);
    AddKinds<short>(k, "short", VTK_SHORT);
    AddKinds<unsigned short>(k, "unsigned short", VTK_UNSIGNED_SHORT);
    AddKinds<int>(k, "int", VTK_INT);
    AddKinds<unsigned int>(k, "unsigned int", VTK_UNSIGNED_INT);
    AddKinds<long>(k, "long", VTK_LONG);
    AddKinds<unsigned long>(k, "unsigned long", VTK_UNSIGNED_LONG);
    AddKinds<long long>(k, "long long", VTK_LONG_LONG);
    AddKinds<unsigned long long>(k, "unsigned long long", VTK_UNSIGNED_LONG_LONG);
    AddKinds<float>(k, "float", VTK_FLOAT);
    AddKinds<double>(k, "double", VTK_DOUBLE);
    k.push_back({ "vtkIdTypeArray", VTK_ID_TYPE, Layout::AOS, FillTyped<vtkIdTypeArray> });
    k.push_back({ "vtkBitArray", VTK_BIT, Layout::Bit,
      [](Values, vtkIdType tuples, int components) -> vtkSmartPointer<vtkDataArray> {
        auto array = vtkSmartPointer<vtkBitArray>::New();
        array->SetNumberOfComponents(components);
        array->SetNumberOfTuples(tuples);
        const vtkIdType n = tuples * array->GetNumberOfComponents();
        for (vtkIdType i = 0; i < n; ++i)
        {
          array->SetValue(i, (i % 3) != 0);
        }
        return array;
      } });
    return k;
  }();
  return kinds;
}

template <typename T>
bool ReadTyped(vtkDataArray* array, vtkIdType t, int c, long double& value)
{
  if (auto* aos = vtkArrayDownCast<vtkAOSDataArrayTemplate<T>>(array))
  {
    value = static_cast<long double>(aos->GetTypedComponent(t, c));
    return true;
  }
  if (auto* soa = vtkArrayDownCast<vtkSOADataArrayTemplate<T>>(array))
  {
    value = static_cast<long double>(soa->GetTypedComponent(t, c));
    return true;
  }
  return false;
}

/// Component (t, c) of `array` as a long double, which holds every value of
/// every VTK value type exactly (64-bit integers included).
inline long double Exact(vtkDataArray* array, vtkIdType t, int c)
{
  long double value = 0;
  if (auto* bits = vtkArrayDownCast<vtkBitArray>(array))
  {
    return bits->GetValue(t * bits->GetNumberOfComponents() + c);
  }
  switch (array->GetDataType())
  {
    vtkTemplateMacro(if (ReadTyped<VTK_TT>(array, t, c, value)) { return value; });
  }
  ADD_FAILURE() << "unreadable array type " << array->GetClassName();
  return value;
}

template <typename T>
long double ReferenceConversion(double product)
{
  using L = std::numeric_limits<T>;
  if constexpr (!L::is_integer)
  {
    return static_cast<long double>(static_cast<T>(product));
  }
  else
  {
    // Saturation, compared in long double, where the limits are exact.
    if (std::isnan(product))
    {
      return 0;
    }
    if (static_cast<long double>(product) <= static_cast<long double>(L::lowest()))
    {
      return static_cast<long double>(L::lowest());
    }
    if (static_cast<long double>(product) >= static_cast<long double>(L::max()))
    {
      return static_cast<long double>(L::max());
    }
    return static_cast<long double>(static_cast<T>(product));
  }
}

/// The value the product array must hold for input value `input` of VTK
/// type `dataType`: the product formed in double, then converted to the
/// type (integers saturate, NaN becomes 0). A bit keeps what the bit
/// array's own double writer stores, 1 for any product whose integer part
/// is non-zero, -1 included; NaN gives 0 and products beyond int's range,
/// where that writer's conversion is undefined, give 1.
inline long double ExpectedProduct(int dataType, long double input, double factor)
{
  if (dataType == VTK_BIT)
  {
    const double p = static_cast<double>(input) * factor;
    if (std::isnan(p))
    {
      return 0;
    }
    if (std::fabs(p) >= 2147483648.0)
    {
      return 1;
    }
    vtkNew<vtkBitArray> written;
    written->SetNumberOfTuples(1);
    written->SetTuple(0, &p);
    return written->GetValue(0);
  }
  switch (dataType)
  {
    vtkTemplateMacro(
      return ReferenceConversion<VTK_TT>(static_cast<double>(static_cast<VTK_TT>(input)) * factor));
  }
  ADD_FAILURE() << "unknown data type " << dataType;
  return 0;
}

/// Same value, with NaN equal to NaN and -0.0 told apart from 0.0.
inline bool Same(long double a, long double b)
{
  if (std::isnan(a) || std::isnan(b))
  {
    return std::isnan(a) && std::isnan(b);
  }
  return a == b && std::signbit(a) == std::signbit(b);
}

//------------------------------------------------------------------------------
// Data sets.

/// The concrete data set types of the host, and the two composite ones.
enum class DataKind
{
  Image,
  Rectilinear,
  Structured,
  Poly,
  Unstructured,
  MultiBlock,
  PartitionedCollection,
};

inline const char* Label(DataKind kind)
{
  switch (kind)
  {
    case DataKind::Image: return "image";
    case DataKind::Rectilinear: return "rectilinear";
    case DataKind::Structured: return "structured";
    case DataKind::Poly: return "poly";
    case DataKind::Unstructured: return "unstructured";
    case DataKind::MultiBlock: return "multiblock";
    case DataKind::PartitionedCollection: return "partitioned collection";
  }
  return "?";
}

inline vtkSmartPointer<vtkPoints> FourPoints(bool empty)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  if (!empty)
  {
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(0, 1, 0);
    points->InsertNextPoint(1, 1, 0);
  }
  return points;
}

/// A leaf data set of `kind` with four points and one cell, or with no
/// points and no cells when `empty`.
inline vtkSmartPointer<vtkDataSet> MakeLeaf(DataKind kind, bool empty)
{
  switch (kind)
  {
    case DataKind::Image:
    {
      auto image = vtkSmartPointer<vtkImageData>::New();
      if (empty)
      {
        image->SetExtent(0, -1, 0, -1, 0, -1);
      }
      else
      {
        image->SetDimensions(2, 2, 1);
      }
      return image;
    }
    case DataKind::Rectilinear:
    {
      auto grid = vtkSmartPointer<vtkRectilinearGrid>::New();
      vtkNew<vtkDoubleArray> x, y, z;
      if (!empty)
      {
        x->InsertNextValue(0);
        x->InsertNextValue(1);
        y->InsertNextValue(0);
        y->InsertNextValue(1);
        z->InsertNextValue(0);
        grid->SetDimensions(2, 2, 1);
      }
      else
      {
        grid->SetExtent(0, -1, 0, -1, 0, -1);
      }
      grid->SetXCoordinates(x);
      grid->SetYCoordinates(y);
      grid->SetZCoordinates(z);
      return grid;
    }
    case DataKind::Structured:
    {
      auto grid = vtkSmartPointer<vtkStructuredGrid>::New();
      if (empty)
      {
        grid->SetExtent(0, -1, 0, -1, 0, -1);
      }
      else
      {
        grid->SetDimensions(2, 2, 1);
      }
      grid->SetPoints(FourPoints(empty));
      return grid;
    }
    case DataKind::Poly:
    {
      auto poly = vtkSmartPointer<vtkPolyData>::New();
      poly->SetPoints(FourPoints(empty));
      vtkNew<vtkCellArray> polys;
      if (!empty)
      {
        const vtkIdType quad[4] = { 0, 1, 3, 2 };
        polys->InsertNextCell(4, quad);
      }
      poly->SetPolys(polys);
      return poly;
    }
    case DataKind::Unstructured:
    {
      auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
      grid->SetPoints(FourPoints(empty));
      grid->Allocate(1);
      if (!empty)
      {
        const vtkIdType quad[4] = { 0, 1, 3, 2 };
        grid->InsertNextCell(VTK_QUAD, 4, quad);
      }
      return grid;
    }
    default:
      return nullptr;
  }
}

/// Every leaf of `data` (the data set itself when it is not composite).
inline std::vector<vtkDataSet*> Leaves(vtkDataObject* data)
{
  std::vector<vtkDataSet*> leaves;
  if (auto* composite = vtkCompositeDataSet::SafeDownCast(data))
  {
    vtkSmartPointer<vtkCompositeDataIterator> it;
    it.TakeReference(composite->NewIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem())
    {
      leaves.push_back(vtkDataSet::SafeDownCast(it->GetCurrentDataObject()));
    }
  }
  else
  {
    leaves.push_back(vtkDataSet::SafeDownCast(data));
  }
  return leaves;
}

/// The leaves of `output` at the same places as those of `input`.
inline std::vector<vtkDataObject*> MatchingLeaves(vtkDataObject* input, vtkDataObject* output)
{
  std::vector<vtkDataObject*> leaves;
  auto* in = vtkCompositeDataSet::SafeDownCast(input);
  auto* out = vtkCompositeDataSet::SafeDownCast(output);
  if (!in)
  {
    leaves.push_back(output);
    return leaves;
  }
  vtkSmartPointer<vtkCompositeDataIterator> it;
  it.TakeReference(in->NewIterator());
  for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem())
  {
    leaves.push_back(out ? out->GetDataSet(it) : nullptr);
  }
  return leaves;
}

//------------------------------------------------------------------------------
// Snapshot of a data object's arrays, to prove the filter left it unchanged.

struct ArraySnapshot
{
  vtkAbstractArray* Array;
  std::string Name;
  bool Named;
  int Components;
  vtkIdType Tuples;
  std::vector<long double> Numbers;
  std::vector<std::string> Strings;
  std::vector<std::string> ComponentNames;
};

struct DataSnapshot
{
  vtkIdType Points;
  vtkIdType Cells;
  std::vector<ArraySnapshot> Arrays; // point, cell and field data, in order
  std::vector<int> Attributes;       // active attribute indices of point and cell data
};

inline ArraySnapshot Snap(vtkAbstractArray* array)
{
  ArraySnapshot s{ array, array->GetName() ? array->GetName() : "", array->GetName() != nullptr,
    array->GetNumberOfComponents(), array->GetNumberOfTuples(), {}, {}, {} };
  if (auto* data = vtkDataArray::SafeDownCast(array))
  {
    for (vtkIdType t = 0; t < s.Tuples; ++t)
    {
      for (int c = 0; c < s.Components; ++c)
      {
        s.Numbers.push_back(Exact(data, t, c));
      }
    }
  }
  else if (auto* strings = vtkStringArray::SafeDownCast(array))
  {
    for (vtkIdType i = 0; i < strings->GetNumberOfValues(); ++i)
    {
      s.Strings.push_back(strings->GetValue(i));
    }
  }
  for (int c = 0; c < s.Components; ++c)
  {
    const char* name = array->GetComponentName(c);
    s.ComponentNames.emplace_back(name ? name : "<none>");
  }
  return s;
}

inline DataSnapshot Snap(vtkDataSet* data)
{
  DataSnapshot s{ data->GetNumberOfPoints(), data->GetNumberOfCells(), {}, {} };
  for (vtkFieldData* fd : { static_cast<vtkFieldData*>(data->GetPointData()),
         static_cast<vtkFieldData*>(data->GetCellData()), data->GetFieldData() })
  {
    for (int i = 0; i < fd->GetNumberOfArrays(); ++i)
    {
      s.Arrays.push_back(Snap(fd->GetAbstractArray(i)));
    }
  }
  for (vtkDataSetAttributes* dsa : { static_cast<vtkDataSetAttributes*>(data->GetPointData()),
         static_cast<vtkDataSetAttributes*>(data->GetCellData()) })
  {
    int indices[vtkDataSetAttributes::NUM_ATTRIBUTES];
    dsa->GetAttributeIndices(indices);
    s.Attributes.insert(s.Attributes.end(), indices, indices + vtkDataSetAttributes::NUM_ATTRIBUTES);
  }
  return s;
}

/// Empty string when `after` equals `before`, else what differs.
inline std::string Difference(const DataSnapshot& before, const DataSnapshot& after)
{
  if (before.Points != after.Points || before.Cells != after.Cells)
  {
    return "structure changed";
  }
  if (before.Arrays.size() != after.Arrays.size())
  {
    return "number of arrays changed";
  }
  if (before.Attributes != after.Attributes)
  {
    return "active attributes changed";
  }
  for (size_t i = 0; i < before.Arrays.size(); ++i)
  {
    const ArraySnapshot& a = before.Arrays[i];
    const ArraySnapshot& b = after.Arrays[i];
    if (a.Array != b.Array || a.Name != b.Name || a.Named != b.Named ||
      a.Components != b.Components || a.Tuples != b.Tuples || a.Strings != b.Strings ||
      a.ComponentNames != b.ComponentNames || a.Numbers.size() != b.Numbers.size())
    {
      return "array '" + a.Name + "' changed";
    }
    for (size_t v = 0; v < a.Numbers.size(); ++v)
    {
      if (!Same(a.Numbers[v], b.Numbers[v]))
      {
        return "values of array '" + a.Name + "' changed";
      }
    }
  }
  return "";
}

} // namespace robustness

#endif
