"""Writes the fixtures of SurfaceAgreementTest and what the animation
tool's Python steps make of them, into tests/warp/data/:

    pvpython --no-mpi make_surface_references.py [FOLDER]

For each case of CASES: surface_CASE_input.vtk, the input; surface_CASE_marked.vtk,
marked_for_arrows(surface_of(input, "DISP"), "DISP", target) of the animation
tool's Python steps (kept in surface_reference.py); for a composite input
surface_CASE_still.vtk, still_parts_of;
and a line "CASE TARGET" of surface_references.txt, the cases and the
number of arrow points each asks for. Every file is VTK's legacy binary form, which gives the values back bit for
bit. The input is written first and read back, and the steps run on what
was read, as the C++ test reads it.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import numpy  # noqa: E402
from vtkmodules.util.numpy_support import numpy_to_vtk  # noqa: E402
from vtkmodules.vtkCommonCore import vtkFloatArray, vtkIntArray, vtkPoints  # noqa: E402
from vtkmodules.vtkCommonDataModel import (VTK_HEXAHEDRON, vtkCellArray, vtkMultiBlockDataSet,  # noqa: E402
                                           vtkPolyData, vtkUnstructuredGrid)
from vtkmodules.vtkFiltersGeneral import vtkDataSetTriangleFilter  # noqa: E402
from vtkmodules.vtkFiltersGeometry import vtkLinearToQuadraticCellsFilter  # noqa: E402
from vtkmodules.vtkFiltersSources import vtkSphereSource  # noqa: E402
from vtkmodules.vtkIOLegacy import vtkGenericDataObjectReader, vtkGenericDataObjectWriter  # noqa: E402

import surface_reference as steps  # noqa: E402
from paraview import servermanager  # noqa: E402
from paraview.simple import Delete  # noqa: E402

ARRAY = "DISP"


def with_mode(data, precision):
    """`data` with the mode shape DISP (and a point and a cell array the
    surface must drop), functions of the points in `precision`."""
    points = numpy.array([data.GetPoint(i) for i in range(data.GetNumberOfPoints())])
    shape = numpy.stack([numpy.sin(3 * points[:, 1]) + points[:, 2], 0.5 * points[:, 0] * points[:, 2],
                         numpy.cos(2 * points[:, 0]) - 0.25 * points[:, 1]], axis=1).astype(precision)
    mode = numpy_to_vtk(shape, deep=1)
    mode.SetName(ARRAY)
    data.GetPointData().AddArray(mode)
    stress = numpy_to_vtk(points[:, 0].copy(), deep=1)
    stress.SetName("STRESS")
    data.GetPointData().AddArray(stress)
    ids = vtkIntArray()
    ids.SetName("ID")
    for i in range(data.GetNumberOfCells()):
        ids.InsertNextValue(i)
    data.GetCellData().AddArray(ids)
    return data


def hexahedra(nx, ny, nz, origin=(0.0, 0.0, 0.0), spacing=(1.0, 0.7, 0.4)):
    """A block of nx x ny x nz hexahedra, float points."""
    grid = vtkUnstructuredGrid()
    points = vtkPoints()
    points.SetDataTypeToFloat()
    index = {}
    for k in range(nz + 1):
        for j in range(ny + 1):
            for i in range(nx + 1):
                index[i, j, k] = points.InsertNextPoint(origin[0] + i * spacing[0], origin[1] + j * spacing[1],
                                                        origin[2] + k * spacing[2])
    grid.SetPoints(points)
    for k in range(nz):
        for j in range(ny):
            for i in range(nx):
                corners = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
                grid.InsertNextCell(VTK_HEXAHEDRON, 8, [index[i + a, j + b, k + c] for a, b, c in corners])
    return grid


def tetrahedra(nx, ny, nz):
    split = vtkDataSetTriangleFilter()
    split.SetInputData(hexahedra(nx, ny, nz, spacing=(0.5, 0.6, 0.8)))
    split.Update()
    return split.GetOutput()


def quadratic_tetrahedra(nx, ny, nz):
    quadratic = vtkLinearToQuadraticCellsFilter()
    quadratic.SetInputData(tetrahedra(nx, ny, nz))
    quadratic.Update()
    return quadratic.GetOutput()


def sphere():
    source = vtkSphereSource()
    source.SetThetaResolution(12)
    source.SetPhiResolution(8)
    source.Update()
    return source.GetOutput()


def coincident_quads(n):
    """n x n quads on a unit square, each with its own four points, so that
    every inner lattice point is held by several coincident points: the
    nearest to a cube's centre ties among them."""
    data = vtkPolyData()
    points = vtkPoints()
    points.SetDataTypeToDouble()
    cells = vtkCellArray()
    for j in range(n):
        for i in range(n):
            ids = [points.InsertNextPoint((i + a) / n, (j + b) / n, 0.0) for a, b in ((0, 0), (1, 0), (1, 1), (0, 1))]
            cells.InsertNextCell(4, ids)
    data.SetPoints(points)
    data.SetPolys(cells)
    return data


