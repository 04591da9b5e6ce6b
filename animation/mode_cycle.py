"""One cycle of a mode shape through ParaView's own animation machinery.

Shared by the demo (demo/dilatrix_demo.py, on the sample plate), by
scripts/animate (animation/animate.py, on a user's file), both under
pvbatch, and by the desktop client's macro, which builds the same scene.

run_cycle prepares the model (preparation.py), builds the scene on it (mode_scene.py),
fits the camera (camera_fit.py), starts the processes that draw other windows
of the frames (frame_windows.py), and plays the cycle: an animation track
on the filter's Scale Factor with a Sinusoid keyframe swings the factor as
sin(2 pi t) over the scene's time t from 0 to 1; one period, N frames at
t = k / N, is drawn and written as PNG pictures, from which the movies are
made (outputs.py): the scene's time stepped frame by frame, or, where every
frame is drawn by one process, by SaveAnimation. Frames k and N/2 - k show
the same factor and picture, drawn once and copied.

A Python cue that ticks after the track brings every frame up to date by
hand, so that the time of each stage can be told apart (the filter's update,
then warp and arrows; the drawing is timed on the render window), rescales
the legend to the data range as ParaView does on every frame, and records
what the frame shows: the factor, the legend range, the largest magnitude
of the product and that of the arrows drawn.
"""

import math
import os
import shutil
import sys
import threading
import time

from paraview.simple import CompositeKeyFrame, Delete, GetAnimationScene, GetAnimationTrack, GetSettingsProxy, \
    PythonAnimationCue, SaveAnimation, SaveScreenshot
from paraview.simple import _DisableFirstRenderCameraReset
from vtkmodules.vtkCommonCore import vtkCommand

import frame_windows
from camera_fit import DEFAULT_VIEW, IMAGE_SIZE, VIEWS
from cycle_checks import check_pictures as check_pictures_of, frame_name, gather_checks
from messages import ErrorCounter, Failure, step
import preparation
from preparation import arrow_scale, base_name, delete_down_to, deformation_scale, detached, drawn_against_model, \
    largest_marked_magnitude, mode_surface, point_arrays, ranks, release_data, value_type
from outputs import FRAMES_PER_SECOND, MP4_MOVIE, window_list, write_gif, write_movie, write_mp4
from mode_scene import LEGEND_BOX, Scene, product_of, warp_kind

DEFAULT_FRAMES = 24
# The surface's opacity: the arrows show through it.
OPACITY = 0.85

# Frame k of N shows the factor sin(2 pi k / N): two frames would show the
# mode at rest only (sin 0 and sin pi).
MIN_FRAMES, MAX_FRAMES = 3, 1000

# The scene that the Python cue reports to; a cue's script runs in a
# namespace of its own and finds it through this module.
ACTIVE = None

CUE_SCRIPT = """
def start_cue(self):
    pass

def tick(self):
    import mode_cycle
    mode_cycle.ACTIVE.tick(self.GetAnimationTime())

def end_cue(self):
    pass
"""


