"""A small data set with the point-array names the filter tests use, and the
output the Dilatrix filter must make from it, computed from the input values.

Component ranges of the selected array are deliberately lopsided, so that
the stored envelope [-m, m] differs both from the input's range and from
the product's range for any factor other than +1 and -1.
"""

import math

from vtkmodules.vtkCommonCore import vtkDoubleArray, vtkPoints
from vtkmodules.vtkCommonDataModel import vtkPolyData

SELECTED = "disp [2]"
BASE_NAME = "disp"
KEPT = ["velocity"]
DROPPED = ["disp [2]", "disp [1]", "disp", "displacement"]

_VALUES = {
    "disp [2]": [(-1.0, 2.0, -4.0), (3.0, 5.0, -1.0), (0.5, 2.5, -2.0),
                 (2.0, 3.0, -3.0), (1.0, 4.0, -1.5), (-0.5, 2.25, -2.5)],
    "disp [1]": [(10.0, 0.0, 0.0)] * 6,
    "disp": [(0.0, 20.0, 0.0)] * 6,
    "displacement": [(0.0, 0.0, 30.0)] * 6,
    "velocity": [(0.1 * i, -0.2 * i, 0.3 * i) for i in range(6)],
}


def make_dataset():
    """A vtkPolyData with six points and the five three-component arrays."""
    data = vtkPolyData()
    points = vtkPoints()
    for i in range(6):
        points.InsertNextPoint(float(i), float(i % 2), 0.0)
    data.SetPoints(points)
    for name, tuples in _VALUES.items():
        array = vtkDoubleArray()
        array.SetName(name)
        array.SetNumberOfComponents(3)
        for t in tuples:
            array.InsertNextTuple3(*t)
        data.GetPointData().AddArray(array)
    return data


def input_values(name):
    return [tuple(t) for t in _VALUES[name]]


def clamped(factor):
    return min(1.0, max(-1.0, factor))


def expected_product(factor):
    f = clamped(factor)
    return [tuple(v * f for v in t) for t in _VALUES[SELECTED]]


def expected_component_envelope(component):
    m = max(abs(t[component]) for t in _VALUES[SELECTED])
    return (-m, m)


def expected_norm_envelope():
    return (0.0, max(math.sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2])
                     for t in _VALUES[SELECTED]))


def array_tuples(array):
    return [array.GetTuple3(i) for i in range(array.GetNumberOfTuples())]


def close(a, b, rel=1e-12):
    return all(math.isclose(x, y, rel_tol=rel, abs_tol=0.0) for x, y in zip(a, b))
