"""One cycle of a mode shape of your own data, animated with Dilatrix.

Run under pvbatch (scripts/animate does this, under animation/run_headless.py
when there is no display):

    pvbatch animation/animate.py FILE ARRAY [ARRAY ...] [--all-modes | --time-step K] --plugin .../Dilatrix.so
        [--reader-plugin .../DilatrixFrdReader.so] [--frames N] [--output DIR]
        [--deformation-share S | --deformation-scale X] [--processes N] [--every-frame]
        [--view isometric|+x|-x|+y|-y|+z|-z]   (--view -x and --view=-x alike)

ParaView picks the reader for FILE; for a .frd file the CalculiX result
reader is loaded first: the one --reader-plugin names (loaded for any
file), or the one in the plugins folder of the Dilatrix plug-in given,
else in that of the build in $DILATRIX_BUILD_DIR, else in that of build/
(a .frd file is refused without it). The companion plug-in, whose compiled filters
build the scene (its surface, the warp, the arrows), is taken from the same
places; without it no file is animated. Where the reader lets one
choose its arrays (ParaView's XML readers and the CalculiX reader do), only
ARRAY is read of them, each mode alone in turn when there are several.
Dilatrix scales the
three-component point array ARRAY by sin(2 pi t) over one period; the input
is warped by the product and shown with arrows and a colour legend, the
camera fitted to the input at rest and warped over the whole cycle. When
ARRAY is a mode whose frequency the reader gives, every frame says so
("mode 2, 97.3 Hz"). The warp shows the largest displacement as a tenth of
the model's diagonal (--deformation-share), or at a scale of your own
(--deformation-scale, 1 for true scale); the legend always shows the
product's true values. DIR receives frame_0000.png ..., cycle.ogv,
cycle.mp4 (H.264, where ffmpeg is there) and cycle.gif (all made from the
frames), frames.json (per frame: factor,
legend range, largest magnitude, that on the arrows, times) and table.txt.
On a model of 1e5 points or more the frames are drawn by several pvbatch
processes at once, each its own window of them, as many as the cores, the
memory and the frames allow (--processes N sets how many; 1, this process
alone); the pictures are the same. Frames k and N/2 - k of N have the
same factor and picture, which is drawn once and copied (--every-frame
draws each). While the frames are drawn a line says
how far the cycle is; the last line
gives the time the whole run took. Several arrays, or --all-modes for every sibling of
the one given ('disp [1]', 'disp [2]', ...), give one such folder per mode
inside DIR (DIR/disp_1, ...) and DIR/overview.png, every mode at its
extreme side by side. The folder is written beside DIR first and moved into
place when complete and checked; a run stopped by an error leaves no part
of it behind, and one whose checks failed leaves DIR as it was and its own
folder beside it, as DIR.failed.

A file whose modes are its time steps (Exodus, a .pvd series, XDMF: the
same mesh at every step, the shape one array) gives the mode of its first
time step, or of step K (--time-step K, counted from 1), or with
--all-modes one cycle of each step (DIR/DISP_1, ...); the reader is held
at that step while the scene's time swings the factor (see time_steps),
and the caption and frames.json ("time_step") name the step and its time,
or the mode and its frequency where the field data give them. The Exodus
readers' own Apply Displacements is turned off: the model at rest is drawn
at rest.

Exit status: 0 when every frame passed its checks; 2 for bad input; 3 when
a check failed; 4 when all passed but some points of an array hold NaN or
infinite values, which are drawn at rest (the scale and the legend come
from the finite values).
"""

import argparse
import math
import os
import shutil
import sys
import time

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import camera_fit  # noqa: E402
import cycle_checks  # noqa: E402
import finite_values  # noqa: E402
import frame_windows  # noqa: E402
import memory_guard  # noqa: E402
import messages  # noqa: E402
import mode_cycle  # noqa: E402
import outputs  # noqa: E402
import plugins  # noqa: E402
import preparation  # noqa: E402
import reading  # noqa: E402
import time_steps  # noqa: E402
import warm_view  # noqa: E402
from messages import Failure, step  # noqa: E402
from paraview.simple import Delete, RedistributeDataSet  # noqa: E402


class OneLineParser(argparse.ArgumentParser):
    """Reports a bad command line in one line, as the project's scripts do."""

    def error(self, message):
        raise Failure(message)


