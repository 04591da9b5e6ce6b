"""Runs scripts/animate on files whose modes are time steps: the solved beam as Exodus II and .pvd, FEniCSx's XDMF.

Run with pvpython (it reads the expected values off the files with VTK):

    pvpython tests/demo/check_animate_time_steps.py SCRATCH --plugin .../Dilatrix.so
        --exodus beam.e --series beam.pvd --xdmf modes.xdmf

One table of runs that must pass the frame check, each mode's cycle of its
own time step: the input's largest magnitude, the record of the step and
its time value, and the caption's label ("mode k, f Hz" where the field
data give the frequency, else the step and its time) as the file holds
them; the Exodus beam at rest drawn as the .pvd beam at rest, at the same
deformation scale, the reader's own displacements turned off. --all-modes
gives one folder per step and overview.png. Then a table of bad input, each
refused in one line with exit 2 and nothing written: a step out of range,
--time-step on a file without time steps, a step without the array, a step
on another mesh. Runs whose fixture file is missing (no solver on this
release) are skipped and named.

A CalculiX result file whose frequency step is followed by a static step
has time steps too, but its modes are the sibling arrays DISP [1],
DISP [2]: --all-modes plays those, one folder each, not DISP [1] at each
time step.
"""

import argparse
import json
import os
import shutil
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import numpy  # noqa: E402
from vtkmodules.util.numpy_support import vtk_to_numpy  # noqa: E402
from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridReader  # noqa: E402

from check_animate import animate, write_beam, write_vtu  # noqa: E402
from cycle_checks import check  # noqa: E402

FRAMES = 4
FIXTURES = os.path.join(os.path.dirname(HERE), "reader", "fixtures")


def collection(path):
    """The (time value, .vtu path) of a .pvd's data sets, in order."""
    import xml.etree.ElementTree as tree
    folder = os.path.dirname(path)
    return [(float(entry.get("timestep")), os.path.join(folder, entry.get("file")))
            for entry in tree.parse(path).getroot().iter("DataSet")]


def read_vtu(path):
    reader = vtkXMLUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    return reader.GetOutput()


def largest(data, array="DISP"):
    return float(numpy.linalg.norm(vtk_to_numpy(data.GetPointData().GetArray(array)), axis=1).max())


def series_steps(pvd):
    """Per step of the .pvd: (time value, largest |DISP|, label the caption must carry)."""
    steps = []
    for time, piece in collection(pvd):
        data = read_vtu(piece)
        fields = data.GetFieldData()
        label = "mode %d, %.6g Hz" % (fields.GetArray("Mode").GetValue(0), fields.GetArray("Frequency").GetValue(0))
        steps.append((time, largest(data), label))
    return steps


def paraview_times(path):
    from paraview import simple
    reader = simple.OpenDataFile(path)
    times = list(reader.TimestepValues)
    simple.Delete(reader)
    return times


def xdmf_steps(path):
    """Per step of the XDMF file, read by ParaView: (time value, largest |DISP|, label)."""
    from paraview import servermanager, simple
    reader = simple.OpenDataFile(path)
    times = list(reader.TimestepValues)
    steps = []
    for number, time in enumerate(times, 1):
        reader.UpdatePipeline(time)
        steps.append((time, largest(servermanager.Fetch(reader)),
                      "time step %d of %d, time %.6g" % (number, len(times), time)))
    simple.Delete(reader)
    return steps


def mode_problems(folder, steps, number):
    """What is wrong with the cycle in `folder` of time step `number` of `steps`."""
    if not os.path.isdir(folder):
        return ["no folder %s" % folder]
    problems = check(folder, frames=FRAMES)
    facts = json.load(open(os.path.join(folder, "frames.json")))
    time, magnitude, label = steps[number - 1]
    recorded = facts.get("time_step") or {}
    if recorded.get("number") != number or recorded.get("of") != len(steps) \
            or abs(recorded.get("time", numpy.nan) - time) > 1e-6 * abs(time):
        problems.append("frames.json records the step %s, not %d of %d at %r" % (recorded, number, len(steps), time))
    # float32 shapes: the largest to their precision.
    if abs(facts["input_max_magnitude"] - magnitude) > 1e-6 * magnitude:
        problems.append("the input's largest magnitude %r is not step %d's, %r" % (
            facts["input_max_magnitude"], number, magnitude))
    if facts.get("label") != label:
        problems.append("the caption's label %r, not %r" % (facts.get("label"), label))
    return problems


