"""The solver's cantilever, solved, and its modes written by ParaView's own writers.

    pvpython beam_series.py --ccx CCX --examples DIR --reader-plugin PLUGIN --work W

Solves the solver's example beamf (ten modes) with its displacements in the
.frd, reads that with the CalculiX reader (PLUGIN), which gives the modes as
sibling arrays DISP [1] .. DISP [k] with field data Mode and Frequency, and
makes of them a source with one time step per mode: the mesh, its node
numbers and the mode's shape as the point array DISP, field data Mode and
Frequency of that mode alone, the time value its frequency (as the solver
gives it, cycles per unit time), the lowest first. ParaView's writers then
save it as other tools would lay the modes out:

    W/beam.e     Exodus II, every mode a time step
    W/beam.pvd   a data collection, W/beam/beam_0_K.vtu the mode K+1

and W/beam.json holds the solver's own table (mode, frequency) from its .dat.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "reader"))
from solver_cases import SOLVE_TIMEOUT, changed_deck, dat_eigenvalues, deck_text  # noqa: E402

# Run by the programmable filter: the time steps it offers.
TIME_STEPS = """
from vtkmodules.vtkCommonExecutionModel import vtkStreamingDemandDrivenPipeline as pipeline
info = self.GetOutputInformation(0)
info.Remove(pipeline.TIME_STEPS())
for value in FREQUENCIES:
    info.Append(pipeline.TIME_STEPS(), value)
info.Set(pipeline.TIME_RANGE(), [FREQUENCIES[0], FREQUENCIES[-1]], 2)
"""

# Run by the programmable filter: the mode of the time asked for, alone.
# The shape is copied without the CalculiX reader's keys on its array
# (mode, frequency), which no other tool's file would carry.
ONE_MODE = """
import builtins
from vtkmodules.vtkCommonCore import vtkDoubleArray, vtkIntArray
from vtkmodules.vtkCommonExecutionModel import vtkStreamingDemandDrivenPipeline as pipeline
info = self.GetOutputInformation(0)
asked = info.Get(pipeline.UPDATE_TIME_STEP()) if info.Has(pipeline.UPDATE_TIME_STEP()) else FREQUENCIES[0]
k = builtins.min(range(len(FREQUENCIES)), key=lambda i: abs(FREQUENCIES[i] - asked))
output = self.GetOutput()
output.ShallowCopy(self.GetInput())
points = output.GetPointData()
shape = points.GetArray("DISP [%d]" % MODES[k])
for name in [points.GetArrayName(i) for i in range(points.GetNumberOfArrays())]:
    if name.startswith("DISP ["):
        points.RemoveArray(name)
disp = shape.NewInstance()
disp.DeepCopy(shape)
disp.GetInformation().Clear()
disp.SetName("DISP")
points.AddArray(disp)
points.SetActiveVectors("DISP")
field = output.GetFieldData()
field.Initialize()
mode, frequency = vtkIntArray(), vtkDoubleArray()
mode.SetName("Mode")
mode.InsertNextValue(MODES[k])
frequency.SetName("Frequency")
frequency.InsertNextValue(FREQUENCIES[k])
field.AddArray(mode)
field.AddArray(frequency)
"""


def fail(message):
    print("error: " + message, flush=True)
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--ccx", "--examples", "--reader-plugin", "--work"):
        parser.add_argument(option, required=True)
    arguments = parser.parse_args()
    if not os.path.isfile(arguments.reader_plugin):
        return fail("no reader plug-in '%s'" % arguments.reader_plugin)
    work = os.path.abspath(arguments.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        deck = changed_deck(deck_text(arguments.examples, "beamf"), {"output": ["*NODE FILE", "U"]})
    except OSError as error:
        return fail("the solver's example beamf is not in '%s' (%s)" % (arguments.examples, error.strerror))
    with open(os.path.join(work, "beam.inp"), "w") as f:
        f.write(deck)
    print("==> solving the solver's example beamf in %s" % work, flush=True)
    try:
        solved = subprocess.run([arguments.ccx, "-i", "beam"], cwd=work, stdin=subprocess.DEVNULL,
                                capture_output=True, env=dict(os.environ, OMP_NUM_THREADS="1"),
                                timeout=SOLVE_TIMEOUT)
    except OSError as error:
        return fail("cannot run the solver '%s' (%s)" % (arguments.ccx, error.strerror))
    frd = os.path.join(work, "beam.frd")
    if solved.returncode != 0 or not os.path.isfile(frd):
        return fail("the solver did not solve the beam (status %d)" % solved.returncode)
    table = dat_eigenvalues(os.path.join(work, "beam.dat"))
    with open(os.path.join(work, "beam.json"), "w") as f:
        json.dump({"modes": [{"mode": mode, "frequency": cycles} for mode, _, cycles in table]}, f)

    from paraview import servermanager
    from paraview.simple import LoadPlugin, OpenDataFile, ProgrammableFilter, SaveData
    LoadPlugin(arguments.reader_plugin, ns=globals())
    reader = OpenDataFile(frd)
    if reader is None or reader.GetXMLName() != "DilatrixFrdReader":
        return fail("the CalculiX reader did not take %s" % frd)
    reader.UpdatePipeline()
    field = servermanager.Fetch(reader).GetFieldData()
    count = field.GetArray("Mode").GetNumberOfTuples()
    modes = [int(field.GetArray("Mode").GetValue(i)) for i in range(count)]
    frequencies = [field.GetArray("Frequency").GetValue(i) for i in range(count)]
    if frequencies != sorted(frequencies) or len(set(frequencies)) != count:
        return fail("the frequencies %s are no increasing series of time values" % frequencies)
    given = "FREQUENCIES = %r\nMODES = %r\n" % (frequencies, modes)
    steps = ProgrammableFilter(Input=reader, RequestInformationScript=given + TIME_STEPS, Script=given + ONE_MODE)
    steps.UpdatePipelineInformation()
    print("==> %d modes as time steps %s" % (count, ", ".join("%g" % f for f in frequencies)), flush=True)

    exodus = os.path.join(work, "beam.e")
    SaveData(exodus, steps, WriteAllTimeSteps=1)
    series = os.path.join(work, "beam.pvd")
    # The data collection writer's name for the same setting.
    SaveData(series, steps, WriteTimeSteps=1)
    for path in (exodus, series):
        if not os.path.isfile(path):
            return fail("ParaView wrote no %s" % path)
    print("==> the modes are in %s and %s (the .vtu files in %s)" % (exodus, series, os.path.join(work, "beam")),
          flush=True)
    return 0


if __name__ == "__main__":
    status = main()
    sys.stdout.flush()
    if status:
        sys.exit(status)
