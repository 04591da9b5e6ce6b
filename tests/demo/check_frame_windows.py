"""Checks the animation tool's frame windows and helper processes, without ParaView.

    python3 tests/demo/check_frame_windows.py

The frames of every cycle length cut into windows that cover them once, in
order; the frames drawn, each of the others the repeat of one drawn with
the same factor; the number of processes bounded by the frames, the cores and the
model's size, and where memory is short each frame's data freed before the
next; helpers started early or by the cycle given their scene and window,
their records, legend strips and resident peaks gathered, their files and
the scene's removed, and those not needed dismissed; a helper
that fails named with its window, status and last lines; a helper waiting
for a job whose parent is gone, and one still running when the cycle
fails, ended.
"""

import json
import math
import os
import shutil
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "animation"))
import frame_windows  # noqa: E402


def python(code):
    """A pool of helpers running `code`, given their job file."""
    return frame_windows.HelperPool(lambda job: [sys.executable, "-c", code, job])


# Waits for its scene job, reads the file it names, then writes the records
# of its window's frames, as the animation tool does; ends at once when
# it is not needed.
GOOD_HELPER = """
import json, os, sys
import numpy
sys.path.insert(0, %r)
import frame_windows
job = sys.argv[1]
scene = frame_windows.wait_for_job(frame_windows.scene_job(job), os.getppid())
if scene["window"] is None:
    sys.exit(0)
first, last = scene["window"]
with open(scene["files"]["surface"]) as data:
    surface = data.read()
frame_windows.write_records(scene["folder"], (first, last), [
    {"frame": i, "factor": i / 10.0, "label": scene["label"], "surface": surface, "array": scene["array"],
     "deformation": scene["deformation"]} for i in range(first, last + 1)],
    {i: numpy.full((3, 2), i, dtype=numpy.uint32) for i in range(first, last + 1)})
""" % os.path.join(ROOT, "animation")
CYCLE = {"array": "disp [2]", "deformation": 0.1 + 0.2}