def bad_input(scratch, series):
    """The .pvd files of bad input made from the beam's first three steps, and a file without time steps."""
    steps = collection(series)[:3]

    def written(name, change):
        folder = os.path.join(scratch, name)
        os.makedirs(folder)
        entries = []
        for number, (time, piece) in enumerate(steps, 1):
            data = read_vtu(piece)
            change(number, data)
            target = os.path.join(folder, "step_%d.vtu" % number)
            write_vtu(target, data)
            entries.append('<DataSet timestep="%r" part="0" file="%s"/>' % (time, os.path.join(name, os.path.basename(target))))
        path = folder + ".pvd"
        with open(path, "w") as out:
            out.write('<?xml version="1.0"?>\n<VTKFile type="Collection" version="0.1">\n<Collection>\n%s\n'
                      '</Collection>\n</VTKFile>\n' % "\n".join(entries))
        return path

    def renamed_at_3(number, data):
        if number == 3:
            data.GetPointData().GetArray("DISP").SetName("VELO")

    def moved_at_2(number, data):
        if number == 2:
            points = vtk_to_numpy(data.GetPoints().GetData())
            points *= 2.0
            data.GetPoints().Modified()
    write_beam(os.path.join(scratch, "plain.vtu"))
    return [
        ("a time step out of range", [series, "DISP", "--time-step", str(len(collection(series)) + 1)],
         "out of range: %s has time steps 1 to %d" % (series, len(collection(series)))),
        ("--time-step on a file without time steps", [os.path.join(scratch, "plain.vtu"), "DISP [1]", "--time-step",
                                                      "1"], "has no time steps"),
        ("a time step without the array", [written("missing", renamed_at_3), "DISP", "--all-modes"],
         "at time step 3 (time %.6g): " % steps[2][0]),
        ("a time step of another mesh", [written("moved", moved_at_2), "DISP", "--all-modes"],
         "time step 2 (time %.6g) of " % steps[1][0]),
    ]


