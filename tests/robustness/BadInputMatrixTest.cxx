// The filter against every kind of input it can be handed: each data set
// type, each value type and layout, every component count up to 9, every
// association, non-numeric and unnamed arrays, empty pieces, non-finite and
// extreme values, and factors outside [-1, 1] or not numbers at all.
//
// Every case must run without a message, give the output the filter
// promises (the product, its name, its ranges, the arrays it keeps and
// drops, or an empty output when the input does not qualify) and leave
// every array of the input as it was.

#include "RobustnessFixtures.h"

#include "vtkDilatrixFilter.h"

#include <vtkCommand.h>
#include <vtkInformation.h>
#include <vtkInformationInformationVectorKey.h>
#include <vtkInformationVector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace
{
using namespace robustness;

/// How the selected array is named and chosen.
enum class Naming
{
  Plain,     // "flux": the product keeps the name
  Suffixed,  // "disp [2]": published as "disp", siblings dropped
  EmptyBase, // "  [2]": empty base name, every named data array dropped
  TabBase,   // "disp\t[2]": the tab belongs to the base name
  Unnamed,   // no name; chosen as the active vectors
  Missing,   // a name no array carries
};

const char* SelectedName(Naming naming)
{
  switch (naming)
  {
    case Naming::Plain: return "flux";
    case Naming::Suffixed: return "disp [2]";
    case Naming::EmptyBase: return "  [2]";
    case Naming::TabBase: return "disp\t[2]";
    case Naming::Unnamed: return nullptr;
    case Naming::Missing: return "absent";
  }
  return nullptr;
}

/// The name the product must carry (null: unnamed).
const char* ProductName(Naming naming)
{
  switch (naming)
  {
    case Naming::Plain: return "flux";
    case Naming::Suffixed: return "disp";
    case Naming::EmptyBase: return "";
    case Naming::TabBase: return "disp\t";
    default: return nullptr;
  }
}

struct Case
{
  DataKind Data;
  const ArrayKind* Array; // null: a vtkStringArray is selected
  int Components;
  int Association;
  Values Content;
  double Factor;
  Naming Name;
  bool EmptyLeaves;

  std::string Describe() const
  {
    std::ostringstream os;
    os << Label(this->Data) << (this->EmptyLeaves ? " (no points)" : "") << ", "
       << (this->Array ? this->Array->Label : "vtkStringArray") << " x" << this->Components
       << ", association " << this->Association << ", values " << static_cast<int>(this->Content)
       << ", factor " << this->Factor << ", naming " << static_cast<int>(this->Name);
    return os.str();
  }
};

const char* const kAssociations[] = { "points", "cells", "field" };

/// The stored factor: the setter's clamp, under which NaN passes.
double Clamped(double f)
{
  return f < -1.0 ? -1.0 : (f > 1.0 ? 1.0 : f);
}

vtkSmartPointer<vtkDataArray> NamedDoubles(const char* name, vtkIdType tuples, int components)
{
  auto array = FillTyped<vtkDoubleArray>(Values::Ramp, tuples, components);
  array->SetName(name);
  return array;
}

/// The selected array of `c`, sized for `tuples`.
vtkSmartPointer<vtkAbstractArray> MakeSelected(const Case& c, vtkIdType tuples)
{
  vtkSmartPointer<vtkAbstractArray> array;
  if (c.Array)
  {
    vtkSmartPointer<vtkDataArray> data = c.Array->Make(c.Content, tuples, c.Components);
    data->SetComponentName(0, "east");
    data->GetInformation()->Set(vtkAbstractArray::GUI_HIDE(), 1);
    array = data;
  }
  else
  {
    auto strings = vtkSmartPointer<vtkStringArray>::New();
    strings->SetNumberOfComponents(c.Components);
    strings->SetNumberOfTuples(tuples);
    for (vtkIdType i = 0; i < strings->GetNumberOfValues(); ++i)
    {
      strings->SetValue(i, "s" + std::to_string(i));
    }
    array = strings;
  }
  const char* name = SelectedName(c.Name);
  // A missing selection still leaves a differently named array in place.
  array->SetName(c.Name == Naming::Missing ? "present" : name);
  return array;
}

/// A leaf carrying the selected array (unless `withSelected` is false)
/// among arrays that do and do not share its base name.
vtkSmartPointer<vtkDataSet> MakeCaseLeaf(const Case& c, DataKind kind, bool empty, bool withSelected)
{
  vtkSmartPointer<vtkDataSet> leaf = MakeLeaf(kind, empty || c.EmptyLeaves);
  const vtkIdType points = leaf->GetNumberOfPoints();
  const vtkIdType cells = leaf->GetNumberOfCells();
  vtkPointData* pd = leaf->GetPointData();

  pd->AddArray(NamedDoubles("disp [1]", points, 3));
  pd->AddArray(NamedDoubles("velocity", points, 3));
  vtkNew<vtkStringArray> note;
  note->SetName("dispnote");
  note->SetNumberOfTuples(points);
  for (vtkIdType i = 0; i < points; ++i)
  {
    note->SetValue(i, "n");
  }
  pd->AddArray(note);
  if (withSelected)
  {
    const vtkIdType tuples = c.Association == vtkDataObject::FIELD_ASSOCIATION_POINTS
      ? points
      : (c.Association == vtkDataObject::FIELD_ASSOCIATION_CELLS ? cells : 2);
    vtkSmartPointer<vtkAbstractArray> selected = MakeSelected(c, tuples);
    vtkFieldData* target = c.Association == vtkDataObject::FIELD_ASSOCIATION_POINTS
      ? pd
      : (c.Association == vtkDataObject::FIELD_ASSOCIATION_CELLS
            ? static_cast<vtkFieldData*>(leaf->GetCellData())
            : leaf->GetFieldData());
    if (c.Name == Naming::Unnamed)
    {
      vtkDataSetAttributes::SafeDownCast(target)->SetVectors(vtkDataArray::SafeDownCast(selected));
    }
    else
    {
      target->AddArray(selected);
    }
  }
  pd->AddArray(NamedDoubles("displacement", points, 1));
  pd->AddArray(NamedDoubles(nullptr, points, 2));
  pd->AddArray(NamedDoubles("disp", points, 3));
  leaf->GetCellData()->AddArray(NamedDoubles("disp [0]", cells, 3));
  leaf->GetFieldData()->AddArray(NamedDoubles("disp", 2, 3));
  return leaf;
}

/// The input of a case: one leaf, or a composite holding leaves of several
/// types, a null block, a nested level, a piece without points and a piece
/// without the selected array.
vtkSmartPointer<vtkDataObject> MakeInput(const Case& c)
{
  if (c.Data == DataKind::MultiBlock)
  {
    auto nested = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    nested->SetBlock(0, MakeCaseLeaf(c, DataKind::Unstructured, false, true));
    nested->SetBlock(1, MakeCaseLeaf(c, DataKind::Structured, false, false));
    auto top = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    top->SetBlock(0, MakeCaseLeaf(c, DataKind::Poly, false, true));
    top->SetBlock(1, MakeCaseLeaf(c, DataKind::Image, false, true));
    top->SetBlock(2, nullptr);
    top->SetBlock(3, nested);
    top->SetBlock(4, MakeCaseLeaf(c, DataKind::Rectilinear, true, true));
    return top;
  }
  if (c.Data == DataKind::PartitionedCollection)
  {
    auto collection = vtkSmartPointer<vtkPartitionedDataSetCollection>::New();
    vtkNew<vtkPartitionedDataSet> first, second;
    first->SetPartition(0, MakeCaseLeaf(c, DataKind::Poly, false, true));
    first->SetPartition(1, MakeCaseLeaf(c, DataKind::Unstructured, true, true));
    second->SetPartition(0, MakeCaseLeaf(c, DataKind::Image, false, true));
    second->SetPartition(1, MakeCaseLeaf(c, DataKind::Structured, false, false));
    collection->SetPartitionedDataSet(0, first);
    collection->SetPartitionedDataSet(1, second);
    return collection;
  }
  return MakeCaseLeaf(c, c.Data, false, true);
}

bool SameRange(const double* actual, double low, double high)
{
  return actual && Same(actual[0], low) && Same(actual[1], high);
}

double Magnitude(const double range[2])
{
  return std::max(std::fabs(range[0]), std::fabs(range[1]));
}

/// The input's ranges, worked out from its exact values the way VTK
/// defines them: NaN never counts, the finite ranges also skip infinities,
/// norms are taken over the squared sums in double. An array without
/// values keeps VTK's own answer, the "empty" sentinel range.
struct ReferenceRanges
{
  double Component[3][2];
  double FiniteComponent[3][2];
  double Norm[2];
  double FiniteNorm[2];
};

void Widen(double (&range)[2], double value)
{
  range[0] = value < range[0] ? value : range[0];
  range[1] = range[1] < value ? value : range[1];
}

ReferenceRanges TrueRanges(vtkDataArray* pristine, const std::vector<long double>& values)
{
  ReferenceRanges r;
  for (int comp = 0; comp < 3; ++comp)
  {
    pristine->GetRange(r.Component[comp], comp);
    pristine->GetFiniteRange(r.FiniteComponent[comp], comp);
  }
  pristine->GetRange(r.Norm, -1);
  pristine->GetFiniteRange(r.FiniteNorm, -1);
  if (values.empty())
  {
    return r;
  }
  const double none[2] = { std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity() };
  ReferenceRanges truth;
  for (int comp = 0; comp < 3; ++comp)
  {
    std::copy(none, none + 2, truth.Component[comp]);
    std::copy(none, none + 2, truth.FiniteComponent[comp]);
  }
  double squaredNorm[2] = { none[0], none[1] };
  double finiteSquaredNorm[2] = { none[0], none[1] };
  for (size_t t = 0; t < values.size() / 3; ++t)
  {
    double sum = 0.0;
    for (int comp = 0; comp < 3; ++comp)
    {
      const double v = static_cast<double>(values[t * 3 + comp]);
      if (!std::isnan(v))
      {
        Widen(truth.Component[comp], v);
        if (!std::isinf(v))
        {
          Widen(truth.FiniteComponent[comp], v);
        }
      }
      sum += v * v;
    }
    if (!std::isnan(sum))
    {
      Widen(squaredNorm, sum);
      if (!std::isinf(sum))
      {
        Widen(finiteSquaredNorm, sum);
      }
    }
  }
  // A component with no counted value keeps VTK's sentinel.
  for (int comp = 0; comp < 3; ++comp)
  {
    if (truth.Component[comp][0] <= truth.Component[comp][1])
    {
      std::copy(truth.Component[comp], truth.Component[comp] + 2, r.Component[comp]);
    }
    if (truth.FiniteComponent[comp][0] <= truth.FiniteComponent[comp][1])
    {
      std::copy(truth.FiniteComponent[comp], truth.FiniteComponent[comp] + 2,
        r.FiniteComponent[comp]);
    }
  }
  if (squaredNorm[0] <= squaredNorm[1])
  {
    r.Norm[0] = std::sqrt(squaredNorm[0]);
    r.Norm[1] = std::sqrt(squaredNorm[1]);
  }
  if (finiteSquaredNorm[0] <= finiteSquaredNorm[1])
  {
    r.FiniteNorm[0] = std::sqrt(finiteSquaredNorm[0]);
    r.FiniteNorm[1] = std::sqrt(finiteSquaredNorm[1]);
  }
  return r;
}

/// Check a component envelope stored under `key` against `ranges`.
void ExpectComponentEnvelope(
  vtkInformation* info, vtkInformationInformationVectorKey* key, const double (&ranges)[3][2])
{
  vtkInformationVector* perComponent = info->Get(key);
  ASSERT_NE(perComponent, nullptr);
  ASSERT_EQ(perComponent->GetNumberOfInformationObjects(), 3);
  for (int comp = 0; comp < 3; ++comp)
  {
    const double m = Magnitude(ranges[comp]);
    const double* stored =
      perComponent->GetInformationObject(comp)->Get(vtkDataArray::COMPONENT_RANGE());
    EXPECT_TRUE(SameRange(stored, -m, m))
      << "component " << comp << " under " << key->GetName() << ": expected [" << -m << ", "
      << m << "], stored [" << (stored ? stored[0] : 0) << ", " << (stored ? stored[1] : 0) << "]";
  }
}

/// A leaf the filter had to process: the product and what stays beside it.
void ExpectScaledLeaf(const Case& c, vtkDataSet* in, vtkDataSet* out, vtkDataArray* pristine,
  const std::vector<long double>& inputValues, double storedFactor)
{
  ASSERT_EQ(std::string(out->GetClassName()), in->GetClassName());
  EXPECT_EQ(out->GetNumberOfPoints(), in->GetNumberOfPoints());
  EXPECT_EQ(out->GetNumberOfCells(), in->GetNumberOfCells());

  vtkDataArray* product = out->GetPointData()->GetVectors();
  ASSERT_NE(product, nullptr) << "no active vectors";
  const char* expectedName = ProductName(c.Name);
  if (expectedName)
  {
    ASSERT_NE(product->GetName(), nullptr);
    EXPECT_EQ(std::string(product->GetName()), expectedName);
  }
  else
  {
    EXPECT_EQ(product->GetName(), nullptr);
  }
  EXPECT_EQ(std::string(product->GetClassName()), pristine->GetClassName());
  ASSERT_EQ(product->GetNumberOfComponents(), 3);
  ASSERT_EQ(product->GetNumberOfTuples(), pristine->GetNumberOfTuples());
  ASSERT_NE(product->GetComponentName(0), nullptr);
  EXPECT_EQ(std::string(product->GetComponentName(0)), "east");
  EXPECT_EQ(product->GetInformation()->Get(vtkAbstractArray::GUI_HIDE()), 1);

  int wrong = 0;
  for (vtkIdType t = 0; t < product->GetNumberOfTuples(); ++t)
  {
    for (int comp = 0; comp < 3; ++comp)
    {
      const long double expected =
        ExpectedProduct(pristine->GetDataType(), inputValues[t * 3 + comp], storedFactor);
      const long double actual = Exact(product, t, comp);
      if (!Same(actual, expected) && wrong++ < 3)
      {
        ADD_FAILURE() << "tuple " << t << " component " << comp << ": " << actual
                      << ", expected " << expected;
      }
    }
  }

  vtkInformation* info = product->GetInformation();
  const ReferenceRanges ranges = TrueRanges(pristine, inputValues);
  EXPECT_TRUE(SameRange(info->Get(vtkDataArray::L2_NORM_RANGE()), 0.0, ranges.Norm[1]))
    << "norm bound " << ranges.Norm[1];
  EXPECT_TRUE(
    SameRange(info->Get(vtkDataArray::L2_NORM_FINITE_RANGE()), 0.0, ranges.FiniteNorm[1]))
    << "finite norm bound " << ranges.FiniteNorm[1];
  ExpectComponentEnvelope(info, vtkAbstractArray::PER_COMPONENT(), ranges.Component);
  ExpectComponentEnvelope(info, vtkAbstractArray::PER_FINITE_COMPONENT(), ranges.FiniteComponent);

  // The envelope holds the products of the factor in use, as it must for
  // every permitted factor.
  for (vtkIdType t = 0; t < product->GetNumberOfTuples(); ++t)
  {
    for (int comp = 0; comp < 3; ++comp)
    {
      const long double p = Exact(product, t, comp);
      const long double m = Magnitude(ranges.Component[comp]);
      EXPECT_TRUE(std::isnan(p) || std::fabs(p) <= m)
        << "product " << p << " outside [-" << m << ", " << m << "]";
    }
  }

  // Which of the input's point arrays must still be there.
  vtkPointData* inPD = in->GetPointData();
  vtkPointData* outPD = out->GetPointData();
  const std::string base = expectedName ? expectedName : "";
  const bool dropsSiblings = c.Name == Naming::Suffixed || c.Name == Naming::EmptyBase ||
    c.Name == Naming::TabBase;
  int kept = 0;
  for (int i = 0; i < inPD->GetNumberOfArrays(); ++i)
  {
    vtkAbstractArray* array = inPD->GetAbstractArray(i);
    const char* name = array->GetName();
    const char* selectedName = SelectedName(c.Name);
    bool dropped = name == nullptr ? c.Name == Naming::Unnamed && array == inPD->GetVectors()
                                   : selectedName && std::string(name) == selectedName;
    if (dropsSiblings && name && vtkDataArray::SafeDownCast(array) &&
      std::strncmp(name, base.c_str(), base.size()) == 0)
    {
      dropped = true;
    }
    bool present = false;
    for (int j = 0; j < outPD->GetNumberOfArrays(); ++j)
    {
      present = present || outPD->GetAbstractArray(j) == array;
    }
    EXPECT_EQ(present, !dropped) << "point array '" << (name ? name : "<unnamed>") << "'";
    kept += dropped ? 0 : 1;
  }
  EXPECT_EQ(outPD->GetNumberOfArrays(), kept + 1);
  EXPECT_EQ(out->GetCellData()->GetNumberOfArrays(), in->GetCellData()->GetNumberOfArrays());
  EXPECT_EQ(out->GetFieldData()->GetNumberOfArrays(), in->GetFieldData()->GetNumberOfArrays());
}

/// A leaf that does not qualify: the output stays as the executive made
/// it, empty apart from the field data the executive passes on.
void ExpectEmptyLeaf(vtkDataSet* in, vtkDataObject* outObject)
{
  auto* out = vtkDataSet::SafeDownCast(outObject);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out->GetClassName()), in->GetClassName());
  EXPECT_EQ(out->GetNumberOfPoints(), 0);
  EXPECT_EQ(out->GetPointData()->GetNumberOfArrays(), 0);
  EXPECT_EQ(out->GetCellData()->GetNumberOfArrays(), 0);
  vtkFieldData* inFD = in->GetFieldData();
  vtkFieldData* outFD = out->GetFieldData();
  ASSERT_EQ(outFD->GetNumberOfArrays(), inFD->GetNumberOfArrays());
  for (int i = 0; i < inFD->GetNumberOfArrays(); ++i)
  {
    EXPECT_EQ(outFD->GetAbstractArray(i), inFD->GetAbstractArray(i));
  }
}

