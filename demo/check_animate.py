"""Runs scripts/animate as a user would, on a small file made here, and on bad input.

Run with pvpython (it writes the input files with VTK):

    pvpython demo/check_animate.py SCRATCH_FOLDER --plugin .../Dilatrix.so

The good run must write every file of the cycle and pass the frame check;
each bad input (a table of cases) must end with one line starting with
"error:", a non-zero exit, and nothing written: neither the output folder
nor anything half-written beside it, and an earlier result left as it was.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))
import numpy  # noqa: E402
from vtkmodules.util.numpy_support import numpy_to_vtk  # noqa: E402
from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridWriter  # noqa: E402

from check_demo_output import check  # noqa: E402
import process_control  # noqa: E402
import vibrating_plate  # noqa: E402

ANIMATE = os.path.join(os.path.dirname(HERE), "scripts", "animate")
FRAMES = 8
# Seconds one run of scripts/animate may take.
RUN_TIMEOUT = 180


def write_input(path):
    """The sample plate with a scalar point array and a vector cell array
    added, so that every kind of wrong array can be asked for."""
    plate = vibrating_plate.make_plate()
    thickness = numpy_to_vtk(numpy.full(plate.GetNumberOfPoints(), vibrating_plate.THICKNESS), deep=1)
    thickness.SetName("thickness")
    plate.GetPointData().AddArray(thickness)
    force = numpy_to_vtk(numpy.tile([0.0, 0.0, -1.0], (plate.GetNumberOfCells(), 1)), deep=1)
    force.SetName("cell force")
    plate.GetCellData().AddArray(force)
    writer = vtkXMLUnstructuredGridWriter()
    writer.SetFileName(path)
    writer.SetInputData(plate)
    writer.SetDataModeToBinary()
    writer.Write()


def animate(arguments, plugin, output):
    """Runs scripts/animate without a display, as on a server; (status, output lines)."""
    env = process_control.child_environment()
    env.pop("DISPLAY", None)
    process = process_control.start([ANIMATE] + arguments + ["--plugin", plugin, "--output", output],
                                    env=env)
    try:
        text, _ = process.communicate(timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        process_control.stop(process)
        return None, ["still running after %d s" % RUN_TIMEOUT]
    return process.returncode, text.decode(errors="replace").splitlines()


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

    # (name, arguments, text the one error line must hold)
    cases = [
        ("missing file", [os.path.join(scratch, "nothing.vtu"), "disp [2]"], "no such file"),
        ("file of no known format", [no_reader, "disp [2]"], "ParaView has no reader for"),
        ("unreadable file", [garbage, "disp [2]"], "ParaView could not read"),
        ("array that does not exist", [data, "disp [9]"],
         "has no point array 'disp [9]'; its three-component point arrays: 'disp [1]', 'disp [2]', "
         "'disp [3]', 'disp [4]', 'displacement', 'velocity'"),
        ("array with one component", [data, "thickness"], "point array 'thickness'"),
        ("array of cell data", [data, "cell force"], "'cell force' in %s is cell data" % data),
        ("frames not a number", [data, "disp [2]", "--frames", "many"], "--frames takes a whole number"),
        ("too few frames", [data, "disp [2]", "--frames", "1"], "--frames takes a whole number"),
        ("no array given", [data], "required"),
    ]
    for name, case, expected in cases:
        for output in (os.path.join(scratch, "new-output"), kept):
            status, lines = animate(case, arguments.plugin, output)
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
