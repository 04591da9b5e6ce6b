"""scripts/animate on a mode shape the solver has just written, as a user runs it.

    python3 animate_solved.py --ccx CCX --examples DIR --build BUILD_DIR --work W

Solves the solver's cantilever example (beamf, ten modes, mass-normalised)
with its displacements written to the .frd, then runs scripts/animate on
'DISP [2]' of it. The run must pass its own checks (exit 0), label the
mode with the frequency of the solver's own table, and scale the warp by
itself to a tenth of the beam's diagonal. Then every mode at once
(--all-modes): a folder each, each labelled, and the overview picture.
With --mpiexec and the rest, 'DISP [2]' once more on MPI ranks: spread
over them, checked, with the legend of the run on one rank.
"""

import argparse
import json
import math
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests"))
import process_control  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "animation"))
import cycle_checks  # noqa: E402
from solver_cases import SOLVE_TIMEOUT, changed_deck, dat_eigenvalues, deck_nodes, deck_text  # noqa: E402

ANIMATE = os.path.join(ROOT, "scripts", "animate")
RANKS = 2
FRAMES = 8
MODE = 2


def run(env, arguments):
    """scripts/animate with `arguments`: (exit status, its output)."""
    return process_control.run_to_end([ANIMATE] + arguments, 300, env)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--ccx", "--examples", "--build", "--work"):
        parser.add_argument(option, required=True)
    # With these, the beam is also animated on MPI ranks.
    for option in ("--mpiexec", "--pvbatch", "--plugin", "--reader-plugin"):
        parser.add_argument(option)
    arguments = parser.parse_args()
    work = os.path.abspath(arguments.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    text = changed_deck(deck_text(arguments.examples, "beamf"), {"output": ["*NODE FILE", "U"]})
    with open(os.path.join(work, "beam.inp"), "w") as deck:
        deck.write(text)
    nodes = list(deck_nodes(text).values())
    diagonal = math.sqrt(sum((max(n[a] for n in nodes) - min(n[a] for n in nodes)) ** 2 for a in range(3)))
    solved = subprocess.run([arguments.ccx, "-i", "beam"], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                            env=dict(os.environ, OMP_NUM_THREADS="1"), timeout=SOLVE_TIMEOUT)
    frd = os.path.join(work, "beam.frd")
    if solved.returncode != 0 or not os.path.isfile(frd):
        print("FAIL the solver did not solve the beam (status %d)" % solved.returncode)
        return 1
    frequencies = {mode: cycles for mode, _, cycles in dat_eigenvalues(os.path.join(work, "beam.dat"))}
    frequency = frequencies[MODE]

    # The launcher finds the plug-ins and the XML work-around in the build
    # tree it is given; the test's own preload is taken out.
    env = process_control.child_environment(DILATRIX_BUILD_DIR=os.path.abspath(arguments.build))
    env.pop("DISPLAY", None)
    env["LD_PRELOAD"] = process_control.preloads_without_xmlfix(env)
    output = os.path.join(work, "animate-output")
    status, text = run(env, [frd, "DISP [%d]" % MODE, "--frames", str(FRAMES), "--output", output])
    problems = [] if status == 0 else ["status %s" % status]
    facts = {}
    if os.path.isfile(os.path.join(output, "frames.json")):
        with open(os.path.join(output, "frames.json")) as manifest:
            facts = json.load(manifest)
    label = facts.get("label") or ""
    shown = re.fullmatch(r"mode (\d+), ([-+0-9.eE]+) Hz", label)
    if not shown or int(shown.group(1)) != MODE or not math.isclose(float(shown.group(2)), frequency, rel_tol=1e-5):
        problems.append("label %r, expected mode %d at %g Hz (the solver's table)" % (label, MODE, frequency))
    # The reader reads that mode alone of the file's arrays.
    said = "==> only 'DISP [%d]' of its point arrays is read: the cycle draws no other" % MODE
    if said not in text.splitlines():
        problems.append("the line %r missing" % said)
    scale, largest = facts.get("deformation_scale"), facts.get("input_max_magnitude")
    if not (scale and largest and math.isclose(scale * largest, 0.1 * diagonal, rel_tol=1e-6)):
        problems.append("deformation scale %s: the largest displacement %s not shown as a tenth of the "
                        "diagonal %g" % (scale, largest, diagonal))
    if problems:
        print("FAIL scripts/animate on the solved beam: %s\n  | %s" % (
            "; ".join(problems), "\n  | ".join(text.splitlines()[-15:])))
        return 1
    print("ok   scripts/animate on the solved beam: %s, deformation x %.3g, %d frames checked"
          % (label, scale, FRAMES))

    # Every mode: a folder each, and the overview of all at their extremes.
    output = os.path.join(work, "all-modes")
    status, text = run(env, [frd, "DISP [1]", "--all-modes", "--frames", "4", "--output", output])
    folders = sorted(entry for entry in os.listdir(output) if entry.startswith("DISP_")) \
        if os.path.isdir(output) else []
    expected = sorted("DISP_%d" % mode for mode in frequencies)
    labels = [json.load(open(os.path.join(output, folder, "frames.json"))).get("label") for folder in expected
              if os.path.isfile(os.path.join(output, folder, "frames.json"))]
    problems = ([] if status == 0 else ["status %s" % status]) + \
        ([] if folders == expected else ["folders %s, expected %s" % (folders, expected)]) + \
        ([] if os.path.isfile(os.path.join(output, "overview.png")) else ["no overview.png"]) + \
        ["%s labelled %r" % (folder, got) for folder, got in zip(expected, labels)
         if not (got or "").startswith("mode %s, " % folder.split("_")[1])] + \
        ["DISP [%d] not read again alone" % mode for mode in frequencies
         if "==> reading %s again, for DISP [%d] only" % (frd, mode) not in text.splitlines()]
    if problems:
        print("FAIL --all-modes on the solved beam: %s\n  | %s" % ("; ".join(problems),
                                                                 "\n  | ".join(text.splitlines()[-15:])))
        return 1
    print("ok   --all-modes on the solved beam: %d folders, each mode labelled, overview.png" % len(folders))
    if not arguments.mpiexec:
        return 0
    return on_mpi_ranks(arguments, work, frd, facts)


def on_mpi_ranks(arguments, work, frd, alone):
    """The solved beam on MPI ranks: the reader puts it on the first rank,
    the tool spreads it over every rank, and the cycle must pass its checks
    with the legend of the run on one rank (`alone`, its records)."""
    output = os.path.join(work, "animate-output-mpi")
    status, text = process_control.run_on_mpi_ranks(
        arguments.mpiexec, RANKS, arguments.pvbatch, os.path.join(ROOT, "animation", "animate.py"),
        [frd, "DISP [%d]" % MODE, "--plugin", arguments.plugin, "--reader-plugin", arguments.reader_plugin,
         "--frames", str(FRAMES), "--output", output], 300)
    problems = ([] if status == 0 else ["status %s" % status]) + \
        (cycle_checks.check(output, frames=FRAMES, ranks=RANKS) if os.path.isdir(output) else ["no output folder"])
    facts = {}
    if os.path.isfile(os.path.join(output, "frames.json")):
        with open(os.path.join(output, "frames.json")) as manifest:
            facts = json.load(manifest)
    spread, one = ({tuple(record["legend_range"]) for record in records.get("frames", [])}
                   for records in (facts, alone))
    if spread != one:
        problems.append("legend ranges %s, not %s as on one rank" % (spread, one))
    if problems:
        print("FAIL the solved beam on %d ranks: %s\n  | %s" % (
            RANKS, "; ".join(problems), "\n  | ".join((text or "").splitlines()[-15:])))
        return 1
    print("ok   the solved beam on %d ranks: spread over them, every frame checked, the legend of one rank's run"
          % RANKS)
    return 0


sys.exit(main())
