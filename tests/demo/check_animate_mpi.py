"""Runs scripts/animate's tool on MPI ranks, as users run it on a model
written in pieces.

Run with pvpython (it writes the plate with VTK):

    pvpython tests/demo/check_animate_mpi.py SCRATCH_FOLDER --plugin .../Dilatrix.so
        --mpiexec mpiexec --pvbatch pvbatch

The plate is written in two strips, one per rank (.pvtu), and two of its
modes are animated on two ranks: each mode read again alone on every rank,
the run's status 0, and every frame of both cycles passing the frame check
with the points of each rank counted.
"""

import argparse
import os
import shutil
import sys

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "animation"))
sys.path.insert(0, os.path.join(ROOT, "demo"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from cycle_checks import check  # noqa: E402
import process_control  # noqa: E402
import vibrating_plate  # noqa: E402

RANKS = 2
FRAMES = 4
MODES = ("disp [2]", "disp [3]")
RUN_TIMEOUT = 180


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scratch")
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--mpiexec", default="mpiexec")
    parser.add_argument("--pvbatch", default="pvbatch")
    arguments = parser.parse_args()
    scratch = os.path.abspath(arguments.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    plate = os.path.join(scratch, "plate.pvtu")
    vibrating_plate.write_plate_pieces(plate, RANKS)
    output = os.path.join(scratch, "output")

    status, text = process_control.run_on_mpi_ranks(
        arguments.mpiexec, RANKS, arguments.pvbatch, os.path.join(ROOT, "animation", "animate.py"),
        [plate] + list(MODES) + ["--plugin", arguments.plugin, "--frames", str(FRAMES), "--output", output],
        RUN_TIMEOUT)
    if status is None:
        print("FAIL " + text)
        return 1
    lines = text.splitlines()

    problems = [] if status == 0 else ["status %s" % status]
    for mode in MODES:
        folder = os.path.join(output, mode.replace(" [", "_").rstrip("]"))
        problems += ["%s: %s" % (mode, problem) for problem in
                     (check(folder, frames=FRAMES, ranks=RANKS) if os.path.isdir(folder) else ["no folder"])]
        if "==> reading %s again, for %s only" % (plate, mode) not in lines:
            problems.append("%s: not read again alone" % mode)
    if problems:
        print("FAIL %d ranks: %s; output:\n  %s" % (RANKS, problems, "\n  ".join(lines[-20:])))
        return 1
    print("ok   %d ranks: %s, each read again alone, every frame checked with the points of each rank" % (
        RANKS, " and ".join(MODES)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
