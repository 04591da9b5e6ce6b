"""The cycle's animated picture, as ffmpeg maps it to its palette and as
ImageMagick alone does where ffmpeg is missing.

Run with pvpython:

    pvpython tests/demo/check_gif.py DEMO_OUTPUT SCRATCH --frames N

The demo's cycle.gif, and one made again from the demo's pictures in
SCRATCH by ImageMagick alone, must each loop forever, hold one frame per
picture lasting one cycle in all (to a hundredth of a second a frame, the
GIF's unit of time), and show the pictures in at most GIF_COLOURS colours,
each colour of the pictures drawn alike on every frame, so that the legend
holds still. The demo's, mapped by ffmpeg, must stray from the pictures'
colours on average no more than ImageMagick's does (by MEAN_ERROR_SHARE),
and where ffmpeg maps in RGB (before ffmpeg 6, as on Debian 12) draw every
pixel in the palette's colour nearest to the picture's, which ImageMagick's
remap does not always find; ffmpeg 6 and later take the nearest as the eye
sees it (in the OkLab colour space), a little farther in RGB.
"""

import argparse
import os
import shutil
import subprocess
import sys

import numpy

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "animation"))
from cycle_checks import frame_name, read_colours  # noqa: E402
from outputs import FRAMES_PER_SECOND, GIF_COLOURS, write_gif  # noqa: E402

# How much farther from the pictures' colours, on average over the pixels,
# ffmpeg's animated picture may lie than ImageMagick's (ffmpeg 7's
# perceptual mapping lies about 6 % farther in RGB on plasma noise, ffmpeg
# 5's nearer); a palette given in another order or a wrong colour
# mapping lies several times farther.
MEAN_ERROR_SHARE = 1.25
# The first ffmpeg whose paletteuse takes the nearest colour in OkLab, not RGB.
PERCEPTUAL_FFMPEG = 6


def ffmpeg_major():
    """The major version of the ffmpeg on PATH."""
    line = subprocess.run(["ffmpeg", "-version"], capture_output=True, text=True, check=True).stdout.split("\n")[0]
    digits = line.split()[2].split(".")[0] if len(line.split()) > 2 else ""
    return int(digits) if digits.isdigit() else PERCEPTUAL_FFMPEG


def loop_count(path):
    """The GIF's loop count (0: forever), None without one."""
    with open(path, "rb") as stream:
        data = stream.read()
    at = data.find(b"NETSCAPE2.0")
    if at < 0 or data[at + 11:at + 13] != b"\x03\x01":
        return None
    return int.from_bytes(data[at + 13:at + 15], "little")


def shown_frames(gif, scratch):
    """The GIF's frames as a viewer shows them (ImageMagick coalesces
    each onto those before it), and their delays in hundredths of a second."""
    os.makedirs(scratch)
    subprocess.run(["convert", gif, "-coalesce", os.path.join(scratch, "shown_%04d.png")], check=True)
    names = sorted(name for name in os.listdir(scratch) if name.startswith("shown_"))
    delays = subprocess.run(["identify", "-format", "%T\n", gif], capture_output=True, text=True, check=True)
    return [read_colours(os.path.join(scratch, name)) for name in names], [int(d) for d in delays.stdout.split()]


def packed(pixels):
    return (pixels[..., 0] << 16) | (pixels[..., 1] << 8) | pixels[..., 2]


def mean_error(gif_frames, pictures):
    """How far, on average over the pixels, the GIF's colours lie from the pictures' (RGB distance)."""
    return float(numpy.mean([numpy.sqrt(((shown - drawn) ** 2).sum(axis=-1)).mean()
                             for shown, drawn in zip(gif_frames, pictures)]))