def frame_count(text):
    try:
        frames = int(text)
    except ValueError:
        frames = None
    if frames is None or not mode_cycle.MIN_FRAMES <= frames <= mode_cycle.MAX_FRAMES:
        raise argparse.ArgumentTypeError("--frames takes a whole number from %d to %d, not %r" % (
            mode_cycle.MIN_FRAMES, mode_cycle.MAX_FRAMES, text))
    return frames


def process_count(text):
    try:
        count = int(text)
    except ValueError:
        count = -1
    if not 0 <= count <= 256:
        raise argparse.ArgumentTypeError("--processes takes a whole number from 0 (chosen) to 256, not %r" % text)
    return count


def step_number(text):
    try:
        number = int(text)
    except ValueError:
        number = 0
    if number < 1:
        raise argparse.ArgumentTypeError("--time-step takes a whole number from 1 (the first time step), not %r"
                                         % text)
    return number


def positive_number(text):
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not (math.isfinite(value) and value > 0):
        raise argparse.ArgumentTypeError("takes a number above 0, not %r" % text)
    return value


def views_attached(argv):
    """`--view -x` given as `--view=-x`: argparse takes a value that starts
    with a '-' for an option of its own, and the views -x, -y and -z do. A
    word after --view that starts with a single '-' is taken for its value
    (`--view -q` is then an invalid choice, which names the valid ones)."""
    joined = []
    for argument in argv:
        if joined and joined[-1] == "--view" and argument[:1] == "-" and argument[1:2] != "-" \
                and argument != "-h":
            joined[-1] = "--view=" + argument
        else:
            joined.append(argument)
    return joined


def parse_arguments(argv):
    # The launcher that started the tool, for the usage lines: scripts/animate
    # in a source tree, dilatrix-animate where installed.
    parser = OneLineParser(prog=os.environ.get("DILATRIX_ANIMATE_COMMAND", "scripts/animate"),
                           description=__doc__.splitlines()[0])
    parser.add_argument("file", help="a data file ParaView reads")
    parser.add_argument("arrays", nargs="+", metavar="array",
                        help="the three-component point array to animate, e.g. 'disp [2]'; several give one "
                        "cycle each")
    parser.add_argument("--all-modes", action="store_true",
                        help="every sibling of the array given: 'disp [2]' stands for 'disp [1]', 'disp [2]', "
                        "...; in a file whose modes are time steps (Exodus, .pvd, XDMF), every time step")
    parser.add_argument("--time-step", type=step_number, metavar="K",
                        help="in a file whose modes are time steps, the one to animate, counted from 1 (default: "
                        "the first; ParaView's time step index K-1)")
    parser.add_argument("--plugin", help="path of Dilatrix.so, or of a build tree holding one for this ParaView "
                        "(scripts/animate gives the one scripts/build made); "
                        "the CalculiX result reader and the compiled Warp By Vector are taken from its plugins "
                        "folder first")
    parser.add_argument("--reader-plugin", help="path of DilatrixFrdReader.so, the CalculiX result reader "
                        "(default: the one in the plugins folder of --plugin's, of $DILATRIX_BUILD_DIR's or of "
                        "build/'s)")
    parser.add_argument("--frames", type=frame_count, default=mode_cycle.DEFAULT_FRAMES,
                        help="frames in the cycle (default: %(default)s)")
    parser.add_argument("--output", default="animate-output", help="folder for the results")
    parser.add_argument("--view", choices=list(camera_fit.VIEWS), default=camera_fit.DEFAULT_VIEW,
                        help="where the camera looks from: isometric (default), from the +x, +y, +z corner, or "
                        "the side of the model, +x, -x, +y, -y, +z or -z: --view +z looks down the z axis from "
                        "above, --view -z (or --view=-z) up it from below")
    deformation = parser.add_mutually_exclusive_group()
    deformation.add_argument("--deformation-share", type=positive_number, default=preparation.DEFORMATION_SHARE,
                             help="largest displacement shown as this share of the model's bounding-box "
                             "diagonal (default: %(default)s)")
    deformation.add_argument("--deformation-scale", type=positive_number,
                             help="the warp's scale instead (1: true scale)")
    parser.add_argument("--processes", type=process_count, default=0,
                        help="processes drawing the frames at once, each its own share of them (default: "
                        "chosen by the cores, the memory and the model's size)")
    parser.add_argument("--every-frame", action="store_true",
                        help="draw every frame, also those whose pictures repeat those of the frames of equal "
                        "factors (the same pictures, in more time)")
    # A helper process started by another run of this script: it draws the
    # window of frames its job file brings, with the camera it brings later.
    parser.add_argument("--window-job", help=argparse.SUPPRESS)
    arguments = parser.parse_args(views_attached(argv))
    if not arguments.plugin:
        parser.error("--plugin is needed: the path of Dilatrix.so")
    arguments.plugin = reading.plugin_path(arguments.plugin)
    if arguments.time_step and arguments.all_modes:
        parser.error("--time-step and --all-modes exclude each other: --all-modes animates every time step")
    return arguments


