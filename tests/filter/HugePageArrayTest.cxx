// Large products live in memory marked for transparent huge pages, and stay
// ordinary VTK arrays all the same: the same values as with VTK's own
// allocation, shallow and deep copies, resizing and appending downstream,
// the memory size VTK reports, and the memory freed with the array (the
// sanitizer build's leak check holds the last one).

#include "DilatrixHugePageMemory.h"
#include "FilterFixtures.h"

#include <vtkAppendFilter.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIntArray.h>
#include <vtkSOADataArrayTemplate.h>
#include <vtkUnstructuredGrid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace
{

/// Tuples enough for every buffer of the product to pass the threshold,
/// for AOS and SOA layouts of 4-byte values alike.
constexpr vtkIdType LargeTuples = 700000;

/// Turns transparent huge pages off for this process while it lives, as a
/// user can for a whole ParaView session.
class HugePagesOffInThisProcess
{
public:
  HugePagesOffInThisProcess()
  {
#ifdef __linux__
    this->WasOff = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1;
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
#endif
  }
  ~HugePagesOffInThisProcess()
  {
#ifdef __linux__
    prctl(PR_SET_THP_DISABLE, this->WasOff ? 1 : 0, 0, 0, 0);
#endif
  }

private:
  bool WasOff = false;
};

/// Whether this process can be given huge-page memory now (the machine's
/// setting and free memory decide).
bool HugePagesOnOffer()
{
  void* probe = dilatrix::AllocateHugePageBuffer(dilatrix::HugePageThresholdBytes);
  std::free(probe);
  return probe != nullptr;
}

/// The flags the kernel lists for the mapping holding `address`.
std::string MappingFlags(const void* address)
{
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line))
  {
    std::uintptr_t low = 0, high = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> low >> dash >> high && dash == '-')
    {
      inside = low <= where && where < high;
    }
    else if (inside && line.rfind("VmFlags:", 0) == 0)
    {
      return line.substr(8) + " ";
    }
  }
  return std::string();
}

bool MarkedForHugePages(const void* address)
{
  const std::string flags = MappingFlags(address);
  return flags.find(" hg ") != std::string::npos;
}

/// A poly data set of `tuples` points carrying `array` filled with values
/// of both signs, named "disp [1]".
template <typename ArrayT>
vtkSmartPointer<vtkPolyData> LargeInput(vtkIdType tuples)
{
  auto input = fixtures::Points(tuples);
  auto array = vtkSmartPointer<ArrayT>::New();
  array->SetName("disp [1]");
  array->SetNumberOfComponents(3);
  array->SetNumberOfTuples(tuples);
  for (vtkIdType t = 0; t < tuples; ++t)
  {
    for (int c = 0; c < 3; ++c)
    {
      array->SetTypedComponent(t, c,
        static_cast<typename ArrayT::ValueType>(((t * 7 + c * 13) % 2001) - 1000) /
          static_cast<typename ArrayT::ValueType>(8));
    }
  }
  input->GetPointData()->AddArray(array);
  return input;
}

/// The address of the first huge page inside the values of `array`: the
/// start of an AOS product, which is aligned, the first 2 MiB boundary in
/// an SOA product's interleaved buffer.
const void* FirstHugePage(vtkDataArray* array)
{
  const auto start = reinterpret_cast<std::uintptr_t>(array->GetVoidPointer(0));
  const std::uintptr_t page = dilatrix::HugePageBytes;
  return reinterpret_cast<const void*>((start + page - 1) / page * page);
}

/// Every value of `array`, bit for bit, in tuple order.
template <typename ArrayT>
std::vector<typename ArrayT::ValueType> TypedValues(vtkDataArray* array)
{
  auto* typed = vtkArrayDownCast<ArrayT>(array);
  EXPECT_NE(typed, nullptr);
  std::vector<typename ArrayT::ValueType> values;
  if (!typed)
  {
    return values;
  }
  for (vtkIdType t = 0; t < typed->GetNumberOfTuples(); ++t)
  {
    for (int c = 0; c < typed->GetNumberOfComponents(); ++c)
    {
      values.push_back(typed->GetTypedComponent(t, c));
    }
  }
  return values;
}

template <typename V>
bool SameBits(const std::vector<V>& a, const std::vector<V>& b)
{
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(V)) == 0;
}

