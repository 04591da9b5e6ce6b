"""Frames of a cycle drawn by several pvbatch processes at once.

Once the camera and the deformation scale are fixed, the frames of a cycle
are independent of one another: each process builds the same scene from the
same file and draws its own window of the scene's frames through
SaveAnimation's FrameWindow, into the same folder. The process that fitted
the camera draws the first window and starts one helper process for each of
the others, which write their frames' records beside the pictures.

The helpers start while this process reads the input, where the file is
large enough to be drawn by several processes (EARLY_FILE_BYTES) or
several are asked for (HelperPool), else before it builds its scene.
None of them reads the input: each makes its render view ready
(warm_view) and waits for its scene job: its window of frames, the
folder, the array and the deformation scale, and the scene files, the
surface this process marked for the arrows (and the parts of a composite
input that stay at rest), which this process writes as soon as it has
them; it builds the same scene from them, then waits for its job file,
which this process writes once the camera is fitted: the camera, and the
arrows' scale. A helper not needed is told so in its scene job, and
ends. A helper ends by itself when the process that started it is gone.

Of a cycle of an even number of frames, about half are drawn: frame k
and frame N/2 - k have the same factor and so the same picture, which is
drawn once (drawn_frames) and copied.

How many processes: no more than the cores this process may run on, than
the frames drawn (one frame each is quickest: the sample plate's 24
frames, 13 of them drawn, on 15 cores took 5.7 s in 13 processes and 6.1
s in 6 at 3e5 points, 7.9 s in 13 and 9.0 s in 7 at 1e6), or than the
memory available holds: MEMORY_SHARE of it,
less what this process still grows by, shared among helpers that each
take as much as this process at its peak (process_bytes: what pvbatch
holds at rest, and a multiple of the data read, smaller where each
process frees a frame's data before making the next, as they do where
memory holds fewer processes than frames; drawing_plan). A model for which even
this process does not fit is refused, in one line that says what fits. Models under MIN_POINTS points are drawn by one
process: there a cycle takes some seconds, of which helpers save about one
(measured on the sample plate, 24 frames: 5e4 points 7.4 s alone, 6.6 s in
four processes; 1e5 points 9.4 s and 8.2 s), not worth the cores and the
memory of several processes.
"""

import json
import math
import os
import shutil
import subprocess
import tempfile
import time

import numpy
from vtkmodules.vtkIOLegacy import vtkGenericDataObjectReader, vtkGenericDataObjectWriter

from memory_guard import proc_bytes
from messages import Failure
from preparation import data_source

# Below this many points (of the input) one process draws every frame.
MIN_POINTS = 100000
# The share of the memory available that the processes may take together.
MEMORY_SHARE = 0.9
# Each process drawing frames reaches about the resident size pvbatch has
# before it reads anything (BASE_RESIDENT, about 0.34 GB), plus
# RENDERER_BYTES (the renderer, its buffers, the scene's other parts), plus
# PROCESS_GROWTH times the data the first process read: the surface, the
# product, the warp, the view's and Mesa's copies of the geometry, and while
# a frame is made the previous one's arrays; the input itself is freed once
# the surface is taken, and a helper reads the surface, never the input.
# Fitted, with room to spare, to the sample plate's 24 frames read as
# scripts/animate reads it (the mode shape alone): the largest process
# reached 1.07 GB for 0.10 GB read at 1e6 points, 2.06 GB for 0.35 GB at
# 4e6 (in 10 processes; 1.84 GB in 7), 5.34 GB for 1.37 GB at 1.6e7, 9.94
# GB for 2.72 GB at 3.2e7. A process that frees each frame's data before
# making the next (mode_scene.Scene.release_moving) grows by FREED_GROWTH
# times the data instead: 1.76 GB for 0.34 GB at 4e6 in 11 processes, 4.28
# GB for 1.35 GB at 1.6e7; it does so where memory holds fewer processes
# than frames (drawing_plan).
RENDERER_BYTES = 420 << 20
PROCESS_GROWTH = 3.8
FREED_GROWTH = 3.2
# A model is refused when the first process alone would take more than
# this share of the memory available: beyond it the kernel would end a
# process before the cycle is drawn.
FIT_SHARE = 0.9
# How often a waiting helper looks for its job file, and the first process
# for the helpers' records, in seconds.
POLL_SECONDS = 0.05
# How long a helper that wrote its records may take to end.
ENDING_SECONDS = 30
# A file at least this large holds a model of MIN_POINTS points or more
# (three doubles a point at the least), which several processes draw:
# their helpers start while it is read.
EARLY_FILE_BYTES = 24 * MIN_POINTS


