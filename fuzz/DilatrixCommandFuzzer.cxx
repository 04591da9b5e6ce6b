// libFuzzer target for vtkDilatrixFilterCommand, the function that executes
// method calls arriving from the network on a filter.
//
// Each input is decoded into a short session of calls against a real
// interpreter that holds the platform's wrapped classes and the plug-in's
// registration: method names from the filter's table, the base-class calls
// the host makes, near misses and random names; random argument counts and
// types; null, foreign and genuine objects as target and as argument. Calls
// go both straight to the command function and through the interpreter's
// own stream processing. Between calls the pipeline is updated, so every
// setting a call manages to make reaches the data pass.

#include "vtkDilatrixFilter.h"
#include "vtkDilatrixFilterClientServer.h"

#include <vtkAlgorithmOutput.h>
#include <vtkClientServerInterpreter.h>
#include <vtkClientServerInterpreterInitializer.h>
#include <vtkClientServerStream.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkObject.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" void vtkCommonCoreCS_Initialize(vtkClientServerInterpreter*);
extern "C" void vtkCommonDataModelCS_Initialize(vtkClientServerInterpreter*);
extern "C" void vtkCommonExecutionModelCS_Initialize(vtkClientServerInterpreter*);

namespace
{

using Stream = vtkClientServerStream;

/// The filter's own methods, the base-class calls the host sends, and near
/// misses of both.
const char* const kMethods[] = { "New", "IsTypeOf", "IsA", "SafeDownCast", "NewInstance",
  "GetNumberOfGenerationsFromBaseType", "GetNumberOfGenerationsFromBase", "SetScaleFactor",
  "GetScaleFactorMinValue", "GetScaleFactorMaxValue", "GetScaleFactor", "SetInputConnection",
  "SetInputArrayToProcess", "SetInputData", "Update", "GetOutputPort", "GetClassName",
  "GetOutputDataObject", "Modified", "GetMTime", "new", "setScaleFactor", "SetScaleFactor ",
  "GetScaleFactorMax", "", "vtkDilatrixFilter", "IsTypeOf\n" };

/// Calls that hand out or take away references the harness itself holds:
/// the host never sends them for an object it keeps, and a caller that did
/// would free its own objects. They are not part of the surface under test.
bool ChangesOwnership(const std::string& method)
{
  static const char* const names[] = { "Delete", "UnRegister", "FastDelete", "Register",
    "SetReferenceCount", "UnRegisterAllOutputs" };
  for (const char* name : names)
  {
    if (method == name)
    {
      return true;
    }
  }
  return false;
}

/// Base-class calls that crash in the platform's own vtkAlgorithm, whatever
/// class forwards them: SetInputArrayToProcess with a negative input-array
/// index dereferences a null information object, and a huge one allocates
/// that many. The filter reads index 0 only. These are kept out so the run
/// can look past them; they are reported, not hidden. An index the
/// interpreter fills in only while it runs the message (the last result)
/// cannot be checked here, so such a call is kept out as well.
bool KnownPlatformCrash(const std::string& method, const Stream& message)
{
  if (method != "SetInputArrayToProcess" || message.GetNumberOfArguments(0) < 3)
  {
    return false;
  }
  int index = 0;
  if (!message.GetArgument(0, 2, &index))
  {
    return message.GetArgumentType(0, 2) == Stream::LastResult ||
      message.GetArgumentType(0, 2) == Stream::stream_value;
  }
  return index < 0 || index > 64;
}

/// Calls whose reply object belongs to the caller.
bool ReturnsNewObject(const std::string& method)
{
  return method == "New" || method == "NewInstance";
}

struct Harness
{
  vtkSmartPointer<vtkClientServerInterpreter> Interpreter;
  vtkNew<vtkPolyData> Points;
  vtkNew<vtkImageData> Image;
  vtkNew<vtkDoubleArray> ForeignArray;
  vtkNew<vtkDilatrixFilter> Upstream;