/// Products of `input` made once with huge pages on offer and once with
/// them turned off for the process: the same bits, the same ranges; only the
/// first lives in 2 MiB-aligned memory marked for huge pages.
template <typename ArrayT>
void ExpectSameProductsEitherWay()
{
  SCOPED_TRACE(vtkSmartPointer<ArrayT>::New()->GetClassName());
  auto input = LargeInput<ArrayT>(LargeTuples);
  std::vector<typename ArrayT::ValueType> ordinary;
  double ordinaryRange[4][2];
  {
    HugePagesOffInThisProcess off;
    auto filter = fixtures::Run(input, "disp [1]", -0.75);
    vtkDataArray* product = fixtures::Output(filter)->GetPointData()->GetArray("disp");
    ASSERT_NE(product, nullptr);
    ordinary = TypedValues<ArrayT>(product);
    for (int c = -1; c < 3; ++c)
    {
      product->GetRange(ordinaryRange[c + 1], c);
    }
  }

  auto filter = fixtures::Run(input, "disp [1]", -0.75);
  vtkDataArray* product = fixtures::Output(filter)->GetPointData()->GetArray("disp");
  ASSERT_NE(product, nullptr);
  EXPECT_STREQ(product->GetClassName(), input->GetPointData()->GetArray(0)->GetClassName());
  EXPECT_TRUE(SameBits(TypedValues<ArrayT>(product), ordinary));
  for (int c = -1; c < 3; ++c)
  {
    EXPECT_EQ(product->GetRange(c)[0], ordinaryRange[c + 1][0]) << c;
    EXPECT_EQ(product->GetRange(c)[1], ordinaryRange[c + 1][1]) << c;
  }
  // The products themselves, against the input.
  vtkDataArray* source = input->GetPointData()->GetArray("disp [1]");
  EXPECT_EQ(product->GetComponent(12345, 2),
    static_cast<double>(static_cast<typename ArrayT::ValueType>(source->GetComponent(12345, 2) * -0.75)));

  if (!HugePagesOnOffer())
  {
    GTEST_SKIP() << "this machine offers no transparent huge pages now";
  }
  const void* page = FirstHugePage(product);
  if (vtkArrayDownCast<vtkAOSDataArrayTemplate<typename ArrayT::ValueType>>(product))
  {
    EXPECT_EQ(page, product->GetVoidPointer(0)) << "an AOS product starts on a huge page";
  }
  EXPECT_TRUE(MarkedForHugePages(page)) << "flags:" << MappingFlags(page);
}

TEST(HugePageProducts, AreBitIdenticalToThoseInVTKsOwnAllocation)
{
  ExpectSameProductsEitherWay<vtkDoubleArray>();
  ExpectSameProductsEitherWay<vtkFloatArray>();
  ExpectSameProductsEitherWay<vtkIntArray>();
  ExpectSameProductsEitherWay<vtkSOADataArrayTemplate<double>>();
  ExpectSameProductsEitherWay<vtkSOADataArrayTemplate<float>>();
}

TEST(HugePageProducts, SmallArraysTakeVTKsOwnAllocation)
{
  // Below the threshold a huge page cannot be filled.
  const vtkIdType tuples = dilatrix::HugePageThresholdBytes / (3 * sizeof(double)) - 1;
  vtkNew<vtkDoubleArray> aos;
  aos->SetNumberOfComponents(3);
  EXPECT_FALSE(dilatrix::AllocateTuples(aos, tuples));
  EXPECT_EQ(aos->GetNumberOfTuples(), tuples);
  vtkNew<vtkSOADataArrayTemplate<double>> soa;
  soa->SetNumberOfComponents(3);
  EXPECT_FALSE(dilatrix::AllocateTuples(soa, tuples));
  EXPECT_EQ(soa->GetNumberOfTuples(), tuples);
}

TEST(HugePageProducts, AnSOAProductCanBeShallowCopiedIntoAFreshArray)
{
  // The product keeps VTK's interleaved buffer; per-component buffers would
  // abort here.
  auto input = LargeInput<vtkSOADataArrayTemplate<double>>(LargeTuples);
  auto filter = fixtures::Run(input, "disp [1]", 0.5);
  vtkDataArray* product = fixtures::Output(filter)->GetPointData()->GetArray("disp");
  ASSERT_NE(product, nullptr);
  vtkNew<vtkSOADataArrayTemplate<double>> copy;
  copy->ShallowCopy(product);
  ASSERT_EQ(copy->GetNumberOfTuples(), LargeTuples);
  EXPECT_EQ(copy->GetVoidPointer(0), product->GetVoidPointer(0));
  EXPECT_EQ(copy->GetTypedComponent(LargeTuples - 1, 2), product->GetComponent(LargeTuples - 1, 2));
}

