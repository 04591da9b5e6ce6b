"""Speed of one animated cycle, the way scripts/animate makes it against the way it used to: a benchmark.

Run under pvbatch (under animation/run_headless.py when there is no display):

    pvbatch bench/cycle_speed.py --plugin .../Dilatrix.so [--sizes 2.5e5,1e6,4e6] [--frames 8]

For each size it writes the sample plate (demo/vibrating_plate.py) with
about that many points and starts one pvbatch process of its own, which
plays one cycle of the plate's mode shape twice, side by side, on the same
reader:

- as before ("before"): Dilatrix on the whole solid, ParaView's Warp By
  Vector on its product, arrows from Glyph's bounds-based sampling of the warped solid
  (300 asked), the view extracting the surface of the warped solid on
  every frame; the cue drawing each frame and SaveAnimation drawing it again
  to write it; the largest magnitude taken from the data by a Python
  Calculator on every frame; the movie from a second SaveAnimation of the
  whole cycle;
- as now ("now"): mode_cycle.run_cycle, as scripts/animate runs it: the
  surface extracted once before Dilatrix and the plate's own data freed
  then, the compiled warp (numpy's where it is not built), arrows on a
  fixed sample of points, one drawing per frame, the movie made from the
  pictures, the checks from the stored range and the arrows' points, the
  helper processes building their scene from the surface this process
  writes.

Both draw with the camera the current code fits, so that their pictures can
be compared. Each process prints per-stage times (ms per frame: filter,
warp and arrows, checks, drawing, writing; once per cycle: setup, movie,
animated picture, check of the output), the ratios now / before of a
frame and of the whole cycle, the share of pixels that differ by more
than PIXEL_TOLERANCE in a channel (at rest and at both extremes), and the
resident peak of each cycle against the input's size; this process prints
the table of all sizes at the end. Nothing here is judged or timed by a
test.
"""

import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# The scripts of animation/ and demo/ are imported from the source tree, which must stay
# free of compiled caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "animation"))
sys.path.insert(0, os.path.join(ROOT, "demo"))

MODE_SHAPE = "disp [2]"
DEFAULT_SIZES = "2.5e5,1e6,4e6"
DEFAULT_FRAMES = 24
# A pixel differs when one of its channels differs by more than this (of 255).
PIXEL_TOLERANCE = 8
# Each size's process; the largest takes some minutes for both cycles.
CHILD_TIMEOUT = 3600


def plate_cells(points):
    """Cells along x and y of a plate (two layers of points, twice as long
    as wide) with about `points` points: 2 (2n + 1)(n + 1) of them."""
    across = max(2, int(round(math.sqrt(points / 4.0))))
    return 2 * across, across


