"""Wall time and memory of scripts/animate against those of a baseline tree's scripts/animate: a benchmark.

Run with python3 in the tree to measure, built (build/, or $DILATRIX_BUILD_DIR, as scripts/animate finds it):

    python3 bench/animate_speed.py --baseline TREE [--sizes 1e6,4e6] [--frames 24] [--cores all,2] [--runs 1]
        [--array 'disp [2]'] [--keep DIR] [--scratch DIR]

TREE is a source tree of an earlier revision with its own build in
TREE/build. For each size this script writes the sample plate
(demo/vibrating_plate.py, under pvpython) with about that many points, then
for each cores setting ("all": the cores this process may use; a number:
the tool pinned to that many of them) starts, alternately, the baseline's
scripts/animate and this tree's on it, --runs times each, then this tree's
once more with --processes 1. Each run is the whole command as a user
types it (a private X server where there is no display, pvbatch, its
helper processes, the movies, the checks); its output lines are timestamped
as they arrive, which gives the stages, and its frames.json gives the
stages of the setup and the resident peak of every process.

At the end it prints one table, a row per size and cores setting: both wall
times and their ratio, this tree's process count and stage times, the
resident peaks (of the run's largest process, from the kernel's accounting
of the run's process tree, and of this tree's first process and largest
helper, from frames.json), each process's growth over a pvbatch process at
rest (its renderer loaded, nothing read) as a multiple of the input's size,
whether the pictures of the all-processes run equal the one-process run's,
and the share of pixels in which the baseline's differ from this tree's.
With --keep every output folder, each run's timestamped output
(FOLDER.log), the plates and animate_speed.json (all figures) stay in DIR;
otherwise a scratch folder (in --scratch, by default this tree's build
folder: a plate of 4e6 points takes about 600 MB) holds them and is removed.
Nothing here is judged or timed by a test.
"""

import argparse
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# The scripts of bench/ and demo/ are imported from the source tree, which must stay free of compiled caches.
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import cycle_speed  # noqa: E402

DEFAULT_SIZES = "1e6,4e6"
DEFAULT_CORES = "all,2"
DEFAULT_ARRAY = "disp [2]"
# One run of the tool; a baseline run at 4e6 points on 2 cores takes some minutes.
RUN_TIMEOUT = 3600
# A run that printed nothing for this long gets a line saying it is still going.
QUIET_SECONDS = 30
# Each stage of a run begins at the first output line that starts with its
# prefix and ends where the next begins; the checks end at the next "==>"
# line (the verdict). Before "reading": the X server and pvbatch starting.
STAGE_LINES = (("read", "==> reading "), ("prep", "==> loading the plug-in "),
               ("frames", "==> animating one cycle"), ("movies", "==> making "),
               ("checks", "==> checking every frame"))
# The parts of the setup frames.json times (inside "prep").
SETUP_PARTS = (("surface", "surface"), ("files", "scene_files"), ("scene", "scene"), ("camera", "camera"))
# Bytes of one point of the plate as read when frames.json gives no input
# size: three coordinates and the three-component mode shape, in doubles.
POINT_BYTES = (3 + 3) * 8
REST_SCRIPT_MARK = "rest resident bytes:"


class OneLineParser(argparse.ArgumentParser):
    """Reports a bad command line in one line on stderr, exit status 2."""

    def error(self, message):
        bad_input(message)


def bad_input(message):
    print("error: %s" % message, file=sys.stderr, flush=True)
    sys.exit(2)


def step(message):
    print("==> " + message, flush=True)


def points_text(points):
    """A point count for messages and file names: 1e6 for a million (where %g says 1e+06), 250000, 1234567."""
    short = "%g" % points
    return short.replace("e+0", "e").replace("e+", "e") if float(short) == points else "%d" % points


# --- the child processes -----------------------------------------------------

def pvpython(*arguments):
    """This script started under pvpython without MPI, for the parts that need VTK."""
    return [shutil.which("pvpython") or "pvpython", "--no-mpi", os.path.abspath(__file__)] + list(arguments)


