// The array types the data pass and the product allocation compile code
// for: every value type, in VTK's AOS layout (the default dispatch list)
// and in the SOA layout, which some readers produce.

#ifndef DilatrixArrayTypes_h
#define DilatrixArrayTypes_h

#include <vtkAOSDataArrayTemplate.h>
#include <vtkArrayDispatch.h>
#include <vtkSOADataArrayTemplate.h>
#include <vtkTypeList.h>

namespace dilatrix
{

using SOAArrays = vtkTypeList::Unique<vtkTypeList::Create<vtkSOADataArrayTemplate<char>,
  vtkSOADataArrayTemplate<double>, vtkSOADataArrayTemplate<float>, vtkSOADataArrayTemplate<int>,
  vtkSOADataArrayTemplate<long>, vtkSOADataArrayTemplate<long long>,
  vtkSOADataArrayTemplate<short>, vtkSOADataArrayTemplate<signed char>,
  vtkSOADataArrayTemplate<unsigned char>, vtkSOADataArrayTemplate<unsigned int>,
  vtkSOADataArrayTemplate<unsigned long>, vtkSOADataArrayTemplate<unsigned long long>,
  vtkSOADataArrayTemplate<unsigned short>>>::Result;

using CompiledArrays = vtkTypeList::Append<vtkArrayDispatch::Arrays, SOAArrays>::Result;

} // namespace dilatrix

#endif