def multiblock(quadratic):
    """A hexahedral block with the mode, a sphere without it, a nested
    block holding tetrahedra (quadratic ones with `quadratic`) with the
    mode and an empty slot; field data on the root."""
    root = vtkMultiBlockDataSet()
    root.SetBlock(0, with_mode(hexahedra(3, 2, 2), numpy.float32))
    root.SetBlock(1, sphere())
    inner = vtkMultiBlockDataSet()
    inner.SetBlock(0, with_mode(quadratic_tetrahedra(1, 2, 1) if quadratic else tetrahedra(2, 1, 1), numpy.float64))
    inner.SetBlock(1, None)
    root.SetBlock(2, inner)
    note = vtkFloatArray()
    note.SetName("Frequency")
    note.InsertNextValue(97.25)
    root.GetFieldData().AddArray(note)
    return root


# name: (input, target number of arrow points)
CASES = {
    "hexahedra": (lambda: with_mode(hexahedra(4, 3, 2), numpy.float32), 12),
    "tetrahedra": (lambda: with_mode(tetrahedra(3, 2, 2), numpy.float64), 20),
    "quadratic_tetrahedra": (lambda: with_mode(quadratic_tetrahedra(2, 1, 1), numpy.float32), 15),
    "multiblock": (lambda: multiblock(False), 25),
    "multiblock_quadratic": (lambda: multiblock(True), 18),
    "polydata": (lambda: with_mode(sphere(), numpy.float32), 300),
    "coincident_points": (lambda: with_mode(coincident_quads(4), numpy.float64), 9),
}


def write(data, path):
    writer = vtkGenericDataObjectWriter()
    writer.SetFileTypeToBinary()
    writer.SetFileName(path)
    writer.SetInputData(data)
    if not writer.Write():
        raise SystemExit("could not write " + path)


def read(path):
    reader = vtkGenericDataObjectReader()
    reader.SetFileName(path)
    for kind in ("Scalars", "Vectors", "Normals", "Tensors", "ColorScalars", "TCoords", "Fields"):
        getattr(reader, "ReadAll%sOn" % kind)()
    reader.Update()
    return reader.GetOutputDataObject(0)


def data_source(data):
    """A source whose output is `data`, held in this process."""
    source = servermanager.sources.PVTrivialProducer()
    source.GetClientSideObject().SetOutput(data)
    source.UpdatePipeline()
    return source


def delete_down_to(proxy):
    """Deletes `proxy` and the filters feeding it."""
    while proxy is not None:
        found = getattr(proxy, "Input", None)
        if isinstance(found, servermanager.InputProperty):
            found = found[0] if len(found) else None
        Delete(proxy)
        proxy = getattr(found, "Proxy", found)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "data")
    os.makedirs(folder, exist_ok=True)
    lines = []
    for name, (make, target) in CASES.items():
        path = os.path.join(folder, "surface_%s_input.vtk" % name)
        write(make(), path)
        source = data_source(read(path))
        surface = steps.surface_of(source, ARRAY)
        marked = steps.marked_for_arrows(surface, ARRAY, target)
        result = marked.GetClientSideObject().GetOutputDataObject(0)
        write(result, os.path.join(folder, "surface_%s_marked.vtk" % name))
        lines.append("%s %d\n" % (name, target))
        still = steps.still_parts_of(source, ARRAY)
        if still is not None:
            still.UpdatePipeline()
            write(still.GetClientSideObject().GetOutputDataObject(0),
                  os.path.join(folder, "surface_%s_still.vtk" % name))
            Delete(still)
        delete_down_to(marked)
    with open(os.path.join(folder, "surface_references.txt"), "w") as references:
        references.writelines(lines)


if __name__ == "__main__":
    main()