class Cycle:
    """One period of the factor through the animation scene, recorded frame by frame."""

    def __init__(self, scene, frames, share=None, drawn=None, repeats=True, release=False):
        self.scene, self.frames = scene, frames
        # Whether each frame after this process's first frees the frame
        # before's data first (Scene.release_moving), where memory is short.
        self.release = release
        # The frames drawn (first, last; frame_windows.drawn_frames): the
        # others repeat the pictures of those of equal factors.
        drawn = drawn or frame_windows.drawn_frames(frames)
        self.drawn_count = drawn[1] - drawn[0] + 1
        # The window of frames (first, last) this process draws.
        self.share = tuple(share or drawn)
        # {frame: the frame whose picture it repeats}, made by the process
        # that makes the movies (`repeats`).
        self.repeated = {index: frame_windows.repeated_from(index, frames) for index in range(frames)
                         if repeats and not drawn[0] <= index <= drawn[1]}
        self.records = {}
        self.recording = True
        # The MP4 movie's file name once made.
        self.mp4 = None
        animation = self.animation = GetAnimationScene()
        animation.ViewModules = [scene.view]
        animation.PlayMode = "Sequence"
        animation.StartTime = 0.0
        animation.EndTime = 1.0
        # Frame N (t = 1) repeats frame 0; SaveAnimation leaves it out.
        animation.NumberOfFrames = frames + 1
        if not scene.plain:
            # factor = Offset + amplitude * sin(2 pi (Frequency t + Phase / 360)),
            # the amplitude being the keyframe's value, over the whole scene.
            track = GetAnimationTrack("ScaleFactor", proxy=scene.product)
            swing = CompositeKeyFrame(Interpolation="Sinusoid", KeyTime=0.0, KeyValues=[1.0],
                                      Frequency=1.0, Phase=0.0, Offset=0.0)
            end = CompositeKeyFrame(KeyTime=1.0, KeyValues=[1.0])
            track.KeyFrames = [swing, end]
        cue = PythonAnimationCue()
        cue.Script = CUE_SCRIPT
        # After the track, so that the factor of this frame is already set.
        animation.Cues.append(cue)
        self.cues = [c for c in (None if scene.plain else track, cue) if c is not None]

        # Every drawing of the view is timed (and counted) on its render
        # window, as it happens inside SaveAnimation.
        self.window = scene.view.GetRenderWindow()
        self.camera = scene.view.GetActiveCamera()
        self.observers = [self.window.AddObserver(vtkCommand.StartEvent, self._drawing),
                          self.window.AddObserver(vtkCommand.EndEvent, self._drawn)]
        self.current, self.draw_started, self.last_drawn = None, None, None
        self.started = None
        # The processes drawing the other windows, whose frames count in the
        # progress line, and the frames done that line said last.
        self.helpers = None
        self.reported = None

    def close(self):
        """Takes this cycle's track and cue out of the animation scene."""
        self.animation.Cues = [c for c in self.animation.Cues if c not in self.cues]
        for tag in self.observers:
            self.window.RemoveObserver(tag)
        self.observers = []

    def _drawing(self, *_):
        self.draw_started = time.perf_counter()

    def _drawn(self, *_):
        self.last_drawn = time.perf_counter()
        if self.current is not None and self.draw_started is not None:
            self.current["render_seconds"] += self.last_drawn - self.draw_started
            self.current["draws"] += 1
            # The depth range drawn with, which the picture depends on.
            self.current["clipping_range"] = list(self.camera.GetClippingRange())

    def _finish_frame(self, now):
        """Closes the record of the frame in hand: what followed its drawing
        until `now` was the writing of its picture."""
        record, self.current = self.current, None
        if record is None:
            return
        begun = record.pop("_begun")
        record["write_seconds"] = now - max(self.last_drawn or begun, begun)
        record["frame_seconds"] = now - begun
        if self.helpers is None:
            self._progress(len(self.records), self.share[1] - self.share[0] + 1, now - self.started)
        else:
            self._progress(len(self.records) + self.helpers.drawn(), self.drawn_count, now - self.started,
                           last=False)

    def _progress(self, done, total, seconds, last=None):
        """The progress line, once for each number of frames done."""
        if done == self.reported and not last:
            return
        self.reported = done
        progress(done, total, seconds, last)

    def tick(self, t):
        index = int(round(t * self.frames))
        if not self.recording or not self.share[0] <= index <= self.share[1] or index in self.records:
            return
        now = time.perf_counter()
        if self.started is None:
            self.started = now
        self._finish_frame(now)
        scene = self.scene
        if scene.plain:
            # The Calculator has no factor to animate; the cue sets its
            # expression to what the Sinusoid keyframe gives Dilatrix.
            scene.set_factor(math.sin(2.0 * math.pi * t))
            factor = math.sin(2.0 * math.pi * t)
        else:
            factor = scene.product.ScaleFactor
        # Drawings from here to the next frame's tick are this frame's.
        record = {"frame": index, "t": t, "png": frame_name(index), "render_seconds": 0.0, "draws": 0,
                  "_begun": now}
        if self.release and self.records:
            scene.release_moving()
        self.records[index] = self.current = record
        record.update(scene.show_factor(factor))

    def _step_through(self, drawn):
        """Draws this process's window of frames into `drawn` by setting the
        scene's time to each frame's, as frame_.NNNN.png. The scene draws
        no view on its own meanwhile: each frame is drawn once, for its
        picture."""
        views = list(self.animation.ViewModules)
        self.animation.ViewModules = []
        try:
            for index in range(self.share[0], self.share[1] + 1):
                self.animation.AnimationTime = index / float(self.frames)
                SaveScreenshot(os.path.join(drawn, "frame_.%04d.png" % index), self.scene.view,
                               ImageResolution=list(IMAGE_SIZE), TransparentBackground=0)
        finally:
            self.animation.ViewModules = views

    def save(self, folder, movie=True, helpers=None, gif=None, meanwhile=None, placed=None):
        """Draws and writes this process's window of frames (recording each),
        calls placed(), when given, once its pictures are in place, takes the
        records of the `helpers` (frame_windows.Helpers) drawing the others,
        then makes the movie from all the pictures, and the animated picture
        `gif` when given, while meanwhile(records of every frame), when
        given, runs here; the seconds each part took."""
        global ACTIVE
        ACTIVE = self
        self.helpers = helpers
        first, last = self.share
        seconds = []
        start = time.perf_counter()
        # Each process writes into a folder of its own. SaveAnimation of
        # ParaView 5.11 draws a window of frames that starts after frame 0 at
        # the wrong times (it counts the window's frames from the difference
        # of their times, rounded down), and draws its first and last frames
        # twice, which in a window of two frames doubles its time: a window
        # is drawn by stepping the scene's time frame by frame, which ticks
        # the same cues, and writing each picture as SaveAnimation does.
        drawn = frame_windows.drawing_folder(folder, self.share)
        os.makedirs(drawn, exist_ok=True)
        try:
            # The view's representations stay as they are inside
            # SaveAnimation: a process freeing each frame's data steps.
            if self.share == (0, self.frames - 1) and not self.release:
                SaveAnimation(os.path.join(drawn, "frame_.png"), self.scene.view, ImageResolution=list(IMAGE_SIZE),
                              FrameWindow=[first, last], TransparentBackground=0)
            else:
                self._step_through(drawn)
        finally:
            ACTIVE = None
        self._finish_frame(time.perf_counter())
        self.recording = False
        # ParaView numbers the pictures as frame_.0000.png.
        missing = []
        for index in range(first, last + 1):
            written = os.path.join(drawn, "frame_.%04d.png" % index)
            if os.path.isfile(written):
                os.replace(written, os.path.join(folder, frame_name(index)))
            else:
                missing.append(index)
        shutil.rmtree(drawn, ignore_errors=True)
        if missing:
            raise Failure("SaveAnimation wrote no picture of frame%s %s" % (
                "" if len(missing) == 1 else "s", ", ".join(map(str, missing))))
        if placed is not None:
            placed()
        if helpers is not None:
            mine = len(self.records)

            def waiting(drawn):
                self._progress(mine + drawn, self.drawn_count, time.perf_counter() - self.started, last=False)
            try:
                self.records.update(helpers.wait(waiting))
            except RuntimeError as failure:
                raise Failure(str(failure))
            self._progress(self.drawn_count, self.drawn_count, time.perf_counter() - self.started, last=True)
        self._repeat(folder)
        seconds.append(time.perf_counter() - start)
        records = [self.records[i] for i in sorted(self.records)]
        start = time.perf_counter()
        ffmpeg = shutil.which("ffmpeg")
        encoder = ffmpeg if movie else None
        if movie and not encoder:
            step("ffmpeg not found: no cycle.mp4 (Debian package ffmpeg; scripts/install-deps installs it)")
        # ImageMagick and ffmpeg make the animated picture and ffmpeg the
        # movies in processes of their own (without ffmpeg, VTK's writer the
        # Ogg Theora movie in a thread), while the checks of the pictures
        # are gathered here: all of them only read the pictures.
        failed = []

        def making(write, *arguments):
            def run():
                try:
                    write(*arguments)
                except Failure as failure:
                    failed.append(failure)
            return threading.Thread(target=run)
        others = []
        if gif:
            others.append(making(write_gif, folder, self.frames, gif, ffmpeg))
        if encoder:
            others.append(making(write_mp4, encoder, folder, self.frames, os.path.join(folder, MP4_MOVIE)))
        if movie:
            others.append(making(write_movie, folder, self.frames, os.path.join(folder, "cycle.ogv"), encoder))
        if others:
            step("making %s from the frames%s" % (" and ".join(
                name for name, wanted in (("cycle.ogv", movie), ("cycle.mp4 (ffmpeg)", encoder),
                                          ("cycle.gif (ImageMagick%s)" % (" and ffmpeg" if ffmpeg else ""), gif))
                if wanted),
                ", checking every frame meanwhile" if meanwhile is not None else ""))
        for other in others:
            other.start()
        try:
            if meanwhile is not None:
                meanwhile(records)
        finally:
            for other in others:
                other.join()
        if failed:
            raise failed[0]
        if others:
            self.mp4 = MP4_MOVIE if encoder else None
            seconds.append(time.perf_counter() - start)
        return seconds

    def _repeat(self, folder):
        """The frames that repeat the pictures of others: the pictures
        copied, the records those of the frames drawn, with their own
        frame, time and picture, and `repeats` naming the frame drawn."""
        for index, source in sorted(self.repeated.items()):
            shutil.copyfile(os.path.join(folder, frame_name(source)), os.path.join(folder, frame_name(index)))
            record = dict(self.records[source], frame=index, t=index / float(self.frames), png=frame_name(index),
                          repeats=source, draws=0)
            record.update((key, 0.0) for key in record if key.endswith("_seconds"))
            self.records[index] = record


