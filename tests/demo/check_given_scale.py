"""scripts/animate at true scale on the solver's cantilever, whose displacements dwarf it.

Run with pvpython:

    pvpython tests/demo/check_given_scale.py SCRATCH --ccx CCX --examples DIR --plugin .../Dilatrix.so

Solves the solver's cantilever example (beamf: ten modes normalised to unit
mass, displacements in the thousands on a beam 8 long) with its
displacements written to the result file, and runs scripts/animate on
'DISP [2]' of it with --deformation-scale 1. The pictures hold the whole
cycle, in which the beam at rest spans less than a pixel: the run must pass
its checks (exit 0) and say in one line how large the largest displacement
is against the model's size, as this test computes it from the deck's nodes
and the result file's values. The checks must still tell a frame without
its model: that picture of the beam at rest put in place of a picture of
an extreme fails as a blank scene, in this cycle and in the cycle at the
automatic scale.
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
sys.path.insert(0, os.path.join(ROOT, "animation"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, os.path.join(ROOT, "tests", "reader"))
from cycle_checks import check, frame_name  # noqa: E402
import process_control  # noqa: E402
from solver_cases import SOLVE_TIMEOUT, changed_deck, deck_nodes, deck_text, frd_text_displacements  # noqa: E402

ANIMATE = os.path.join(ROOT, "scripts", "animate")
ARRAY = "DISP [2]"
FRAMES = 8
# Frame FRAMES / 4 shows the factor 1, frame 0 the beam at rest.
EXTREME = FRAMES // 4
RUN_TIMEOUT = 180


def solve(arguments, work):
    """The cantilever solved in `work`: the result file, and the largest
    displacement of ARRAY over the diagonal of the deck's nodes' box."""
    text = changed_deck(deck_text(arguments.examples, "beamf"), {"output": ["*NODE FILE", "U"]})
    with open(os.path.join(work, "beam.inp"), "w") as deck:
        deck.write(text)
    solved = subprocess.run([arguments.ccx, "-i", "beam"], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                            env=dict(os.environ, OMP_NUM_THREADS="1"), timeout=SOLVE_TIMEOUT)
    frd = os.path.join(work, "beam.frd")
    if solved.returncode != 0 or not os.path.isfile(frd):
        raise SystemExit("FAIL the solver did not solve the cantilever (status %d)" % solved.returncode)
    nodes = list(deck_nodes(text).values())
    size = math.sqrt(sum((max(n[a] for n in nodes) - min(n[a] for n in nodes)) ** 2 for a in range(3)))
    largest = max(math.sqrt(sum(v * v for v in d)) for d in frd_text_displacements(frd)[0][ARRAY].values())
    return frd, largest, size


def animate(plugin, arguments):
    """scripts/animate without a display, as on a server; (status, output lines)."""
    env = process_control.child_environment()
    env.pop("DISPLAY", None)
    # The launcher takes the plug-ins and the XML work-around of the build
    # holding the plug-in; the test's own preload is taken out.
    env["DILATRIX_BUILD_DIR"] = os.path.abspath(os.path.join(os.path.dirname(plugin), *[os.pardir] * 4))
    env["LD_PRELOAD"] = process_control.preloads_without_xmlfix(env)
    status, text = process_control.run_to_end([ANIMATE] + arguments + ["--plugin", plugin], RUN_TIMEOUT, env)
    return status, text.splitlines()


def recorded_facts(folder):
    """What a run recorded in its frames.json; {} without one."""
    path = os.path.join(folder, "frames.json")
    if not os.path.isfile(path):
        return {}
    with open(path) as manifest:
        return json.load(manifest)


def blank_scene_found(folder, picture, scratch, name):
    """The problems the check finds in a copy of `folder` whose extreme frame
    is replaced by `picture`."""
    copy = os.path.join(scratch, name)
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(folder, copy)
    shutil.copy(picture, os.path.join(copy, frame_name(EXTREME)))
    return check(copy, frames=FRAMES)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scratch")
    for option in ("--ccx", "--examples", "--plugin"):
        parser.add_argument(option, required=True)
    arguments = parser.parse_args()
    scratch = os.path.abspath(arguments.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    frd, largest, size = solve(arguments, scratch)
    ratio = largest / size
    failures = []

    true_scale = os.path.join(scratch, "true-scale")
    status, lines = animate(arguments.plugin, [frd, ARRAY, "--deformation-scale", "1", "--frames", str(FRAMES),
                                               "--output", true_scale])
    said = [line for line in lines if line.startswith("==> deformation scale x 1 (given): ")]
    numbers = re.search(r"the largest displacement, ([-+0-9.e]+), is drawn at ([-+0-9.e]+) times the model's "
                        r"size \(its diagonal, ([-+0-9.e]+)\)", said[0]) if len(said) == 1 else None
    problems = check(true_scale, frames=FRAMES) if os.path.isdir(true_scale) else ["no output folder"]
    if status != 0 or problems:
        failures.append("true scale: status %s, problems %s" % (status, problems))
    # The line gives six digits of the displacement and the diagonal, three of their ratio.
    if not numbers or not all(math.isclose(float(found), expected, rel_tol=tolerance) for found, expected, tolerance
                              in zip(numbers.groups(), (largest, ratio, size), (1e-5, 5e-3, 1e-5))):
        failures.append("true scale: said %s, expected one line giving the largest displacement %.6g, %.3g times "
                        "the model's diagonal %.6g" % (said, largest, ratio, size))
    if failures:
        failures[-1] += "; output:\n  " + "\n  ".join(lines[-15:])
    else:
        print("ok   true scale: status 0, every frame passed its check; %s" % said[0][4:])

    # Nothing of the beam at rest is drawn at true scale: in place of an
    # extreme, that frame is a blank scene, here and at the automatic scale.
    automatic = os.path.join(scratch, "automatic")
    status, lines = animate(arguments.plugin, [frd, ARRAY, "--frames", str(FRAMES), "--output", automatic])
    if status != 0:
        failures.append("automatic scale: status %s; output:\n  %s" % (status, "\n  ".join(lines[-15:])))
    at_rest = os.path.join(true_scale, frame_name(0))
    for name, folder in (("true scale", true_scale), ("automatic scale", automatic)):
        if not os.path.isfile(at_rest) or not os.path.isdir(folder):
            continue
        problems = blank_scene_found(folder, at_rest, scratch, name.replace(" ", "-") + "-fault")
        expected = "%s: blank scene" % frame_name(EXTREME)
        if [p for p in problems if p.startswith(expected)]:
            print("ok   %s, an extreme without its model: %s" % (name, problems[0]))
        else:
            failures.append("%s, an extreme without its model: expected %r, got %s" % (name, expected, problems))

    recorded = recorded_facts(true_scale).get("deformation_to_model")
    if recorded is None or not math.isclose(recorded, ratio, rel_tol=1e-5):
        failures.append("frames.json records deformation_to_model %s, expected %.6g" % (recorded, ratio))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