def faults(gif, pictures, scratch, nearest):
    """What is wrong with `gif` as the animated picture of `pictures`, and
    how far its colours lie from theirs on average."""
    found = []
    if loop_count(gif) != 0:
        found.append("it loops %s times, not forever" % loop_count(gif))
    shown, delays = shown_frames(gif, scratch)
    if len(shown) != len(pictures):
        return found + ["it holds %d frames for %d pictures" % (len(shown), len(pictures))], None
    cycle = 100.0 * len(pictures) / FRAMES_PER_SECOND
    if abs(sum(delays) - cycle) > len(pictures):
        found.append("its frames last %d hundredths of a second in all, not about %g" % (sum(delays), cycle))
    drawn = numpy.concatenate([packed(p).ravel() for p in pictures])
    seen = numpy.concatenate([packed(s).ravel() for s in shown])
    palette = numpy.unique(seen)
    if len(palette) > GIF_COLOURS:
        found.append("it shows %d colours, more than %d" % (len(palette), GIF_COLOURS))
    # Each colour of the pictures with each colour it is drawn in.
    pairs = numpy.unique((drawn.astype(numpy.int64) << 24) | seen)
    pictured, painted = pairs >> 24, pairs & 0xffffff
    if len(pairs) != len(numpy.unique(pictured)):
        found.append("%d colours of the pictures are drawn in more than one colour" % (
            len(pairs) - len(numpy.unique(pictured))))
    if nearest:
        def rgb(values):
            return numpy.stack([(values >> 16) & 255, (values >> 8) & 255, values & 255], axis=-1)
        best = ((rgb(pictured)[:, None, :] - rgb(palette)[None, :, :]) ** 2).sum(axis=2).min(axis=1)
        farther = int((((rgb(pictured) - rgb(painted)) ** 2).sum(axis=1) > best).sum())
        if farther:
            found.append("%d colours of the pictures are drawn in a palette colour not the nearest" % farther)
    return found, mean_error(shown, pictures)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", help="the demo's output")
    parser.add_argument("scratch")
    parser.add_argument("--frames", type=int, required=True)
    arguments = parser.parse_args()
    scratch = os.path.abspath(arguments.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    pictures = [read_colours(os.path.join(arguments.folder, frame_name(i))) for i in range(arguments.frames)]
    copies = os.path.join(scratch, "pictures")
    os.makedirs(copies)
    for index in range(arguments.frames):
        shutil.copy(os.path.join(arguments.folder, frame_name(index)), copies)
    alone = os.path.join(scratch, "imagemagick.gif")
    write_gif(copies, arguments.frames, alone)
    failures, errors = [], {}
    in_rgb = ffmpeg_major() < PERCEPTUAL_FFMPEG
    for name, gif, nearest in (("the demo's cycle.gif", os.path.join(arguments.folder, "cycle.gif"), in_rgb),
                               ("ImageMagick's alone", alone, False)):
        found, errors[name] = faults(gif, pictures, os.path.join(scratch, os.path.basename(gif) + ".frames"),
                                     nearest)
        failures += ["%s: %s" % (name, fault) for fault in found]
    ffmpeg_error, imagemagick_error = errors["the demo's cycle.gif"], errors["ImageMagick's alone"]
    if ffmpeg_error is not None and imagemagick_error is not None \
            and ffmpeg_error > MEAN_ERROR_SHARE * imagemagick_error:
        failures.append("the demo's cycle.gif lies %.2f from the pictures' colours on average, ImageMagick's %.2f" % (
            ffmpeg_error, imagemagick_error))
    if failures:
        print("FAIL\n" + "\n".join(failures))
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    print("PASS: cycle.gif by ffmpeg and by ImageMagick alone: %d frames, one cycle, looping, at most %d colours, "
          "each picture's colour drawn alike on every frame; on average %.2f from the pictures' colours by ffmpeg "
          "(%s), %.2f by ImageMagick" % (arguments.frames, GIF_COLOURS, ffmpeg_error,
                                         "each the nearest" if in_rgb else "mapped as the eye sees them",
                                         imagemagick_error))
    return 0


if __name__ == "__main__":
    sys.exit(main())
