"""What a cycle leaves behind: the movies made from its pictures, the
animated GIF, the overview of several cycles, the records, and the folder
they are written into."""

import json
import os
import shutil
import subprocess

from vtkmodules.vtkIOImage import vtkPNGReader
from vtkmodules.vtkIOOggTheora import vtkOggTheoraWriter

from cycle_checks import frame_name
from messages import Failure, step

FRAMES_PER_SECOND = 12


# Quality of the Ogg Theora movie, as ParaView's SaveAnimation writes it by
# default (2: best).
MOVIE_QUALITY = 2

# The movie that every player opens (H.264), made by ffmpeg where it is there.
MP4_MOVIE = "cycle.mp4"

# Colours of ImageMagick's animated picture: fewer make it smaller.
GIF_COLOURS = 128

# Frames the animated picture's palette is made from, spread over the
# cycle: ImageMagick stacks them into one picture, whose height it limits.
GIF_PALETTE_FRAMES = 12
# The size of the palette ffmpeg's paletteuse takes.
FFMPEG_PALETTE = 256


# The Ogg Theora movie as VTK's writer makes it at MOVIE_QUALITY without
# subsampling, for ffmpeg's libtheora: Theora's best quality (63), a key
# frame at least every 64 frames, colour planes of full size (4:4:4), the
# colours of ITU-R BT.470BG.
THEORA_SETTINGS = ["-c:v", "libtheora", "-q:v", "10", "-g", "64", "-pix_fmt", "yuv444p",
                   "-color_primaries", "bt470bg"]


def write_movie(folder, frames, target, encoder=None):
    """The Ogg Theora movie of the frames already written, in the settings
    of ParaView's SaveAnimation: no second drawing of the cycle. By ffmpeg
    at `encoder` where given (THEORA_SETTINGS): on the sample plate's 24
    frames at 1e6 points it took 0.61 s where VTK's writer took 0.80, in a
    process of its own instead of this one, and its frames lie nearer the
    pictures (mean 0.5 to 0.6 levels off, VTK's 1.1 to 1.2), where VTK's
    writer places the picture 4 pixels in from the frame's corner, which
    ffmpeg's decoder shows as a frame 4 pixels wider, the picture
    shifted."""
    if encoder:
        ffmpeg_movie(encoder, folder, frames, THEORA_SETTINGS, target)
        return
    reader = vtkPNGReader()
    writer = vtkOggTheoraWriter()
    writer.SetFileName(target)
    writer.SetRate(FRAMES_PER_SECOND)
    writer.SetQuality(MOVIE_QUALITY)
    writer.SetSubsampling(0)
    writer.SetInputConnection(reader.GetOutputPort())
    started = False
    for index in range(frames):
        path = os.path.join(folder, frame_name(index))
        if not reader.CanReadFile(path):
            raise Failure("no picture %s to make the movie from" % path)
        reader.SetFileName(path)
        reader.Update()
        if not started:
            writer.Start()
            started = True
        writer.Write()
    writer.End()
    if writer.GetError() or not os.path.isfile(target):
        raise Failure("VTK's Ogg Theora writer could not make %s" % target)


def movies_made(facts):
    """The names of the movies a cycle's `facts` say were made, for the closing lines."""
    return ", ".join(name for name in (facts.get("movie"), facts.get("mp4_movie"), "cycle.gif") if name)


def write_mp4(encoder, folder, frames, target):
    """The H.264 movie of the frames already written, in the pixel format
    (yuv420p) and layout (index first) that browsers, slide programs and
    chat tools play, by ffmpeg at `encoder`."""
    ffmpeg_movie(encoder, folder, frames, ["-c:v", "libx264", "-pix_fmt", "yuv420p",
                                           # yuv420p halves the colour planes: both sides must be even.
                                           "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-movflags", "+faststart"],
                 target)


def ffmpeg_movie(encoder, folder, frames, settings, target):
    """The movie `target` of the frames already written, by ffmpeg at
    `encoder` with the output `settings` (codec, pixel format, ...)."""
    command = [encoder, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
               "-framerate", str(FRAMES_PER_SECOND), "-i", os.path.join(folder, "frame_%04d.png"),
               "-frames:v", str(frames)] + settings + [target]
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode != 0 or not os.path.isfile(target):
        raise Failure("ffmpeg could not make %s: %s" % (
            target, result.stderr.strip() or "exit status %d" % result.returncode))


def convert_program():
    """ImageMagick's convert."""
    program = shutil.which("convert")
    if not program:
        raise Failure("ImageMagick's convert not found (Debian package imagemagick; scripts/install-deps installs it)")
    return program


