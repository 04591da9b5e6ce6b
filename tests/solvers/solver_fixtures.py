"""Modes of two solvers written as time steps, and read back in pvpython.

    python3 solver_fixtures.py fenicsx --pvpython PV --work W [--modes N]
    python3 solver_fixtures.py calculix --pvpython PV --ccx CCX --examples DIR --reader-plugin P --work W

fenicsx: solves a steel cantilever with cantilever_modes.py (this Python,
which must have dolfinx), checks what it prints (N modes, their
frequencies rising, the first within a few per cent of the Euler-Bernoulli
beam's) and reads W/modes.xdmf with check_modes.py: a time step per mode,
the time values the printed frequencies.

calculix: solves the solver's beam and writes it with ParaView's writers
(beam_series.py in pvpython), then checks W/beam.e with both Exodus
readers and W/beam.pvd (a .vtu file per mode, each there), against the
solver's own table of frequencies.

Exits 77, with one line saying why, where the solver is not installed.
"""

import argparse
import json
import math
import os
import re
import shutil
import sys
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import process_control  # noqa: E402
from tally import Tally  # noqa: E402

SKIP = 77
# The Euler-Bernoulli frequency leaves out shear and the clamp's hold on
# the section's contraction, both stiffening the 20:1 beam by well under this.
BEAM_THEORY_TOLERANCE = 0.03
# The .pvd lists its time values with 6 significant digits; the Exodus
# writer stores them in single precision.
PVD_DIGITS, EXODUS_SINGLE = 1e-5, 1e-6


def run(command, env, timeout=300):
    """(exit status, output) of `command`, stopped after `timeout` seconds (status None)."""
    return process_control.run_to_end(command, timeout, env)


def read_back(tally, pvpython, path, times, tolerance, env, extra=()):
    """check_modes.py on `path` in pvpython; its lines are passed on and its verdict tallied."""
    status, text = run([pvpython, "--no-mpi", os.path.join(HERE, "check_modes.py"), path,
                        "--times", ",".join(repr(t) for t in times), "--tolerance", str(tolerance)] + list(extra),
                       env)
    lines = [line for line in text.splitlines() if line.startswith(("PASS ", "FAIL "))]
    print("\n".join("  " + line for line in lines), flush=True)
    tally.check(status == 0 and bool(lines), "%s read back in pvpython%s%s" % (
        os.path.basename(path), "".join(" " + e for e in extra), "" if status == 0 else
        " (status %s)\n  | %s" % (status, "\n  | ".join(text.splitlines()[-10:]))))


def fenicsx(arguments, tally, env):
    output = os.path.join(arguments.work, "modes.xdmf")
    # The solver's process holds none of our code: it gets no preloaded
    # library (a sanitizer's runtime there fails on the C++ exceptions that
    # Debian 13's basix throws and catches as it builds its elements).
    solver_env = {name: value for name, value in env.items() if name != "LD_PRELOAD"}
    status, text = run([sys.executable, os.path.join(HERE, "cantilever_modes.py"), output,
                        "--modes", str(arguments.modes)], solver_env)
    print(text.rstrip(), flush=True)
    if status == SKIP:
        return SKIP
    if not tally.check(status == 0, "the cantilever solved (status %s)" % status):
        return 1
    found = [(int(m.group(1)), float(m.group(2))) for m in re.finditer(r"^mode (\d+): (\S+) Hz$", text, re.M)]
    theory = float(re.search(r"^Euler-Bernoulli first bending mode: (\S+) Hz$", text, re.M).group(1))
    frequencies = [f for _, f in found]
    tally.check([n for n, _ in found] == list(range(1, arguments.modes + 1)),
                "%d modes printed, numbered from 1 (%d asked for)" % (len(found), arguments.modes))
    tally.check(all(a < b for a, b in zip(frequencies, frequencies[1:])), "their frequencies rise: %s Hz"
                % ", ".join("%g" % f for f in frequencies))
    tally.check(bool(found) and abs(frequencies[0] / theory - 1) <= BEAM_THEORY_TOLERANCE,
                "the first, %g Hz, within %g%% of the Euler-Bernoulli beam's %g Hz" % (
                    frequencies[0] if found else math.nan, 100 * BEAM_THEORY_TOLERANCE, theory))
    tally.check(os.path.isfile(output[:-5] + ".h5"), "the heavy data beside it: %s" % (output[:-5] + ".h5"))
    read_back(tally, arguments.pvpython, output, frequencies, PVD_DIGITS, env)
    return 0


def calculix(arguments, tally, env):
    if not (arguments.ccx and shutil.which(arguments.ccx)):
        print("skipped: the CalculiX solver ccx is not installed (calculix-ccx; Debian 13 has no package)")
        return SKIP
    status, text = run([arguments.pvpython, "--no-mpi", os.path.join(HERE, "beam_series.py"),
                        "--ccx", arguments.ccx, "--examples", arguments.examples,
                        "--reader-plugin", arguments.reader_plugin, "--work", arguments.work], env)
    print(text.rstrip(), flush=True)
    if not tally.check(status == 0, "the beam solved and written (status %s)" % status):
        return 1
    with open(os.path.join(arguments.work, "beam.json")) as f:
        table = json.load(f)["modes"]
    frequencies = [row["frequency"] for row in table]
    series = os.path.join(arguments.work, "beam.pvd")
    listed = [entry.get("file") for entry in ElementTree.parse(series).iter("DataSet")]
    present = [name for name in listed if os.path.isfile(os.path.join(arguments.work, name))]
    tally.check(len(listed) == len(table) and present == listed and len(set(listed)) == len(listed),
                "beam.pvd lists %d distinct files, all there, for the solver's %d modes"
                % (len(present), len(table)))
    exodus = os.path.join(arguments.work, "beam.e")
    for reader in ("IOSSReader", "ExodusIIReader"):
        read_back(tally, arguments.pvpython, exodus, frequencies, EXODUS_SINGLE, env,
                  ["--reader", reader, "--field-data"])
    read_back(tally, arguments.pvpython, series, frequencies, PVD_DIGITS, env, ["--field-data"])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="solver", required=True)
    f = commands.add_parser("fenicsx")
    f.add_argument("--modes", type=int, default=6)
    c = commands.add_parser("calculix")
    for option in ("--ccx", "--examples", "--reader-plugin"):
        c.add_argument(option, required=option != "--ccx")
    for command in (f, c):
        command.add_argument("--pvpython", required=True)
        command.add_argument("--work", required=True)
    arguments = parser.parse_args()
    arguments.work = os.path.abspath(arguments.work)
    shutil.rmtree(arguments.work, ignore_errors=True)
    os.makedirs(arguments.work)
    # dolfinx brings MPI: as root it must be allowed to start.
    env = process_control.child_environment(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
    tally = Tally()
    status = (fenicsx if arguments.solver == "fenicsx" else calculix)(arguments, tally, env)
    if status == SKIP:
        return SKIP
    print("%d passed, %d failed" % (tally.passed, tally.failed), flush=True)
    if tally.failed == 0:
        print("==> the files are in %s" % arguments.work)
    return 1 if tally.failed or status else 0


if __name__ == "__main__":
    sys.exit(main())
