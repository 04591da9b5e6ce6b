"""Runs scripts/animate's tool on MPI ranks on a file whose modes are time steps: the reader stays at the mode's step.

    pvpython tests/demo/check_animate_mpi_time_steps.py SCRATCH --plugin .../Dilatrix.so
        --mpiexec mpiexec --pvbatch pvbatch --series beam.pvd

On MPI ranks the scene's pipeline stays joined to the reader through the
whole cycle (one rank alone draws a copy of the surface taken once), so
every frame asks the reader for data at the scene's time, 0 to 1, not a
time step of the file. The solved beam's .pvd series (the fixture
DilatrixBeamSeries) at --time-step 3 on two ranks: the frame check passed,
and the legend on every frame the largest magnitude of step 3's DISP (read
here off its .vtu), not the first step's. Skipped (77) where the fixture
is missing, as on a release without the solver.
"""

import argparse
import json
import os
import shutil
import sys

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "animation"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_animate_time_steps import collection, largest, read_vtu  # noqa: E402
from cycle_checks import check  # noqa: E402
import process_control  # noqa: E402

RANKS = 2
FRAMES = 4
STEP = 3
RUN_TIMEOUT = 180
SKIPPED = 77


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scratch")
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--mpiexec", default="mpiexec")
    parser.add_argument("--pvbatch", default="pvbatch")
    parser.add_argument("--series", required=True)
    arguments = parser.parse_args()
    if not os.path.isfile(arguments.series):
        print("skip: no %s (no CalculiX on this release)" % arguments.series)
        return SKIPPED
    scratch = os.path.abspath(arguments.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    steps = [largest(read_vtu(piece)) for _, piece in collection(arguments.series)]
    output = os.path.join(scratch, "output")
    status, text = process_control.run_on_mpi_ranks(
        arguments.mpiexec, RANKS, arguments.pvbatch, os.path.join(ROOT, "animation", "animate.py"),
        [arguments.series, "DISP", "--time-step", str(STEP), "--plugin", arguments.plugin, "--frames", str(FRAMES),
         "--output", output], RUN_TIMEOUT)
    lines = text.splitlines()
    problems = ([] if status == 0 else ["status %s" % status]) + \
        (check(output, frames=FRAMES, ranks=RANKS) if os.path.isdir(output) else ["no output folder"])
    facts = {}
    if os.path.isfile(os.path.join(output, "frames.json")):
        with open(os.path.join(output, "frames.json")) as manifest:
            facts = json.load(manifest)
    legends = {tuple(record["legend_range"]) for record in facts.get("frames", [])}
    expected = steps[STEP - 1]
    # float32 values: the legend to their precision.
    if len(legends) != 1 or abs(list(legends)[0][1] - expected) > 1e-6 * expected:
        problems.append("legend ranges %s, expected [0, %.7g] (step %d's) on every frame; step 1's is %.7g" % (
            legends, expected, STEP, steps[0]))
    if problems:
        print("FAIL time step %d on %d ranks: %s; output:\n  %s" % (STEP, RANKS, problems, "\n  ".join(lines[-20:])))
        return 1
    print("ok   time step %d on %d ranks: every frame checked, legend [0, %.6g], step %d's (step 1's: %.6g)" % (
        STEP, RANKS, expected, STEP, steps[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