/// The filter's large double product, the filter kept alive beside it.
struct LargeProduct
{
  vtkSmartPointer<vtkPolyData> Input = LargeInput<vtkDoubleArray>(LargeTuples);
  vtkSmartPointer<vtkDilatrixFilter> Filter = fixtures::Run(Input, "disp [1]", 0.5);
  vtkDataArray* Product() const { return fixtures::Output(this->Filter)->GetPointData()->GetArray("disp"); }
  double Expected(vtkIdType t, int c) const
  {
    return this->Input->GetPointData()->GetArray("disp [1]")->GetComponent(t, c) * 0.5;
  }
};

TEST(HugePageProducts, OutliveTheFilterInAShallowCopyAndCopyDeeply)
{
  vtkNew<vtkPolyData> shallow;
  vtkNew<vtkPolyData> deep;
  vtkSmartPointer<vtkPolyData> input;
  const void* buffer = nullptr;
  {
    LargeProduct large;
    input = large.Input;
    buffer = large.Product()->GetVoidPointer(0);
    shallow->ShallowCopy(fixtures::Output(large.Filter));
    deep->DeepCopy(fixtures::Output(large.Filter));
    // The filter and its output go; the shallow copy keeps the memory.
  }
  vtkDataArray* shared = shallow->GetPointData()->GetArray("disp");
  vtkDataArray* copied = deep->GetPointData()->GetArray("disp");
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(shared->GetVoidPointer(0), buffer);
  EXPECT_NE(copied->GetVoidPointer(0), buffer);
  vtkDataArray* source = input->GetPointData()->GetArray("disp [1]");
  for (vtkIdType t : { vtkIdType(0), vtkIdType(1), LargeTuples / 2, LargeTuples - 1 })
  {
    for (int c = 0; c < 3; ++c)
    {
      EXPECT_EQ(shared->GetComponent(t, c), source->GetComponent(t, c) * 0.5);
      EXPECT_EQ(copied->GetComponent(t, c), source->GetComponent(t, c) * 0.5);
    }
  }
}

TEST(HugePageProducts, GrowShrinkAndSqueezeAsAnyArray)
{
  LargeProduct large;
  vtkDataArray* product = large.Product();
  // Growing past the end reallocates (VTK's realloc of free()-able memory).
  for (int i = 0; i < 1000; ++i)
  {
    product->InsertNextTuple3(i, -i, 0.25 * i);
  }
  ASSERT_EQ(product->GetNumberOfTuples(), LargeTuples + 1000);
  EXPECT_EQ(product->GetComponent(LargeTuples + 999, 1), -999.0);
  EXPECT_EQ(product->GetComponent(LargeTuples - 1, 2), large.Expected(LargeTuples - 1, 2));
  EXPECT_EQ(product->GetComponent(7, 0), large.Expected(7, 0));
  product->Squeeze();
  EXPECT_EQ(product->GetComponent(LargeTuples + 500, 2), 125.0);
  // Shrinking keeps the first tuples.
  ASSERT_TRUE(product->Resize(10));
  EXPECT_EQ(product->GetNumberOfTuples(), 10);
  EXPECT_EQ(product->GetComponent(9, 1), large.Expected(9, 1));
  // And a new size from scratch.
  product->SetNumberOfTuples(2 * LargeTuples);
  product->SetComponent(2 * LargeTuples - 1, 0, 3.0);
  EXPECT_EQ(product->GetComponent(2 * LargeTuples - 1, 0), 3.0);
  product->Initialize();
  EXPECT_EQ(product->GetNumberOfTuples(), 0);
}

TEST(HugePageProducts, AppendDownstream)
{
  LargeProduct first;
  LargeProduct second;
  vtkNew<vtkAppendFilter> append;
  append->AddInputConnection(first.Filter->GetOutputPort());
  append->AddInputConnection(second.Filter->GetOutputPort());
  append->Update();
  vtkDataArray* appended = append->GetOutput()->GetPointData()->GetArray("disp");
  ASSERT_NE(appended, nullptr);
  ASSERT_EQ(appended->GetNumberOfTuples(), 2 * LargeTuples);
  for (vtkIdType t : { vtkIdType(0), LargeTuples - 1, LargeTuples, 2 * LargeTuples - 1 })
  {
    const vtkIdType own = t % LargeTuples;
    EXPECT_EQ(appended->GetComponent(t, 1), first.Expected(own, 1)) << t;
  }
}

TEST(HugePageProducts, ReportTheMemorySizeOfAnOrdinaryArray)
{
  LargeProduct large;
  vtkDataArray* product = large.Product();
  vtkSmartPointer<vtkDataArray> ordinary;
  ordinary.TakeReference(product->NewInstance());
  ordinary->DeepCopy(product);
  EXPECT_EQ(product->GetActualMemorySize(), ordinary->GetActualMemorySize());
  EXPECT_EQ(product->GetActualMemorySize(),
    static_cast<unsigned long>(std::ceil(LargeTuples * 3 * sizeof(double) / 1024.0)));
  EXPECT_EQ(product->GetSize(), 3 * LargeTuples);
}

