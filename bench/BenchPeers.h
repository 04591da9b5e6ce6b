// The passes the filter is measured against: the memory-speed limits (a raw
// loop into a fresh buffer in 4 KiB pages, into a fresh buffer marked for
// huge pages, and into a buffer already touched, each plain and through
// vtkSMPTools), a straightforward per-tuple pass through the virtual
// vtkDataArray interface, and the calculator filter a user would pick
// instead.

#ifndef BenchPeers_h
#define BenchPeers_h

#include <vtkAOSDataArrayTemplate.h>
#include <vtkArrayCalculator.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <sys/mman.h>

namespace bench
{

/// The product exactly as the filter forms it for floating types.
template <typename T>
inline T Scaled(T value, double factor)
{
  return static_cast<T>(static_cast<double>(value) * factor);
}

/// Where a raw loop writes its products.
enum class Memory
{
  Fresh,          // a new buffer from malloc, faulted in 4 KiB pages
  FreshHugePages, // a new 2 MiB-aligned buffer marked for transparent huge pages
  Touched,        // a buffer allocated and written once beforehand
};

/// A new buffer of `bytes` in the given memory, released with free().
/// Huge-page buffers are marked whatever the filter would decide: they are
/// the limit the kernel can give (in a process that turned huge pages off,
/// the same as Fresh).
inline void* NewBuffer(Memory memory, std::size_t bytes)
{
  void* buffer = nullptr;
  if (memory == Memory::FreshHugePages)
  {
    if (posix_memalign(&buffer, std::size_t(2) << 20, bytes) != 0)
    {
      return nullptr;
    }
    madvise(buffer, bytes, MADV_HUGEPAGE);
    return buffer;
  }
  return std::malloc(bytes);
}

/// Raw loops over the input's values into a buffer allocated by the loop
/// itself, as the filter allocates its output: the fresh pages are part of
/// the cost (except for Memory::Touched, the memory-bandwidth limit). The
/// last buffer is kept until Release so the writes cannot be optimised away
/// and the result can be compared.
template <typename T>
class RawLoop
{
public:
  RawLoop(const T* input, vtkIdType numberOfValues, double factor)
    : Input(input)
    , NumberOfValues(numberOfValues)
    , Factor(factor)
  {
  }

  /// One thread, one plain loop.
  void RunSequential(Memory memory = Memory::Fresh)
  {
    T* out = this->Target(memory);
    const T* in = this->Input;
    const double factor = this->Factor;
    for (vtkIdType i = 0; i < this->NumberOfValues; ++i)
    {
      out[i] = Scaled(in[i], factor);
    }
  }

  /// The same loop split by vtkSMPTools, so fresh pages are also faulted
  /// in by all threads: the limit under a threaded backend.
  void RunParallel(Memory memory = Memory::Fresh)
  {
    T* out = this->Target(memory);
    const T* in = this->Input;
    const double factor = this->Factor;
    vtkSMPTools::For(0, this->NumberOfValues, [in, out, factor](vtkIdType begin, vtkIdType end) {
      for (vtkIdType i = begin; i < end; ++i)
      {
        out[i] = Scaled(in[i], factor);
      }
    });
  }

  const T* Result() const { return this->Output.get(); }

  /// Drop the last fresh buffer (the touched one stays for the next run).
  void Release() { this->Output.reset(); }

private:
  struct Free
  {
    void operator()(T* p) const { std::free(p); }
  };
  using Buffer = std::unique_ptr<T[], Free>;

  T* Target(Memory memory)
  {
    const std::size_t bytes = static_cast<std::size_t>(this->NumberOfValues) * sizeof(T);
    if (memory == Memory::Touched)
    {
      if (!this->Warm)
      {
        this->Warm.reset(static_cast<T*>(std::malloc(bytes)));
        std::memset(static_cast<void*>(this->Warm.get()), 0, bytes);
      }
      return this->Warm.get();
    }
    this->Output.reset(static_cast<T*>(NewBuffer(memory, bytes)));
    return this->Output.get();
  }

  const T* Input;
  vtkIdType NumberOfValues;
  double Factor;
  Buffer Output;
  Buffer Warm;
};

/// The straightforward pass: tuples read and written as doubles through
/// the virtual GetTuple / SetTuple, into a new array of the input's type.
class NaivePass
{
public:
  void Run(vtkDataArray* input, double factor)
  {
    vtkSmartPointer<vtkDataArray> output = vtkSmartPointer<vtkDataArray>::Take(input->NewInstance());
    output->SetNumberOfComponents(3);
    const vtkIdType numberOfTuples = input->GetNumberOfTuples();
    output->SetNumberOfTuples(numberOfTuples);
    double tuple[3];
    for (vtkIdType t = 0; t < numberOfTuples; ++t)
    {
      input->GetTuple(t, tuple);
      tuple[0] *= factor;
      tuple[1] *= factor;
      tuple[2] *= factor;
      output->SetTuple(t, tuple);
    }
    this->Output = output;
  }

  vtkDataArray* Result() const { return this->Output; }
  void Release() { this->Output = nullptr; }

private:
  vtkSmartPointer<vtkDataArray> Output;
};

/// vtkArrayCalculator set up to compute `name * factor` on point data, with
/// a result of the input's value type, through its executive.
class CalculatorPass
{
public:
  CalculatorPass(vtkDataSet* input, const char* arrayName, int valueType, double factor)
  {
    char function[64];
    std::snprintf(function, sizeof(function), "%s*%.17g", arrayName, factor);
    this->Calculator->SetInputData(input);
    this->Calculator->SetAttributeTypeToPointData();
    this->Calculator->AddVectorArrayName(arrayName);
    this->Calculator->SetFunction(function);
    this->Calculator->SetResultArrayName("product");
    this->Calculator->SetResultArrayType(valueType);
  }

  void Run()
  {
    this->Calculator->Modified();
    this->Calculator->Update();
  }

  vtkDataArray* Result() const
  {
    vtkDataSet* output = vtkDataSet::SafeDownCast(this->Calculator->GetOutput());
    return output ? output->GetPointData()->GetArray("product") : nullptr;
  }

  /// Drop the previous result, so every run writes into fresh memory.
  void Release() { this->Calculator->GetOutput()->Initialize(); }

private:
  vtkNew<vtkArrayCalculator> Calculator;
};

} // namespace bench

#endif
