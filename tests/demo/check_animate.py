"""Runs scripts/animate as a user would, on a small file made here, and on bad input.

Run with pvpython (it writes the input files with VTK):

    pvpython tests/demo/check_animate.py SCRATCH_FOLDER --plugin .../Dilatrix.so

The good run must write every file of the cycle and pass the frame check;
each bad input (a table of cases) must end with one line starting with
"error:", a non-zero exit, and nothing written: neither the output folder
nor anything half-written beside it, and an earlier result left as it was.
"""

import argparse
import json
import os
import re
import shutil
import sys

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "animation"))
sys.path.insert(0, os.path.join(ROOT, "demo"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import numpy  # noqa: E402
from vtkmodules.util.numpy_support import numpy_to_vtk, vtk_to_numpy  # noqa: E402
from vtkmodules.vtkIOImage import vtkPNGReader  # noqa: E402
from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridReader, vtkXMLUnstructuredGridWriter  # noqa: E402

from cycle_checks import check  # noqa: E402
from outputs import window_list  # noqa: E402
import process_control  # noqa: E402
import vibrating_plate  # noqa: E402

ANIMATE = os.path.join(ROOT, "scripts", "animate")
FRAMES = 8
# The points of the plate whose "broken [2]" holds NaN or infinite values.
BROKEN_POINTS = (5, 700, 2900)
# Seconds one run of scripts/animate may take.
RUN_TIMEOUT = 180


def write_input(path):
    """The sample plate with a scalar point array, a mode shape that is zero
    everywhere and a vector cell array added, so that every kind of wrong
    array can be asked for."""
    plate = vibrating_plate.make_plate()
    thickness = numpy_to_vtk(numpy.full(plate.GetNumberOfPoints(), vibrating_plate.THICKNESS), deep=1)
    thickness.SetName("thickness")
    plate.GetPointData().AddArray(thickness)
    still = numpy_to_vtk(numpy.zeros((plate.GetNumberOfPoints(), 3)), deep=1)
    still.SetName("still [1]")
    plate.GetPointData().AddArray(still)
    # A mode shape with points that hold NaN or infinite values, one whose
    # values are all NaN, and a mode that is finite only where it is zero.
    broken = numpy.array(plate.GetPointData().GetArray("disp [2]"))
    broken[BROKEN_POINTS[0]] = [numpy.nan, 0.0, 0.0]
    broken[BROKEN_POINTS[1]] = [numpy.inf, 1.0, 1.0]
    broken[BROKEN_POINTS[2], 2] = -numpy.inf
    for name, values in (("broken [2]", broken), ("unknown [1]", numpy.full_like(broken, numpy.nan)),
                         ("infinite [1]", numpy.where(numpy.arange(len(broken))[:, None] == 0, numpy.inf, 0.0)
                          * numpy.ones_like(broken))):
        array = numpy_to_vtk(values, deep=1)
        array.SetName(name)
        plate.GetPointData().AddArray(array)
    force = numpy_to_vtk(numpy.tile([0.0, 0.0, -1.0], (plate.GetNumberOfCells(), 1)), deep=1)
    force.SetName("cell force")
    plate.GetCellData().AddArray(force)
    write_vtu(path, plate)


def save_as_paraview_does(source, path, arrays):
    """`source` (a file) saved by ParaView as `path`, after its `arrays` were
    shown in the Information panel, which asks their ranges: ParaView's
    writer then stores those ranges with the arrays, inf and nan included."""
    from paraview import simple
    reader = simple.OpenDataFile(source)
    reader.UpdatePipeline()
    for array in arrays:
        reader.PointData[array].GetRange(-1)
    simple.SaveData(path, proxy=reader)
    simple.Delete(reader)


def reader_complains(path):
    """Whether VTK's XML reader reports errors reading the .vtu `path`, as
    Debian 12's does for stored ranges that hold inf or nan."""
    from vtkmodules.vtkCommonCore import vtkCommand
    errors = []
    reader = vtkXMLUnstructuredGridReader()
    reader.AddObserver(vtkCommand.ErrorEvent, lambda *_: errors.append(1))
    reader.SetFileName(path)
    reader.Update()
    return bool(errors)


def write_vtu(path, grid):
    """`grid` as a .vtu, appended as ParaView writes by default: scripts/animate
    must read it on hosts whose libexpat needs the XML work-around."""
    writer = vtkXMLUnstructuredGridWriter()
    writer.SetFileName(path)
    writer.SetInputData(grid)
    writer.Write()


def write_beam(path):
    """A cantilever beam, 1 x 1.5 x 8, of hexahedra, with two bending modes as
    a solver writes them: float32, mass-normalised (the largest magnitude
    6502.9, thousands of times the beam's size)."""
    from vtkmodules.vtkCommonCore import vtkPoints
    from vtkmodules.vtkCommonDataModel import VTK_HEXAHEDRON, vtkCellArray, vtkUnstructuredGrid
    from vtkmodules.util.numpy_support import numpy_to_vtkIdTypeArray
    counts = (2, 3, 16)
    axes = [numpy.linspace(0.0, size, count + 1) for size, count in zip((1.0, 1.5, 8.0), counts)]
    x, y, z = numpy.meshgrid(*axes, indexing="ij")
    points = numpy.c_[x.ravel(), y.ravel(), z.ravel()]
    index = numpy.arange(len(points)).reshape([c + 1 for c in counts])
    i, j, k = [a.ravel() for a in numpy.meshgrid(*[numpy.arange(c) for c in counts], indexing="ij")]
    corners = [index[i + a, j + b, k + c] for a, b, c in
               ((0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1))]
    cells = numpy.column_stack([numpy.full(len(i), 8)] + corners).astype(numpy.int64).ravel()
    beam = vtkUnstructuredGrid()
    beam.SetPoints(vtkPoints())
    beam.GetPoints().SetData(numpy_to_vtk(points, deep=1))
    connectivity = vtkCellArray()
    connectivity.SetCells(len(i), numpy_to_vtkIdTypeArray(cells, deep=1))
    beam.SetCells(VTK_HEXAHEDRON, connectivity)
    for mode in (1, 2):
        shape = numpy.zeros_like(points)
        shape[:, mode % 2] = 6502.9 / mode * numpy.sin((mode - 0.5) * numpy.pi * points[:, 2] / 8.0)
        array = numpy_to_vtk(shape.astype(numpy.float32), deep=1)
        array.SetName("DISP [%d]" % mode)
        beam.GetPointData().AddArray(array)
    write_vtu(path, beam)
    return points, beam


def write_assembly(path, beam):
    """The beam and a part that carries no mode shape, a small block beside
    it, as the blocks of one multiblock file."""
    from vtkmodules.vtkCommonDataModel import vtkMultiBlockDataSet
    from vtkmodules.vtkFiltersSources import vtkCubeSource
    from vtkmodules.vtkIOXML import vtkXMLMultiBlockDataWriter
    block = vtkCubeSource()
    block.SetCenter(3.0, 0.75, 4.0)
    block.Update()
    assembly = vtkMultiBlockDataSet()
    assembly.SetBlock(0, beam)
    assembly.SetBlock(1, block.GetOutput())
    writer = vtkXMLMultiBlockDataWriter()
    writer.SetFileName(path)
    writer.SetInputData(assembly)
    writer.Write()
    return block.GetOutput().GetNumberOfPoints()


def picture(path):
    """A PNG's colours, one row per pixel."""
    reader = vtkPNGReader()
    reader.SetFileName(path)
    reader.Update()
    return vtk_to_numpy(reader.GetOutput().GetPointData().GetScalars()).astype(int)


def pictures_differing(folder, other, against):
    """A line for each of the FRAMES pictures in `folder` that differs from
    the one in `other` in any pixel, saying it differs from `against`."""
    found = []
    for index in range(FRAMES):
        levels = numpy.abs(picture(os.path.join(folder, "frame_%04d.png" % index))
                           - picture(os.path.join(other, "frame_%04d.png" % index))).max(axis=-1)
        if levels.max() > 0:
            found.append("frame %d: %d pixels differ from %s, by up to %d levels" % (
                index, int((levels > 0).sum()), against, levels.max()))
    return found


def diagonal_of(grid):
    """Length of the diagonal of a data set's bounding box."""
    bounds = grid.GetBounds()
    return float(numpy.sqrt(sum((bounds[2 * a + 1] - bounds[2 * a]) ** 2 for a in range(3))))


def animate(arguments, plugin, output, settings=None):
    """Runs scripts/animate without a display, as on a server, with the
    environment `settings` added; (status, output lines)."""
    env = process_control.child_environment()
    env.update(settings or {})
    env.pop("DISPLAY", None)
    # The launcher preloads the XML work-around of the build it runs from
    # (the one holding the plug-in) by itself, so the test's own is taken out.
    env["DILATRIX_BUILD_DIR"] = os.path.abspath(os.path.join(os.path.dirname(plugin), *[os.pardir] * 4))
    env["LD_PRELOAD"] = process_control.preloads_without_xmlfix(env)
    status, text = process_control.run_to_end([ANIMATE] + arguments + ["--plugin", plugin, "--output", output],
                                              RUN_TIMEOUT, env)
    return status, text.splitlines()


def leftovers(folder, output):
    """Anything a run left beside its output folder."""
    name = os.path.basename(output)
    return [entry for entry in os.listdir(folder) if entry.startswith("." + name)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scratch", help="a folder for the input files and the results")
    parser.add_argument("--plugin", required=True)
    arguments = parser.parse_args()
    scratch = os.path.abspath(arguments.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    data = os.path.join(scratch, "modes.vtu")
    write_input(data)
    garbage = os.path.join(scratch, "garbage.vtu")
    with open(garbage, "w") as stream:
        stream.write("<VTKFile type='UnstructuredGrid'>this is not a data file")
    no_reader = os.path.join(scratch, "modes.unknown-format")
    shutil.copy(data, no_reader)
    failures = []

    # The good run, which later failing runs into the same folder must not touch.
    kept = os.path.join(scratch, "kept-output")
    status, lines = animate([data, "disp [3]", "--frames", str(FRAMES)], arguments.plugin, kept)
    problems = check(kept, frames=FRAMES) if os.path.isdir(kept) else ["no output folder"]
    for name in ["frame_%04d.png" % i for i in range(FRAMES)] + ["cycle.ogv", "cycle.gif", "frames.json",
                                                                 "table.txt"]:
        if not os.path.isfile(os.path.join(kept, name)):
            problems.append("%s missing" % name)
    if status != 0 or problems or leftovers(scratch, kept):
        failures.append("good run: status %s, problems %s, left beside it %s; output:\n  %s" % (
            status, problems, leftovers(scratch, kept), "\n  ".join(lines[-15:])))
    else:
        print("ok   good run: %d frames, movies and records, every frame checked" % FRAMES)
    with open(os.path.join(kept, "frames.json")) as manifest:
        kept_facts = manifest.read()
    said = "==> only 'disp [3]' of its point arrays is read, and none of its cell arrays: the cycle draws no other"
    if said not in lines:
        failures.append("good run: the line %r missing; output:\n  %s" % (said, "\n  ".join(lines[:10])))

    # Every mode of the file, each read again alone for its cycle, in two
    # processes: the first cycle's helper started while the file was read,
    # the others' by their cycles. Each mode's pictures at its extremes are
    # those of a run of that mode alone (frames 1 and 3 of 4, drawn by the
    # first process and by the helper, and frames 2 and 6 of 8 at factors
    # +1 and -1).
    every = os.path.join(scratch, "all-modes-output")
    status, lines = animate([data, "disp [1]", "--all-modes", "--frames", "4", "--processes", "2"],
                            arguments.plugin, every)
    modes = ["disp [1]", "disp [2]", "disp [3]", "disp [4]"]
    problems = [] if status == 0 else ["status %s" % status]
    for mode in modes:
        folder = os.path.join(every, mode.replace(" [", "_").rstrip("]"))
        problems += ["%s: %s" % (mode, problem) for problem in
                     (check(folder, frames=4) if os.path.isdir(folder) else ["no folder"])]
        if "==> reading %s again, for %s only" % (data, mode) not in lines:
            problems.append("%s: not read again alone" % mode)
    if not problems:
        for mode in modes:
            facts = json.load(open(os.path.join(every, mode.replace(" [", "_").rstrip("]"), "frames.json")))
            early = facts["timing"]["helpers_started_early"]
            if facts["frame_windows"] != [[1, 2], [3, 3]] or early != (1 if mode == "disp [1]" else 0):
                problems.append("%s: frame windows %s, %d helpers started early" % (
                    mode, facts["frame_windows"], early))
        for frame, alone_frame in ((1, 2), (3, 6)):
            alone = picture(os.path.join(kept, "frame_%04d.png" % alone_frame))
            for mode in modes:
                shown = picture(os.path.join(every, mode.replace(" [", "_").rstrip("]"), "frame_%04d.png" % frame))
                differing = float((numpy.abs(shown - alone).max(axis=-1) > 2).mean())
                if (differing > 0.001) != (mode != "disp [3]"):
                    problems.append("%s, frame %d: differs from disp [3] alone in %.2f %% of the pixels" % (
                        mode, frame, 100 * differing))
    if problems:
        failures.append("--all-modes: %s; output:\n  %s" % (problems, "\n  ".join(lines[-15:])))
    else:
        print("ok   --all-modes in two processes: 4 modes, each read again alone, the first cycle's helper "
              "started early, disp [3] drawn as in a run of it alone")

    # The same cycle drawn by three processes, each its window of the
    # frames: the same pictures and records as the one process's, and
    # nothing of the helpers left in the folder.
    windows = os.path.join(scratch, "windows-output")
    status, lines = animate([data, "disp [3]", "--frames", str(FRAMES), "--processes", "3"], arguments.plugin,
                            windows)
    problems = check(windows, frames=FRAMES) if os.path.isdir(windows) else ["no output folder"]
    if not problems:
        facts, alone = (json.load(open(os.path.join(folder, "frames.json"))) for folder in (windows, kept))
        # Of 8 frames, 2 to 6 are drawn; 0, 1 and 7 repeat 4, 3 and 5.
        if facts["frame_windows"] != [[2, 3], [4, 4], [5, 6]] or alone["frame_windows"] != [[2, 6]]:
            problems.append("frame windows %s and %s" % (facts["frame_windows"], alone["frame_windows"]))
        # Both helpers started while the file was read, each drawing in a
        # view it had made ready.
        if facts["timing"]["helpers_started_early"] != 2:
            problems.append("%d helpers started early" % facts["timing"]["helpers_started_early"])
        for key in ("factor", "legend_range", "max_magnitude", "arrow_max_magnitude", "clipping_range", "repeats"):
            if [r.get(key) for r in facts["frames"]] != [r.get(key) for r in alone["frames"]]:
                problems.append("%s per frame differs from one process's" % key)
        # Each process draws each frame of its window once, the first's too.
        draws = [r["draws"] for r in facts["frames"]]
        repeats = [r.get("repeats") for r in facts["frames"]]
        if draws != [0, 0, 1, 1, 1, 1, 1, 0] or repeats != [4, 3, None, None, None, None, None, 5]:
            problems.append("drawings per frame %s, repeating frames %s, not one each of 2 to 6" % (draws, repeats))
        problems += pictures_differing(windows, kept, "one process's")
        stray = [entry for entry in os.listdir(windows) if entry.startswith(".")]
        if stray:
            problems.append("left in the folder: %s" % stray)
    if status != 0 or problems:
        failures.append("three processes: status %s, problems %s; output:\n  %s" % (
            status, problems, "\n  ".join(lines[-15:])))
    else:
        print("ok   three processes: frames 2-3, 4, 5-6, the same pictures and records as one process's")

    # Three asked for where the memory holds fewer processes than the five
    # frames drawn: a process drawing several frees each one's data before
    # making the next, and the pictures are still one process's.
    short = os.path.join(scratch, "short-memory-output")
    status, lines = animate([data, "disp [3]", "--frames", str(FRAMES), "--processes", "3"], arguments.plugin,
                            short, {"DILATRIX_MEMORY_AVAILABLE": "2.2e9"})
    problems = check(short, frames=FRAMES) if os.path.isdir(short) else ["no output folder"]
    if not problems:
        facts, alone = (json.load(open(os.path.join(folder, "frames.json"))) for folder in (short, kept))
        freed = [found["timing"]["frees_each_frame"] for found in (facts, alone)]
        # The helpers started already count in the memory: two or three processes.
        if len(facts["frame_windows"]) < 2 or all(last == first for first, last in facts["frame_windows"]) \
                or freed != [True, False]:
            problems.append("frame windows %s, each frame's data freed (and by one process): %s" % (
                facts["frame_windows"], freed))
        problems += pictures_differing(short, kept, "one process's")
    if status != 0 or problems:
        failures.append("memory for fewer processes than frames: status %s, problems %s; output:\n  %s" % (
            status, problems, "\n  ".join(lines[-15:])))
    else:
        print("ok   memory for fewer processes than frames: windows %s, each frame's data freed before the next, "
              "the same pictures as one process's" % window_list(facts["frame_windows"]))

    # Every frame drawn: the pictures repeated are those drawn, pixel for
    # pixel, and so are the records, to the rounding of sin.
    every = os.path.join(scratch, "every-frame-output")
    status, lines = animate([data, "disp [3]", "--frames", str(FRAMES), "--every-frame"], arguments.plugin, every)
    problems = check(every, frames=FRAMES) if os.path.isdir(every) else ["no output folder"]
    if not problems:
        facts, alone = (json.load(open(os.path.join(folder, "frames.json"))) for folder in (every, kept))
        if facts["frame_windows"] != [[0, FRAMES - 1]] or any("repeats" in r for r in facts["frames"]):
            problems.append("frame windows %s, frames repeated: %s" % (
                facts["frame_windows"], [r["frame"] for r in facts["frames"] if "repeats" in r]))
        for drawn, repeated in zip(facts["frames"], alone["frames"]):
            for key in ("factor", "max_magnitude", "arrow_max_magnitude"):
                if abs(drawn[key] - repeated[key]) > 1e-12 * max(1.0, abs(drawn[key])):
                    problems.append("frame %d: %s %r drawn, %r repeated" % (
                        drawn["frame"], key, drawn[key], repeated[key]))
            if drawn["legend_range"] != repeated["legend_range"]:
                problems.append("frame %d: legend range %s drawn, %s repeated" % (
                    drawn["frame"], drawn["legend_range"], repeated["legend_range"]))
        problems += pictures_differing(every, kept, "the frame repeated")
    if status != 0 or problems:
        failures.append("every frame drawn: status %s, problems %s; output:\n  %s" % (
            status, problems, "\n  ".join(lines[-15:])))
    else:
        print("ok   every frame drawn: frames 0, 1 and 7 drawn as the repeats of 4, 3 and 5 show them")

    # Mode shapes as solvers write them: the warp's scale must make them
    # readable by itself, or take the one given, and the run must pass its
    # own checks. More than 26 frames: the animated picture of a long cycle.
    beam = os.path.join(scratch, "beam.vtu")
    points, grid = write_beam(beam)
    assembly = os.path.join(scratch, "assembly.vtm")
    still_points = write_assembly(assembly, grid)
    beam_diagonal = float(numpy.linalg.norm(points.max(axis=0) - points.min(axis=0)))
    largest = 6502.9 * float(numpy.abs(numpy.sin(1.5 * numpy.pi * points[:, 2] / 8.0)).max()) / 2
    # The camera looks along the view asked for: from the +x, +y, +z corner,
    # down the z axis from above, or from the -x side towards +x (a view
    # given as doc/animating.md writes it, --view -x, and drawn by two processes,
    # whose helpers are given it too).
    isometric = [-1.0, -1.0, -1.0]
    for name, given, extra, frames, scale, still, wanted in (
            ("beam, automatic scale", beam, [], 30, 0.1 * beam_diagonal / largest, 0, isometric),
            ("beam, a fifth of the diagonal", beam, ["--deformation-share", "0.2"], FRAMES,
             0.2 * beam_diagonal / largest, 0, isometric),
            ("beam, a scale given, seen from above", beam, ["--deformation-scale", "5e-4", "--view", "+z"], FRAMES,
             5e-4, 0, [0.0, 0.0, -1.0]),
            ("beam seen from the -x side by two processes", beam,
             ["--deformation-scale", "5e-4", "--view", "-x", "--processes", "2"], FRAMES, 5e-4, 0, [1.0, 0.0, 0.0]),
            ("beam and a part without modes", assembly, ["--deformation-scale", "5e-4"], FRAMES, 5e-4,
             still_points, isometric)):
        output = os.path.join(scratch, "beam-output")
        status, lines = animate([given, "DISP [2]", "--frames", str(frames)] + extra, arguments.plugin, output)
        problems = check(output, frames=frames) if os.path.isdir(output) else ["no output folder"]
        recorded = json.load(open(os.path.join(output, "frames.json"))).get("deformation_scale") \
            if os.path.isdir(output) else None
        if recorded is None or abs(recorded - scale) > 1e-6 * scale:
            problems.append("deformation scale %s, expected %g" % (recorded, scale))
        shown_still = json.load(open(os.path.join(output, "frames.json"))).get("still_points") \
            if os.path.isdir(output) else None
        looking = json.load(open(os.path.join(output, "frames.json"))).get("camera_direction") \
            if os.path.isdir(output) else None
        if not looking or abs(numpy.dot(looking, wanted) / numpy.linalg.norm(looking) / numpy.linalg.norm(wanted)
                              - 1.0) > 1e-9:
            problems.append("camera looks along %s, not %s" % (looking, wanted))
        if shown_still != still:
            problems.append("%s points drawn at rest, expected %d (the part without modes)" % (shown_still, still))
        windows = json.load(open(os.path.join(output, "frames.json"))).get("frame_windows") \
            if os.path.isdir(output) else None
        if "--processes" in extra and len(windows or []) != int(extra[extra.index("--processes") + 1]):
            problems.append("frame windows %s, expected one per process" % windows)
        if status != 0 or problems:
            failures.append("%s: status %s, problems %s; output:\n  %s" % (
                name, status, problems, "\n  ".join(lines[-15:])))
        else:
            print("ok   %s: %d frames, deformation x %.3g, every frame checked" % (name, frames, recorded))

    # NaN and infinite values: drawn at rest, the scale and the legend from
    # the finite values, the pictures made and checked, the count said and
    # the run's status 4; in the file as VTK's writer wrote it, and as
    # ParaView saves it, with the ranges it computed stored beside the
    # values, inf and nan included, which VTK's XML reader (Debian 12's)
    # cannot parse back: one line of ours says so where it complains, and
    # none of its complaints is printed.
    saved = os.path.join(scratch, "saved-by-paraview.vtu")
    save_as_paraview_does(data, saved, ["broken [2]", "unknown [1]", "infinite [1]"])
    stored_inf = len(re.findall(rb"\binf\b", open(saved, "rb").read().split(b"<AppendedData")[0]))
    plate = vibrating_plate.make_plate()
    finite = numpy.array(plate.GetPointData().GetArray("disp [2]"))
    finite[list(BROKEN_POINTS)] = 0.0
    finite_largest = float(numpy.linalg.norm(finite, axis=1).max())
    complaint = "==> the value ranges stored in %s hold inf or NaN, which VTK's XML reader cannot parse" % saved
    for name, given, complaints in (("written by VTK", data, 0),
                                    ("saved by ParaView", saved, 1 if reader_complains(saved) else 0)):
        output = os.path.join(scratch, "broken-output")
        status, lines = animate([given, "broken [2]", "--frames", str(FRAMES)], arguments.plugin, output)
        problems = check(output, frames=FRAMES) if os.path.isdir(output) else ["no output folder"]
        facts = json.load(open(os.path.join(output, "frames.json"))) if os.path.isdir(output) else {}
        said = "warning: %d points of 'broken [2]' hold NaN or infinite values and were drawn at rest" % len(
            BROKEN_POINTS)
        if status != 4 or said not in lines:
            problems.append("status %s, expected 4 and the line %r" % (status, said))
        if facts.get("non_finite_points") != len(BROKEN_POINTS):
            problems.append("non_finite_points %s, expected %d" % (facts.get("non_finite_points"),
                                                                   len(BROKEN_POINTS)))
        legends = {tuple(record["legend_range"]) for record in facts.get("frames", [])}
        if len(legends) != 1 or abs(list(legends)[0][1] - finite_largest) > 1e-9 * finite_largest:
            problems.append("legend ranges %s, expected [0, %.9g] on every frame" % (legends, finite_largest))
        expected_scale = 0.1 * diagonal_of(plate) / finite_largest
        if abs(facts.get("deformation_scale", 0.0) - expected_scale) > 1e-9 * expected_scale:
            problems.append("deformation scale %s, expected %g" % (facts.get("deformation_scale"),
                                                                   expected_scale))
        told = [line for line in lines if line.startswith(complaint)]
        printed = [line for line in lines if "InformationKey" in line]
        if given == saved and not stored_inf:
            problems.append("ParaView stored no inf in %s: the case tests nothing" % saved)
        if len(told) != complaints or printed:
            problems.append("%d lines on the stored ranges, expected %d, and the reader's own complaints %s" % (
                len(told), complaints, printed))
        if problems:
            failures.append("NaN and infinite values %s: %s; output:\n  %s" % (
                name, problems, "\n  ".join(lines[-15:])))
        else:
            print("ok   NaN and infinite values %s: %d points at rest, legend [0, %.3g], status 4" % (
                name, len(BROKEN_POINTS), finite_largest))

    # Help, as a user asks for it on a server: no X server for it, the
    # plug-in the launcher supplies not listed as the user's to give, and
    # every view named, with the form that takes -x as a value for certain.
    status, lines = animate(["--help"], arguments.plugin, os.path.join(scratch, "help-output"))
    text = "\n".join(lines)
    views = re.search(r"--view \{([^}]*)\}", text)
    wrong = [problem for problem, bad in (
        ("status %s" % status, status != 0), ("no usage", "usage: scripts/animate" not in text),
        ("it started an X server", "private X server" in text),
        ("--plugin not shown as optional", "[--plugin PLUGIN]" not in text),
        ("the views not named", not views or set(views.group(1).split(",")) != {
            "isometric", "+x", "-x", "+y", "-y", "+z", "-z"}),
        ("--view=-... not shown", not re.search(r"--view=-[xyz]", text))) if bad]
    if wrong:
        failures.append("help: %s; output:\n  %s" % ("; ".join(wrong), "\n  ".join(lines[-10:])))
    else:
        print("ok   help: usage shown, no X server started")

    # (name, arguments, text the one error line must hold)
    cases = [
        ("missing file", [os.path.join(scratch, "nothing.vtu"), "disp [2]"], "no such file"),
        ("file of no known format", [no_reader, "disp [2]"], "ParaView has no reader for"),
        ("unreadable file", [garbage, "disp [2]"], "ParaView could not read"),
        ("array that does not exist", [data, "disp [9]"],
         "has no point array 'disp [9]'; its three-component point arrays: 'broken [2]', 'disp [1]', 'disp [2]', "
         "'disp [3]', 'disp [4]', 'displacement', 'infinite [1]', 'still [1]', 'unknown [1]', 'velocity'"),
        ("mode shape that is zero everywhere", [data, "still [1]"],
         "'still [1]' of %s is zero everywhere: there is nothing to scale" % data),
        ("mode shape with no finite value", [data, "unknown [1]"],
         "'unknown [1]' of %s holds no finite value: there is nothing to scale" % data),
        ("mode shape with no finite value, saved by ParaView", [saved, "unknown [1]"],
         "'unknown [1]' of %s holds no finite value: there is nothing to scale" % saved),
        ("mode shape zero wherever finite", [data, "infinite [1]"],
         "'infinite [1]' of %s is zero wherever it is finite: there is nothing to scale" % data),
        ("array with one component", [data, "thickness"], "point array 'thickness'"),
        ("array of cell data", [data, "cell force"], "'cell force' in %s is cell data" % data),
        ("frames not a number", [data, "disp [2]", "--frames", "many"], "--frames takes a whole number"),
        ("too few frames", [data, "disp [2]", "--frames", "1"], "--frames takes a whole number"),
        # sin 0 and sin pi: a cycle that never leaves the rest.
        ("two frames", [data, "disp [2]", "--frames", "2"], "--frames takes a whole number from 3 to"),
        ("deformation scale not above 0", [data, "disp [2]", "--deformation-scale", "0"],
         "--deformation-scale: takes a number above 0"),
        ("a view that does not exist", [data, "disp [2]", "--view", "top"], "argument --view: invalid choice"),
        ("no array given", [data], "required"),
        ("processes not a number", [data, "disp [2]", "--processes", "all"], "--processes takes a whole number"),
        # Memory: a model larger than the memory the run may take is refused
        # once read; one for which the machine runs out of memory all the
        # same is stopped from outside (here at once: a floor above the
        # machine's memory), and either way nothing is left behind.
        ("more than the memory given", [data, "disp [2]"], "points need about",
         {"DILATRIX_MEMORY_AVAILABLE": "1e6"}),
        ("memory running out", [data, "disp [2]"], "memory ran out while reading %s" % data,
         {"DILATRIX_MEMORY_FLOOR": str(1 << 50)}),
    ]
    for name, case, expected, *settings in cases:
        for output in (os.path.join(scratch, "new-output"), kept):
            status, lines = animate(case, arguments.plugin, output, *settings)
            errors = [line for line in lines if line.startswith("error:")]
            wrong = []
            if status in (0, None):
                wrong.append("status %s" % status)
            if len(errors) != 1 or expected not in errors[0]:
                wrong.append("error lines %s, expected one holding %r" % (errors, expected))
            if output != kept and os.path.exists(output):
                wrong.append("it made %s" % output)
            if output == kept and open(os.path.join(kept, "frames.json")).read() != kept_facts:
                wrong.append("it changed the earlier result")
            if leftovers(scratch, output):
                wrong.append("it left %s" % leftovers(scratch, output))
            where = "new folder" if output != kept else "over an earlier result"
            if wrong:
                failures.append("%s (%s): %s; output:\n  %s" % (name, where, "; ".join(wrong),
                                                                "\n  ".join(lines[-10:])))
            else:
                print("ok   %s (%s): %s" % (name, where, errors[0]))

    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
