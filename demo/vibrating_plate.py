"""Sample data for the Dilatrix demo: a vibrating plate as a modal solver writes it.

The plate is a thin solid of hexahedra, simply supported on its four edges.
Its point data holds what a user of modal-analysis output typically has:

- ``disp [1]`` ... ``disp [4]``: the first four bending mode shapes,
- ``displacement``: the static deflection under a uniform pressure,
- ``velocity``: an unrelated vector field, the velocity of the plate swinging
  in its first mode through its rest position.

The mode shapes follow thin-plate (Kirchhoff) theory: the deflection w is
sin(m pi x / a) sin(n pi y / b), and a point at height z off the mid-plane
moves in-plane by -z dw/dx and -z dw/dy, so the vectors are truly
three-dimensional. Every field is scaled to a peak magnitude that is a fixed
fraction of the plate's length, so that warping by it is visible.

Run with pvpython to write the plate to a file:

    pvpython demo/vibrating_plate.py plate.vtu
"""

import math
import sys

import numpy
from vtkmodules.util.numpy_support import numpy_to_vtk, numpy_to_vtkIdTypeArray
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkCommonDataModel import VTK_HEXAHEDRON, vtkCellArray, vtkUnstructuredGrid

# Plate size (length a along x, width b along y, thickness t) and mesh size.
LENGTH = 2.0
WIDTH = 1.0
THICKNESS = 0.06
CELLS_X = 60
CELLS_Y = 30

# Peak magnitude of every displacement field, as a fraction of the plate's length.
PEAK_FRACTION = 0.15

# Natural frequency of the first mode in Hz, which sets the velocity's scale.
FIRST_FREQUENCY = 12.0

# Half-wave numbers (m along x, n along y) of the four lowest modes of a
# simply supported 2:1 plate, lowest natural frequency first: the frequency
# grows with (m / a)^2 + (n / b)^2, giving 1.25, 2, 3.25 and 4.25.
MODES = ((1, 1), (2, 1), (3, 1), (1, 2))


def _grid_coordinates():
    """Point coordinates as three flat arrays, x varying fastest, then y, then z."""
    x = numpy.linspace(0.0, LENGTH, CELLS_X + 1)
    y = numpy.linspace(0.0, WIDTH, CELLS_Y + 1)
    z = numpy.array([-0.5 * THICKNESS, 0.5 * THICKNESS])
    zz, yy, xx = numpy.meshgrid(z, y, x, indexing="ij")
    return xx.ravel(), yy.ravel(), zz.ravel()


def _bending_shape(x, y, z, m, n):
    """Displacement of a plate bending as sin(m pi x / a) sin(n pi y / b)."""
    kx = m * math.pi / LENGTH
    ky = n * math.pi / WIDTH
    w = numpy.sin(kx * x) * numpy.sin(ky * y)
    dw_dx = kx * numpy.cos(kx * x) * numpy.sin(ky * y)
    dw_dy = ky * numpy.sin(kx * x) * numpy.cos(ky * y)
    return numpy.column_stack((-z * dw_dx, -z * dw_dy, w))


def _scaled_to_peak(vectors):
    """The vectors scaled so that the largest magnitude is the common peak."""
    peak = numpy.linalg.norm(vectors, axis=1).max()
    return vectors * (PEAK_FRACTION * LENGTH / peak)


def _static_deflection(x, y, z):
    """Deflection under a uniform pressure, as the usual series of odd modes."""
    total = numpy.zeros((x.size, 3))
    for m in range(1, 12, 2):
        for n in range(1, 12, 2):
            stiffness = ((m / LENGTH) ** 2 + (n / WIDTH) ** 2) ** 2
            total += _bending_shape(x, y, z, m, n) / (m * n * stiffness)
    return total


def _vtk_vectors(name, vectors):
    """A named three-component double array holding a copy of the vectors."""
    array = numpy_to_vtk(numpy.ascontiguousarray(vectors, dtype=numpy.float64), deep=1)
    array.SetName(name)
    return array


def _hexahedra():
    """Connectivity of the hexahedra between the bottom and the top layer."""
    per_layer = (CELLS_X + 1) * (CELLS_Y + 1)
    i, j = numpy.meshgrid(numpy.arange(CELLS_X), numpy.arange(CELLS_Y), indexing="xy")
    base = (j * (CELLS_X + 1) + i).ravel()
    # Bottom face counter-clockwise seen from above, then the top face.
    quad = numpy.column_stack((base, base + 1, base + CELLS_X + 2, base + CELLS_X + 1))
    hexes = numpy.hstack((quad, quad + per_layer))
    cells = vtkCellArray()
    cells.SetData(8, numpy_to_vtkIdTypeArray(hexes.ravel().astype(numpy.int64), deep=1))
    return cells


def make_plate():
    """The vibrating plate as a vtkUnstructuredGrid with its point arrays."""
    x, y, z = _grid_coordinates()
    points = vtkPoints()
    points.SetData(numpy_to_vtk(numpy.column_stack((x, y, z)), deep=1))

    plate = vtkUnstructuredGrid()
    plate.SetPoints(points)
    plate.SetCells(VTK_HEXAHEDRON, _hexahedra())

    point_data = plate.GetPointData()
    for number, (m, n) in enumerate(MODES, start=1):
        shape = _scaled_to_peak(_bending_shape(x, y, z, m, n))
        point_data.AddArray(_vtk_vectors("disp [%d]" % number, shape))
    point_data.AddArray(_vtk_vectors("displacement", _scaled_to_peak(_static_deflection(x, y, z))))
    # Swinging through rest in the first mode, a point moves at the angular
    # frequency times its mode-shape amplitude.
    first_mode = _scaled_to_peak(_bending_shape(x, y, z, *MODES[0]))
    point_data.AddArray(_vtk_vectors("velocity", 2.0 * math.pi * FIRST_FREQUENCY * first_mode))
    return plate


def write_plate(path):
    """Writes the plate to an XML unstructured-grid file (.vtu)."""
    from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridWriter

    writer = vtkXMLUnstructuredGridWriter()
    writer.SetFileName(path)
    writer.SetInputData(make_plate())
    writer.SetDataModeToBinary()
    if writer.Write() != 1:
        raise RuntimeError("could not write the sample plate to %s" % path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: pvpython vibrating_plate.py OUTPUT.vtu")
    write_plate(sys.argv[1])
