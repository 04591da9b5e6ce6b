// A filter created and driven only through client-server streams, the way
// the host's server manager drives it, computes what a filter driven
// through C++ computes.

#include "BindingFixtures.h"

#include "vtkDilatrixFilter.h"

#include <vtkAbstractArray.h>
#include <vtkClientServerID.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationDoubleVectorKey.h>
#include <vtkInformationInformationVectorKey.h>
#include <vtkInformationIterator.h>
#include <vtkInformationKey.h>
#include <vtkInformationVector.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTrivialProducer.h>

#include <cstring>
#include <sstream>
#include <string>

namespace
{

using binding_test::NewHostInterpreter;

// SetTuple converts the doubles to the array's own type, so integer arrays lose the fraction. With
// scale 40 and i = 2 the tuple is 20, 160, -13.33, and vtkIntArray keeps -13 as the last
// component. The divisor starts at 1 and is never zero.
template <typename ArrayType>
void AddVectors(vtkPolyData* data, const char* name, double scale)
{
  vtkNew<ArrayType> array;
  array->SetName(name);
  array->SetNumberOfComponents(3);
  // The length comes from the data set, so its points must be set before this is called; otherwise
  // the array would be empty.
  const vtkIdType points = data->GetNumberOfPoints();
  array->SetNumberOfTuples(points);
  for (vtkIdType i = 0; i < points; ++i)
  {
    const double t = static_cast<double>(i);
    const double tuple[3] = { scale * (t - 1.5), scale * t * t, -scale / (t + 1.0) };
    array->SetTuple(i, tuple);
  }
  data->GetPointData()->AddArray(array);
}

/// Five points with a bracketed vector family ("disp [1]", "disp [2]"), a
/// plain vector field, a scalar field and an integer vector field.
vtkSmartPointer<vtkPolyData> MakeData()
{
  auto data = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  for (int i = 0; i < 5; ++i)
  {
    points->InsertNextPoint(i, 0.5 * i, -i);
  }
  data->SetPoints(points);
  AddVectors<vtkDoubleArray>(data, "disp [1]", 0.1);
  AddVectors<vtkFloatArray>(data, "disp [2]", 0.7);
  AddVectors<vtkDoubleArray>(data, "velocity", 3.0);
  AddVectors<vtkIntArray>(data, "counts", 40.0);
  vtkNew<vtkDoubleArray> temperature;
  // The component count is left at VTK's default of one, which makes this a scalar field.
  temperature->SetName("temperature");
  temperature->SetNumberOfTuples(5);
  temperature->FillValue(293.0);
  data->GetPointData()->AddArray(temperature);
  return data;
}

::testing::AssertionResult SameInformation(vtkInformation* expected, vtkInformation* actual);

::testing::AssertionResult SameKeyValue(
  vtkInformationKey* key, vtkInformation* expected, vtkInformation* actual)
{
  // The key comes from a walk over expected, so only actual can lack it.
  if (!actual->Has(key))
  {
    return ::testing::AssertionFailure() << "missing key " << key->GetName();
  }
  if (auto* doubles = vtkInformationDoubleVectorKey::SafeDownCast(key))
  {
    // The lengths are compared first so that memcmp stays within both vectors. Comparing bytes
    // makes equal NaN patterns match and tells 0.0 from -0.0.
    const int length = doubles->Length(expected);
    if (doubles->Length(actual) != length ||
      std::memcmp(doubles->Get(expected), doubles->Get(actual), sizeof(double) * length) != 0)
    {
      return ::testing::AssertionFailure() << "values differ for " << key->GetName();
    }
    return ::testing::AssertionSuccess();
  }
  if (auto* nested = vtkInformationInformationVectorKey::SafeDownCast(key))
  {
    // Nested entries are compared by content, through SameInformation, which calls back into this
    // function for each key. vtkDataArray caches its per-component ranges in this form.
    vtkInformationVector* e = nested->Get(expected);
    vtkInformationVector* a = nested->Get(actual);
    if (e->GetNumberOfInformationObjects() != a->GetNumberOfInformationObjects())
    {
      return ::testing::AssertionFailure() << "entry counts differ for " << key->GetName();
    }
    for (int i = 0; i < e->GetNumberOfInformationObjects(); ++i)
    {
      auto same = SameInformation(e->GetInformationObject(i), a->GetInformationObject(i));
      if (!same)
      {
        // Each level adds its place as the failure passes outwards, so the message reads from the
        // innermost key to the array that SameOutput names.
        return same << " in entry " << i << " of " << key->GetName();
      }
    }
    return ::testing::AssertionSuccess();
  }
  // Other kinds of key have no typed comparison here; they count as equal when they print the same
  // text.
  std::ostringstream e;
  std::ostringstream a;
  key->Print(e, expected);
  key->Print(a, actual);
  if (e.str() != a.str())
  {
    return ::testing::AssertionFailure() << "values differ for " << key->GetName();
  }
  return ::testing::AssertionSuccess();
}

/// Whether both hold the same keys with the same values.
::testing::AssertionResult SameInformation(vtkInformation* expected, vtkInformation* actual)
{
  // With equal counts, finding each expected key in actual proves that the key sets are the same,
  // so one walk is enough.
  if (expected->GetNumberOfKeys() != actual->GetNumberOfKeys())
  {
    return ::testing::AssertionFailure() << "key counts differ";
  }
  vtkNew<vtkInformationIterator> keys;
  // The weak form takes no reference; the caller keeps expected alive during the walk.
  keys->SetInformationWeak(expected);
  for (keys->InitTraversal(); !keys->IsDoneWithTraversal(); keys->GoToNextItem())
  {
    auto same = SameKeyValue(keys->GetCurrentKey(), expected, actual);
    if (!same)
    {
      return same;
    }
  }
  return ::testing::AssertionSuccess();
}

/// Whether two outputs hold the same points and the same point arrays, value
/// for value and bit for bit, with the same active vectors and the same
/// cached ranges.
::testing::AssertionResult SameOutput(vtkPolyData* expected, vtkPolyData* actual)
{
  if (!expected || !actual)
  {
    return ::testing::AssertionFailure() << "an output is missing";
  }
  if (expected->GetNumberOfPoints() != actual->GetNumberOfPoints())
  {
    return ::testing::AssertionFailure() << "point counts differ";
  }
  vtkPointData* e = expected->GetPointData();
  vtkPointData* a = actual->GetPointData();
  if (e->GetNumberOfArrays() != a->GetNumberOfArrays())
  {
    return ::testing::AssertionFailure() << "array counts differ";
  }
  vtkDataArray* eVectors = e->GetVectors();
  vtkDataArray* aVectors = a->GetVectors();
  // The negations differ when just one side has active vectors. The names are read only when both
  // have them, and two outputs without any count as equal.
  if (!eVectors != !aVectors ||
    (eVectors && std::string(eVectors->GetName()) != aVectors->GetName()))
  {
    return ::testing::AssertionFailure() << "active vectors differ";
  }
  for (int i = 0; i < e->GetNumberOfArrays(); ++i)
  {
    vtkDataArray* ea = e->GetArray(i);
    vtkDataArray* aa = a->GetArray(i);
    // Arrays are paired by index, so their order matters too. Matching shapes keep the component
    // loops below within both arrays.
    if (std::string(ea->GetName()) != aa->GetName() || ea->GetDataType() != aa->GetDataType() ||
      ea->GetNumberOfComponents() != aa->GetNumberOfComponents() ||
      ea->GetNumberOfTuples() != aa->GetNumberOfTuples())
    {
      return ::testing::AssertionFailure() << "array " << i << " differs in shape";
    }
    for (vtkIdType t = 0; t < ea->GetNumberOfTuples(); ++t)
    {
      for (int c = 0; c < ea->GetNumberOfComponents(); ++c)
      {
        const double ev = ea->GetComponent(t, c);
        const double av = aa->GetComponent(t, c);
        if (std::memcmp(&ev, &av, sizeof ev) != 0)
        {
          return ::testing::AssertionFailure() << "array " << ea->GetName() << " differs";
        }
      }
    }
    // Asked before GetInformation, which would create an empty information object on an array that
    // has none and so hide the difference.
    if (ea->HasInformation() != aa->HasInformation())
    {
      return ::testing::AssertionFailure() << "array " << ea->GetName() << " information";
    }
    if (ea->HasInformation())
    {
      auto same = SameInformation(ea->GetInformation(), aa->GetInformation());
      if (!same)
      {
        return same << " on array " << ea->GetName();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

/// The server side of a pipeline source and the filter, kept by id in the
/// interpreter like the host keeps its objects.
class StreamDrivenFilter
{
public:
  StreamDrivenFilter(vtkClientServerInterpreter* interpreter, vtkPolyData* data)
    : Interpreter(interpreter)
  {
    // Ids 1 and 3 are the producer and its output port; 2 is the filter, held in the member
    // Filter. The destructor releases the same three numbers.
    const vtkClientServerID producer(1);
    const vtkClientServerID port(3);
    vtkClientServerStream setUp;
    setUp << vtkClientServerStream::New << "vtkTrivialProducer" << producer
          << vtkClientServerStream::End;
    setUp << vtkClientServerStream::Invoke << producer << "SetOutput"
          << static_cast<vtkObjectBase*>(data) << vtkClientServerStream::End;
    setUp << vtkClientServerStream::New << "vtkDilatrixFilter" << this->Filter
          << vtkClientServerStream::End;
    setUp << vtkClientServerStream::Invoke << producer << "GetOutputPort" << vtkTypeInt32(0)
          << vtkClientServerStream::End;
    // LastResult stands for the reply to the message just before, so this must directly follow
    // GetOutputPort. It stores the port under an id that SetInputConnection can then name.
    setUp << vtkClientServerStream::Assign << port << vtkClientServerStream::LastResult
          << vtkClientServerStream::End;
    setUp << vtkClientServerStream::Invoke << this->Filter << "SetInputConnection"
          << vtkTypeInt32(0) << port << vtkClientServerStream::End;
    this->Process(setUp);
  }

  ~StreamDrivenFilter()
  {
    // The interpreter holds a reference to each object it created; the host
    // releases them with Delete messages when it drops its proxies.
    vtkClientServerStream tearDown;
    // Sent straight to the interpreter because Process drops streams after a failure, and the
    // objects must be released even then. The order is the reverse of their creation.
    for (const vtkTypeUInt32 id : { 3u, 2u, 1u })
    {
      tearDown << vtkClientServerStream::Delete << vtkClientServerID(id)
               << vtkClientServerStream::End;
    }
    this->Interpreter->ProcessStream(tearDown);
  }

  // A copy would send the Delete messages for the same ids a second time.
  StreamDrivenFilter(const StreamDrivenFilter&) = delete;
  StreamDrivenFilter& operator=(const StreamDrivenFilter&) = delete;

  // Failures are recorded, not asserted, because gtest's ASSERT macros cannot be used in a
  // constructor. Once false, this stays false.
  bool Succeeded = true;
  /// The interpreter's result of the first failed stream.
  std::string Failure;

  void Select(const char* arrayName)
  {
    vtkClientServerStream call;
    call << vtkClientServerStream::Invoke << this->Filter << "SetInputArrayToProcess"
         << vtkTypeInt32(0) << vtkTypeInt32(0) << vtkTypeInt32(0)
         << vtkTypeInt32(vtkDataObject::FIELD_ASSOCIATION_POINTS) << arrayName
         << vtkClientServerStream::End;
    this->Process(call);
  }

  /// Set the factor, update, and return the output the filter replies.
  vtkPolyData* Run(double factor)
  {
    // GetOutputDataObject must be the last message, since the code below reads the output from the
    // interpreter's last result. The returned pointer is borrowed from the filter, and a later Run
    // may change what it holds, so compare it before calling again. It is null if the reply holds
    // no vtkPolyData.
    vtkClientServerStream call;
    call << vtkClientServerStream::Invoke << this->Filter << "SetScaleFactor" << factor
         << vtkClientServerStream::End;
    call << vtkClientServerStream::Invoke << this->Filter << "Update"
         << vtkClientServerStream::End;
    call << vtkClientServerStream::Invoke << this->Filter << "GetOutputDataObject"
         << vtkTypeInt32(0) << vtkClientServerStream::End;
    this->Process(call);
    vtkObjectBase* output = nullptr;
    if (!this->Interpreter->GetLastResult().GetArgument(0, 0, &output))
    {
      // If the stream itself succeeded, Failure stays empty here: only Process fills it.
      this->Succeeded = false;
    }
    return vtkPolyData::SafeDownCast(output);
  }

private:
  void Process(const vtkClientServerStream& stream)
  {
    // After a first failure nothing more is sent, so Failure keeps the original cause and not an
    // error that follows from it.
    if (this->Succeeded && this->Interpreter->ProcessStream(stream) != 1)
    {
      this->Succeeded = false;
      std::ostringstream result;
      this->Interpreter->GetLastResult().Print(result);
      this->Failure = result.str();
    }
  }

  // Not owned. NewHostInterpreter keeps its interpreters until the program ends, so the destructor
  // can still use it.
  vtkClientServerInterpreter* Interpreter;
  const vtkClientServerID Filter{ 2 };
};

TEST(BindingPipeline, StreamDrivenFilterComputesWhatTheCxxDrivenFilterComputes)
{
  const auto interpreter = NewHostInterpreter();
  const vtkSmartPointer<vtkPolyData> data = MakeData();
  // Both pipelines read the same data object but have their own producer and filter, so neither
  // can pick up the other's settings.
  StreamDrivenFilter remote(interpreter, data);
  ASSERT_TRUE(remote.Succeeded) << remote.Failure;

  vtkNew<vtkTrivialProducer> producer;
  producer->SetOutput(data);
  vtkNew<vtkDilatrixFilter> local;
  local->SetInputConnection(producer->GetOutputPort());

  // Both filters live through all the cases, so each case also tests a change of settings. The
  // first three change only the factor; the later ones switch the array as well.
  struct
  {
    const char* Array;
    double Factor;
  } const cases[] = {
    { "disp [2]", 0.25 },
    { "disp [2]", 3.5 },
    { "disp [2]", -0.5 },
    { "velocity", 0.75 },
    { "counts", -1.0 },
    { "temperature", 0.5 },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::string(c.Array) + " * " + std::to_string(c.Factor));
    remote.Select(c.Array);
    vtkPolyData* remoteOutput = remote.Run(c.Factor);
    // Checked before the comparison, so that a failed stream is reported with the interpreter's
    // text and not as a missing output.
    ASSERT_TRUE(remote.Succeeded) << remote.Failure;

    local->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, c.Array);
    local->SetScaleFactor(c.Factor);
    local->Update();
    vtkPolyData* localOutput = vtkPolyData::SafeDownCast(local->GetOutputDataObject(0));

    EXPECT_TRUE(SameOutput(localOutput, remoteOutput));
  }

  // The comparisons above were between outputs that hold a product.
  remote.Select("disp [2]");
  vtkPolyData* output = remote.Run(0.25);
  ASSERT_NE(output, nullptr);
  // SameOutput also accepts two outputs that both lack active vectors, so their presence is
  // checked here.
  ASSERT_NE(output->GetPointData()->GetVectors(), nullptr);
  const double product = output->GetPointData()->GetVectors()->GetComponent(4, 1);
  // Point 4 of "disp [2]" has the second component 0.7 * 4 * 4 = 11.2, stored as a float, and a
  // quarter of it is 2.8. The inner cast repeats the rounding of the float array; the outer ones
  // make the check independent of whether the product is kept as float or double.
  EXPECT_EQ(static_cast<float>(product), static_cast<float>(0.25 * static_cast<float>(0.7 * 16)));
}

} // namespace
