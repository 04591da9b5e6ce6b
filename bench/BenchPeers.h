// The passes the filter is measured against: the memory-speed limit (a raw
// loop into a freshly allocated buffer, plain and through vtkSMPTools), a
// straightforward per-tuple pass through the virtual vtkDataArray
// interface, and the calculator filter a user would pick instead.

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
#include <memory>
#include <string>

namespace bench
{

/// The product exactly as the filter forms it for floating types.
template <typename T>
inline T Scaled(T value, double factor)
{
  return static_cast<T>(static_cast<double>(value) * factor);
}

/// Raw loops over the input's values into a buffer allocated by the loop
/// itself, as the filter allocates its output: the fresh pages are part of
/// the cost. The last buffer is kept until Release so the writes cannot be
/// optimised away and the result can be compared.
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
  void RunSequential()
  {
    std::unique_ptr<T[]> output(new T[this->NumberOfValues]);
    const T* in = this->Input;
    T* out = output.get();
    const double factor = this->Factor;
    for (vtkIdType i = 0; i < this->NumberOfValues; ++i)
    {
      out[i] = Scaled(in[i], factor);
    }
    this->Output = std::move(output);
  }

  /// The same loop split by vtkSMPTools, so fresh pages are also faulted
  /// in by all threads: the limit under a threaded backend.
  void RunParallel()
  {
    std::unique_ptr<T[]> output(new T[this->NumberOfValues]);
    const T* in = this->Input;
    T* out = output.get();
    const double factor = this->Factor;
    vtkSMPTools::For(0, this->NumberOfValues, [in, out, factor](vtkIdType begin, vtkIdType end) {
      for (vtkIdType i = begin; i < end; ++i)
      {
        out[i] = Scaled(in[i], factor);
      }
    });
    this->Output = std::move(output);
  }

  const T* Result() const { return this->Output.get(); }
  void Release() { this->Output.reset(); }

private:
  const T* Input;
  vtkIdType NumberOfValues;
  double Factor;
  std::unique_ptr<T[]> Output;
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