def headless(command):
    """`command` under the private X server scripts/animate would start: where there is no display."""
    if os.environ.get("DISPLAY"):
        return command
    return [sys.executable, os.path.join(ROOT, "animation", "run_headless.py")] + command


def write_plate(path, points):
    """The sample plate of about `points` points at `path`, written by a pvpython process."""
    cells_x, cells_y = cycle_speed.plate_cells(points)
    step("writing the sample plate of %d x %d cells (about %s points): %s" % (
        cells_x, cells_y, points_text(points), path))
    subprocess.run(pvpython("--write-plate", path, "--plate-points", str(points)), check=True,
                   stdin=subprocess.DEVNULL)


def rest_bytes():
    """The resident size of a pvbatch process with its renderer loaded and nothing read."""
    step("measuring a pvbatch process at rest: a render view drawn, nothing read")
    command = headless([shutil.which("pvbatch") or "pvbatch", os.path.abspath(__file__), "--rest"])
    environment = dict(os.environ, OMPI_MCA_ess_singleton_isolated="1")
    output = subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=300).stdout
    for line in output.splitlines():
        if line.startswith(REST_SCRIPT_MARK):
            return int(line.split(":")[1])
    raise RuntimeError("pvbatch at rest printed no resident size: %s" % output.strip()[-300:])


def compare(first, second):
    """Pixel comparison of the frames of two output folders (see compare_folders), by a pvpython process."""
    output = subprocess.run(pvpython("--compare", first, second), check=True, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True).stdout
    return json.loads(output.strip().splitlines()[-1])


def compare_folders(first, second):
    """Over the frames of either folder: how many differ in any channel, the largest channel
    difference, and the mean share of pixels differing by more than cycle_speed.PIXEL_TOLERANCE
    (a frame missing from one folder, or of another size, counts as differing everywhere)."""
    import numpy
    names = sorted(set(os.path.basename(p) for folder in (first, second)
                       for p in glob.glob(os.path.join(folder, "frame_*.png"))))
    differing, largest, shares = 0, 0, []
    for name in names:
        a, b = (os.path.join(folder, name) for folder in (first, second))
        if not (os.path.isfile(a) and os.path.isfile(b)):
            differing, largest = differing + 1, 255
            shares.append(1.0)
            continue
        pa, pb = cycle_speed.picture(a), cycle_speed.picture(b)
        if pa.shape != pb.shape:
            differing, largest = differing + 1, 255
            shares.append(1.0)
            continue
        channels = numpy.abs(pa - pb)
        most = int(channels.max()) if channels.size else 0
        differing += most > 0
        largest = max(largest, most)
        shares.append(float((channels.max(axis=2) > cycle_speed.PIXEL_TOLERANCE).mean()))
    return {"pictures": len(names), "differing": differing, "largest_difference": largest,
            "share_beyond_tolerance": statistics.mean(shares) if shares else None}


