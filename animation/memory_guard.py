"""A watch on the machine's memory while an animation runs, from outside it.

    python3 animation/memory_guard.py PID PLAN

VTK holds Python's interpreter lock through each of its calls, so a pvbatch
process that runs out of memory while it reads a file or draws a frame
cannot notice it: the kernel's out-of-memory killer ends some process,
maybe one of another program, maybe the X server. This small process, which
loads no ParaView, watches process PID (the tool's first process) from
outside instead. When the memory available falls below FLOOR_SHARE of the
machine's (at least FLOOR_BYTES), it ends that process and every process
it started, removes the folder the run was writing into, says so in one
line on its standard error with the size of model that fits, and exits
with status STOPPED. It ends by itself, quietly, when PID ends.

PLAN is a JSON file the tool writes, and rewrites, as it learns about its
run: "file" (what it reads), "points" (the model's, once read), "needed_bytes"
(what it expects its processes to take together), "staged" (the folder it
writes into). The guard reads it only when it stops the run.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Below this share of the machine's memory available (and at least this
# many bytes), the run is stopped: room for the kernel and the X server,
# and for an allocation in flight between two looks.
FLOOR_SHARE = 0.04
FLOOR_BYTES = 256 << 20
# How often it looks, in seconds: the kernel hands out a few GB a second.
POLL_SECONDS = 0.05
# Its exit status when it stopped the run.
STOPPED = 5


def proc_bytes(path, key):
    """A "key: N kB" field of a /proc file, in bytes (0 if absent)."""
    try:
        with open(path) as fields:
            for line in fields:
                if line.startswith(key + ":"):
                    return 1024 * int(line.split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return 0


def meminfo(key):
    """A field of /proc/meminfo in bytes (0 if absent)."""
    return proc_bytes("/proc/meminfo", key)


def floor_bytes():
    """The memory available below which the run is stopped, in bytes:
    DILATRIX_MEMORY_FLOOR when set (a number of bytes), else FLOOR_SHARE of the machine's."""
    given = os.environ.get("DILATRIX_MEMORY_FLOOR")
    if given:
        return int(float(given))
    return max(FLOOR_BYTES, int(FLOOR_SHARE * meminfo("MemTotal")))


def descendants(root):
    """The process ids of every process `root` started, and theirs, from /proc."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as stat:
                # The command's name, in parentheses, may hold blanks.
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(name))
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def resident_bytes(pids):
    """The resident size of the processes `pids` together, in bytes."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/statm" % pid) as statm:
                total += int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
        except (OSError, IndexError, ValueError):
            pass
    return total


def read_plan(path):
    try:
        with open(path) as plan:
            return json.load(plan)
    except (OSError, ValueError):
        return {}


def gigabytes(count):
    return "%.1f GB" % (count / 1e9)


def stop_line(plan, used, available):
    """What the user is told: what ran out, and what fits."""
    usable = used + available
    points = plan.get("points")
    if not points:
        return ("error: memory ran out while reading %s (this run held %s, %s were left): it was stopped before "
                "the kernel would end a process; the model does not fit in this machine's memory as it is now"
                % (plan.get("file", "the input"), gigabytes(used), gigabytes(available)))
    needed = max(plan.get("needed_bytes") or 0, used + available + 1)
    return ("error: memory ran out while animating %d points (this run held %s, %s were left): it was stopped "
            "before the kernel would end a process; about %s would be needed, and models of up to about %.2g "
            "points fit in this machine's memory as it is now (--processes 1 takes the least)"
            % (points, gigabytes(used), gigabytes(available), gigabytes(needed), points * usable / needed))


def stop(pid, plan_path):
    """Ends `pid` and every process it started, and says why."""
    # This process is one of those `pid` started.
    pids = [pid] + [other for other in descendants(pid) if other != os.getpid()]
    used, available = resident_bytes(pids), meminfo("MemAvailable")
    for target in pids:
        try:
            os.kill(target, signal.SIGKILL)
        except OSError:
            pass
    plan = read_plan(plan_path)
    print(stop_line(plan, used, available), file=sys.stderr, flush=True)
    staged = plan.get("staged")
    if staged and os.path.isdir(staged):
        shutil.rmtree(staged, ignore_errors=True)
    os.remove(plan_path)


def running(pid):
    """Whether process `pid` runs (an ended one not yet waited for does not)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (OSError, IndexError):
        return False


def watch(pid, plan_path):
    floor = floor_bytes()
    while True:
        if not running(pid):
            return 0
        if meminfo("MemAvailable") < floor:
            stop(pid, plan_path)
            return STOPPED
        time.sleep(POLL_SECONDS)


class Guard:
    """The guard of this process, started from the tool (under pvbatch),
    and the plan it reads; no guard where python3 is not found."""

    def __init__(self, **plan):
        self.plan = dict(plan)
        descriptor, self.plan_path = tempfile.mkstemp(prefix="dilatrix-memory-", suffix=".json")
        os.close(descriptor)
        self.tell()
        program = shutil.which("python3")
        self.process = None if program is None else subprocess.Popen(
            [program, os.path.abspath(__file__), str(os.getpid()), self.plan_path], stdin=subprocess.DEVNULL)

    def tell(self, **facts):
        """Adds `facts` to the plan."""
        self.plan.update(facts)
        with open(self.plan_path + ".part", "w") as out:
            json.dump(self.plan, out)
        os.replace(self.plan_path + ".part", self.plan_path)

    def close(self):
        if self.process is not None:
            self.process.terminate()
            self.process.wait()
        if os.path.isfile(self.plan_path):
            os.remove(self.plan_path)


def main(argv):
    if len(argv) != 2 or not argv[0].isdigit():
        print("usage: memory_guard.py PID PLAN", file=sys.stderr)
        return 2
    # The run's terminal may send an interrupt to the whole group: the run
    # ends by it, and this process after it.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    return watch(int(argv[0]), argv[1])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