def progress(done, total, seconds, last=None):
    """One line saying how far a cycle is: frames done of all, time per
    frame (of the cycle so far, with several processes drawing). On a
    terminal it is rewritten in place; otherwise each is a line of its own,
    about twenty to a cycle. `last`: whether it is the cycle's last line
    (by default, when all frames are done; with several processes drawing,
    all may be done before the last line)."""
    last = done == total if last is None else last
    line = "    frame %d of %d, %.2f s per frame" % (done, total, seconds / max(done, 1))
    if sys.stdout.isatty():
        sys.stdout.write("\r" + line + ("\n" if last else ""))
        sys.stdout.flush()
    elif last or (done != total and done % max(1, total // 20) == 0):
        print(line, flush=True)


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else 0.5 * (values[middle - 1] + values[middle])


def verdict(facts):
    """The run's verdict and whether it holds: the legend range on every frame
    equals the stored envelope (for Dilatrix) and is the same on all."""
    frames = facts["frames"]
    ranges = [tuple(f["legend_range"]) for f in frames]
    if len(frames) != facts["frame_count"]:
        return "Only %d of %d frames were recorded." % (len(frames), facts["frame_count"]), False
    if not (facts["points"] > 0 and facts["input_max_magnitude"] > 0):
        return "The input holds no data to show.", False
    if len(set(ranges)) > 1:
        return "The legend range changes between frames: " + ", ".join(
            "%+.2f: [%.6g, %.6g]" % ((f["factor"],) + tuple(f["legend_range"])) for f in frames[:8]) + \
            (", ..." if len(frames) > 8 else ""), False
    if facts["producer"] == "Dilatrix" and list(ranges[0]) != list(facts["envelope"]):
        return "The legend shows [%.6g, %.6g], not the stored range [%.6g, %.6g]." % (
            ranges[0] + tuple(facts["envelope"])), False
    return "The legend shows [%.6g, %.6g] on every frame." % ranges[0], True


def run_cycle(source, array, folder, frames, plain=False, camera=None, opacity=OPACITY,
              outline=False, input_name=None, movie=True, deformation=None, label=None, view=DEFAULT_VIEW,
              helpers=None, processes=None, window=None, gif=None, still_parts=None, release_input=False,
              check_pictures=False, every_frame=False, render_view=None, release_frames=False):
    """Animates one cycle of `array` of `source` into `folder` and writes
    frames.json and table.txt there. Returns the facts and whether the
    legend held still. `camera` holds the view's camera properties and the
    arrows' "arrow_scale"; without it the camera is fitted to the cycle,
    looking as `view` (a key of VIEWS) says. `deformation` is the warp's scale (deformation_scale() gives one);
    `label`, when given, is what the input says of the mode (its frequency,
    say), shown under the caption of every frame. `gif`, when given, is
    the path of an animated picture made from the frames while the movie is.
    With `release_input`, the input's data are freed (release_data) once
    nothing drawn needs them (under pvbatch without MPI, and without
    `outline`), instead of being held through the whole cycle beside the
    surface drawn; whoever reads `source`'s data itself afterwards calls
    update_data first.

    `helpers`, when given, is a frame_windows.HelperPool of processes that
    each draw the frames of a window (first, last) of this cycle: each
    calls run_cycle with the same `array` and `deformation`, its `window`
    and as `camera` a function waiting for its job file
    (frame_windows.wait_for_job), which this process writes once it has
    fitted the camera (frame_windows says how many such processes draw,
    or `processes` does; the pool's others are dismissed); before that, it
    writes the scene those processes draw (see write_scene_files). With
    `window`, this process is such a helper: `source` is the surface
    marked for the arrows that the process which started it wrote, and
    `still_parts` the parts drawn at rest, if any; it draws the frames of
    `window` only, in `render_view` when given (warm_view.ready_view's),
    freeing each frame's data before the next with `release_frames` (as
    the process that started it says, where memory is short),
    writes their records for that process and returns them as the facts'
    "frames". With `check_pictures`, every picture is
    checked (cycle_checks.check_pictures) by the process that drew it, as
    soon as it is drawn, the cycle is judged from those checks while the
    movies are made (cycle_checks.gather_checks), and the facts'
    "picture_problems" list what was found; a helper sends its checks with
    its records.

    Frames whose factors are equal (k and N/2 - k of N) show the same
    picture, drawn once (see frame_windows.drawn_frames) and copied, its
    record repeated with the frame's own number and time and "repeats"
    naming the frame drawn; with `every_frame`, every frame is drawn."""
    if deformation is None:
        deformation = deformation_scale(source, array)
    with ErrorCounter() as errors:
        facts, steady = _run_cycle(source, array, folder, frames, plain, camera, opacity, outline, input_name,
                                   movie, deformation, label, view, helpers, processes, window, gif,
                                   still_parts, release_input, check_pictures, every_frame, render_view,
                                   release_frames)
    facts["vtk_errors"] = errors.count
    if errors.count and steady:
        facts["verdict"] = "ParaView reported %d error(s) during the run (see above)." % errors.count
        steady = False
    return facts, steady


def _run_cycle(source, array, folder, frames, plain, camera, opacity, outline, input_name, movie, deformation,
               label, view, helpers, processes, window, gif, still_parts, release_input, check_pictures,
               every_frame, render_view, release_frames):
    # All that is drawn of the model is its surface: taken once, at rest,
    # the frames need not extract it from the warped model each.
    setup = {}
    points = source.GetDataInformation().GetNumberOfPoints()
    # Helpers build their scenes while this process builds its own; they
    # wait for the camera it fits.
    drawn = frame_windows.drawn_frames(frames, every_frame)
    share, started_helpers, windows, release_frames = window, None, [drawn], bool(release_frames)
    resident_at_start = frame_windows.resident_bytes()
    count = drawn[1] - drawn[0] + 1
    if window is None and helpers is None and ranks() == 1:
        # One process draws every frame, if it fits (freeing each frame's
        # data before the next where it must).
        _, release_frames = frame_windows.drawing_plan(count, points, 1)
    if window is None and helpers is not None and ranks() == 1:
        drawing, release_frames = frame_windows.drawing_plan(count, points, processes, helpers.resident_bytes())
        windows = [(drawn[0] + first, drawn[0] + last) for first, last in frame_windows.windows(count, drawing)]
        if len(windows) > 1:
            share = windows[0]
            step("drawing the frames in %d processes at once, each its own window of them: %s" % (
                len(windows), window_list(windows)))
            started_helpers = frame_windows.Helpers(helpers, folder, windows[1:], {
                "array": array, "deformation": deformation, "release_frames": release_frames})
        helpers.dismiss()
    try:
        return _draw_cycle(source, array, folder, frames, plain, camera, opacity, outline, input_name, movie,
                           deformation, label, view, window, setup, points, share, started_helpers, windows,
                           resident_at_start, gif, still_parts, release_input, check_pictures, drawn, render_view,
                           release_frames)
    finally:
        if started_helpers is not None:
            started_helpers.stop()


def _draw_cycle(source, array, folder, frames, plain, camera, opacity, outline, input_name, movie, deformation,
                label, view, window, setup, points, share, started_helpers, windows, resident_at_start, gif,
                still_parts, release_input, check_pictures, drawn, render_view, release_frames):
    # What the records say of the input, taken while it is there.
    info = source.PointData[array]
    input_facts = {"input_arrays": point_arrays(source), "input_max_magnitude": info.GetRange(-1)[1],
                   "input_bytes": 1024 * source.GetDataInformation().GetMemorySize(),
                   "deformation_to_model": drawn_against_model(source, array, deformation)}
    arrows = arrow_scale(source, array) if camera is None else None
    started = time.perf_counter()
    if window is not None:
        # A helper: the process that started it marked the surface.
        surface = source
    else:
        # The surface with the arrows' points marked, and the still parts.
        surface = mode_surface(source, array)
        still_parts = preparation.still_parts(surface, source)
        # With MPI the data lie on every rank, of which this script sees
        # its own only: the pipeline stays as it is.
        if ranks() == 1:
            kept = detached(surface, source, (0,) if still_parts is None else (0, 1))
            surface, still_parts = kept[0], kept[1] if still_parts is not None else None
        setup["surface"] = time.perf_counter() - started
        if started_helpers is not None:
            started = time.perf_counter()
            files = frame_windows.write_scene_files(folder, {"surface": surface, "still": still_parts})
            started_helpers.send_scene({"files": files, "label": label, "check_pictures": check_pictures},
                                       files.values())
            setup["scene_files"] = time.perf_counter() - started
    started = time.perf_counter()
    # What the product's largest magnitude follows: the mode shape's on the
    # surface, which is less than the input's where a solid moves most inside.
    drawn_max_magnitude = largest_marked_magnitude(surface)
    product = product_of(surface, array, plain)
    product.UpdatePipeline()
    scene = Scene(source, product, array, plain, opacity, outline, deformation, label, view=render_view,
                  still_parts=still_parts)
    if release_input and window is None and ranks() == 1 and not outline:
        # The surface and the still parts are detached: nothing drawn
        # reads the input again.
        release_data(source)
    setup["scene"] = time.perf_counter() - started
    started = time.perf_counter()
    if callable(camera):
        # A helper: the camera of the process that started it.
        camera = camera()
        if camera is None:
            raise Failure("the process that started this one is gone")
    if camera is None:
        box = scene.fit_camera(*VIEWS[view], arrows)
    else:
        camera = dict(camera)
        scene.arrows.ScaleFactor = camera.pop("arrow_scale")
        box = camera.pop("cycle_box", None) or scene.cycle_box()
        for key, value in camera.items():
            setattr(scene.view, key, value)
    if ranks() == 1:
        scene.hold_depth_range(box)
    # paraview.simple resets the camera on a process's first Render(),
    # which would fit the model at rest and lose this camera.
    _DisableFirstRenderCameraReset()
    product.UpdatePipeline()
    setup["camera"] = time.perf_counter() - started
    # Where the camera looks, as drawn: the frames are checked against it.
    camera_direction = [f - p for f, p in zip(scene.view.CameraFocalPoint, scene.view.CameraPosition)]
    # The camera as drawn, in the form run_cycle takes it.
    camera_used = {key: list(getattr(scene.view, key)) for key in
                   ("CameraPosition", "CameraFocalPoint", "CameraViewUp")}
    camera_used.update(CameraViewAngle=scene.view.CameraViewAngle, arrow_scale=scene.arrows.ScaleFactor,
                       cycle_box=list(box))
    # Where the caption lies, as fractions of the picture, for the output check.
    caption = scene.caption_box()
    width, height = scene.view.ViewSize
    caption = [caption[0] / width, caption[1] / height, caption[2] / width, caption[3] / height] if caption else None

    def clean_up():
        # Another cycle may follow in this process: its scene must not
        # carry this one's track, cue or pipeline along.
        cycle.close()
        Delete(scene.view)
        # On MPI ranks the still parts are the surface's second output.
        still = scene.still_parts if ranks() == 1 else None
        for proxy in (scene.caption, scene.arrows, scene.warp, still, product):
            if proxy is not None:
                Delete(proxy)
        # On MPI ranks the surface still hangs on the input.
        delete_down_to(surface, source)

    if started_helpers is not None:
        started_helpers.send(camera_used)
    cycle = Cycle(scene, frames, share, drawn, repeats=window is None, release=release_frames)
    if window is None:
        step("animating one cycle of %s: %d frames through the animation scene%s" % (
            array, frames, "" if not cycle.repeated else
            ", %d of them drawn, the other %d the same pictures as the frames of equal factors (k and %d - k)" % (
                cycle.drawn_count, len(cycle.repeated), frames // 2)))
    # Each process checks its own pictures as soon as they are drawn (the
    # first one while it waits for the helpers); the first judges the
    # cycle from all the checks while the movies are made.
    picture_problems, checks, legends = [], {}, {}

    def window_checked(indices):
        found, strips = check_pictures_of(folder, {
            "legend_box": list(LEGEND_BOX), "caption_box": caption, "camera": camera_used,
            "frames": [cycle.records[i] for i in indices if i in cycle.records]}, indices)
        checks.update(found)
        legends.update(strips)

    def pictures_checked(records):
        for record in records:
            # A copied record carries its frame's check too.
            found = record.pop("picture_check", None)
            if found is not None and "repeats" not in record:
                checks[record["frame"]] = found
        legends.update(started_helpers.legends if started_helpers is not None else {})
        window_checked([index for index in range(frames) if index not in checks and index not in cycle.repeated])
        # A picture copied is judged as the one it is a copy of.
        for index, source in cycle.repeated.items():
            found = dict(checks[source])
            found["problems"] = [text.replace(frame_name(source), frame_name(index)) for text in found["problems"]]
            checks[index] = found
            if source in legends:
                legends[index] = legends[source]
        gather_checks(checks, legends, picture_problems)
    own = list(range(cycle.share[0], cycle.share[1] + 1))
    cycle_seconds = cycle.save(folder, movie and window is None, started_helpers, gif,
                               pictures_checked if check_pictures and window is None else None,
                               (lambda: window_checked(own)) if check_pictures and started_helpers else None)
    records = [cycle.records[i] for i in sorted(cycle.records)]
    if window is not None:
        if check_pictures:
            window_checked(own)
            for record in records:
                record["picture_check"] = checks[record["frame"]]
        frame_windows.write_records(folder, tuple(window), records, legends)
        clean_up()
        return {"frames": records}, True

    stored = product.PointData[base_name(array)]
    facts = {
        "input": input_name or "input",
        "array": array,
        "product": base_name(array),
        "producer": "Calculator, for comparison" if plain else "Dilatrix",
        "ranks": ranks(),
        "points": points,
        "input_arrays": input_facts["input_arrays"],
        "output_arrays": point_arrays(product),
        "input_max_magnitude": input_facts["input_max_magnitude"],
        # The size of the data read, in memory.
        "input_bytes": input_facts["input_bytes"],
        "surface_points": surface.GetDataInformation().GetNumberOfPoints(),
        "surface_max_magnitude": drawn_max_magnitude,
        # The arrows' points, chosen on the model at rest, and the largest
        # magnitude of the array there.
        "arrow_points": scene.arrow_points.GetDataInformation().GetNumberOfPoints(),
        "arrow_rest_max_magnitude": scene.arrow_magnitudes()[1],
        "envelope": list(stored.GetRange(-1)),
        "component_envelope": [list(stored.GetRange(c)) for c in range(3)],
        "deformation_scale": deformation,
        # The largest displacement as drawn against the size of the model.
        "deformation_to_model": input_facts["deformation_to_model"]
        if math.isfinite(input_facts["deformation_to_model"]) else None,
        "warp": warp_kind(),
        "view": view if camera is None else "given",
        "camera_direction": camera_direction,
        "camera": camera_used,
        # Points of the parts drawn at rest because they lack the array.
        "still_points": scene.still_parts.GetDataInformation().GetNumberOfPoints() if scene.still_parts else 0,
        "value_type": value_type(product, base_name(array)),
        "frame_count": frames,
        "frames_per_second": FRAMES_PER_SECOND,
        "legend_box": list(LEGEND_BOX),
        "caption_box": caption,
        "movie": "cycle.ogv" if movie else None,
        # The H.264 movie, where ffmpeg was there to make it.
        "mp4_movie": cycle.mp4,
        "label": label,
        "frames": records,
    }
    # The times of the frames drawn, not of those repeated.
    drawn_records = [r for r in records if "repeats" not in r]
    filter_times = [r["filter_seconds"] for r in drawn_records]
    frame_times = [r["frame_seconds"] for r in drawn_records]
    facts["timing"] = {
        "filter_median_seconds": median(filter_times) if drawn_records else math.nan,
        "frame_median_seconds": median(frame_times) if drawn_records else math.nan,
        "filter_share": sum(filter_times) / sum(frame_times) if drawn_records and sum(frame_times) else math.nan,
        "cycle_seconds": cycle_seconds,
        "draws_per_frame": median([r["draws"] for r in drawn_records]) if drawn_records else math.nan,
        # Once per cycle: the surface with its arrows' points, the scene, the camera.
        "setup_seconds": setup,
        "check_seconds": sum(r["check_seconds"] for r in records),
        "cache_geometry_for_animation": bool(GetSettingsProxy("GeneralSettings").CacheGeometryForAnimation),
        # This process's resident size before it read anything, when it
        # began the cycle, its peak, and that of each helper.
        "resident_base_bytes": frame_windows.BASE_RESIDENT,
        "resident_start_bytes": resident_at_start,
        "resident_peak_bytes": frame_windows.resident_bytes("VmHWM"),
        "helper_resident_peak_bytes": started_helpers.resident_peaks if started_helpers else [],
        # Whether a process drawing several frames freed each one's data
        # before making the next.
        "frees_each_frame": release_frames,
        # Of the helpers, how many had started while the input was read.
        "helpers_started_early": started_helpers.early if started_helpers else 0,
    }
    # The processes that drew the frames, each its window (first, last).
    facts["frame_windows"] = [list(w) for w in windows]
    if check_pictures:
        facts["picture_problems"] = picture_problems
    facts["verdict"], steady = verdict(facts)
    clean_up()
    return facts, steady
