"""A file of modes as time steps, read back as ParaView reads it.

    pvpython check_modes.py FILE --times T1,T2,.. [--reader NAME] [--tolerance R] [--field-data]

Opens FILE with OpenDataFile (or the reader proxy NAME: IOSSReader,
ExodusIIReader), with the displacement array not applied to the points
where the reader would, and checks that its time steps are the times
given (relative to R), and that at every step the point array DISP has 3
components, is not zero, differs from every other step's, and sits on the
first step's mesh. With --field-data, every step's field data Mode and
Frequency are its mode number (counted from 1) and its time value (one
value a step, or a history of all steps at each). One line
per check, then "N passed, N failed"; exit 1 on any failure.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tally import Tally  # noqa: E402


def step_value(array, step, steps):
    """The value of field data `array` at `step` (counted from 0): its one
    value, or the step's of one value per step (a history, as the legacy
    Exodus reader gives global variables); None without the array."""
    if array is None or array.GetNumberOfTuples() not in (1, steps):
        return None
    return array.GetValue(step if array.GetNumberOfTuples() == steps else 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("--times", required=True, help="the expected time values, comma-separated")
    parser.add_argument("--reader", help="a reader proxy of paraview.simple instead of OpenDataFile's choice")
    parser.add_argument("--tolerance", type=float, default=1e-9)
    parser.add_argument("--field-data", action="store_true")
    arguments = parser.parse_args()
    try:
        expected = [float(value) for value in arguments.times.split(",")]
    except ValueError:
        print("error: --times takes numbers separated by commas, not '%s'" % arguments.times)
        return 2
    import numpy as np
    import paraview.simple as simple
    from paraview import servermanager
    from vtkmodules.util.numpy_support import vtk_to_numpy

    tally = Tally()
    name = os.path.basename(arguments.file)
    if arguments.reader:
        reader = getattr(simple, arguments.reader)(FileName=[arguments.file])
    else:
        reader = simple.OpenDataFile(arguments.file)
    if not tally.check(reader is not None, "%s: opened by %s" % (name, reader.GetXMLName() if reader else "none")):
        return 1
    # The Exodus readers move the points by an array named like a
    # displacement; the mesh at rest is what is compared.
    if "ApplyDisplacements" in reader.ListProperties():
        reader.ApplyDisplacements = 0
    merged = simple.MergeBlocks(Input=reader)
    times = list(reader.TimestepValues)
    tally.check(len(times) == len(expected) and all(abs(a - b) <= arguments.tolerance * abs(b)
                                                    for a, b in zip(times, expected)),
                "%s: %d time steps %s, expected %s" % (name, len(times), ", ".join("%.7g" % t for t in times),
                                                         ", ".join("%.7g" % t for t in expected)))
    shapes, meshes, fields = [], [], []
    for time in times:
        merged.UpdatePipeline(time)
        data = servermanager.Fetch(merged)
        disp = data.GetPointData().GetArray("DISP")
        shapes.append(vtk_to_numpy(disp).copy() if disp is not None and disp.GetNumberOfComponents() == 3 else None)
        meshes.append(vtk_to_numpy(data.GetPoints().GetData()).copy() if data.GetPoints() else None)
        fields.append(tuple(step_value(data.GetFieldData().GetArray(n), len(fields), len(times))
                            for n in ("Mode", "Frequency")))
    sizes = [float(np.abs(s).max()) if s is not None else None for s in shapes]
    tally.check(bool(times) and all(size for size in sizes),
                "%s: DISP of 3 components at every step, none zero (largest values %s)"
                % (name, ", ".join("%.3g" % s if s is not None else "missing" for s in sizes)))
    same = [(i, j) for i in range(len(shapes)) for j in range(i) if shapes[i] is not None and
            shapes[j] is not None and np.abs(shapes[i] - shapes[j]).max() <= 1e-6 * max(sizes[i], sizes[j])]
    tally.check(bool(times) and not same, "%s: every step's DISP differs from the others'%s"
                % (name, "" if not same else " (the same: steps %s)" % same))
    moved = [k + 1 for k, mesh in enumerate(meshes)
             if mesh is None or meshes[0] is None or mesh.shape != meshes[0].shape or (mesh != meshes[0]).any()]
    tally.check(bool(times) and not moved, "%s: the mesh of every step is the first's, %d points%s"
                % (name, len(meshes[0]) if meshes and meshes[0] is not None else 0,
                   "" if not moved else " (not at steps %s)" % moved))
    if arguments.field_data:
        wrong = [k + 1 for k, (mode, frequency) in enumerate(fields)
                 if mode != k + 1 or frequency is None or abs(frequency - times[k]) > arguments.tolerance * times[k]]
        tally.check(bool(times) and not wrong, "%s: field data Mode and Frequency of each step its number and time "
                                               "value%s" % (name, "" if not wrong else " (not at steps %s: %s)"
                                                            % (wrong, [fields[k - 1] for k in wrong])))
    print("%d passed, %d failed" % (tally.passed, tally.failed), flush=True)
    return 0 if tally.failed == 0 else 1


if __name__ == "__main__":
    status = main()
    sys.stdout.flush()
    if status:
        sys.exit(status)