  Harness()
  {
    vtkObject::GlobalWarningDisplayOff();
    vtkClientServerInterpreterInitializer* initializer =
      vtkClientServerInterpreterInitializer::GetInitializer();
    initializer->RegisterCallback(&vtkCommonCoreCS_Initialize);
    initializer->RegisterCallback(&vtkCommonDataModelCS_Initialize);
    initializer->RegisterCallback(&vtkCommonExecutionModelCS_Initialize);
    initializer->RegisterCallback(&DilatrixModuleCS_Initialize);
    this->Interpreter.TakeReference(initializer->NewInterpreter());

    vtkNew<vtkPoints> points;
    vtkNew<vtkDoubleArray> disp;
    vtkNew<vtkFloatArray> sibling;
    vtkNew<vtkIntArray> ints;
    disp->SetName("disp [2]");
    sibling->SetName("disp [1]");
    ints->SetName("flux");
    for (vtkDataArray* array : { static_cast<vtkDataArray*>(disp), static_cast<vtkDataArray*>(sibling),
           static_cast<vtkDataArray*>(ints) })
    {
      array->SetNumberOfComponents(3);
      array->SetNumberOfTuples(5);
    }
    for (vtkIdType t = 0; t < 5; ++t)
    {
      points->InsertNextPoint(double(t), 0, 0);
      for (int c = 0; c < 3; ++c)
      {
        disp->SetComponent(t, c, t - 2.0 * c);
        sibling->SetComponent(t, c, 1.0);
        ints->SetComponent(t, c, (t * 1000000007) % 2147483647);
      }
    }
    this->Points->SetPoints(points);
    this->Points->GetPointData()->AddArray(disp);
    this->Points->GetPointData()->AddArray(sibling);
    this->Points->GetPointData()->AddArray(ints);
    this->Image->SetDimensions(2, 2, 1);
    this->Upstream->SetInputData(this->Points);
    this->Upstream->SetInputArrayToProcess(0, 0, 0, 0, "disp [2]");
  }
};

Harness& TheHarness()
{
  static Harness harness;
  return harness;
}

/// One object for a target or an argument slot.
vtkObjectBase* PickObject(FuzzedDataProvider& in, Harness& h, vtkDilatrixFilter* filter)
{
  switch (in.ConsumeIntegralInRange<int>(0, 6))
  {
    case 0: return nullptr;
    case 1: return h.Points;
    case 2: return h.Image;
    case 3: return h.ForeignArray;
    case 4: return h.Upstream->GetOutputPort();
    case 5: return h.Interpreter;
    default: return filter;
  }
}

std::string PickMethod(FuzzedDataProvider& in)
{
  if (in.ConsumeBool())
  {
    return kMethods[in.ConsumeIntegralInRange<size_t>(0, sizeof(kMethods) / sizeof(*kMethods) - 1)];
  }
  return in.ConsumeRandomLengthString(40);
}

/// Append one argument of a random type.
void AppendArgument(FuzzedDataProvider& in, Stream& message, Harness& h, vtkDilatrixFilter* filter)
{
  switch (in.ConsumeIntegralInRange<int>(0, 14))
  {
    case 0: message << in.ConsumeFloatingPoint<double>(); break;
    case 1: message << in.ConsumeFloatingPoint<float>(); break;
    case 2: message << in.ConsumeIntegral<int>(); break;
    case 3: message << in.ConsumeIntegralInRange<int>(-2, 8); break;
    case 4: message << in.ConsumeIntegral<long long>(); break;
    case 5: message << in.ConsumeIntegral<unsigned long long>(); break;
    case 6: message << in.ConsumeIntegral<unsigned char>(); break;
    case 7: message << in.ConsumeBool(); break;
    case 8: message << in.ConsumeRandomLengthString(24).c_str(); break;
    case 9: message << static_cast<const char*>(nullptr); break;
    case 10: message << PickObject(in, h, filter); break;
    case 11: message << vtkClientServerID(in.ConsumeIntegralInRange<vtkTypeUInt32>(0, 4)); break;
    case 12:
    {
      const std::vector<double> values =
        { in.ConsumeFloatingPoint<double>(), in.ConsumeFloatingPoint<double>() };
      message << Stream::InsertArray(values.data(), in.ConsumeIntegralInRange<int>(0, 2));
      break;
    }
    case 13:
    {
      Stream nested;
      nested << Stream::Reply << in.ConsumeFloatingPoint<double>() << Stream::End;
      message << nested;
      break;
    }
    default: message << Stream::LastResult; break;
  }
}

/// Release the object a successful "New" or "NewInstance" handed over.
void ReleaseReturnedObject(const std::string& method, int handled, const Stream& result)
{
  vtkObjectBase* created = nullptr;
  if (handled && ReturnsNewObject(method) && result.GetNumberOfMessages() > 0 &&
    result.GetCommand(0) == Stream::Reply &&
    result.GetArgumentObject(0, 0, &created, "vtkObjectBase") && created)
  {
    created->Delete();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Harness& h = TheHarness();
  FuzzedDataProvider in(data, size);
  vtkNew<vtkDilatrixFilter> filter;
  filter->SetInputData(h.Points);

  // The interpreter's own object, made and later deleted by messages.
  const vtkClientServerID id(7);
  {
    Stream create;
    create << Stream::New << "vtkDilatrixFilter" << id << Stream::End;
    h.Interpreter->ProcessStream(create);
  }

  for (int call = 0; call < 12 && in.remaining_bytes() > 0; ++call)
  {
    // The name travels as a C string: anything after a NUL is not part of it.
    const std::string method = PickMethod(in).c_str();
    if (ChangesOwnership(method))
    {
      continue;
    }
    const bool throughInterpreter = in.ConsumeIntegralInRange<int>(0, 3) == 0;
    const int arguments = in.ConsumeIntegralInRange<int>(0, 5);
    const bool wellFormed = in.ConsumeIntegralInRange<int>(0, 7) != 0;

    Stream message;
    if (throughInterpreter)
    {
      message << Stream::Invoke << id << method.c_str();
    }
    else
    {
      vtkObjectBase* target = in.ConsumeBool() ? filter.Get() : PickObject(in, h, filter);
      message << Stream::Invoke;
      if (wellFormed)
      {
        message << target << method.c_str();
      }
      for (int a = 0; a < arguments; ++a)
      {
        AppendArgument(in, message, h, filter);
      }
      message << Stream::End;
      if (in.ConsumeBool())
      {
        message << Stream::Reply << 1 << Stream::End; // a second message
      }

      Stream result;
      if (in.ConsumeBool())
      {
        result << Stream::Error << "left over" << Stream::End;
      }
      const char* name = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : method.c_str();
      vtkClientServerInterpreter* interpreter = in.ConsumeIntegralInRange<int>(0, 7) == 0
        ? nullptr
        : h.Interpreter.Get();
      if (KnownPlatformCrash(method, message))
      {
        continue;
      }
      const int handled =
        vtkDilatrixFilterCommand(interpreter, target, name, message, result, nullptr);
      ReleaseReturnedObject(method, handled, result);
    }
    if (throughInterpreter)
    {
      for (int a = 0; a < arguments; ++a)
      {
        AppendArgument(in, message, h, filter);
      }
      message << Stream::End;
      if (KnownPlatformCrash(method, message))
      {
        continue;
      }
      const int handled = h.Interpreter->ProcessStream(message);
      // The interpreter keeps the reply as its last result; the reference a
      // "New" reply hands to the caller is the harness's to release.
      ReleaseReturnedObject(method, handled, h.Interpreter->GetLastResult());
      h.Interpreter->ClearLastResult();
    }
    if (in.ConsumeBool())
    {
      filter->Update();
    }
  }

  Stream remove;
  remove << Stream::Delete << id << Stream::End;
  h.Interpreter->ProcessStream(remove);
  h.Interpreter->ClearLastResult();
  return 0;
}