def folder_name(array):
    """A folder name for one mode's cycle: 'DISP [2]' gives 'DISP_2'."""
    return "_".join("".join(c if c.isalnum() or c in "-." else " " for c in array).split()) or "mode"


def draw_window(arguments):
    """A helper's part: the frames of the window its scene job gives, of
    that scene, drawn into the folder, of the array and at the scale given
    there, with the camera that the process which started it gives (see
    frame_windows); nothing where the job says it is not needed."""
    parent = int(os.environ.get("DILATRIX_WINDOW_PARENT", os.getppid()))
    plugins.load_dilatrix(arguments.plugin, reading.plugin_folders(arguments.plugin))
    messages.require_display()
    # The view is made ready while the scene is not yet there: a helper
    # started once it was (by a cycle at 1e6 points, say) draws at once.
    waiting = not os.path.isfile(frame_windows.scene_job(arguments.window_job))
    view = warm_view.ready_view(mode_cycle.OPACITY) if waiting else None
    scene = frame_windows.wait_for_job(frame_windows.scene_job(arguments.window_job), parent)
    if scene is None:
        raise Failure("the process that started this one is gone")
    if scene["window"] is None:
        return 0
    files = scene["files"]
    source = frame_windows.read_scene_file(files["surface"])
    still = frame_windows.read_scene_file(files["still"]) if "still" in files else None

    def camera():
        job = frame_windows.wait_for_job(arguments.window_job, parent)
        return job["camera"] if job else None
    mode_cycle.run_cycle(source, scene["array"], scene["folder"], arguments.frames, camera=camera,
                         deformation=scene["deformation"], label=scene["label"], view=arguments.view,
                         window=tuple(scene["window"]), still_parts=still,
                         check_pictures=bool(scene.get("check_pictures")), render_view=view,
                         release_frames=bool(scene.get("release_frames")))
    return 0


def helper_command(arguments, path):
    """The command line of a helper drawing a window of a cycle of the
    file at `path`, whose scene job comes to `job`."""
    program = shutil.which("pvbatch") or "pvbatch"
    fixed = [program, os.path.abspath(__file__), path, arguments.arrays[0], "--plugin",
             os.path.abspath(arguments.plugin), "--frames", str(arguments.frames), "--view=" + arguments.view]
    return lambda job: fixed + ["--window-job", job]


def main(argv):
    started = time.perf_counter()
    arguments = parse_arguments(argv)
    path = os.path.abspath(arguments.file)
    if arguments.window_job:
        return draw_window(arguments)
    # Watched from outside, so that a model too large for the memory ends
    # the run with a line saying so instead of the kernel ending a process.
    guard = memory_guard.Guard(file=path)
    # The helpers drawing frames start while the input is read.
    helpers = frame_windows.HelperPool(helper_command(arguments, path))
    try:
        if preparation.ranks() == 1:
            drawn = frame_windows.drawn_frames(arguments.frames, arguments.every_frame)
            helpers.start_early(path, drawn[1] - drawn[0] + 1, arguments.processes)
        return animate_file(arguments, path, guard, started, helpers)
    finally:
        helpers.close()
        guard.close()


