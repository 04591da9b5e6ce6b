"""The cycle's animated picture, as ffmpeg maps it to its palette and as
ImageMagick alone does where ffmpeg is missing.

Run with pvpython:

    pvpython tests/demo/check_gif.py DEMO_OUTPUT SCRATCH --frames N

The demo's cycle.gif, and one made again from the demo's pictures in
SCRATCH by ImageMagick alone, must each loop forever, hold one frame per
picture lasting one cycle in all (to a hundredth of a second a frame, the
GIF's unit of time), and show the pictures in at most GIF_COLOURS colours,
each colour of the pictures drawn alike on every frame, so that the legend
holds still. The demo's, mapped by ffmpeg, must draw every pixel in the
palette's colour nearest to the picture's; ImageMagick's only comes near.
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


def faults(gif, pictures, scratch, nearest):
    """What is wrong with `gif` as the animated picture of `pictures`."""
    found = []
    if loop_count(gif) != 0:
        found.append("it loops %s times, not forever" % loop_count(gif))
    shown, delays = shown_frames(gif, scratch)
    if len(shown) != len(pictures):
        return found + ["it holds %d frames for %d pictures" % (len(shown), len(pictures))]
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
    return found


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
    failures = []
    for name, gif, nearest in (("the demo's cycle.gif", os.path.join(arguments.folder, "cycle.gif"), True),
                               ("ImageMagick's alone", alone, False)):
        failures += ["%s: %s" % (name, fault) for fault in faults(gif, pictures, os.path.join(
            scratch, os.path.basename(gif) + ".frames"), nearest)]
    if failures:
        print("FAIL\n" + "\n".join(failures))
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    print("PASS: cycle.gif by ffmpeg and by ImageMagick alone: %d frames, one cycle, looping, at most %d colours, "
          "each picture's colour drawn alike on every frame, ffmpeg's the nearest" % (arguments.frames, GIF_COLOURS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
