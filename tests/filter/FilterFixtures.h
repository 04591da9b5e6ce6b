// Small data sets and helpers shared by the filter's tests.

#ifndef FilterFixtures_h
#define FilterFixtures_h

#include "vtkDilatrixFilter.h"

#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkDoubleArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace fixtures
{

/// A poly data set with `n` points and no arrays.
inline vtkSmartPointer<vtkPolyData> Points(vtkIdType n)
{
  auto data = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  points->SetNumberOfPoints(n);
  for (vtkIdType i = 0; i < n; ++i)
  {
    points->SetPoint(i, static_cast<double>(i), 0.0, 0.0);
  }
  data->SetPoints(points);
  return data;
}

/// A named array of the given type, `components` wide, whose value at
/// (tuple, component) is `first + tuple * components + component`.
template <typename ArrayT>
vtkSmartPointer<ArrayT> Ramp(const char* name, vtkIdType tuples, int components, double first = 1.0)
{
  auto array = vtkSmartPointer<ArrayT>::New();
  array->SetName(name);
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(tuples);
  for (vtkIdType t = 0; t < tuples; ++t)
  {
    for (int c = 0; c < components; ++c)
    {
      array->SetComponent(t, c, first + static_cast<double>(t * components + c));
    }
  }
  return array;
}

/// A three-component double array holding `values` (three per tuple).
inline vtkSmartPointer<vtkDoubleArray> Vectors(const char* name, std::initializer_list<double> values)
{
  auto array = vtkSmartPointer<vtkDoubleArray>::New();
  array->SetName(name);
  array->SetNumberOfComponents(3);
  array->SetNumberOfTuples(static_cast<vtkIdType>(values.size() / 3));
  vtkIdType i = 0;
  for (double v : values)
  {
    array->SetValue(i++, v);
  }
  return array;
}

/// Run a fresh filter on `input`, scaling the point array `name` by
/// `factor`; returns the filter (its output holds the result).
inline vtkSmartPointer<vtkDilatrixFilter> Run(vtkDataObject* input, const char* name, double factor,
  int association = vtkDataObject::FIELD_ASSOCIATION_POINTS)
{
  auto filter = vtkSmartPointer<vtkDilatrixFilter>::New();
  filter->SetInputData(input);
  filter->SetInputArrayToProcess(0, 0, 0, association, name);
  filter->SetScaleFactor(factor);
  filter->Update();
  return filter;
}

/// The filter's output as a data set (null when it is not one).
inline vtkDataSet* Output(vtkAlgorithm* filter)
{
  return vtkDataSet::SafeDownCast(filter->GetOutputDataObject(0));
}

/// Names of the point arrays of `data`, in order; unnamed arrays as "<null>".
inline std::vector<std::string> PointArrayNames(vtkDataSet* data)
{
  std::vector<std::string> names;
  vtkPointData* pd = data->GetPointData();
  for (int i = 0; i < pd->GetNumberOfArrays(); ++i)
  {
    const char* name = pd->GetAbstractArray(i)->GetName();
    names.emplace_back(name ? name : "<null>");
  }
  return names;
}

/// All values of `array` as doubles, tuple by tuple.
inline std::vector<double> Values(vtkDataArray* array)
{
  std::vector<double> values;
  for (vtkIdType t = 0; t < array->GetNumberOfTuples(); ++t)
  {
    for (int c = 0; c < array->GetNumberOfComponents(); ++c)
    {
      values.push_back(array->GetComponent(t, c));
    }
  }
  return values;
}

} // namespace fixtures

#endif
