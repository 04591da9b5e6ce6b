"""Runs scripts/animate on the file formats users bring, shells and solids.

Run with pvpython (it writes the input files with VTK):

    pvpython tests/demo/check_animate_formats.py SCRATCH_FOLDER --plugin .../Dilatrix.so

One table of cases: the solver-like beam (a solid of hexahedra, float32,
mass-normalised) as legacy .vtk, as a .pvd collection naming a .vtu and as
a structured grid (.vts), the plate's surface as a shell of polygons
(.vtp), and the beam with a mode that moves its core most (.vtu), of
hexahedra and of 20-node bricks. Each
must animate with the automatic scale and pass the frame check, with the
legend at [0, the array's largest magnitude on the surface drawn].
"""

import argparse
import json
import os
import shutil
import sys

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import numpy  # noqa: E402
from vtkmodules.util.numpy_support import numpy_to_vtk, vtk_to_numpy  # noqa: E402
from vtkmodules.vtkCommonDataModel import vtkStructuredGrid, vtkUnstructuredGrid  # noqa: E402
from vtkmodules.vtkFiltersGeometry import vtkGeometryFilter, vtkLinearToQuadraticCellsFilter  # noqa: E402
from vtkmodules.vtkIOLegacy import vtkUnstructuredGridWriter  # noqa: E402
from vtkmodules.vtkIOXML import vtkXMLPolyDataWriter, vtkXMLStructuredGridWriter  # noqa: E402

from check_animate import animate, write_beam, write_vtu  # noqa: E402
from cycle_checks import check, frame_name, read_png  # noqa: E402
import vibrating_plate  # noqa: E402

FRAMES = 4
# Share of the pixels in which two pictures of the same model, drawn from
# two formats, may differ: the arrows' sample points may fall apart.
SAME_PICTURE = 0.02


def write_legacy(path, grid):
    writer = vtkUnstructuredGridWriter()
    writer.SetFileName(path)
    writer.SetInputData(grid)
    writer.SetFileTypeToBinary()
    writer.Write()


def write_collection(path, piece):
    """A .pvd naming `piece` (a file beside it) as its one data set."""
    with open(path, "w") as stream:
        stream.write('<?xml version="1.0"?>\n<VTKFile type="Collection" version="0.1">\n<Collection>\n'
                     '<DataSet timestep="0" part="0" file="%s"/>\n</Collection>\n</VTKFile>\n'
                     % os.path.basename(piece))


def write_structured(path, grid):
    """The beam's points as a structured grid of the same lattice, with its
    arrays: the points run along z fastest, then y, then x."""
    structured = vtkStructuredGrid()
    structured.SetDimensions(17, 4, 3)
    structured.SetPoints(grid.GetPoints())
    for index in range(grid.GetPointData().GetNumberOfArrays()):
        structured.GetPointData().AddArray(grid.GetPointData().GetArray(index))
    writer = vtkXMLStructuredGridWriter()
    writer.SetFileName(path)
    writer.SetInputData(structured)
    writer.Write()


def write_shell(path):
    """The plate's outer surface, a shell of polygons with the plate's modes."""
    surface = vtkGeometryFilter()
    surface.SetInputData(vibrating_plate.make_plate())
    surface.Update()
    writer = vtkXMLPolyDataWriter()
    writer.SetFileName(path)
    writer.SetInputData(surface.GetOutput())
    writer.Write()
    return surface.GetOutput()


def write_moving_inside(path, beam, quadratic=False):
    """The beam with a mode 'DISP [3]' that moves its core twice as far as
    its faces, as .vtu, its hexahedra made 20-node ones with `quadratic`;
    the largest magnitude of the mode on the faces, and the number of points."""
    inside = vtkUnstructuredGrid()
    if quadratic:
        # The midpoints of the edges inside the beam are points inside too.
        bricks = vtkLinearToQuadraticCellsFilter()
        bricks.SetInputData(beam)
        bricks.Update()
        inside.ShallowCopy(bricks.GetOutput())
    else:
        inside.ShallowCopy(beam)
    points = vtk_to_numpy(inside.GetPoints().GetData())
    faces = numpy.zeros(len(points), dtype=bool)
    for axis, size in enumerate((1.0, 1.5, 8.0)):
        faces |= numpy.isclose(points[:, axis], 0.0) | numpy.isclose(points[:, axis], size)
    shape = numpy.zeros_like(points)
    shape[:, 0] = 3251.45 * numpy.sin(numpy.pi * points[:, 2] / 8.0) * numpy.where(faces, 1.0, 2.0)
    shape = shape.astype(numpy.float32)
    array = numpy_to_vtk(shape, deep=1)
    array.SetName("DISP [3]")
    inside.GetPointData().AddArray(array)
    write_vtu(path, inside)
    return float(numpy.linalg.norm(shape[faces], axis=1).max()), len(points)