def status_bytes(field):
    """A field of /proc/self/status in bytes ("VmHWM", "VmRSS")."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return -1


def reset_peak():
    """Resets the resident peak (VmHWM) to the current size; False if the kernel refuses."""
    try:
        with open("/proc/self/clear_refs", "w") as clear:
            clear.write("5")
        return True
    except OSError:
        return False


def picture(path):
    """The PNG as a (rows, columns, channels) array."""
    from vtkmodules.util.numpy_support import vtk_to_numpy
    from vtkmodules.vtkIOImage import vtkPNGReader
    reader = vtkPNGReader()
    reader.SetFileName(path)
    reader.Update()
    image = reader.GetOutput()
    columns, rows, _ = image.GetDimensions()
    return vtk_to_numpy(image.GetPointData().GetScalars()).reshape(rows, columns, -1).astype(int)


def differing_share(first, second):
    """Share of pixels of two pictures that differ beyond PIXEL_TOLERANCE."""
    import numpy
    a, b = picture(first), picture(second)
    if a.shape != b.shape:
        return 1.0
    return float((numpy.abs(a - b).max(axis=2) > PIXEL_TOLERANCE).mean())


# --- the cycle as it used to be made, kept here as the baseline ------------

def restore_builtins():
    """Puts Python's own max, min, sum, abs, all and any back into this
    script (__main__): the Python Calculator of the baseline imports array
    functions of those names there whenever it runs."""
    import __main__
    import builtins
    names = vars(__main__)
    for name, value in list(names.items()):
        module = getattr(value, "__module__", None) or ""
        if hasattr(builtins, name) and ("numpy_interface" in module or module.split(".")[0] == "numpy"):
            del names[name]


def baseline_classes(mode_cycle):
    """The scene and cycle of before, as subclasses of today's."""
    import camera_fit
    import mode_scene
    import outputs
    from paraview.simple import Glyph, PythonCalculator, Render, SaveAnimation, WarpByVector

    class BaselineScene(mode_scene.Scene):
        """Arrows from the bounds-based sampling of the warped model, a
        drawing by the cue and the largest magnitude from the data."""

        def __init__(self, *arguments, **keywords):
            super().__init__(*arguments, **keywords)
            self.magnitude = PythonCalculator(Input=self.product)
            self.magnitude.Expression = "mag(inputs[0].PointData[%r])" % self.name
            self.magnitude.ArrayName = "check_magnitude"

        def warp_of(self, product):
            return WarpByVector(Input=product, Vectors=["POINTS", self.name], ScaleFactor=self.deformation)

        def arrows_on(self, warp):
            self.arrow_points = None
            arrows = Glyph(Input=warp, GlyphType="Arrow")
            arrows.GlyphMode = "Uniform Spatial Distribution (Bounds Based)"
            arrows.MaximumNumberOfSamplePoints = 300
            arrows.OrientationArray = arrows.ScaleArray = ["POINTS", self.name]
            return arrows

        def show_factor(self, factor):
            start = time.perf_counter()
            self.product.UpdatePipeline()
            filtered = time.perf_counter()
            self.caption.Text = "\n".join(["%s x %+.2f" % (self.array, factor)]
                                          + ["deformation x %.3g" % self.deformation])
            self.view.Update()
            shown_range = self.legend_range()
            updated = time.perf_counter()
            Render(self.view)
            drawn = time.perf_counter()
            self.magnitude.UpdatePipeline()
            info = self.magnitude.GetDataInformation().GetPointDataInformation().GetArrayInformation(
                "check_magnitude")
            largest = info.GetComponentRange(0)[1] if info else math.nan
            return {"factor": factor, "legend_range": shown_range, "max_magnitude": largest,
                    "filter_seconds": filtered - start, "warp_arrows_seconds": updated - filtered,
                    "check_seconds": time.perf_counter() - drawn}

    class BaselineCycle(mode_cycle.Cycle):
        """The frames, then the movie from a second drawing of the cycle."""

        def save(self, folder, movie=True):
            seconds = super().save(folder, movie=False)
            start = time.perf_counter()
            mode_cycle.ACTIVE = self
            SaveAnimation(os.path.join(folder, "cycle.ogv"), self.scene.view,
                          ImageResolution=list(camera_fit.IMAGE_SIZE), FrameWindow=[0, self.frames - 1],
                          FrameRate=outputs.FRAMES_PER_SECOND)
            mode_cycle.ACTIVE = None
            return seconds + [time.perf_counter() - start]

    return BaselineScene, BaselineCycle