def sibling_modes_beside_time_steps(scratch, plugin):
    """The failures of --all-modes on a .frd of two modes (DISP [1], DISP [2])
    followed by a static step of two increments: one cycle per sibling."""
    mixed = os.path.join(scratch, "modes-and-steps.frd")
    with open(os.path.join(FIXTURES, "modes.frd")) as modes, open(os.path.join(FIXTURES, "steps.frd")) as steps:
        # The mesh and the modes without the closing record, then the static
        # step's result blocks (the same mesh) and its closing record.
        text = modes.read().splitlines(True)[:-1] + steps.read().splitlines(True)[12:]
    with open(mixed, "w") as stream:
        stream.writelines(text)
    output = os.path.join(scratch, "modes-and-steps")
    status, lines = animate([mixed, "DISP [1]", "--all-modes", "--frames", str(FRAMES)], plugin, output)
    folders = sorted(os.listdir(output)) if os.path.isdir(output) else []
    problems = [] if folders == ["DISP_1", "DISP_2", "overview.png"] else ["folders %s" % folders]
    for folder in folders[:2]:
        problems += ["%s: %s" % (folder, p) for p in check(os.path.join(output, folder), frames=FRAMES)]
    failures = []
    if status != 0 or problems:
        failures.append("a .frd of modes and a static step, --all-modes: status %s, problems %s (expected DISP_1, "
                        "DISP_2 and overview.png); output:\n  %s" % (status, problems, "\n  ".join(lines[-15:])))
    else:
        print("ok   a .frd of modes and a static step, --all-modes: one cycle per sibling array, DISP_1 and DISP_2")
    # A time step names no mode there: refused, as the sibling is the mode.
    refused = os.path.join(scratch, "modes-and-steps-refused")
    status, lines = animate([mixed, "DISP [1]", "--time-step", "2", "--frames", str(FRAMES)], plugin, refused)
    errors = [line for line in lines if line.startswith("error:")]
    if status != 2 or len(errors) != 1 or "among sibling arrays" not in errors[0] or os.path.exists(refused):
        failures.append("a .frd of modes and a static step, --time-step 2: status %s, errors %s (expected one "
                        "saying 'DISP [1]' is a mode among sibling arrays, exit 2, nothing written)" % (status, errors))
    else:
        print("ok   a .frd of modes and a static step, --time-step 2: %s" % errors[0])
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scratch")
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--exodus", required=True)
    parser.add_argument("--series", required=True)
    parser.add_argument("--xdmf", required=True)
    arguments = parser.parse_args()
    scratch = os.path.abspath(arguments.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)

    runs, skipped = [], []
    beam = os.path.isfile(arguments.series) and os.path.isfile(arguments.exodus)
    if beam:
        steps = series_steps(arguments.series)
        # The Exodus file holds the time values in full, the .pvd to six digits.
        exodus = [(time,) + step[1:] for time, step in zip(paraview_times(arguments.exodus), steps)]
        runs += [
            # (name, file, options, steps, the steps animated, each in a folder of its own)
            ("the .pvd series, first step", arguments.series, [], steps, [1], False),
            ("the .pvd series, --time-step 3", arguments.series, ["--time-step", "3"], steps, [3], False),
            ("the Exodus beam (IOSS reader), first step", arguments.exodus, [], exodus, [1], False),
            ("the Exodus beam, --all-modes", arguments.exodus, ["--all-modes"], exodus,
             list(range(1, len(steps) + 1)), True),
        ]
    else:
        skipped.append("the CalculiX beam as Exodus and .pvd (no %s: no CalculiX on this release)" % arguments.series)
    if os.path.isfile(arguments.xdmf):
        steps = xdmf_steps(arguments.xdmf)
        runs += [("FEniCSx's XDMF, --time-step 2", arguments.xdmf, ["--time-step", "2"], steps, [2], False),
                 ("FEniCSx's XDMF, --all-modes", arguments.xdmf, ["--all-modes"], steps,
                  list(range(1, len(steps) + 1)), True)]
    else:
        skipped.append("the FEniCSx cantilever (no %s: no FEniCSx with SLEPc on this release)" % arguments.xdmf)
    for what in skipped:
        print("skip %s" % what)

    failures, outputs = sibling_modes_beside_time_steps(scratch, arguments.plugin), {}
    for index, (name, path, options, steps, numbers, folders) in enumerate(runs):
        output = outputs[name] = os.path.join(scratch, "run-%d" % index)
        status, lines = animate([path, "DISP", "--frames", str(FRAMES)] + options, arguments.plugin, output)
        problems = []
        for number in numbers:
            folder = os.path.join(output, "DISP_%d" % number) if folders else output
            problems += ["step %d: %s" % (number, p) for p in mode_problems(folder, steps, number)]
        if folders and not os.path.isfile(os.path.join(output, "overview.png")):
            problems.append("no overview.png")
        if path.endswith(".e") and not any("Apply Displacements is turned off" in line for line in lines):
            problems.append("no line says the reader's displacements are turned off")
        if status != 0 or problems:
            failures.append("%s: status %s, problems %s; output:\n  %s" % (name, status, problems,
                                                                          "\n  ".join(lines[-15:])))
        else:
            print("ok   %s: %d mode%s, each its own step's" % (name, len(numbers), "" if len(numbers) == 1 else "s"))

    if beam:
        # The model at rest is the model at rest: the Exodus beam as the .pvd one.
        series, exodus = (outputs["the .pvd series, first step"], outputs["the Exodus beam (IOSS reader), first step"])
        facts = [json.load(open(os.path.join(f, "frames.json"))) for f in (series, exodus)
                 if os.path.isfile(os.path.join(f, "frames.json"))]
        # The scale follows the model's size at rest, the camera its box
        # over the cycle, and frame 0's drawn box the model at factor 0.
        compared = [(f["deformation_scale"], f["camera"]["CameraPosition"], f["frames"][0]["drawn_bounds"])
                    for f in facts]
        if len(compared) != 2 or not numpy.allclose(numpy.hstack(compared[0]), numpy.hstack(compared[1]),
                                                    rtol=1e-5, atol=1e-6):
            failures.append("the Exodus beam at rest is not the .pvd beam at rest: (deformation scale, camera, "
                            "frame 0's box) %s" % compared)
        else:
            print("ok   the Exodus beam at rest as the .pvd beam at rest: deformation x %.3g, the same camera "
                  "and box at factor 0" % compared[0][0])

        for index, (name, options, expected) in enumerate(bad_input(scratch, arguments.series)):
            output = os.path.join(scratch, "bad-%d" % index)
            status, lines = animate(options, arguments.plugin, output)
            errors = [line for line in lines if line.startswith("error:")]
            if status != 2 or len(errors) != 1 or expected not in errors[0] or os.path.exists(output):
                failures.append("%s: status %s, errors %s (expected one with %r, exit 2, nothing written)" % (
                    name, status, errors, expected))
            else:
                print("ok   %s: %s" % (name, errors[0]))

    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
