"""Shows that the demo on MPI ranks fails when a rank cannot read its data.

Run with pvpython (it writes the plate with VTK):

    pvpython tests/demo/check_demo_rank_faults.py SCRATCH_FOLDER --plugin .../Dilatrix.so

The plate is written in three strips, one per rank; each case breaks one
strip's file and runs the demo on three ranks with that plate. The rank that
reads the broken strip ends up without data while the others draw theirs:
the demo must fail and name the rank, and write no output folder. The
intact plate must pass, so that the failures are the broken files' doing.
"""

import os
import sys

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "demo"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import process_control  # noqa: E402
import vibrating_plate  # noqa: E402

RANKS = 3
FRAMES = 4
RUN_TIMEOUT = 180


def truncate(path):
    with open(path, "r+b") as stream:
        stream.truncate(os.path.getsize(path) // 2)


def run_demo(mpiexec, pvbatch, plugin, plate, output):
    """The demo on RANKS ranks under a private X server; (status, output text)."""
    return process_control.run_on_mpi_ranks(
        mpiexec, RANKS, pvbatch, os.path.join(ROOT, "demo", "dilatrix_demo.py"),
        ["--plugin", plugin, "--plate", plate, "--frames", str(FRAMES), "--output", output], RUN_TIMEOUT)


def main():
    arguments, scratch = process_control.mpi_script_arguments(__doc__.splitlines()[0])

    # (name, how to break the strips' files, text the demo's error must hold; None: must pass)
    cases = [
        ("intact strips", lambda folder: None, None),
        ("strip of rank 1 cut off", lambda folder: truncate(os.path.join(folder, "plate_1.vtu")),
         "rank 1 holds no data"),
        ("strip of rank 2 missing", lambda folder: os.remove(os.path.join(folder, "plate_2.vtu")),
         "rank 2 holds no data"),
    ]
    failures = []
    for name, breaker, expected in cases:
        folder = os.path.join(scratch, name.replace(" ", "-"))
        os.makedirs(folder)
        plate = os.path.join(folder, "plate.pvtu")
        vibrating_plate.write_plate_pieces(plate, RANKS)
        breaker(folder)
        output = os.path.join(folder, "output")
        status, text = run_demo(arguments.mpiexec, arguments.pvbatch, arguments.plugin, plate, output)
        errors = [line for line in text.splitlines() if line.startswith("error:")]
        if expected is None:
            good = status == 0 and not errors and os.path.isdir(output)
        else:
            good = status not in (0, None) and any(expected in e for e in errors) and not os.path.exists(output)
        if good:
            print("ok   %s: status %s%s" % (name, status, (", " + errors[0]) if errors else ""))
        else:
            failures.append("%s: status %s, error lines %s, output folder %s; output:\n  %s" % (
                name, status, errors, "made" if os.path.exists(output) else "not made",
                "\n  ".join(text.splitlines()[-15:])))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