def baseline_cycle(mode_cycle, source, folder, frames, deformation, camera):
    """One cycle as before into `folder`; (records, cycle seconds, setup seconds)."""
    import camera_fit
    import mode_scene
    import preparation
    from paraview.simple import Delete
    BaselineScene, BaselineCycle = baseline_classes(mode_cycle)
    started = time.perf_counter()
    product = mode_scene.product_of(source, MODE_SHAPE, False)
    product.UpdatePipeline()
    scene = BaselineScene(source, product, MODE_SHAPE, False, 0.85, False, deformation)
    built = time.perf_counter()
    scene.fit_camera(*camera_fit.VIEWS[camera_fit.DEFAULT_VIEW], preparation.arrow_scale(source, MODE_SHAPE))
    fitted = time.perf_counter()
    # The current code's camera, so that the pictures compare.
    camera = dict(camera)
    scene.arrows.ScaleFactor = camera.pop("arrow_scale")
    for key, value in camera.items():
        setattr(scene.view, key, value)
    cycle = BaselineCycle(scene, frames)
    seconds = cycle.save(folder)
    records = [cycle.records[i] for i in sorted(cycle.records)]
    cycle.close()
    Delete(scene.view)
    for proxy in (scene.magnitude, scene.caption, scene.arrows, scene.warp, product):
        Delete(proxy)
    return records, seconds, {"scene": built - started, "camera": fitted - built}


# --- one size, in a process of its own ---------------------------------------