/// Counts error and warning events of an object.
struct EventCounter
{
  int Count = 0;
  void Observe(vtkObject*, unsigned long, void*) { ++this->Count; }
};

void RunCase(const Case& c, vtkCountingOutputWindow* messages)
{
  SCOPED_TRACE(c.Describe());
  messages->Messages.clear();
  vtkSmartPointer<vtkDataObject> input = MakeInput(c);
  const std::vector<vtkDataSet*> inLeaves = Leaves(input);

  std::vector<DataSnapshot> before;
  std::vector<vtkSmartPointer<vtkDataArray>> pristine;
  std::vector<std::vector<long double>> pristineValues;
  auto filter = vtkSmartPointer<vtkDilatrixFilter>::New();
  filter->SetInputData(input);
  const char* name = SelectedName(c.Name);
  if (c.Name == Naming::Unnamed)
  {
    filter->SetInputArrayToProcess(0, 0, 0, c.Association, vtkDataSetAttributes::VECTORS);
  }
  else
  {
    filter->SetInputArrayToProcess(0, 0, 0, c.Association, name);
  }
  filter->SetScaleFactor(c.Factor);
  const double stored = Clamped(c.Factor);
  EXPECT_TRUE(Same(filter->GetScaleFactor(), stored));

  for (vtkDataSet* leaf : inLeaves)
  {
    ASSERT_NE(leaf, nullptr);
    before.push_back(Snap(leaf));
    vtkDataArray* selected = c.Name == Naming::Unnamed
      ? leaf->GetPointData()->GetVectors()
      : leaf->GetPointData()->GetArray(name);
    const bool qualifies = c.Array && selected &&
      c.Association == vtkDataObject::FIELD_ASSOCIATION_POINTS &&
      selected->GetNumberOfComponents() == 3;
    vtkSmartPointer<vtkDataArray> copy;
    if (qualifies)
    {
      copy.TakeReference(selected->NewInstance());
      copy->DeepCopy(selected);
      pristineValues.push_back(Snap(selected).Numbers);
    }
    else
    {
      pristineValues.emplace_back();
    }
    pristine.push_back(copy);
  }

  EventCounter events;
  filter->AddObserver(vtkCommand::ErrorEvent, &events, &EventCounter::Observe);
  filter->AddObserver(vtkCommand::WarningEvent, &events, &EventCounter::Observe);
  filter->Update();

  EXPECT_EQ(events.Count, 0);
  EXPECT_TRUE(messages->Messages.empty()) << messages->Messages.front();
  vtkDataObject* output = filter->GetOutputDataObject(0);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(std::string(output->GetClassName()), input->GetClassName());

  const std::vector<vtkDataObject*> outLeaves = MatchingLeaves(input, output);
  ASSERT_EQ(outLeaves.size(), inLeaves.size());
  for (size_t i = 0; i < inLeaves.size(); ++i)
  {
    SCOPED_TRACE("leaf " + std::to_string(i) + " (" + inLeaves[i]->GetClassName() + ")");
    EXPECT_EQ(Difference(before[i], Snap(inLeaves[i])), "") << "input changed";
    if (pristine[i])
    {
      auto* out = vtkDataSet::SafeDownCast(outLeaves[i]);
      ASSERT_NE(out, nullptr);
      ExpectScaledLeaf(c, inLeaves[i], out, pristine[i], pristineValues[i], stored);
    }
    else
    {
      ExpectEmptyLeaf(inLeaves[i], outLeaves[i]);
    }
  }
}