def cores():
    """The cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def resident_bytes(field="VmRSS"):
    """This process's resident size ("VmRSS") or its peak ("VmHWM"), in bytes."""
    return proc_bytes("/proc/self/status", field)


def available_bytes():
    """The memory this run may take, in bytes: what the kernel says is
    available, or DILATRIX_MEMORY_AVAILABLE (a number of bytes) where that
    is less, to leave the rest of a shared machine to others."""
    available = proc_bytes("/proc/meminfo", "MemAvailable")
    given = os.environ.get("DILATRIX_MEMORY_AVAILABLE")
    if given:
        try:
            available = min(available, int(float(given)))
        except ValueError:
            raise Failure("DILATRIX_MEMORY_AVAILABLE is a number of bytes, not %r" % given)
    return available


def process_bytes(resident, base=None, growth=PROCESS_GROWTH):
    """The peak of one process drawing frames, when the first holds
    `resident` bytes with the input read, of which `base` (BASE_RESIDENT)
    before reading, growing by `growth` times the data read."""
    base = BASE_RESIDENT if base is None else base
    return base + RENDERER_BYTES + growth * max(0, resident - base)


def growth_bytes(resident, base=None, growth=PROCESS_GROWTH):
    """What this process, holding `resident` bytes with the input read,
    still grows by while it draws its frames."""
    return process_bytes(resident, base, growth) - resident