def animate_file(arguments, path, guard, started, helpers):
    """Every mode asked for of the file at `path`, each its cycle, checked,
    its frames drawn with `helpers` (a frame_windows.HelperPool); the exit
    status."""
    reading.load_reader(arguments, path)
    step("reading %s" % path)
    arrays = list(dict.fromkeys(arguments.arrays))
    # With --all-modes, the siblings are found among all the arrays read.
    reader = reading.read(path, None if arguments.all_modes else arrays)
    steps = time_steps.values(reader)
    # Each mode: the array, and the time step (number, time value) that
    # holds it in a file whose modes are time steps. An array named with a
    # bracketed suffix is one mode of its siblings (a .frd's frequency step),
    # whatever other steps the file holds.
    if len(steps) > 1 and not any("[" in array for array in arrays):
        numbers = range(1, len(steps) + 1) if arguments.all_modes else [arguments.time_step or 1]
        if numbers[-1] > len(steps):
            raise Failure("--time-step %d is out of range: %s has time steps 1 to %d" % (
                numbers[-1], path, len(steps)))
        modes = [(array, (number, steps[number - 1])) for number in numbers for array in arrays]
        source = time_steps.held(reader, steps[numbers[0] - 1])
        step("%s holds %d time steps (times %.6g to %.6g): each is one mode, read at its own time step while "
             "the scene's time swings the factor" % (path, len(steps), steps[0], steps[-1]))
    else:
        if arguments.time_step:
            if steps:
                raise Failure("--time-step %d: %s names a mode of its own among sibling arrays; name another "
                              "sibling instead of a time step" % (arguments.time_step, reading.quoted(arrays)))
            raise Failure("--time-step %d: %s has no time steps" % (arguments.time_step, path))
        if arguments.all_modes:
            arrays = list(dict.fromkeys(name for array in arrays
                                        for name in reading.siblings(reader, array) or [array]))
        modes = [(array, None) for array in arrays]
        source = reader
    names = [reading.mode_name(mode) for mode in modes]
    resident = frame_windows.resident_bytes()
    guard.tell(points=source.GetDataInformation().GetNumberOfPoints(),
               needed_bytes=frame_windows.process_bytes(resident))
    non_finite, first_mesh = {}, None
    for mode, name in zip(modes, names):
        reading.open_mode(path, mode, source)
        non_finite[name] = reading.non_finite_points(source, mode[0], path)
        if mode[1] is not None and arguments.all_modes:
            first_mesh = reading.same_mesh(path, mode, source, first_mesh)
    step("loading the plug-in " + arguments.plugin)
    plugins.load_dilatrix(arguments.plugin, reading.plugin_folders(arguments.plugin))
    messages.require_display()
    if len(modes) > 1:
        step("%d modes, one cycle each: %s" % (len(modes), reading.quoted(names)))
    folder = outputs.StagedFolder(arguments.output)
    guard.tell(staged=folder.path)
    results = []
    try:
        for (array, held_at), name in zip(modes, names):
            # One mode alone goes into the folder itself, several into one
            # folder each.
            place = folder.path if len(modes) == 1 else os.path.join(folder.path, folder_name(
                array if held_at is None else "%s [%d]" % (array, held_at[0])))
            os.makedirs(place, exist_ok=True)
            moved = held_at is not None and time_steps.hold(source, held_at[1])
            if moved:
                step("reading %s at time step %d (time %.6g)" % (path, held_at[0], held_at[1]))
            if len(arrays) > 1 and reading.read_only(reader, [array]):
                step("reading %s again, for %s only" % (path, array))
                source.UpdatePipeline()
            elif results and preparation.ranks() == 1 and not moved:
                # The cycle before freed the input once its surface was taken.
                step("reading %s again, for %s" % (path, name))
                preparation.update_data(source)
            results.append((name, place) + animate_mode(source, array, path, place, arguments,
                                                        helpers, non_finite[name], held_at, len(steps)))
        if len(modes) > 1:
            step("making overview.png: each mode at its extreme (ImageMagick)")
            outputs.write_overview([os.path.join(place, cycle_checks.frame_name(extreme_frame(facts)))
                                       for _, place, facts, _, _ in results],
                                      os.path.join(folder.path, "overview.png"))
    except BaseException:
        folder.discard()
        raise
    status = 0
    for array, place, facts, steady, problems in results:
        for problem in problems:
            print("FAIL %s%s" % ("" if len(modes) == 1 else array + ": ", problem), flush=True)
        step(("" if len(modes) == 1 else array + ": ") + facts["verdict"])
        status = status or (0 if steady and not problems else 3)
    # A run whose checks failed leaves an earlier result in place.
    results_folder = folder.outcome(status == 0)
    for array, bad in non_finite.items():
        if bad:
            # The pictures are made, but the input is not what a solver
            # should write: scripts that run this must notice.
            print("warning: %d points of '%s' hold NaN or infinite values and were drawn at rest" % (bad, array),
                  file=sys.stderr, flush=True)
            status = status or 4
    if len(modes) == 1:
        step("frames: %s/frame_*.png; movies: %s; per frame: frames.json, table.txt"
             % (results_folder, outputs.movies_made(facts)))
    else:
        step("one folder per mode in %s (%s), each with frame_*.png, %s, frames.json, "
             "table.txt; overview.png beside them" % (
                 results_folder, ", ".join(os.path.basename(place) for _, place, _, _, _ in results),
                 outputs.movies_made(facts)))
    step("done in %.1f s" % (time.perf_counter() - started))
    return status


