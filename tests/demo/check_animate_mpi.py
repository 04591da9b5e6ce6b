"""Runs scripts/animate's tool on MPI ranks, as users run it on a model
written in pieces.

Run with pvpython (it writes the plate with VTK):

    pvpython tests/demo/check_animate_mpi.py SCRATCH_FOLDER --plugin .../Dilatrix.so
        --mpiexec mpiexec --pvbatch pvbatch

The plate is written in two strips, one per rank (.pvtu), and two of its
modes are animated on two ranks: each mode read again alone on every rank,
the run's status 0, and every frame of both cycles passing the frame check
with the points of each rank counted. Then a solid written whole (.vtu),
of hexahedra and of 20-node bricks, with a mode that moves its core most:
spread over the ranks, the frame check passed, the legend at its faces'
largest magnitude.
"""

import json
import os
import sys

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "animation"))
sys.path.insert(0, os.path.join(ROOT, "demo"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_animate import write_beam  # noqa: E402
from check_animate_formats import write_moving_inside  # noqa: E402
from cycle_checks import check  # noqa: E402
import process_control  # noqa: E402
import vibrating_plate  # noqa: E402

RANKS = 2
FRAMES = 4
MODES = ("disp [2]", "disp [3]")
RUN_TIMEOUT = 180


def main():
    arguments, scratch = process_control.mpi_script_arguments(__doc__.splitlines()[0])
    return animate_plate_pieces(arguments, scratch) | animate_whole_solid(arguments, scratch)


def animate(arguments, given):
    """The tool on RANKS ranks with the arguments `given`: (status, lines)."""
    status, text = process_control.run_on_mpi_ranks(
        arguments.mpiexec, RANKS, arguments.pvbatch, os.path.join(ROOT, "animation", "animate.py"),
        given + ["--plugin", arguments.plugin, "--frames", str(FRAMES)], RUN_TIMEOUT)
    return status, text.splitlines()


def animate_plate_pieces(arguments, scratch):
    plate = os.path.join(scratch, "plate.pvtu")
    vibrating_plate.write_plate_pieces(plate, RANKS)
    output = os.path.join(scratch, "output")

    status, lines = animate(arguments, [plate] + list(MODES) + ["--output", output])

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


def animate_whole_solid(arguments, scratch):
    """A solid in one file, whose reader puts it all on the first rank, with
    a mode that moves its core most, of hexahedra and of 20-node bricks: the
    tool must spread it over the ranks, and the surface drawn must hold no
    faces between the ranks' pieces, whose points inside the solid would
    reach the legend."""
    _, beam = write_beam(os.path.join(scratch, "beam.vtu"))
    failed = 0
    for name, quadratic in (("hexahedra", False), ("20-node bricks", True)):
        solid = os.path.join(scratch, "inside-%s.vtu" % ("quadratic" if quadratic else "linear"))
        on_faces, points = write_moving_inside(solid, beam, quadratic)
        output = os.path.splitext(solid)[0] + "-output"
        status, lines = animate(arguments, [solid, "DISP [3]", "--output", output])
        problems = ([] if status == 0 else ["status %s" % status]) + \
            (check(output, frames=FRAMES, ranks=RANKS) if os.path.isdir(output) else ["no output folder"])
        said = "==> all %d points of the input lie on 1 of the %d ranks: ParaView's Redistribute DataSet " \
               "spreads them over every rank" % (points, RANKS)
        if said not in lines:
            problems.append("the line %r missing" % said)
        facts = {}
        if os.path.isfile(os.path.join(output, "frames.json")):
            with open(os.path.join(output, "frames.json")) as manifest:
                facts = json.load(manifest)
        legends = {tuple(record["legend_range"]) for record in facts.get("frames", [])}
        # float32 values: the legend to their precision.
        if len(legends) != 1 or abs(list(legends)[0][1] - on_faces) > 1e-6 * on_faces:
            problems.append("legend ranges %s, expected [0, %.7g] on every frame" % (legends, on_faces))
        if problems:
            print("FAIL a whole solid of %s on %d ranks: %s; output:\n  %s" % (
                name, RANKS, problems, "\n  ".join(lines[-20:])))
            failed = 1
        else:
            print("ok   a whole solid of %s on %d ranks: spread over them, every frame checked, legend [0, %.4g], "
                  "its faces' largest" % (name, RANKS, on_faces))
    return failed


if __name__ == "__main__":
    sys.exit(main())
