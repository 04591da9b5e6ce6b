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

For runs on several MPI ranks, write_plate_pieces writes the plate cut into
strips along its length, one file per rank, each with a layer of ghost cells
from its neighbours, and a .pvtu file that names them: every rank then reads
its own strip, and the surfaces drawn for the strips meet without seams.
"""

import math
import os
import sys

import numpy
from vtkmodules.util.numpy_support import numpy_to_vtk, numpy_to_vtkIdTypeArray
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkCommonDataModel import (
    VTK_HEXAHEDRON, vtkCellArray, vtkDataSetAttributes, vtkUnstructuredGrid)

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


def _grid_coordinates(columns):
    """Point coordinates of the point columns `columns` (indices along x) as
    three flat arrays, x varying fastest, then y, then z."""
    x = numpy.linspace(0.0, LENGTH, CELLS_X + 1)[columns]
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


def _scaled_to_peak(field):
    """The vector field `field` (a function of x, y, z) at the points, scaled
    so that its largest magnitude over the whole plate is the common peak.
    The scale comes from the whole plate, so that a strip of it holds the
    same values as the plate at the same points."""
    peak = numpy.linalg.norm(field(*_grid_coordinates(slice(None))), axis=1).max()
    return lambda x, y, z: field(x, y, z) * (PEAK_FRACTION * LENGTH / peak)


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


def _hexahedra(cells_x):
    """Connectivity of `cells_x` columns of hexahedra between the bottom and the top layer."""
    per_layer = (cells_x + 1) * (CELLS_Y + 1)
    i, j = numpy.meshgrid(numpy.arange(cells_x), numpy.arange(CELLS_Y), indexing="xy")
    base = (j * (cells_x + 1) + i).ravel()
    # Bottom face counter-clockwise seen from above, then the top face.
    quad = numpy.column_stack((base, base + 1, base + cells_x + 2, base + cells_x + 1))
    hexes = numpy.hstack((quad, quad + per_layer))
    cells = vtkCellArray()
    cells.SetData(8, numpy_to_vtkIdTypeArray(hexes.ravel().astype(numpy.int64), deep=1))
    return cells


def _fields():
    """The named vector fields of the plate, each a function of x, y, z."""
    fields = [("disp [%d]" % number, _scaled_to_peak(lambda x, y, z, m=m, n=n: _bending_shape(x, y, z, m, n)))
              for number, (m, n) in enumerate(MODES, start=1)]
    fields.append(("displacement", _scaled_to_peak(_static_deflection)))
    # Swinging through rest in the first mode, a point moves at the angular
    # frequency times its mode-shape amplitude.
    first_mode = fields[0][1]
    fields.append(("velocity", lambda x, y, z: 2.0 * math.pi * FIRST_FREQUENCY * first_mode(x, y, z)))
    return fields


def make_plate(first=0, last=None, owned=None):
    """The vibrating plate as a vtkUnstructuredGrid with its point arrays.

    With `first` and `last`, only the cell columns first .. last - 1 along x
    (all CELLS_X columns by default);
    with `owned` = (begin, end) as well, the columns outside begin .. end - 1
    are ghost cells, and the points that belong to no owned column's share
    are ghost points (a point column c belongs to the strip that owns cell
    column c, the last one to the last strip).
    """
    if last is None:
        last = CELLS_X
    columns = numpy.arange(first, last + 1)
    x, y, z = _grid_coordinates(columns)
    points = vtkPoints()
    points.SetData(numpy_to_vtk(numpy.column_stack((x, y, z)), deep=1))

    plate = vtkUnstructuredGrid()
    plate.SetPoints(points)
    plate.SetCells(VTK_HEXAHEDRON, _hexahedra(last - first))

    point_data = plate.GetPointData()
    for name, field in _fields():
        point_data.AddArray(_vtk_vectors(name, field(x, y, z)))
    if owned is not None:
        begin, end = owned
        cell_columns = numpy.tile(numpy.arange(first, last), CELLS_Y)
        cell_ghosts = numpy.where((cell_columns < begin) | (cell_columns >= end),
                                  vtkDataSetAttributes.DUPLICATECELL, 0).astype(numpy.uint8)
        point_columns = numpy.tile(columns, 2 * (CELLS_Y + 1))
        own_end = end + 1 if end == CELLS_X else end
        point_ghosts = numpy.where((point_columns < begin) | (point_columns >= own_end),
                                   vtkDataSetAttributes.DUPLICATEPOINT, 0).astype(numpy.uint8)
        for data, ghosts in ((plate.GetCellData(), cell_ghosts), (point_data, point_ghosts)):
            array = numpy_to_vtk(ghosts, deep=1)
            array.SetName(vtkDataSetAttributes.GhostArrayName())
            data.AddArray(array)
    return plate


def _write_vtu(path, grid):
    from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridWriter

    writer = vtkXMLUnstructuredGridWriter()
    writer.SetFileName(path)
    writer.SetInputData(grid)
    # Inline data, not raw appended data: Debian 12's current expat
    # (2.5.0-1+deb12u2 and later) defers reparsing, and ParaView 5.11's XML
    # reader then no longer finds where appended data begins.
    writer.SetDataModeToBinary()
    if writer.Write() != 1:
        raise RuntimeError("could not write the sample plate to %s" % path)


def write_plate(path):
    """Writes the plate to an XML unstructured-grid file (.vtu)."""
    _write_vtu(path, make_plate())


PIECE_SUMMARY = """<?xml version="1.0"?>
<VTKFile type="PUnstructuredGrid" version="0.1" byte_order="LittleEndian" header_type="UInt32">
  <PUnstructuredGrid GhostLevel="1">
    <PPointData>
%(point_arrays)s
      <PDataArray type="UInt8" Name="vtkGhostType"/>
    </PPointData>
    <PCellData>
      <PDataArray type="UInt8" Name="vtkGhostType"/>
    </PCellData>
    <PPoints>
      <PDataArray type="Float64" NumberOfComponents="3"/>
    </PPoints>
%(pieces)s
  </PUnstructuredGrid>
</VTKFile>
"""


def write_plate_pieces(path, count):
    """Writes the plate in `count` strips along x (count at most CELLS_X / 2):
    one .vtu file per strip beside `path`, with a layer of ghost cells on
    each inner side, and at `path` the .pvtu file naming them."""
    if not 1 <= count <= CELLS_X // 2:
        raise ValueError("the plate splits into 1 to %d pieces" % (CELLS_X // 2))
    stem = os.path.splitext(os.path.basename(path))[0]
    bounds = [round(k * CELLS_X / count) for k in range(count + 1)]
    names = []
    for k in range(count):
        begin, end = bounds[k], bounds[k + 1]
        name = "%s_%d.vtu" % (stem, k)
        _write_vtu(os.path.join(os.path.dirname(path), name),
                   make_plate(max(begin - 1, 0), min(end + 1, CELLS_X), (begin, end)))
        names.append(name)
    point_arrays = "\n".join('      <PDataArray type="Float64" Name="%s" NumberOfComponents="3"/>' % name
                             for name, _ in _fields())
    pieces = "\n".join('    <Piece Source="%s"/>' % name for name in names)
    with open(path, "w") as summary:
        summary.write(PIECE_SUMMARY % {"point_arrays": point_arrays, "pieces": pieces})


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: pvpython vibrating_plate.py OUTPUT.vtu")
    write_plate(sys.argv[1])