def extreme_frame(facts):
    """The frame whose factor is largest: the mode at its extreme."""
    return max(facts["frames"], key=lambda record: record["factor"])["frame"]


def animate_mode(reader, array, path, place, arguments, helpers, non_finite=0, held_at=None, steps=0):
    """One mode's cycle into `place`, its frames drawn with `helpers` (a
    frame_windows.HelperPool), checked; (facts, steady, problems).
    With `non_finite` points that hold NaN or infinite values, the cycle is
    of the array with those points at rest. With `held_at` (number, time
    value), `reader` is held at that one of the file's `steps` time steps,
    which the caption and frames.json name. The input's data are freed once
    the cycle has taken what it draws of them (preparation.update_data reads
    them again)."""
    label = reading.mode_label(reader, array)
    if held_at is not None:
        label = label or time_steps.label(reader, held_at[0], steps, held_at[1])
    source = finite_values.finite_only(reader, array) if non_finite else reader
    if non_finite and source.PointData[array].GetRange(-1)[1] == 0:
        raise Failure("point array '%s' of %s is zero wherever it is finite: there is nothing to scale"
                      % (array, path))
    if label:
        step("the input gives %s: %s" % (array, label))
    deformation = preparation.deformation_scale(source, array, arguments.deformation_scale,
                                               arguments.deformation_share)
    if arguments.deformation_scale:
        step(preparation.given_scale_line(source, array, deformation))
    else:
        step("deformation scale x %.3g (largest displacement %g of the diagonal)" % (
            deformation, arguments.deformation_share))
    # On MPI ranks, the frame check asks that every rank held part of the model.
    per_rank = preparation.points_per_rank(source) if preparation.ranks() > 1 else None
    spread = None
    if per_rank is not None and 0 in per_rank and sum(per_rank) > 0:
        # Readers of files that are not split into pieces (.frd, legacy
        # .vtk, .vtu) put the whole model on the first rank.
        step("all %d points of the input lie on %s of the %d ranks: ParaView's Redistribute DataSet "
             "spreads them over every rank" % (sum(per_rank), len([c for c in per_rank if c]), len(per_rank)))
        cells = source.GetDataInformation().GetNumberOfCells()
        spread = source = RedistributeDataSet(Input=source)
        per_rank = preparation.points_per_rank(source)
        # ParaView sends the cells between the ranks as appended XML, which
        # some hosts read only with the XML work-around (the first rank's
        # own share arrives all the same).
        arrived = source.GetDataInformation().GetNumberOfCells()
        if arrived != cells:
            raise Failure("Redistribute DataSet moved %d of the input's %d cells to the ranks: this ParaView "
                          "cannot read the appended XML it sends them as; start it with LD_PRELOAD=.../lib/"
                          "dilatrix/libdilatrix-xmlfix.so from the build (see doc/install.md)" % (arrived, cells))
    facts, steady = mode_cycle.run_cycle(source, array, place, arguments.frames, input_name=path,
                                         deformation=deformation, label=label, view=arguments.view,
                                         helpers=helpers,
                                         processes=arguments.processes, gif=os.path.join(place, "cycle.gif"),
                                         release_input=True, check_pictures=True,
                                         every_frame=arguments.every_frame)
    if spread is not None:
        Delete(spread)
    facts["non_finite_points"] = non_finite
    if held_at is not None:
        facts["time_step"] = {"number": held_at[0], "of": steps, "time": held_at[1]}
    if per_rank is not None:
        facts["points_per_rank"] = per_rank
    outputs.write_results(place, facts)
    return facts, steady, cycle_checks.check(place, frames=arguments.frames, pictures_checked=True)


if __name__ == "__main__":
    try:
        status = main(sys.argv[1:])
    except Failure as failure:
        print("error: %s" % failure, file=sys.stderr, flush=True)
        status = 2
    messages.finish(status)