//------------------------------------------------------------------------------
// When huge pages are worth asking for.

struct PolicyCase
{
  const char* Label;
  const char* Enabled;
  const char* Defrag;
  bool ExpectEnabled;
  bool ExpectCompaction;
};

std::ostream& operator<<(std::ostream& os, const PolicyCase& c)
{
  return os << c.Label;
}

class HugePagePolicyText : public ::testing::TestWithParam<PolicyCase>
{
};

TEST_P(HugePagePolicyText, IsReadFromTheBracketedWords)
{
  const PolicyCase& c = GetParam();
  const dilatrix::HugePagePolicy policy = dilatrix::ParseHugePagePolicy(c.Enabled, c.Defrag);
  EXPECT_EQ(policy.Enabled, c.ExpectEnabled);
  EXPECT_EQ(policy.FaultMayCompact, c.ExpectCompaction);
}

INSTANTIATE_TEST_SUITE_P(Settings, HugePagePolicyText,
  ::testing::Values(
    PolicyCase{ "MadviseMadvise", "always [madvise] never\n",
      "always defer defer+madvise [madvise] never\n", true, true },
    PolicyCase{ "AlwaysDefer", "[always] madvise never\n",
      "always [defer] defer+madvise madvise never\n", true, false },
    PolicyCase{ "MadviseDeferMadvise", "always [madvise] never\n",
      "always defer [defer+madvise] madvise never\n", true, true },
    PolicyCase{ "MadviseNoDefrag", "always [madvise] never\n",
      "always defer defer+madvise madvise [never]\n", true, false },
    PolicyCase{ "Never", "always madvise [never]\n", "[always] defer defer+madvise madvise never\n",
      false, true },
    PolicyCase{ "Unreadable", "", "", false, true }),
  [](const ::testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.Label); });

TEST(HugePageBlocks, AreCountedFromTheBuddyListsOutsideDMA)
{
  const char* buddyinfo =
    "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
    "Node 0, zone    DMA32      2      2      2      4      2      3      0      1      1      3    752 \n"
    "Node 0, zone   Normal  29146  21717  13690   9262   5764   3485   2281   1287    704    270    166 \n";
  // DMA32: 3 + 2 * 752; Normal: 270 + 2 * 166.
  EXPECT_EQ(dilatrix::FreeHugePageBlocks(buddyinfo), 3 + 2 * 752 + 270 + 2 * 166);
  EXPECT_EQ(dilatrix::FreeHugePageBlocks(
              "Node 0, zone   Normal    100     50      0      0      0      0      0      0      0      0      0\n"),
    0);
  EXPECT_EQ(dilatrix::FreeHugePageBlocks(""), -1);
  EXPECT_EQ(dilatrix::FreeHugePageBlocks("no such lines\n"), -1);
}

TEST(HugePageBlocks, AFragmentedMachineGetsOrdinaryPagesWhereFaultsWouldCompact)
{
  const dilatrix::HugePagePolicy compacting{ true, true };
  const dilatrix::HugePagePolicy deferring{ true, false };
  const dilatrix::HugePagePolicy off{ false, false };
  // Twice the blocks needed, or more.
  EXPECT_TRUE(dilatrix::HugePagesWorthTrying(compacting, 24, 12));
  EXPECT_FALSE(dilatrix::HugePagesWorthTrying(compacting, 23, 12));
  EXPECT_FALSE(dilatrix::HugePagesWorthTrying(compacting, -1, 1));
  // Faults that never wait for compaction need no free blocks.
  EXPECT_TRUE(dilatrix::HugePagesWorthTrying(deferring, 0, 12));
  EXPECT_TRUE(dilatrix::HugePagesWorthTrying(deferring, -1, 12));
  EXPECT_FALSE(dilatrix::HugePagesWorthTrying(off, 1000, 1));
}

TEST(HugePageBlocks, NoneForAProcessThatTurnedHugePagesOff)
{
  HugePagesOffInThisProcess off;
  EXPECT_EQ(dilatrix::AllocateHugePageBuffer(dilatrix::HugePageThresholdBytes), nullptr);
  vtkNew<vtkDoubleArray> array;
  array->SetNumberOfComponents(3);
  EXPECT_FALSE(dilatrix::AllocateTuples(array, LargeTuples));
  EXPECT_EQ(array->GetNumberOfTuples(), LargeTuples);
}

} // namespace