def largest_magnitude(data, array):
    values = numpy.array(data.GetPointData().GetArray(array))
    return float(numpy.linalg.norm(values, axis=1).max())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scratch", help="a folder for the input files and the results")
    parser.add_argument("--plugin", required=True)
    arguments = parser.parse_args()
    scratch = os.path.abspath(arguments.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)

    _, beam = write_beam(os.path.join(scratch, "beam.vtu"))
    on_faces = {quadratic: write_moving_inside(os.path.join(scratch, name), beam, quadratic)[0]
                for name, quadratic in (("inside.vtu", False), ("inside-quadratic.vtu", True))}
    write_legacy(os.path.join(scratch, "beam.vtk"), beam)
    write_collection(os.path.join(scratch, "beam.pvd"), os.path.join(scratch, "beam.vtu"))
    write_structured(os.path.join(scratch, "beam.vts"), beam)
    shell = write_shell(os.path.join(scratch, "shell.vtp"))

    failures = []
    # (name, file, array, largest magnitude of the array)
    cases = [
        ("legacy .vtk solid", "beam.vtk", "DISP [2]", largest_magnitude(beam, "DISP [2]")),
        (".pvd collection of a .vtu", "beam.pvd", "DISP [2]", largest_magnitude(beam, "DISP [2]")),
        ("structured grid .vts", "beam.vts", "DISP [2]", largest_magnitude(beam, "DISP [2]")),
        ("shell of polygons .vtp", "shell.vtp", "disp [2]", largest_magnitude(shell, "disp [2]")),
        # The legend shows what is drawn, the faces, however far the core moves.
        ("solid moving most inside .vtu", "inside.vtu", "DISP [3]", on_faces[False]),
        ("solid of 20-node bricks moving most inside .vtu", "inside-quadratic.vtu", "DISP [3]", on_faces[True]),
    ]
    for name, given, array, largest in cases:
        output = os.path.join(scratch, os.path.splitext(given)[0] + "-" + given.rsplit(".", 1)[1])
        status, lines = animate([os.path.join(scratch, given), array, "--frames", str(FRAMES)],
                                arguments.plugin, output)
        problems = check(output, frames=FRAMES) if os.path.isdir(output) else ["no output folder"]
        facts = json.load(open(os.path.join(output, "frames.json"))) if os.path.isdir(output) else {}
        legends = {tuple(record["legend_range"]) for record in facts.get("frames", [])}
        # float32 values: the legend to their precision.
        if len(legends) != 1 or abs(list(legends)[0][1] - largest) > 1e-6 * largest:
            problems.append("legend ranges %s, expected [0, %.7g] on every frame" % (legends, largest))
        if status != 0 or problems:
            failures.append("%s: status %s, problems %s; output:\n  %s" % (
                name, status, problems, "\n  ".join(lines[-15:])))
        else:
            print("ok   %s: %d frames, deformation x %.3g, legend [0, %.4g]" % (
                name, FRAMES, facts["deformation_scale"], largest))

    # The beam from every format is the same picture at its extreme: a
    # format drawn otherwise (as an outline, say) differs in a large share.
    reference = read_png(os.path.join(scratch, "beam-vtk", frame_name(1)))
    for folder in ("beam-pvd", "beam-vts"):
        picture = read_png(os.path.join(scratch, folder, frame_name(1)))
        if reference is None or picture is None or picture.shape != reference.shape:
            failures.append("%s: frame 1 missing or not the size of beam-vtk's" % folder)
            continue
        share = float(numpy.count_nonzero(picture != reference)) / picture.size
        if share > SAME_PICTURE:
            failures.append("%s: frame 1 differs from beam-vtk's in %.1f %% of its pixels" % (folder, 100 * share))
        else:
            print("ok   %s: frame 1 as beam-vtk's but for %.2f %% of its pixels" % (folder, 100 * share))

    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