def help_options(tree, environment):
    """The options a tree's scripts/animate takes, from its --help."""
    result = subprocess.run([os.path.join(tree, "scripts", "animate"), "--help"], env=environment,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        bad_input("%s/scripts/animate --help failed (exit status %d): %s" % (
            tree, result.returncode, (result.stderr.strip().splitlines() or [""])[-1]))
    return {word.strip("[],=") for word in result.stdout.split() if word.startswith("--")}


class Run:
    """One run of a scripts/animate command: wall time, exit status, the
    time of each output line, the largest resident process of its tree."""

    def __init__(self, command, environment, cpus, log_path):
        self.command, self.environment, self.cpus, self.log_path = command, environment, cpus, log_path
        self.lines, self.status, self.wall, self.max_resident = [], None, None, None

    def start_time(self, prefix, after=0.0):
        """When the first line starting with `prefix` arrived, at or after `after`; None if none did."""
        return next((t for t, line in self.lines if t >= after and line.startswith(prefix)), None)

    def go(self):
        lock = threading.Lock()
        last = [time.perf_counter()]
        done = threading.Event()

        def say(text):
            with lock:
                print(text, flush=True)
                last[0] = time.perf_counter()

        def heartbeat(started):
            # The baseline draws its frames without a line of progress.
            while not done.wait(1.0):
                if time.perf_counter() - last[0] > QUIET_SECONDS:
                    say("    [%6.1f s] (still running)" % (time.perf_counter() - started))

        # The child and its whole tree on the cores of the setting; the
        # processes it starts inherit them.
        cpus = self.cpus
        started = time.perf_counter()
        process = subprocess.Popen(self.command, env=self.environment, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1,
                                   preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
        watcher = threading.Thread(target=heartbeat, args=(started,), daemon=True)
        watcher.start()
        timer = threading.Timer(RUN_TIMEOUT, process.terminate)
        timer.start()
        try:
            with open(self.log_path, "w") as log:
                for line in process.stdout:
                    now = time.perf_counter() - started
                    line = line.rstrip("\n")
                    self.lines.append((now, line))
                    log.write("%8.2f %s\n" % (now, line))
                    # The tool's own steps and failures; its frame progress
                    # lines only when nothing else was said for a while.
                    if line.startswith(("==>", "FAIL", "error", "warning")) or \
                            time.perf_counter() - last[0] > QUIET_SECONDS:
                        say("    [%6.1f s] %s" % (now, line.strip()))
            # wait4 gives the child's resource use, whose resident peak is
            # the largest of its own and of every process of its tree that
            # was waited for (pvbatch, its helpers, Xvfb, ffmpeg, convert).
            _, status, usage = os.wait4(process.pid, 0)
            self.wall = time.perf_counter() - started
            process.returncode = self.status = os.waitstatus_to_exitcode(status)
            self.max_resident = usage.ru_maxrss * 1024
        except BaseException:
            if process.returncode is None:
                process.terminate()
                try:
                    process.wait(30)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            raise
        finally:
            timer.cancel()
            done.set()
            watcher.join()
        return self


# --- what a run's output and frames.json give ---------------------------------

def read_facts(folder):
    path = os.path.join(folder, "frames.json")
    if not os.path.isfile(path):
        return {}
    with open(path) as stream:
        return json.load(stream)


def stages(run, facts):
    """Seconds of each stage of `run`: "start" (to its first read), the
    STAGE_LINES stages, the SETUP_PARTS of frames.json, "end" (after the
    checks); None where a line or figure is missing."""
    begins = [run.start_time(prefix) for _, prefix in STAGE_LINES]
    # A stage ends where the next begins, or where the tool says its next
    # line (the checks end at the verdict; where the pictures are checked
    # while the movies are made there is no line of the checks, and the
    # movies' stage holds them).
    ends = []
    for index, begin in enumerate(begins):
        following = [b for b in begins[index + 1:] if b is not None]
        ends.append(following[0] if following else
                    None if begin is None else run.start_time("==>", after=begin + 1e-6))
    last = max((end for begin, end in zip(begins, ends) if begin is not None and end is not None), default=None)
    times = {"start": begins[0], "end": None if last is None else run.wall - last}
    for (name, _), begin, end in zip(STAGE_LINES, begins, ends):
        times[name] = None if begin is None or end is None else end - begin
    setup = facts.get("timing", {}).get("setup_seconds", {})
    for name, key in SETUP_PARTS:
        times[name] = setup.get(key)
    return times


def memory(run, facts):
    """Resident figures of a run in bytes: the largest process of its tree, and from frames.json
    (None where it lacks them) the first process's start and peak and the largest helper's peak."""
    timing = facts.get("timing", {})
    helpers = timing.get("helper_resident_peak_bytes")
    return {"largest_process": run.max_resident, "first_start": timing.get("resident_start_bytes"),
            "first_peak": timing.get("resident_peak_bytes"), "helper_peak": max(helpers) if helpers else None}


def input_size(facts):
    """The input's size in bytes and where it came from: frames.json's input_bytes, else the estimate."""
    given = facts.get("input_bytes", facts.get("timing", {}).get("input_bytes"))
    if given:
        return int(given), "frames.json"
    return facts["points"] * POINT_BYTES, "estimate"


# --- one size and cores setting ------------------------------------------------

def animate(tree, plate, arguments, folder, environment, cpus, extra=()):
    """One run of `tree`'s scripts/animate on `plate` into `folder`, its facts."""
    command = [os.path.join(tree, "scripts", "animate"), plate, arguments.array, "--frames", str(arguments.frames),
               "--output", folder] + list(extra)
    run = Run(command, environment, cpus, folder + ".log").go()
    if run.status != 0:
        tail = "\n".join(line for _, line in run.lines[-15:])
        print(tail, file=sys.stderr)
        raise SystemExit("error: %s exited with status %d (its output: %s)" % (
            " ".join(command[:1] + list(extra)), run.status, folder + ".log"))
    print("    wall time %.1f s, largest process %.2f GB" % (run.wall, run.max_resident / 1e9), flush=True)
    return run, read_facts(folder)


def measure(size, cores, plate, place, arguments, trees):
    """Every run of one size and cores setting into `place`; the figures of the row."""
    label, cpus = cores
    os.makedirs(place, exist_ok=True)
    row = {"size": size, "cores": label, "cpus": sorted(cpus) if cpus else None, "baseline": [], "now": [],
           "file_bytes": os.path.getsize(plate)}
    for number in range(1, arguments.runs + 1):
        for version in ("baseline", "now"):
            tree, environment = trees[version]
            folder = os.path.join(place, "%s-%d" % (version, number))
            step("%s points, %s cores: %s run %d of %d (%s)" % (points_text(size), label, version, number,
                                                                 arguments.runs, tree))
            run, facts = animate(tree, plate, arguments, folder, environment, cpus)
            row[version].append({"folder": folder, "wall_seconds": run.wall, "stages": stages(run, facts),
                                 "memory": memory(run, facts), "facts": facts})
    tree, environment = trees["now"]
    one = os.path.join(place, "now-one-process")
    step("%s points, %s cores: now, --processes 1, for the pictures" % (points_text(size), label))
    run, facts = animate(tree, plate, arguments, one, environment, cpus, ["--processes", "1"])
    row["one_process"] = {"folder": one, "wall_seconds": run.wall, "stages": stages(run, facts),
                          "memory": memory(run, facts), "facts": facts}
    step("comparing the pictures")
    row["pictures"] = [compare(now["folder"], one) for now in row["now"]]
    row["baseline_pictures"] = compare(row["baseline"][0]["folder"], row["now"][0]["folder"])
    # The figures the table needs and the JSON keeps; frames.json's own per-frame records stay in the folders.
    for run in row["baseline"] + row["now"] + [row["one_process"]]:
        facts = run.pop("facts")
        run["processes"] = len(facts["frame_windows"]) if "frame_windows" in facts else None
        run["points"] = facts.get("points")
        run["input_bytes"], run["input_bytes_from"] = input_size(facts) if "points" in facts else (None, None)
        run["cycle_seconds"] = facts.get("timing", {}).get("cycle_seconds")
    return row


# --- the table -----------------------------------------------------------------

def median_of(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def largest_of(values):
    values = [v for v in values if v is not None]
    return max(values) if values else None


def fixed(value, digits=1):
    return "-" if value is None else "%.*f" % (digits, value)


TABLE_LEGEND = """\
  base s, now s: wall time of the whole command (median of the runs); ratio: now / base
  procs: processes drawing this tree's frames; start: to its first read (X server, pvbatch); read: reading;
    surf, files, scene, cam: the setup's surface, scene files for the helpers, scene, camera (frames.json);
    other: the rest of the wall (plug-ins, deformation scale, exit); frames, movies, checks: from the output
  base GB, now GB: resident peak of the command's largest process (the kernel's, over the run's process tree)
  1st GB, help GB: this tree's first process's and largest helper's resident peak (frames.json)
  base xN, 1st xN, help xN: base GB, 1st GB, help GB less a pvbatch process at rest, over the input's size
  same: this tree's pictures of all its processes against those of --processes 1: "yes" when none differs
    (differing pictures of all, largest channel difference); base px: pixels of base's pictures differing from
    now's by more than %d/255 (mean share)""" % cycle_speed.PIXEL_TOLERANCE


def table_rows(rows, rest):
    """The table's cells: a header and a list of strings per row."""
    header = ["points", "cores", "base s", "now s", "ratio", "procs", "start", "read", "surf", "files",
              "scene", "cam", "frames", "movies", "checks", "other", "base GB", "now GB", "1st GB", "help GB",
              "base xN", "1st xN", "help xN", "same", "base px"]
    cells = []
    for row in rows:
        base, now = row["baseline"], row["now"]
        walls = [median_of([r["wall_seconds"] for r in runs]) for runs in (base, now)]
        times = {name: median_of([r["stages"].get(name) for r in now])
                 for name in ("start", "read", "prep", "frames", "movies", "checks", "end")
                 + tuple(name for name, _ in SETUP_PARTS)}
        setup = [times[name] for name, _ in SETUP_PARTS]
        # A part frames.json lacks took no time there (no scene files without helpers).
        other = None
        if times["prep"] is not None and times["end"] is not None and any(t is not None for t in setup):
            other = times["prep"] - sum(t for t in setup if t is not None) + times["end"]
        peaks = {key: largest_of([r["memory"][key] for r in runs])
                 for key, runs in (("largest_process", base), ("first_peak", now), ("helper_peak", now))}
        now_largest = largest_of([r["memory"]["largest_process"] for r in now])
        input_bytes = now[0]["input_bytes"]

        def growth(peak):
            return None if peak is None or not input_bytes else (peak - rest) / input_bytes
        pictures = row["pictures"]
        differing = sum(p["differing"] for p in pictures)
        same = "%s (%d of %d, %d)" % ("yes" if differing == 0 else "no", differing,
                                      sum(p["pictures"] for p in pictures),
                                      max(p["largest_difference"] for p in pictures))
        share = row["baseline_pictures"]["share_beyond_tolerance"]
        cells.append([str(now[0]["points"]), row["cores"], fixed(walls[0]), fixed(walls[1]),
                      fixed(walls[1] / walls[0], 3), str(largest_of([r["processes"] for r in now]) or "-")]
                     + [fixed(times[name]) for name in ("start", "read")] + [fixed(t, 2) for t in setup]
                     + [fixed(times[name]) for name in ("frames", "movies", "checks")] + [fixed(other)]
                     + [fixed(None if v is None else v / 1e9, 2)
                        for v in (peaks["largest_process"], now_largest, peaks["first_peak"], peaks["helper_peak"])]
                     + [fixed(growth(v), 2) for v in (peaks["largest_process"], peaks["first_peak"],
                                                      peaks["helper_peak"])]
                     + [same, "-" if share is None else "%.2f%%" % (100 * share)])
    return header, cells


def print_table(rows, rest):
    header, cells = table_rows(rows, rest)
    widths = [max(len(text) for text in column) for column in zip(header, *cells)]
    print()
    # Numbers right-aligned, the words of the "same" column left.
    for line in [header] + cells:
        print("  ".join(text.ljust(w) if i == header.index("same") else text.rjust(w)
                        for i, (text, w) in enumerate(zip(line, widths))).rstrip())
    print(TABLE_LEGEND)
    # The same growth against the file the user has, which holds every mode.
    for row in rows:
        now = row["now"]
        peaks = [largest_of([r["memory"][key] for r in now]) for key in ("first_peak", "helper_peak")]
        print("  %s points, %s cores: growth over rest against the file (%.0f MB): first %s, largest helper %s" % (
            now[0]["points"], row["cores"], row["file_bytes"] / 1e6,
            *(fixed(None if peak is None else (peak - rest) / row["file_bytes"], 2) for peak in peaks)))
    first = rows[0]["now"][0]
    print("  input: %.0f MB (%s), rest: %.2f GB" % (
        first["input_bytes"] / 1e6, "frames.json's input_bytes" if first["input_bytes_from"] == "frames.json"
        else "estimated: points x 6 doubles", rest / 1e9))


# --- the command line ----------------------------------------------------------

def cores_settings(text):
    """"all,2" as [("all", None), ("2", {two of the cores this process may use})]."""
    usable = sorted(os.sched_getaffinity(0))
    settings = []
    for part in (p.strip() for p in text.split(",") if p.strip()):
        if part == "all":
            settings.append(("all (%d)" % len(usable), None))
            continue
        try:
            count = int(part)
        except ValueError:
            count = 0
        if not 1 <= count <= len(usable):
            raise argparse.ArgumentTypeError("--cores takes 'all' or a number of cores from 1 to %d, not %r" % (
                len(usable), part))
        settings.append((str(count), set(usable[:count])))
    if not settings:
        raise argparse.ArgumentTypeError("--cores takes a list such as all,2")
    return settings


def whole_number(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError("takes a whole number from 1, not %r" % text)
    return value


def parse_arguments():
    parser = OneLineParser(description=__doc__.splitlines()[0])
    parser.add_argument("--baseline", help="source tree of the baseline, built in its build/ (required)")
    parser.add_argument("--sizes", type=cycle_speed.size_list, default=cycle_speed.size_list(DEFAULT_SIZES),
                        help="points of the plates (default: %s)" % DEFAULT_SIZES)
    parser.add_argument("--frames", type=whole_number, default=cycle_speed.DEFAULT_FRAMES,
                        help="frames of the cycle (default: %(default)s)")
    parser.add_argument("--cores", type=cores_settings, default=cores_settings(DEFAULT_CORES),
                        help="cores settings: 'all' (the cores this process may use) or a count to pin the tool "
                        "to (default: %s)" % DEFAULT_CORES)
    parser.add_argument("--runs", type=whole_number, default=1,
                        help="runs of each version per setting, alternating (default: %(default)s)")
    parser.add_argument("--array", default=DEFAULT_ARRAY, help="the mode shape (default: %(default)r)")
    parser.add_argument("--keep", help="folder that keeps the plates, every output and animate_speed.json")
    parser.add_argument("--scratch", help="where the scratch folder goes without --keep (default: this tree's "
                        "build folder)")
    # Used by this script when it starts itself under pvpython or pvbatch.
    parser.add_argument("--write-plate", help=argparse.SUPPRESS)
    parser.add_argument("--plate-points", type=float, help=argparse.SUPPRESS)
    parser.add_argument("--compare", nargs=2, help=argparse.SUPPRESS)
    parser.add_argument("--rest", action="store_true", help=argparse.SUPPRESS)
    return parser.parse_args()


def child_part(arguments):
    """What this script does when it started itself; True if it did one."""
    if arguments.write_plate:
        sys.path.insert(0, os.path.join(ROOT, "demo"))
        import vibrating_plate
        vibrating_plate.CELLS_X, vibrating_plate.CELLS_Y = cycle_speed.plate_cells(arguments.plate_points)
        vibrating_plate.write_plate(arguments.write_plate)
    elif arguments.compare:
        print(json.dumps(compare_folders(*arguments.compare)))
    elif arguments.rest:
        from paraview.simple import CreateRenderView, Render
        Render(CreateRenderView())
        print(REST_SCRIPT_MARK, cycle_speed.status_bytes("VmRSS"), flush=True)
    else:
        return False
    return True


def build_folder():
    """This tree's build folder as scripts/animate finds it: $DILATRIX_BUILD_DIR (relative to the tree) or build/."""
    return os.path.join(ROOT, os.environ.get("DILATRIX_BUILD_DIR") or "build")


def built_plugin(build):
    """Whether `build` holds the plug-in for this machine's ParaView, where scripts/plugin-path says."""
    found = subprocess.run([os.path.join(ROOT, "scripts", "plugin-path"), build], capture_output=True, text=True)
    return found.returncode == 0 and os.path.isfile(found.stdout.strip())


def revision(tree):
    """The tree's commit, and whether its files differ from it (then the figures are not that commit's)."""
    result = subprocess.run(["git", "-C", tree, "rev-parse", "--short", "HEAD"], capture_output=True, text=True)
    changed = subprocess.run(["git", "-C", tree, "status", "--porcelain", "--untracked-files=no"],
                             capture_output=True, text=True).stdout.strip()
    return (result.stdout.strip() or "?") + (" with changes" if changed else "")


def checked_trees(arguments):
    """Both trees and the environment each runs in, checked; bad input ends the script."""
    if not arguments.baseline:
        bad_input("--baseline TREE is needed: a source tree of the earlier revision, built in TREE/build")
    baseline = os.path.abspath(arguments.baseline)
    if not os.path.isfile(os.path.join(baseline, "scripts", "animate")):
        bad_input("no baseline tree at %s: it holds no scripts/animate" % baseline)
    if not built_plugin(os.path.join(baseline, "build")):
        bad_input("the baseline tree %s is not built: no build/lib/paraview-*/plugins/Dilatrix/Dilatrix.so"
                  % baseline)
    build = build_folder()
    if not built_plugin(build):
        bad_input("this tree is not built: no Dilatrix.so in %s (run scripts/build, or set DILATRIX_BUILD_DIR)"
                  % build)
    # Each tree's scripts/animate with the plug-ins of its own build.
    trees = {"baseline": (baseline, dict(os.environ, DILATRIX_BUILD_DIR=os.path.join(baseline, "build"))),
             "now": (ROOT, dict(os.environ, DILATRIX_BUILD_DIR=build))}
    step("asking both trees' scripts/animate which options they take")
    for version, needed in (("baseline", {"--frames", "--output"}), ("now", {"--frames", "--output", "--processes"})):
        missing = needed - help_options(*trees[version])
        if missing:
            bad_input("%s's scripts/animate takes no %s" % (trees[version][0], ", ".join(sorted(missing))))
    return trees, build


def main():
    arguments = parse_arguments()
    if child_part(arguments):
        return 0
    trees, build = checked_trees(arguments)
    if arguments.keep and os.path.exists(arguments.keep) and not os.path.isdir(arguments.keep):
        bad_input("--keep %s is not a folder" % arguments.keep)
    print("animate speed: baseline %s (%s) against %s (%s, build %s); %s points, %d frames, cores %s, %d run%s each"
          % (trees["baseline"][0], revision(trees["baseline"][0]), ROOT, revision(ROOT), build,
             ", ".join(points_text(s) for s in arguments.sizes), arguments.frames,
             ", ".join(label for label, _ in arguments.cores), arguments.runs, "" if arguments.runs == 1 else "s"),
          flush=True)
    if arguments.keep:
        scratch = os.path.abspath(arguments.keep)
        os.makedirs(scratch, exist_ok=True)
    else:
        scratch = tempfile.mkdtemp(prefix="animate-speed-", dir=os.path.abspath(arguments.scratch or build))
    try:
        rest = rest_bytes()
        print("    %.2f GB" % (rest / 1e9), flush=True)
        rows = []
        for size in arguments.sizes:
            plate = os.path.join(scratch, "plate-%s.vtu" % points_text(size))
            write_plate(plate, size)
            for cores in arguments.cores:
                place = os.path.join(scratch, "%s-points" % points_text(size), "cores-" + cores[0].split()[0])
                rows.append(measure(size, cores, plate, place, arguments, trees))
                if not arguments.keep:
                    shutil.rmtree(place, ignore_errors=True)
            if not arguments.keep:
                os.remove(plate)
        print_table(rows, rest)
        if arguments.keep:
            figures = os.path.join(scratch, "animate_speed.json")
            with open(figures, "w") as stream:
                json.dump({"baseline": trees["baseline"][0], "now": ROOT, "build": build, "frames": arguments.frames,
                           "array": arguments.array, "rest_resident_bytes": rest, "rows": rows}, stream, indent=1)
            print("animate speed: done (table above; outputs, logs and %s in %s)" % (
                os.path.basename(figures), scratch))
        else:
            print("animate speed: done (table above; the scratch folder %s is removed)" % scratch)
    finally:
        if not arguments.keep:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
