"""A run whose checks fail leaves an earlier result as it was, and its own beside it.

Run with pvpython (it writes the input files with VTK):

    pvpython tests/demo/check_failed_runs.py SCRATCH --plugin .../Dilatrix.so --pvbatch PVBATCH

For the demo and for scripts/animate alike: a good run writes its folder;
a run into the same folder whose frames fail their checks (the demo with
--plain-product, whose legend follows the data; scripts/animate on a cloud
of points, which draws next to nothing) must exit with status 3, leave the
good folder as it was, byte for byte, and put its own complete folder
beside it as FOLDER.failed, saying so; into a folder that does not exist
yet, it must make FOLDER.failed alone. Nothing half-written stays behind.
"""

import argparse
import os
import shutil
import sys

import numpy

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "demo"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from vtkmodules.util.numpy_support import numpy_to_vtk  # noqa: E402
from vtkmodules.vtkCommonCore import vtkPoints  # noqa: E402
from vtkmodules.vtkCommonDataModel import VTK_VERTEX, vtkCellArray, vtkUnstructuredGrid  # noqa: E402
from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridWriter  # noqa: E402

import process_control  # noqa: E402
import vibrating_plate  # noqa: E402

ANIMATE = os.path.join(ROOT, "scripts", "animate")
DEMO = os.path.join(ROOT, "demo", "dilatrix_demo.py")
HEADLESS = os.path.join(ROOT, "animation", "run_headless.py")
FRAMES = 4
RUN_TIMEOUT = 180
# Every file a complete result folder holds.
RESULT_FILES = ["frame_%04d.png" % i for i in range(FRAMES)] + ["cycle.ogv", "cycle.gif", "frames.json", "table.txt"]


def run(command, env=None):
    """(exit status, output lines) of `command`."""
    status, text = process_control.run_to_end(command, RUN_TIMEOUT, env)
    return status, text.splitlines()


def demo(arguments, output, *extra):
    """The demo under a private X server, as scripts/demo runs it."""
    return run(["python3", HEADLESS, arguments.pvbatch, DEMO, "--plugin", arguments.plugin, "--frames", str(FRAMES),
                "--output", output] + list(extra))


def animate(arguments, data, output):
    """scripts/animate without a display, as on a server."""
    env = process_control.child_environment()
    env.pop("DISPLAY", None)
    # The launcher preloads the XML work-around of the build holding the
    # plug-in itself; the test's own preload is taken out.
    env["DILATRIX_BUILD_DIR"] = os.path.abspath(os.path.join(os.path.dirname(arguments.plugin), *[os.pardir] * 4))
    env["LD_PRELOAD"] = process_control.preloads_without_xmlfix(env)
    return run([ANIMATE, data, "disp [2]", "--frames", str(FRAMES), "--plugin", arguments.plugin,
                "--output", output], env=env)


def write_cloud(path):
    """A plate's points without its cells, each with a mode shape: drawn as
    single pixels, it leaves the scene blank."""
    points = numpy.array([(x, y, 0.0) for x in numpy.linspace(0.0, 2.0, 20) for y in numpy.linspace(0.0, 1.0, 10)])
    cloud = vtkUnstructuredGrid()
    cloud.SetPoints(vtkPoints())
    cloud.GetPoints().SetData(numpy_to_vtk(points, deep=1))
    cells = vtkCellArray()
    for index in range(len(points)):
        cells.InsertNextCell(1, [index])
    cloud.SetCells(VTK_VERTEX, cells)
    shape = numpy_to_vtk(numpy.c_[numpy.zeros(len(points)), numpy.zeros(len(points)),
                                  numpy.sin(numpy.pi * points[:, 0])], deep=1)
    shape.SetName("disp [2]")
    cloud.GetPointData().AddArray(shape)
    writer = vtkXMLUnstructuredGridWriter()
    writer.SetFileName(path)
    writer.SetInputData(cloud)
    writer.Write()


def contents(folder):
    """{name: bytes} of the files of a folder, for comparing it with itself later."""
    found = {}
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        with open(os.path.join(folder, name), "rb") as stream:
            found[name] = stream.read()
    return found


def failed_run_problems(status, lines, output, earlier):
    """What is wrong with a failed run into `output`, which held `earlier`
    ({name: bytes}, or {} for none) before it."""
    failed = output + ".failed"
    problems = [] if status == 3 else ["status %s, not 3" % status]
    if earlier and contents(output) != earlier:
        problems.append("it changed the earlier result in %s" % output)
    if not earlier and os.path.exists(output):
        problems.append("it made %s" % output)
    missing = [name for name in RESULT_FILES if not os.path.isfile(os.path.join(failed, name))]
    if missing:
        problems.append("%s lacks %s" % (failed, ", ".join(missing)))
    said = "==> the checks failed: %s; this run's results are in %s" % (
        "%s is left as it was" % output if earlier else "nothing is written to %s" % output, failed)
    if said not in lines:
        problems.append("it never said %r" % said)
    parent, name = os.path.split(output)
    left = [entry for entry in os.listdir(parent) if entry.startswith("." + name)]
    if left:
        problems.append("it left %s" % left)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scratch")
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--pvbatch", required=True)
    arguments = parser.parse_args()
    scratch = os.path.abspath(arguments.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    plate, cloud = os.path.join(scratch, "plate.vtu"), os.path.join(scratch, "cloud.vtu")
    vibrating_plate.write_plate(plate)
    write_cloud(cloud)

    # (tool, its output folder, the good run into a folder, the failing run into a folder)
    tools = [
        ("the demo", "demo-output", lambda output: demo(arguments, output),
         lambda output: demo(arguments, output, "--plain-product")),
        ("scripts/animate", "animate-output", lambda output: animate(arguments, plate, output),
         lambda output: animate(arguments, cloud, output)),
    ]
    failures = []
    for tool, folder, good, failing in tools:
        kept = os.path.join(scratch, folder)
        status, lines = good(kept)
        earlier = contents(kept)
        if status != 0 or not set(RESULT_FILES) <= set(earlier):
            failures.append("%s, the good run: status %s, files %s; output:\n  %s" % (
                tool, status, sorted(earlier), "\n  ".join(lines[-10:])))
            continue
        for output, before in ((kept, earlier), (kept + "-new", {})):
            status, lines = failing(output)
            problems = failed_run_problems(status, lines, output, before)
            where = "over an earlier result" if before else "into a new folder"
            if problems:
                failures.append("%s, a failed run %s: %s; output:\n  %s" % (
                    tool, where, "; ".join(problems), "\n  ".join(lines[-10:])))
            else:
                print("ok   %s, a failed run %s: status 3, %s" % (
                    tool, where, next(line for line in lines if "the checks failed" in line)[4:]))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