def measure(arguments):
    """Both cycles on the plate of arguments.plate; the figures as a dict."""
    import animate
    import cycle_checks
    import camera_fit
    import frame_windows
    import messages
    import mode_cycle
    import outputs
    import plugins
    import preparation
    import reading
    from paraview.simple import Delete, XMLUnstructuredGridReader, _DisableFirstRenderCameraReset
    plugins.load_dilatrix(arguments.plugin)
    messages.require_display()
    reader = XMLUnstructuredGridReader(FileName=[arguments.plate])
    reader.UpdatePipeline()
    info = reader.GetDataInformation()
    figures = {"points": info.GetNumberOfPoints(), "input_bytes": info.GetMemorySize() * 1024,
               "frames": arguments.frames}
    folders = {name: os.path.join(arguments.scratch, name.replace(", ", "-").replace(" ", "-"))
               for name in ("now", "now, one process", "before")}
    for folder in folders.values():
        os.makedirs(folder, exist_ok=True)

    def begin(run):
        """Starts the cycle `run`: the plate's data back (the cycle before
        freed them once it had its surface), as scripts/animate reads them
        now (the mode shape alone) or as it read them before (every array),
        the resident peak reset; the resident size then, the start, the
        deformation scale and its seconds."""
        messages.step("%d points: the cycle as %s" % (figures["points"], run))
        reading.read_only(reader, None if run == "before" else [MODE_SHAPE])
        preparation.update_data(reader)
        if run != "before":
            figures["read_bytes"] = reader.GetDataInformation().GetMemorySize() * 1024
        reset_peak()
        resident, start = status_bytes("VmRSS"), time.perf_counter()
        deformation = preparation.deformation_scale(reader, MODE_SHAPE)
        return resident, start, deformation, time.perf_counter() - start

    # The cycle as scripts/animate makes it: its frames drawn by as many
    # processes as it chooses (helpers that build their scene from the
    # surface this process writes, as they do there), and by this process
    # alone.
    helper_arguments = argparse.Namespace(plugin=arguments.plugin, frames=arguments.frames,
                                          view=camera_fit.DEFAULT_VIEW, arrays=[MODE_SHAPE])
    for run, processes in (("now", arguments.processes), ("now, one process", 1)):
        resident, start, deformation, scaled = begin(run)
        helpers = frame_windows.HelperPool(animate.helper_command(helper_arguments, arguments.plate))
        try:
            facts, steady = mode_cycle.run_cycle(
                reader, MODE_SHAPE, folders[run], arguments.frames, deformation=deformation, input_name="plate",
                helpers=helpers, processes=processes, gif=os.path.join(folders[run], "cycle.gif"),
                release_input=True)
        finally:
            helpers.close()
        # The animated picture is made while the movie is.
        gif = 0.0
        outputs.write_results(folders[run], facts)
        checked = time.perf_counter()
        problems = cycle_checks.check(folders[run], frames=arguments.frames)
        checked = time.perf_counter() - checked
        figures[run] = {
            "records": facts["frames"], "cycle_seconds": facts["timing"]["cycle_seconds"],
            "setup_seconds": dict(facts["timing"]["setup_seconds"], deformation_scale=scaled),
            "gif_seconds": gif, "output_check_seconds": checked, "wall_seconds": time.perf_counter() - start,
            "peak_bytes": status_bytes("VmHWM"), "resident_before_bytes": resident,
            "steady": steady, "problems": problems, "arrows": facts["arrow_points"],
            "processes": len(facts["frame_windows"]),
            "helper_peak_bytes": facts["timing"]["helper_resident_peak_bytes"],
        }

    # paraview.simple would fit the camera to the model at rest on the
    # first drawing of a new view.
    _DisableFirstRenderCameraReset()
    resident, start, deformation, scaled = begin("before")
    records, seconds, setup = baseline_cycle(mode_cycle, reader, folders["before"], arguments.frames,
                                             deformation, facts["camera"])
    # The Python Calculator of before imports its array functions into this script.
    restore_builtins()
    gif = time.perf_counter()
    outputs.write_gif(folders["before"], arguments.frames, os.path.join(folders["before"], "cycle.gif"))
    gif = time.perf_counter() - gif
    figures["before"] = {
        "records": records, "cycle_seconds": seconds, "setup_seconds": dict(setup, deformation_scale=scaled),
        "gif_seconds": gif, "output_check_seconds": 0.0, "wall_seconds": time.perf_counter() - start,
        "peak_bytes": status_bytes("VmHWM"), "resident_before_bytes": resident,
    }
    Delete(reader)

    frames = arguments.frames
    figures["pictures"] = {
        "%s (frame %d)" % (name, index): differing_share(
            os.path.join(folders["now"], cycle_checks.frame_name(index)),
            os.path.join(folders["before"], cycle_checks.frame_name(index)))
        for name, index in (("at rest", 0), ("factor +1", frames // 4), ("factor -1", 3 * frames // 4))}
    # The frames the helpers drew against those one process drew.
    figures["pictures"]["now in %d processes vs one, the most of any frame" % figures["now"]["processes"]] = max(
        differing_share(os.path.join(folders["now"], cycle_checks.frame_name(index)),
                        os.path.join(folders["now, one process"], cycle_checks.frame_name(index)))
        for index in range(frames))
    return figures


# --- the report ----------------------------------------------------------------

STAGES = (("filter_seconds", "Dilatrix"), ("warp_arrows_seconds", "warp, arrows, legend"),
          ("check_seconds", "checks"), ("render_seconds", "drawing"), ("write_seconds", "writing the picture"),
          ("frame_seconds", "whole frame"))


def mean_ms(records, key):
    return 1000.0 * sum(r.get(key, 0.0) for r in records) / len(records)


def cycle_total(run):
    """Seconds of the whole cycle: setup, frames, movie, animated picture, output check."""
    return sum(run["setup_seconds"].values()) + sum(run["cycle_seconds"]) + run["gif_seconds"] \
        + run["output_check_seconds"]


RUNS = (("before", "before"), ("now, one process", "one proc"), ("now", "now"))


def report(figures):
    """Prints one size's figures: before, now in one process, now in as many as chosen."""
    runs = [figures[name] for name, _ in RUNS]
    before = figures["before"]
    mib = 1024.0 * 1024.0
    print()
    print("%d points, %d frames (input data set %.0f MiB, of which now read %.0f MiB: the mode shape alone); "
          "arrows: now %d points; now: %d processes" % (
              figures["points"], figures["frames"], figures["input_bytes"] / mib, figures["read_bytes"] / mib,
              figures["now"]["arrows"], figures["now"]["processes"]))
    heading = "".join(" %10s" % short for _, short in RUNS)
    print("  %-22s%s %9s %9s" % ("ms per frame", heading, "one/bef.", "now/bef."))
    for key, label in STAGES:
        values = [mean_ms(run["records"], key) for run in runs]
        print("  %-22s%s %9s %9s" % (label, "".join(" %10.1f" % v for v in values),
                                     "%.3f" % (values[1] / values[0]) if values[0] else "-",
                                     "%.3f" % (values[2] / values[0]) if values[0] else "-"))
    print("  %-22s%s" % ("drawings per frame", "".join(
        " %10.2f" % (sum(r["draws"] for r in run["records"]) / len(run["records"])) for run in runs)))
    print("  %-22s%s" % ("s once per cycle", heading))
    for key in ("deformation_scale", "surface", "arrow_points", "scene", "camera"):
        print("  %-22s%s" % (key.replace("_", " "), "".join(" %10.2f" % run["setup_seconds"].get(key, 0.0)
                                                            for run in runs)))
    for label, value in (("frames", lambda run: run["cycle_seconds"][0]),
                         ("movie (now: and GIF)", lambda run: run["cycle_seconds"][1]),
                         ("animated picture", lambda run: run["gif_seconds"]),
                         ("output check", lambda run: run["output_check_seconds"])):
        print("  %-22s%s" % (label, "".join(" %10.2f" % value(run) for run in runs)))
    walls = [run["wall_seconds"] for run in runs]
    print("  %-22s%s %9.3f %9.3f" % ("whole cycle, wall", "".join(" %10.2f" % w for w in walls),
                                     walls[1] / walls[0], walls[2] / walls[0]))
    one = figures["now, one process"]
    extra = sum(one["setup_seconds"].get(k, 0.0) for k in ("deformation_scale", "camera")) + \
        one["output_check_seconds"] + sum(r["check_seconds"] for r in one["records"])
    print("  one process: deformation scale + camera fit + checks: %.2f s, %.1f%% of the cycle" % (
        extra, 100 * extra / one["wall_seconds"]))
    print("  resident peak / input:" + ", ".join(
        " %s %.2f (%.0f MiB)" % (short, run["peak_bytes"] / figures["input_bytes"], run["peak_bytes"] / mib)
        for (_, short), run in zip(RUNS, runs)) + " (this process)")
    helpers = figures["now"]["helper_peak_bytes"]
    if helpers:
        print("  helpers' resident peak / input: %.2f to %.2f (%.0f to %.0f MiB)" % (
            min(helpers) / figures["input_bytes"], max(helpers) / figures["input_bytes"], min(helpers) / mib,
            max(helpers) / mib))
    print("  pixels differing by more than %d: " % PIXEL_TOLERANCE + ", ".join(
        "%s %.2f%%" % (name, 100 * share) for name, share in figures["pictures"].items()))
    for name in ("now", "now, one process"):
        if figures[name]["problems"] or not figures[name]["steady"]:
            print("  the cycle as %s did not pass its checks: %s" % (name, figures[name]["problems"]))
    sys.stdout.flush()


def summary(all_figures):
    """One table of every size: frame and cycle ratios, pictures, memory."""
    print()
    print("| points | frame before ms | frame now, 1 process, ms | frame ratio | cycle before s "
          "| cycle now, 1 process, s | ratio | processes | cycle now s | ratio "
          "| pixels differing (rest, +1, -1; N vs 1 process) | peak/input before | peak/input now "
          "| helpers' peak/input now |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|")
    for figures in all_figures:
        now, one, before = figures["now"], figures["now, one process"], figures["before"]
        old, new = mean_ms(before["records"], "frame_seconds"), mean_ms(one["records"], "frame_seconds")
        helpers = now["helper_peak_bytes"]
        print("| %d | %.0f | %.0f | %.3f | %.1f | %.1f | %.3f | %d | %.1f | %.3f | %s | %.2f | %.2f | %s |" % (
            figures["points"], old, new, new / old, before["wall_seconds"], one["wall_seconds"],
            one["wall_seconds"] / before["wall_seconds"], now["processes"], now["wall_seconds"],
            now["wall_seconds"] / before["wall_seconds"],
            ", ".join("%.2f%%" % (100 * s) for s in figures["pictures"].values()),
            before["peak_bytes"] / figures["input_bytes"], one["peak_bytes"] / figures["input_bytes"],
            "%.2f" % (max(helpers) / figures["input_bytes"]) if helpers else "-"))


def size_list(text):
    try:
        sizes = [int(float(part)) for part in text.split(",") if part.strip()]
    except ValueError:
        sizes = []
    if not sizes or any(size < 1000 for size in sizes):
        raise argparse.ArgumentTypeError("--sizes takes point counts of 1000 or more, e.g. 2.5e5,1e6; not %r" % text)
    return sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plugin", required=True, help="path of the Dilatrix plug-in library")
    parser.add_argument("--sizes", type=size_list, default=size_list(DEFAULT_SIZES),
                        help="points of the plates (default: %s)" % DEFAULT_SIZES)
    parser.add_argument("--processes", type=int, default=0,
                        help="processes drawing the frames of the cycle as now (default 0: as scripts/animate "
                        "chooses)")
    parser.add_argument("--frames", type=int, default=DEFAULT_FRAMES,
                        help="frames of the cycle, a multiple of 4 (default: %(default)s)")
    # Used by this script when it starts itself for one size.
    parser.add_argument("--plate", help=argparse.SUPPRESS)
    parser.add_argument("--scratch", help=argparse.SUPPRESS)
    parser.add_argument("--figures", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.frames < 4 or arguments.frames % 4:
        parser.error("--frames takes a multiple of 4 (frames at rest and at both extremes are compared)")
    if not os.path.isfile(arguments.plugin):
        parser.error("no plug-in library at %s" % arguments.plugin)

    if arguments.plate:
        figures = measure(arguments)
        report(figures)
        with open(arguments.figures, "w") as stream:
            json.dump(figures, stream)
        return 0

    import vibrating_plate
    print("cycle speed: %s points, %d frames, %d cores usable" % (
        ", ".join("%g" % s for s in arguments.sizes), arguments.frames, len(os.sched_getaffinity(0))), flush=True)
    all_figures = []
    scratch = tempfile.mkdtemp(prefix="dilatrix-cycle-speed-")
    try:
        for size in arguments.sizes:
            vibrating_plate.CELLS_X, vibrating_plate.CELLS_Y = plate_cells(size)
            plate = os.path.join(scratch, "plate.vtu")
            print("==> writing a plate of %d x %d cells" % (vibrating_plate.CELLS_X, vibrating_plate.CELLS_Y),
                  flush=True)
            vibrating_plate.write_plate(plate)
            folder = os.path.join(scratch, "size-%d" % size)
            os.makedirs(folder)
            figures_path = os.path.join(folder, "figures.json")
            # Both cycles of a size in one process of their own: the resident
            # peak of each is its own, and the other sizes' data are gone.
            command = [shutil.which("pvbatch") or "pvbatch", os.path.abspath(__file__), "--plugin", arguments.plugin,
                       "--frames", str(arguments.frames), "--processes", str(arguments.processes),
                       "--plate", plate, "--scratch", folder,
                       "--figures", figures_path]
            status = subprocess.run(command, stdin=subprocess.DEVNULL, timeout=CHILD_TIMEOUT).returncode
            if status != 0 or not os.path.isfile(figures_path):
                print("error: the run on %d points failed (exit status %d)" % (size, status), file=sys.stderr)
                return 1
            with open(figures_path) as stream:
                all_figures.append(json.load(stream))
            shutil.rmtree(folder, ignore_errors=True)
            os.remove(plate)
        summary(all_figures)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("cycle speed: done (figures above)")
    return 0


if __name__ == "__main__":
    status = main()
    sys.stdout.flush()
    if status:
        sys.exit(status)