const DataKind kAllData[] = { DataKind::Image, DataKind::Rectilinear, DataKind::Structured,
  DataKind::Poly, DataKind::Unstructured, DataKind::MultiBlock,
  DataKind::PartitionedCollection };
const DataKind kLeafData[] = { DataKind::Image, DataKind::Rectilinear, DataKind::Structured,
  DataKind::Poly, DataKind::Unstructured };
const int kAllAssociations[] = { vtkDataObject::FIELD_ASSOCIATION_POINTS,
  vtkDataObject::FIELD_ASSOCIATION_CELLS, vtkDataObject::FIELD_ASSOCIATION_NONE };

/// The whole matrix.
std::vector<Case> AllCases()
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double factors[] = { nan, -nan, inf, -inf, -0.0, 0.0, 5.0, -7.0, 0.5, -1.0, 1.0, 1e-300,
    -0.3, std::numeric_limits<double>::max() };

  std::vector<const ArrayKind*> arrays;
  for (const ArrayKind& kind : AllArrayKinds())
  {
    arrays.push_back(&kind);
  }
  std::vector<const ArrayKind*> arraysAndStrings = arrays;
  arraysAndStrings.push_back(nullptr);

  std::vector<Case> cases;
  // Shapes: every data set type, value type, component count and
  // association, named plainly and with a suffix.
  for (DataKind data : kAllData)
  {
    for (const ArrayKind* array : arraysAndStrings)
    {
      for (int components = 0; components <= 9; ++components)
      {
        for (int association : kAllAssociations)
        {
          const Naming naming = components % 2 ? Naming::Plain : Naming::Suffixed;
          cases.push_back({ data, array, components, association, Values::Ramp, 0.5, naming, false });
        }
      }
    }
  }
  // Values: extreme and non-finite contents under every factor.
  for (DataKind data : { DataKind::Poly, DataKind::MultiBlock })
  {
    for (const ArrayKind* array : arrays)
    {
      for (Values values : { Values::Ramp, Values::Extremes, Values::NonFinite })
      {
        for (double factor : factors)
        {
          cases.push_back({ data, array, 3, vtkDataObject::FIELD_ASSOCIATION_POINTS, values,
            factor, Naming::Suffixed, false });
        }
      }
    }
  }
  // Names and selection: empty and tab base names, unnamed arrays chosen
  // as vectors, a name no array has.
  for (DataKind data : kAllData)
  {
    for (const ArrayKind* array : arraysAndStrings)
    {
      for (Naming naming : { Naming::EmptyBase, Naming::TabBase, Naming::Unnamed, Naming::Missing })
      {
        if (naming == Naming::Unnamed && !array)
        {
          continue; // only data arrays can be made the active vectors
        }
        for (int association :
          { vtkDataObject::FIELD_ASSOCIATION_POINTS, vtkDataObject::FIELD_ASSOCIATION_CELLS })
        {
          cases.push_back(
            { data, array, 3, association, Values::Extremes, -1.0, naming, false });
        }
      }
    }
  }
  // Data sets without points.
  for (DataKind data : kLeafData)
  {
    for (const ArrayKind* array : arraysAndStrings)
    {
      for (double factor : { 0.5, nan, -inf })
      {
        cases.push_back({ data, array, 3, vtkDataObject::FIELD_ASSOCIATION_POINTS,
          Values::NonFinite, factor, Naming::Suffixed, true });
      }
    }
  }
  return cases;
}

/// Failed assertions of the running test so far.
int FailedAssertions()
{
  const ::testing::TestResult* result =
    ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i)
  {
    failed += result->GetTestPartResult(i).failed() ? 1 : 0;
  }
  return failed;
}

TEST(BadInputMatrix, EveryInputIsHandledSilentlyAndLeftUnchanged)
{
  vtkNew<vtkCountingOutputWindow> messages;
  vtkOutputWindow* previous = vtkOutputWindow::GetInstance();
  previous->Register(nullptr);
  vtkOutputWindow::SetInstance(messages);

  const std::vector<Case> cases = AllCases();
  int failedCases = 0;
  for (const Case& c : cases)
  {
    const int failuresBefore = FailedAssertions();
    RunCase(c, messages);
    failedCases += FailedAssertions() > failuresBefore ? 1 : 0;
    if (failedCases > 20)
    {
      ADD_FAILURE() << "stopping after 20 failing cases";
      break;
    }
  }
  vtkOutputWindow::SetInstance(previous);
  previous->UnRegister(nullptr);
  std::cout << "bad-input matrix: " << cases.size() << " cases tried" << std::endl;
  EXPECT_GT(cases.size(), 5000u);
}

} // namespace