def main():
    failures = []

    for frames in range(1, 61):
        for count in range(1, frames + 1):
            windows = frame_windows.windows(frames, count)
            covered = [i for first, last in windows for i in range(first, last + 1)]
            lengths = {last - first + 1 for first, last in windows}
            if covered != list(range(frames)) or len(windows) != count or max(lengths) - min(lengths) > 1:
                failures.append("%d frames in %d windows: %s" % (frames, count, windows))
    print("ok   windows: 1 to 60 frames in every number of windows, each frame once, in order, lengths within one")

    # The factor of frame k of N is sin(2 pi k / N): a frame not drawn
    # repeats one drawn whose factor is the same; of an even N, N/2 are
    # drawn, and the extremes where 4 divides N (13 of 24), of an odd N all.
    for frames in range(1, 61):
        first, last = frame_windows.drawn_frames(frames)
        unequal = [(k, frame_windows.repeated_from(k, frames)) for k in range(frames) if not first <= k <= last
                   and not (first <= frame_windows.repeated_from(k, frames) <= last and abs(
                       math.sin(2 * math.pi * k / frames)
                       - math.sin(2 * math.pi * frame_windows.repeated_from(k, frames) / frames)) < 1e-12)]
        if unequal or not 0 <= first <= last < frames or frame_windows.drawn_frames(frames, True) != (0, frames - 1) \
                or last - first + 1 != (frames if frames % 2 else frames // 2 + (frames % 4 == 0)):
            failures.append("%d frames: %d to %d drawn, repeated from others: %s" % (frames, first, last, unequal))
    print("ok   frames drawn: of 1 to 60, each other frame the repeat of one drawn with its factor, 13 of 24 drawn")

    cores = frame_windows.cores()
    for name, (frames, points, requested), check in (
            ("asked for, within the frames", (24, 10, 5), lambda n: n == 5),
            ("asked for more than the frames", (8, 10, 50), lambda n: n == 8),
            ("a small model", (24, frame_windows.MIN_POINTS - 1, 0), lambda n: n == 1),
            ("a large model", (24, 10 ** 7, 0), lambda n: 1 <= n <= min(cores, 24)),
            ("a large model, four frames", (4, 10 ** 7, 0), lambda n: 1 <= n <= min(cores, 4))):
        found = frame_windows.process_count(frames, points, requested)
        if not check(found):
            failures.append("process count, %s: %d (%d cores)" % (name, found, cores))
        else:
            print("ok   process count, %s: %d" % (name, found))

    # Memory: a model whose first process alone would take more than the
    # memory available is refused, saying what fits; processes asked for
    # beyond what fits are not started.
    giga = 10 ** 9

    # Each process reaches what pvbatch holds before reading (0.3 GB here),
    # the renderer, and 3.8 times the data read (fitting_count); with 1 GB
    # read, one holding two frames' data takes 4.54 GB, one freeing each
    # frame's before the next 3.94 (drawing_plan).
    def fitting(resident, available):
        return lambda: frame_windows.fitting_count(10 ** 7, resident, available, base=0.3 * giga)

    def plan(available, requested):
        return lambda: frame_windows.drawing_plan(24, 10 ** 7, requested, resident=1.3 * giga,
                                                  available=available * giga, base=0.3 * giga)
    for name, count, expected in (
            ("fitting processes, room for several", fitting(giga, 20 * giga), 5),
            ("fitting processes, room for one", fitting(3.5 * giga, 12 * giga), 1),
            ("fitting processes, room for none", fitting(5 * giga, 12 * giga),
             "need about 18.6 GB of memory to animate, 13.6 GB more than the 5.0 GB this process holds with them "
             "read, and 12.0 GB are available: models of up to about 8.43e+06 points fit"),
            ("processes and freeing, room for all holding two frames", plan(100, 8), (8, False)),
            ("processes and freeing, room for four holding two frames", plan(19, 8), (4, True)),
            ("processes and freeing, room for one alone", plan(5, 1), (1, False)),
            ("processes and freeing, room for one freeing each frame", plan(3.3, 1), (1, True)),
            ("processes and freeing, room for none", plan(2.5, 1), "need about 3.9 GB of memory to animate")):
        try:
            found = count()
        except frame_windows.Failure as failure:
            found = str(failure)
        if not (expected in found if isinstance(expected, str) else found == expected):
            failures.append("%s: %r, not %r" % (name, found, expected))
        else:
            print("ok   %s: %s" % (name, found))
    os.environ["DILATRIX_MEMORY_AVAILABLE"] = "1e9"
    capped = frame_windows.available_bytes()
    asked = frame_windows.process_count(24, 10 ** 7, 8)
    os.environ["DILATRIX_MEMORY_AVAILABLE"] = "lots"
    try:
        frame_windows.available_bytes()
        refused = None
    except frame_windows.Failure as failure:
        refused = str(failure)
    del os.environ["DILATRIX_MEMORY_AVAILABLE"]
    if capped != 10 ** 9 or asked >= 8 or not refused or "number of bytes" not in refused:
        failures.append("memory given: %s available, %d of 8 processes asked for, %r" % (capped, asked, refused))
    else:
        print("ok   memory given: 1e9 bytes taken, %d of 8 processes asked for started, a bad value refused" % asked)

    folder = tempfile.mkdtemp(prefix="dilatrix-frame-windows-")
    try:
        # Three started early, of which the cycle takes two and dismisses the other.
        pool = python(GOOD_HELPER)
        pool.start(3, 4)
        helpers = frame_windows.Helpers(pool, folder, [(3, 5), (6, 7)], CYCLE)
        dismissed = pool.idle[0][0]
        pool.dismiss()
        surface = os.path.join(folder, ".scene-surface.vtk")
        with open(surface, "w") as data:
            data.write("the marked surface")
        helpers.send_scene({"files": {"surface": surface}, "label": "mode 2, 97.3 Hz"}, [surface])
        helpers.send({"CameraPosition": [1, 2, 3]})
        records = helpers.wait()
        left = os.listdir(folder)
        try:
            dismissed_status = dismissed.wait(timeout=30)
        except frame_windows.subprocess.TimeoutExpired:
            dismissed_status = None
        pool.close()
        if sorted(records) != [3, 4, 5, 6, 7] or records[6]["factor"] != 0.6 or left or helpers.early != 2 \
                or dismissed_status != 0 or os.path.isdir(pool.folder) \
                or {(r["label"], r["surface"], r["array"], r["deformation"]) for r in records.values()} \
                != {("mode 2, 97.3 Hz", "the marked surface", "disp [2]", 0.1 + 0.2)} \
                or len(helpers.resident_peaks) != 2 or min(helpers.resident_peaks) <= 0 \
                or sorted(helpers.legends) != [3, 4, 5, 6, 7] \
                or any(not (strip == index).all() or strip.shape != (3, 2) for index, strip in helpers.legends.items()):
            failures.append("helpers' records: %s; peaks %s; legends %s; left in the folder: %s" % (
                records, helpers.resident_peaks, helpers.legends, left))
        else:
            print("ok   helpers started early read their scene and window, their records, legend strips and peaks "
                  "gathered, their files and the scene's removed; the one not taken dismissed")

        pool = python("import sys; print('no such array'); sys.exit(3)")
        helpers = frame_windows.Helpers(pool, folder, [(3, 5)], CYCLE)
        try:
            helpers.wait()
            failures.append("a failing helper was not reported")
        except RuntimeError as error:
            text = str(error)
            if "frames 3 to 5" not in text or "status 3" not in text or "no such array" not in text \
                    or helpers.early != 0:
                failures.append("a failing helper reported as %r (%d started early)" % (text, helpers.early))
            else:
                print("ok   a failing helper started by the cycle reported: %s" % text.replace("\n", " | "))
        pool.close()
        for entry in os.listdir(folder):
            os.remove(os.path.join(folder, entry))

        job = os.path.join(folder, "job")
        started = time.monotonic()
        gone = frame_windows.wait_for_job(job, os.getppid() + 1)
        with open(job, "w") as out:
            json.dump({"camera": {"CameraViewAngle": 30.0}}, out)
        found = frame_windows.wait_for_job(job, os.getppid())
        if gone is not None or found != {"camera": {"CameraViewAngle": 30.0}} or time.monotonic() - started > 5:
            failures.append("waiting for a job: %s without the parent, %s once written" % (gone, found))
        else:
            print("ok   a helper whose parent is gone stops waiting; one whose job is written reads it")

        pool = python("import time; time.sleep(120)")
        helpers = frame_windows.Helpers(pool, folder, [(0, 1), (2, 3)], CYCLE)
        with open(surface, "w") as data:
            data.write("the marked surface")
        helpers.send_scene({"files": {"surface": surface}, "label": None}, [surface])
        processes = [process for _, process, _, _ in helpers.running]
        helpers.stop()
        left = [entry for entry in os.listdir(folder) + os.listdir(pool.folder)
                if entry.endswith((".vtk", ".job", ".scene"))]
        # A run that fails before its cycle: the helpers started early end with it.
        pool.start(2, 3)
        waiting = list(pool.idle)
        pool.close()
        if any(process.poll() is None for process in processes + [p for p, _, _ in waiting]) or left \
                or os.path.isdir(pool.folder):
            failures.append("stop() or close() left helpers running or files behind: %s" % left)
        else:
            print("ok   helpers still running when the cycle fails are ended, the scene's files removed; so are "
                  "those started early when the run fails before its cycle")
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
