"""Runs scripts/animate's tool on MPI ranks on a mode shape with NaN and infinite values.

Run with pvpython (it writes the plate with VTK and saves it with ParaView):

    pvpython tests/demo/check_animate_mpi_non_finite.py SCRATCH_FOLDER --plugin .../Dilatrix.so
        --mpiexec mpiexec --pvbatch pvbatch

The plate with a mode whose points hold NaN and infinite values, saved by
ParaView (which stores the ranges it computed, inf included, beside the
values), animated on two ranks: those points drawn at rest as on one
rank, the run's status 4 with its warning, the reader's complaint about
the stored ranges (where it makes one) said in one line, and every frame
passing the frame check with the points of each rank counted.
"""

import os
import sys

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_animate import BROKEN_POINTS, reader_complains, save_as_paraview_does, write_input  # noqa: E402
from cycle_checks import check  # noqa: E402
import process_control  # noqa: E402

RANKS = 2
FRAMES = 4
RUN_TIMEOUT = 180


def main():
    arguments, scratch = process_control.mpi_script_arguments(__doc__.splitlines()[0])
    written = os.path.join(scratch, "modes.vtu")
    write_input(written)
    saved = os.path.join(scratch, "saved-by-paraview.vtu")
    save_as_paraview_does(written, saved, ["broken [2]"])
    output = os.path.join(scratch, "output")
    status, text = process_control.run_on_mpi_ranks(
        arguments.mpiexec, RANKS, arguments.pvbatch, os.path.join(ROOT, "animation", "animate.py"),
        [saved, "broken [2]", "--plugin", arguments.plugin, "--frames", str(FRAMES), "--output", output],
        RUN_TIMEOUT)
    lines = text.splitlines()
    problems = [] if status == 4 else ["status %s, expected 4" % status]
    problems += check(output, frames=FRAMES, ranks=RANKS) if os.path.isdir(output) else ["no output folder"]
    for said, count in (
            ("warning: %d points of 'broken [2]' hold NaN or infinite values and were drawn at rest"
             % len(BROKEN_POINTS), 1),
            ("==> the value ranges stored in %s hold inf or NaN" % saved, 1 if reader_complains(saved) else 0)):
        found = len([line for line in lines if line.startswith(said)])
        if found != count:
            problems.append("%d lines starting %r, expected %d" % (found, said, count))
    if problems:
        print("FAIL NaN and infinite values on %d ranks: %s; output:\n  %s" % (
            RANKS, problems, "\n  ".join(lines[-20:])))
        return 1
    print("ok   NaN and infinite values on %d ranks: %d points at rest, status 4, every frame checked with the "
          "points of each rank" % (RANKS, len(BROKEN_POINTS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