def fitting_count(points, resident=None, available=None, base=None, growth=PROCESS_GROWTH):
    """How many processes drawing a cycle of a model of `points` points fit
    in MEMORY_SHARE of the memory available, this one included, each
    growing by `growth` times the data read. Raises Failure, saying what
    fits, where not even this one does (beyond FIT_SHARE of it): better one
    line now than the kernel ending a process later."""
    resident = resident_bytes() if resident is None else resident
    available = available_bytes() if available is None else available
    base = BASE_RESIDENT if base is None else base
    if not resident or not available:
        return 1
    if growth_bytes(resident, base, growth) > FIT_SHARE * available:
        # The data grow with the points, the rest of a process does not.
        room = resident + FIT_SHARE * available - base - RENDERER_BYTES
        fits = points * max(0.0, room) / (growth * max(1, resident - base))
        raise Failure("the model's %d points need about %.1f GB of memory to animate, %.1f GB more than the %.1f GB "
                      "this process holds with them read, and %.1f GB are available: models of up to about %.3g "
                      "points fit on this machine as it is now" % (
                          points, process_bytes(resident, base, growth) / 1e9,
                          growth_bytes(resident, base, growth) / 1e9, resident / 1e9, available / 1e9, fits))
    spare = MEMORY_SHARE * available - growth_bytes(resident, base, growth)
    return 1 + max(0, int(spare // process_bytes(resident, base, growth)))


def drawing_plan(frames, points, requested=None, held=0, resident=None, available=None, base=None):
    """(processes, frees): how many processes draw `frames` frames of a
    model of `points` points, and whether those drawing several free each
    frame's data before making the next. `requested` (0 or None: chosen
    as the module says) of them, never more than the frames, nor than fit
    in memory, of which helpers already started hold `held` bytes. Each
    process holding two frames' data at once (PROCESS_GROWTH) where as
    many as wanted fit so; else as many as fit freeing them (FREED_GROWTH:
    about 0.15 s more a frame at 1e6 points, 0.25 s at 4e6), which raises
    Failure, saying what fits, where not even one does. (`resident`,
    `available` and `base` as fitting_count takes them.)"""
    available = (available_bytes() if available is None else available) + held
    freeing = fitting_count(points, resident, available, base, growth=FREED_GROWTH)
    try:
        holding = fitting_count(points, resident, available, base)
    except Failure:
        holding = 0
    if requested:
        wanted = max(1, min(int(requested), frames))
    elif points < MIN_POINTS:
        wanted = 1
    else:
        wanted = max(1, min(cores(), frames))
    if holding >= wanted:
        return wanted, False
    return max(1, min(wanted, freeing)), True


def process_count(frames, points, requested=None, held=0):
    """How many processes draw `frames` frames of a model of `points`
    points (drawing_plan)."""
    return drawing_plan(frames, points, requested, held)[0]


# What this process holds before it reads anything: pvbatch, Python, the
# server manager, the plug-ins (this module is imported before the input
# is read).
BASE_RESIDENT = resident_bytes()


def drawn_frames(frames, every_frame=False):
    """The frames (first, last) of a cycle of `frames` frames that are
    drawn: all with `every_frame`. sin(2 pi k / N) takes each of its values
    at frame k and at frame N/2 - k (mod N), where the scene is the same
    and so, pixel for pixel, is the picture: with N even, frames N/4 to
    3N/4 hold one frame of each such pair, and the others repeat their
    pictures (repeated_from)."""
    if every_frame or frames < 2 or frames % 2:
        return (0, frames - 1)
    return (-(-frames // 4), 3 * frames // 4)


def repeated_from(frame, frames):
    """The frame whose picture frame `frame` of `frames` repeats, where
    it lies outside drawn_frames: the other of its pair."""
    return (frames // 2 - frame) % frames


def windows(frames, count):
    """`frames` frames cut into `count` windows (first, last) of nearly equal length."""
    bounds = [round(k * frames / count) for k in range(count + 1)]
    return [(bounds[k], bounds[k + 1] - 1) for k in range(count) if bounds[k + 1] > bounds[k]]


def record_file(folder, window):
    """Where a helper writes the records of its window's frames."""
    return os.path.join(folder, ".window-%04d-%04d.json" % window)


def drawing_folder(folder, window):
    """Where the process drawing `window` writes its pictures before moving them into `folder`."""
    return os.path.join(folder, ".frames-%04d-%04d" % window)


def legend_file(folder, window):
    """Where a helper writes the legend strips of its window's pictures."""
    return os.path.join(folder, ".window-%04d-%04d.legends.npz" % window)


def write_records(folder, window, records, legends=None):
    """A helper's records of its frames, and its resident peak, for the
    process that started it; with `legends` ({frame: legend strip}, from
    the checks of its pictures), those strips too."""
    if legends:
        with open(legend_file(folder, window) + ".part", "wb") as out:
            numpy.savez(out, **{str(index): strip for index, strip in legends.items()})
        os.replace(legend_file(folder, window) + ".part", legend_file(folder, window))
    path = record_file(folder, window)
    with open(path + ".part", "w") as out:
        json.dump({"records": records, "resident_peak_bytes": resident_bytes("VmHWM")}, out)
    os.replace(path + ".part", path)


def scene_job(job):
    """Where a helper waiting for the job file `job` first finds its scene."""
    return job + ".scene"


def _write_job(path, job):
    with open(path + ".part", "w") as out:
        json.dump(job, out)
    os.replace(path + ".part", path)


def wait_for_job(path, parent):
    """The job a helper waits for, once the process `parent` has written it;
    None when that process is gone first."""
    while not os.path.isfile(path):
        if os.getppid() != parent:
            return None
        time.sleep(POLL_SECONDS)
    with open(path) as job:
        return json.load(job)


class HelperPool:
    """Helper processes started before a cycle gives them frames to draw,
    each waiting for its scene job (Helpers takes them); they start while
    the input is read, and by the time the cycle's scene is written their
    render views are made ready: at 1e6 points the helpers' frames were
    done about 0.3 s sooner than with helpers started once the input was
    read. `command(job)` is the command line of a helper waiting for the
    job file `job`; its job files and logs lie in a folder of its own,
    removed by close."""

    def __init__(self, command):
        self.command = command
        self.folder = tempfile.mkdtemp(prefix="dilatrix-helpers-")
        # (process, job file, log file) of each helper not yet taken.
        self.idle = []
        self.started = []

    def start(self, count, processes):
        """Starts `count` helpers, of `processes` drawing frames at once."""
        environment = dict(os.environ)
        # Mesa's software renderer starts a thread per core in every
        # process; among several processes, a share of the cores each.
        environment.setdefault("LP_NUM_THREADS", str(per_process_cores(processes)))
        environment["DILATRIX_WINDOW_PARENT"] = str(os.getpid())
        for _ in range(count):
            job = os.path.join(self.folder, "%04d.job" % len(self.started))
            log = open(job[:-4] + ".log", "w")
            process = subprocess.Popen(self.command(job), stdout=log, stderr=subprocess.STDOUT,
                                       stdin=subprocess.DEVNULL, env=environment)
            log.close()
            self.idle.append((process, job, log.name))
            self.started.append(process)

    def start_early(self, path, frames, requested=0):
        """Starts, before the input at `path` is read, the helpers a cycle
        of `frames` frames drawn (drawn_frames) of it will take: where
        `requested` (--processes) asks for several, that many less this
        process; otherwise, for a file of EARLY_FILE_BYTES or more, as many
        as the cores and the frames allow and as fit in memory if the data
        read took no more than the file (the count chosen once it is read
        may be smaller, and the rest is then told to end, or larger)."""
        if requested == 1 or not os.path.isfile(path):
            return
        size = os.path.getsize(path)
        if requested:
            count = min(requested, frames)
        elif size >= EARLY_FILE_BYTES:
            try:
                count = min(cores(), frames, fitting_count(0, BASE_RESIDENT + size))
            except Failure:
                count = 1
        else:
            count = 1
        self.start(count - 1, count)

    def take(self, count, processes):
        """`count` helpers (process, job file, log file), of `processes`
        drawing frames at once: those waiting first, the others started now."""
        if len(self.idle) < count:
            self.start(count - len(self.idle), processes)
        taken, self.idle = self.idle[:count], self.idle[count:]
        return taken

    def resident_bytes(self):
        """What the helpers not yet taken hold, in bytes: memory that those
        a cycle takes of them already count in."""
        return sum(proc_bytes("/proc/%d/status" % process.pid, "VmRSS") for process, _, _ in self.idle
                   if process.poll() is None)

    def dismiss(self):
        """Tells the helpers not taken that they are not needed; they end."""
        for _, job, _ in self.idle:
            _write_job(scene_job(job), {"window": None})
        self.idle = []

    def close(self):
        """Ends every helper this pool started that is still running and
        removes its folder."""
        self.dismiss()
        for process in self.started:
            if process.poll() is None:
                process.kill()
            process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class Helpers:
    """The helper processes drawing the windows of a cycle other than the first.

    They are taken from `pool` (a HelperPool), one for each of `windows_`
    (first, last), and draw `cycle` ({"array", "deformation"}) into
    `folder`."""

    def __init__(self, pool, folder, windows_, cycle):
        self.folder = folder
        self.cycle = dict(cycle, folder=folder)
        # How many of them were waiting already (see HelperPool.start_early).
        self.early = min(len(windows_), len(pool.idle))
        self.running = [(window,) + taken for window, taken in
                        zip(windows_, pool.take(len(windows_), len(windows_) + 1))]
        self.scene_files = []
        # The resident peak of each helper that finished, in bytes.
        self.resident_peaks = []
        # The legend strips of the pictures the helpers checked, by frame.
        self.legends = {}
        # Helpers that wrote their records and are still ending.
        self.ending = []

    def send_scene(self, scene, files):
        """Gives every helper `scene` (a dict: where the data to draw lie,
        and what the frames say), read from `files`, which are removed once
        the helpers are done."""
        self.scene_files = list(files)
        for window, _, job, _ in self.running:
            _write_job(scene_job(job), dict(scene, window=list(window), **self.cycle))

    def send(self, camera):
        """Gives every helper the camera (with the arrows' scale) to draw with."""
        for _, _, job, _ in self.running:
            _write_job(job, {"camera": camera})

    def _remove_files(self):
        for _, _, job, _ in self.running:
            for path in (job, scene_job(job)):
                if os.path.isfile(path):
                    os.remove(path)
        for path in self.scene_files:
            if os.path.isfile(path):
                os.remove(path)
        self.scene_files = []

    def drawn(self):
        """How many pictures the helpers have written so far: in their own
        folders, or already moved into this one (frame_NNNN.png)."""
        placed = set()
        for name in os.listdir(self.folder):
            if name.startswith("frame_") and name.endswith(".png") and name[6:-4].isdigit():
                placed.add(int(name[6:-4]))
        count = 0
        for window, _, _, _ in self.running:
            count += sum(1 for index in placed if window[0] <= index <= window[1])
            try:
                count += sum(1 for name in os.listdir(drawing_folder(self.folder, window)) if name.endswith(".png"))
            except OSError:
                pass
        return count

    def wait(self, waiting=None):
        """Waits for the records of every helper, or its end; {frame:
        record} of all their frames. A helper that has written its records
        is done: it is not waited for while it ends (stop waits for it).
        While they run, waiting(pictures written so far) is called every
        POLL_SECONDS. Raises RuntimeError naming the first that failed and
        its last lines."""
        records, failures = {}, []

        def finished(window, process):
            return os.path.isfile(record_file(self.folder, window)) or process.poll() is not None
        while not all(finished(window, process) for window, process, _, _ in self.running):
            if waiting is not None:
                waiting(self.drawn())
            time.sleep(POLL_SECONDS)
        self._remove_files()
        for window, process, _, log in self.running:
            status = process.poll()
            path = record_file(self.folder, window)
            if status in (None, 0) and os.path.isfile(path):
                with open(path) as found:
                    written = json.load(found)
                for record in written["records"]:
                    records[record["frame"]] = record
                self.resident_peaks.append(written["resident_peak_bytes"])
                os.remove(path)
                if os.path.isfile(legend_file(self.folder, window)):
                    with numpy.load(legend_file(self.folder, window)) as strips:
                        self.legends.update((int(index), strips[index]) for index in strips.files)
                os.remove(log)
                if status is None:
                    self.ending.append(process)
            else:
                with open(log, errors="replace") as lines:
                    tail = lines.read().strip().splitlines()[-6:]
                failures.append("the process drawing frames %d to %d ended with status %d:\n    %s" % (
                    window[0], window[1], status, "\n    ".join(tail)))
            if os.path.isfile(legend_file(self.folder, window)):
                os.remove(legend_file(self.folder, window))
        self.running = []
        if failures:
            raise RuntimeError("\n".join(failures))
        return records

    def stop(self):
        """Waits for the helpers that were done to end, and ends those still
        running (the cycle failed before waiting)."""
        for process in self.ending:
            try:
                process.wait(timeout=ENDING_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.ending = []
        for window, process, _, _ in self.running:
            if process.poll() is None:
                process.kill()
                process.wait()
            if os.path.isfile(legend_file(self.folder, window)):
                os.remove(legend_file(self.folder, window))
        self._remove_files()
        self.running = []


def per_process_cores(count):
    return max(1, int(math.floor(cores() / count)))


def write_scene_files(folder, parts):
    """Writes the data of the proxies in `parts` ({name: proxy or None}),
    as this process holds them, into `folder` for the processes drawing the
    other windows of the cycle; {name: path}. VTK's legacy binary form: the
    data come back bit for bit, composite ones with their blocks, and it
    writes and reads a surface of a million points in a fifth of a second
    (ParaView's XML in its inline binary form takes a second and a quarter,
    its appended form needs the XML work-around on some hosts)."""
    files = {}
    for name, proxy in parts.items():
        if proxy is None:
            continue
        proxy.UpdatePipeline()
        path = os.path.join(folder, ".scene-%s.vtk" % name)
        writer = vtkGenericDataObjectWriter()
        writer.SetFileTypeToBinary()
        writer.SetFileName(path)
        writer.SetInputData(proxy.GetClientSideObject().GetOutputDataObject(0))
        if not writer.Write():
            raise Failure("could not write %s for the other processes" % path)
        files[name] = path
    return files


def read_scene_file(path):
    """A source of the data in `path` (see write_scene_files), read in this process."""
    reader = vtkGenericDataObjectReader()
    reader.SetFileName(path)
    reader.ReadAllScalarsOn()
    reader.ReadAllVectorsOn()
    reader.ReadAllNormalsOn()
    reader.ReadAllTensorsOn()
    reader.ReadAllColorScalarsOn()
    reader.ReadAllTCoordsOn()
    reader.ReadAllFieldsOn()
    reader.Update()
    data = reader.GetOutput()
    if reader.GetErrorCode() or data is None:
        raise Failure("could not read %s, written by the process that started this one" % path)
    return data_source(data)