def write_gif(folder, frames, target, encoder=None, colours=GIF_COLOURS):
    """Makes an endlessly looping animated GIF from the frames. All frames
    share one palette, which ImageMagick makes from frames spread over the
    whole cycle, so that colours that stay (the legend's) are drawn the
    same on every frame. Each pixel takes the palette's colour nearest to
    it: by ffmpeg at `encoder` where given (in a third of ImageMagick's
    time; ffmpeg 5 finds the nearest in RGB, which ImageMagick's remap,
    searching its colour tree, does not always; ffmpeg 6 and later the
    nearest as the eye sees it, in OkLab), else by ImageMagick."""
    program = convert_program()
    pictures = [os.path.join(folder, frame_name(i)) for i in range(frames)]
    sampled = sorted({pictures[i * frames // GIF_PALETTE_FRAMES] for i in range(min(frames, GIF_PALETTE_FRAMES))})
    palette = os.path.join(folder, ".palette.png")
    made = [program] + sampled + ["-append", "-dither", "None", "-colors", str(colours), "-unique-colors"]
    if encoder:
        # ffmpeg takes a palette of exactly 256 colours: the rest are the
        # first one again, which adds none.
        made += ["(", "+clone", "-crop", "1x1+0+0", "+repage", "-scale", "%dx1!" % FFMPEG_PALETTE, ")",
                 "+swap", "-gravity", "West", "-composite"]
        drawn = [encoder, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                 "-framerate", str(FRAMES_PER_SECOND), "-i", os.path.join(folder, "frame_%04d.png"), "-i", palette,
                 "-frames:v", str(frames), "-lavfi", "paletteuse=dither=none:diff_mode=rectangle", "-loop", "0",
                 target]
    else:
        drawn = [program, "-delay", "%d" % round(100 / FRAMES_PER_SECOND), "-loop", "0"] + pictures + [
            "-dither", "None", "-remap", palette, "-layers", "Optimize", target]
    try:
        for command, maker in ((made + [palette], "ImageMagick"), (drawn, "ffmpeg" if encoder else "ImageMagick")):
            result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
            if result.returncode != 0:
                raise Failure("%s could not make %s: %s" % (
                    maker, target, result.stderr.strip() or "exit status %d" % result.returncode))
    finally:
        if os.path.exists(palette):
            os.remove(palette)
    if not os.path.isfile(target):
        raise Failure("%s made no %s" % ("ffmpeg" if encoder else "ImageMagick", target))


def write_overview(pictures, target, columns=3, width=500):
    """One picture of several stills side by side, `columns` to a row, each
    reduced to `width` pixels; the stills carry their own captions."""
    program = convert_program()
    rows = [pictures[i:i + columns] for i in range(0, len(pictures), columns)]
    command = [program]
    for row in rows:
        command += ["("] + row + ["-resize", "%d" % width, "+append", ")"]
    # Rows short of stills are filled in the views' own background colour.
    # +repage: the picture's own size as its page, without the first row's
    # page geometry, which viewers that honour it crop the picture to.
    command += ["-background", "rgb(82,87,110)", "-append", "+repage", target]
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode != 0 or not os.path.isfile(target):
        raise Failure("ImageMagick could not make %s: %s" % (
            target, result.stderr.strip() or "exit status %d" % result.returncode))


def window_list(windows):
    """The frame windows (first, last) as a line says them: 6, 7-8, ..."""
    return ", ".join("%d" % first if first == last else "%d-%d" % (first, last) for first, last in windows)


def write_table(path, facts):
    """The human-readable summary of the run."""
    windows = facts.get("frame_windows", [])
    lines = ["%s: %s scaled by %s over one cycle, %d frames, %d process%s%s" % (
        facts["input"], facts["array"], facts["producer"], facts["frame_count"], facts["ranks"],
        "" if facts["ranks"] == 1 else "es", "" if len(windows) < 2 else
        "; frames drawn by %d processes at once (%s)" % (len(windows), window_list(windows))),
        ""]
    lines.append("Input point arrays: " + ", ".join("%s (%d)" % tuple(a) for a in facts["input_arrays"]))
    lines.append("Output point arrays: " + ", ".join("%s (%d)" % tuple(a) for a in facts["output_arrays"]))
    lines.append("Largest magnitude of %s in the input: %.6g; points: %d" % (
        facts["array"], facts["input_max_magnitude"], facts["points"]))
    lines.append("Magnitude range stored on %r: [%.6g, %.6g]" % ((facts["product"],) + tuple(facts["envelope"])))
    against = facts.get("deformation_to_model")
    lines.append("Deformation scale: x %.6g (the warp's%s; the legend shows the product's true values)" % (
        facts["deformation_scale"], "" if against is None else
        ", at which the largest displacement is %.3g times the model's diagonal" % against))
    lines.append("Surface drawn: %d points, largest magnitude there %.6g; arrows on %d of them, largest "
                 "magnitude there at rest %.6g" % (facts["surface_points"], facts["surface_max_magnitude"],
                                                   facts["arrow_points"], facts["arrow_rest_max_magnitude"]))
    lines.append("")
    header = "%5s  %8s  %-24s  %13s  %13s  %10s  %14s  %9s  %8s  %10s" % (
        "frame", "factor", "legend range", "max magnitude", "on arrows", "filter ms", "warp+arrows ms",
        "render ms", "write ms", "frame ms")
    lines.append(header)
    lines.append("-" * len(header))
    for f in facts["frames"]:
        shown = "%5d  %+8.4f  [%-10.4g, %-10.4g]  %13.6g  %13.6g" % (
            f["frame"], f["factor"], f["legend_range"][0], f["legend_range"][1], f["max_magnitude"],
            f["arrow_max_magnitude"])
        if "repeats" in f:
            lines.append(shown + "  the picture of frame %d" % f["repeats"])
        else:
            lines.append(shown + "  %10.3f  %14.3f  %9.3f  %8.3f  %10.3f" % (
                1000 * f["filter_seconds"], 1000 * f["warp_arrows_seconds"], 1000 * f["render_seconds"],
                1000 * f["write_seconds"], 1000 * f["frame_seconds"]))
    timing = facts["timing"]
    lines.append("")
    lines.append("Median per frame: filter %.3f ms of %.3f ms (%.1f%%)" % (
        1000 * timing["filter_median_seconds"], 1000 * timing["frame_median_seconds"],
        100 * timing["filter_share"]))
    lines.append("The cycle drawn, then the movies made from its pictures: " + ", ".join(
        "%.2f s" % s for s in timing["cycle_seconds"]) + "; drawings per frame: %g" % timing["draws_per_frame"])
    lines.append("")
    lines.append(facts["verdict"])
    with open(path, "w") as table:
        table.write("\n".join(lines) + "\n")


def write_results(folder, facts):
    with open(os.path.join(folder, "frames.json"), "w") as manifest:
        json.dump(facts, manifest, indent=2)
    write_table(os.path.join(folder, "table.txt"), facts)


class StagedFolder:
    """A folder written in a temporary place beside its destination and moved
    there only when complete and checked, so that a failed run leaves
    nothing half-written and an earlier result in place. The folder of a
    run whose checks failed is kept beside the destination instead, as
    DESTINATION.failed (see set_aside), so that nothing it made is lost."""

    def __init__(self, destination):
        self.destination = os.path.abspath(destination)
        self.failed = self.destination + ".failed"
        parent, name = os.path.split(self.destination)
        for place in (self.destination, self.failed):
            if os.path.exists(place) and not os.path.isdir(place):
                raise Failure("%s exists and is not a folder" % place)
        try:
            os.makedirs(parent, exist_ok=True)
            self.path = os.path.join(parent, ".%s.partial-%d" % (name, os.getpid()))
            os.mkdir(self.path)
        except OSError as error:
            raise Failure("cannot write into %s: %s" % (parent, error.strerror))

    def commit(self):
        """Moves the finished folder into place, replacing an earlier one."""
        self._move_to(self.destination)

    def set_aside(self):
        """Moves the finished folder of a run whose checks failed to
        DESTINATION.failed, replacing the folder an earlier failed run left
        there, and leaves the destination as it was; that place."""
        self._move_to(self.failed)
        return self.failed

    def _move_to(self, place):
        old = None
        if os.path.isdir(place):
            old = self.path.replace(".partial-", ".old-")
            os.rename(place, old)
        os.rename(self.path, place)
        if old:
            shutil.rmtree(old, ignore_errors=True)

    def discard(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def outcome(self, passed):
        """Commits the folder when the run `passed` its checks, and otherwise
        sets it aside and says so; the folder that holds the run's results."""
        if passed:
            self.commit()
            return self.destination
        kept = "%s is left as it was" % self.destination if os.path.isdir(self.destination) else \
            "nothing is written to %s" % self.destination
        place = self.set_aside()
        step("the checks failed: %s; this run's results are in %s" % (kept, place))
        return place
