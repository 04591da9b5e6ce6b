"""Checks the animation tool's memory guard, without ParaView.

A process that takes memory until the machine's available memory falls
below the floor (set just below what is available now) is ended with every
process it started, the run's folder is removed, and one line says what
ran out and what fits; while reading (no points known yet) the line says
so; a run that ends by itself ends its guard quietly.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GUARD = os.path.join(ROOT, "animation", "memory_guard.py")
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "animation"))
import memory_guard  # noqa: E402

# The floor lies this far below the memory available when a case starts;
# the greedy process gives up (and the case fails) this far beyond it.
MARGIN = 400 << 20
LIMIT = 1536 << 20

# Starts a process that sleeps (its own child), writes that one's id to
# the file given, then takes memory 32 MB at a time, each page touched.
GREEDY = """
import subprocess, sys, time
sleeper = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(120)"])
with open(sys.argv[1], "w") as out:
    out.write(str(sleeper.pid))
held = []
while len(held) * (32 << 20) < int(sys.argv[2]):
    held.append(bytearray(b"x" * (32 << 20)))
    time.sleep(0.01)
sys.exit(3)
"""


def guarded(code, plan, arguments=(), floor=None):
    """Runs `code` under the guard with `plan`; (guard's status, its
    standard error, the process watched)."""
    scratch = plan["scratch"]
    plan_path = os.path.join(scratch, "plan.json")
    with open(plan_path, "w") as out:
        json.dump(plan, out)
    watched = subprocess.Popen([sys.executable, "-c", code] + list(arguments))
    environment = dict(os.environ)
    if floor is not None:
        environment["DILATRIX_MEMORY_FLOOR"] = str(floor)
    guard = subprocess.run([sys.executable, GUARD, str(watched.pid), plan_path], env=environment,
                           capture_output=True, text=True, timeout=120)
    watched.wait()
    return guard.returncode, guard.stderr, watched, plan_path


def main():
    failures = []
    scratch = tempfile.mkdtemp(prefix="dilatrix-memory-guard-")
    try:
        for name, plan, expected in (
                ("while animating", {"points": 2000000, "needed_bytes": 1 << 40},
                 "memory ran out while animating 2000000 points"),
                ("while reading", {"file": "/data/model.vtu"}, "memory ran out while reading /data/model.vtu")):
            staged = os.path.join(scratch, "staged")
            os.makedirs(staged)
            plan = dict(plan, staged=staged, scratch=scratch)
            sleeper_file = os.path.join(scratch, "sleeper")
            floor = memory_guard.meminfo("MemAvailable") - MARGIN
            status, said, watched, plan_path = guarded(GREEDY, plan, [sleeper_file, str(MARGIN + LIMIT)], floor)
            with open(sleeper_file) as found:
                sleeper = int(found.read())
            lines = said.strip().splitlines()
            problems = []
            if status != memory_guard.STOPPED or watched.returncode != -9:
                problems.append("guard status %s, the greedy process's %s" % (status, watched.returncode))
            if memory_guard.running(sleeper):
                problems.append("the process the greedy one started still runs")
                os.kill(sleeper, 9)
            if len(lines) != 1 or not lines[0].startswith("error: ") or expected not in lines[0] \
                    or "fit" not in lines[0]:
                problems.append("said %r" % said)
            if os.path.exists(staged) or os.path.exists(plan_path):
                problems.append("the run's folder or the plan left behind")
            if problems:
                failures.append("%s: %s" % (name, "; ".join(problems)))
            else:
                print("ok   %s: stopped with what it started, folder removed; %s" % (name, lines[0]))
            shutil.rmtree(staged, ignore_errors=True)

        status, said, watched, plan_path = guarded("import time; time.sleep(0.5)", {"scratch": scratch})
        if status != 0 or said or watched.returncode != 0 or not os.path.isfile(plan_path):
            failures.append("a run that ends by itself: guard status %s, said %r, run status %s" % (
                status, said, watched.returncode))
        else:
            print("ok   a run that ends by itself ends its guard quietly, its plan left to the run")

        # The line says what fits: as much as the memory held and left, of
        # what the run was expected to need.
        line = memory_guard.stop_line({"points": 10 ** 7, "needed_bytes": 20 * 10 ** 9}, 6 * 10 ** 9, 4 * 10 ** 9)
        if "about 20.0 GB would be needed" not in line or "up to about 5e+06 points" not in line:
            failures.append("the size that fits: %r" % line)
        else:
            print("ok   the size that fits follows the memory used and left: %s" % line)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
