"""Checks what the Dilatrix demo wrote: every picture there, none blank, one legend on all.

Run with pvpython on the demo's output folder:

    pvpython demo/check_demo_output.py demo-output

It reads the pictures themselves, not only the demo's own verdict: the colour
legend is compared pixel by pixel across frames, inside the strip that the
demo reserves for it (``legend_box`` in frames.json), and the legend ranges
the demo recorded must agree as well. Prints one line per finding and exits
with 1 when anything is wrong.
"""

import argparse
import json
import os
import struct
import sys
import zlib

import numpy
from vtkmodules.util.numpy_support import vtk_to_numpy
from vtkmodules.vtkIOImage import vtkPNGReader

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dilatrix_demo import DEFAULT_FACTORS, frame_name  # noqa: E402

# A rendered frame has a colour gradient in its legend and shaded geometry:
# far more colours than this. A blank or failed render has one or two.
MIN_DISTINCT_COLOURS = 64
# Share of the scene (the picture without the legend strip) that must differ
# from the background colour: the flat plate alone covers about a fifth.
MIN_SCENE_COVERAGE = 0.05


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_is_complete(path):
    """True when the file is a PNG whose chunks are all intact, from IHDR to IEND."""
    with open(path, "rb") as stream:
        data = stream.read()
    if not data.startswith(PNG_SIGNATURE):
        return False
    offset, first, last = len(PNG_SIGNATURE), None, None
    while offset + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        end = offset + 12 + length
        if end > len(data):
            return False
        (crc,) = struct.unpack(">I", data[end - 4:end])
        if zlib.crc32(data[offset + 4:end - 4]) != crc:
            return False
        first = first or kind
        last = kind
        offset = end
    return first == b"IHDR" and last == b"IEND" and offset == len(data)


def read_png(path):
    """The picture as a (rows, columns) array of packed colours, top row first; None if unreadable."""
    # VTK's reader crashes the process on a cut-off file, so only intact
    # files reach it.
    reader = vtkPNGReader()
    if not png_is_complete(path) or not reader.CanReadFile(path):
        return None
    reader.SetFileName(path)
    reader.Update()
    image = reader.GetOutput()
    columns, rows, _ = image.GetDimensions()
    channels = vtk_to_numpy(image.GetPointData().GetScalars()).astype(numpy.uint32)
    channels = channels.reshape(rows * columns, -1)
    # One integer per pixel makes colour comparisons and counts cheap.
    packed = numpy.zeros(rows * columns, dtype=numpy.uint32)
    for channel in range(channels.shape[1]):
        packed = (packed << 8) | channels[:, channel]
    # VTK stores the bottom row first.
    return packed.reshape(rows, columns)[::-1]


def distinct_colours(pixels):
    return len(numpy.unique(pixels))


def coverage(pixels):
    """Share of pixels that differ from the most common colour (the background)."""
    colours, counts = numpy.unique(pixels, return_counts=True)
    return float((pixels != colours[counts.argmax()]).mean())


def split_legend(pixels, box):
    """The legend strip and the rest of the picture (the scene), for a box in fractions."""
    rows, columns = pixels.shape
    left, top, right, bottom = box
    c0, c1 = int(round(left * columns)), int(round(right * columns))
    r0, r1 = int(round(top * rows)), int(round(bottom * rows))
    legend = pixels[r0:r1, c0:c1]
    scene = numpy.concatenate((pixels[:, :c0].ravel(), pixels[:, c1:].ravel()))
    return legend, scene


def check(directory, factors=DEFAULT_FACTORS, ranks=None):
    """The list of problems found in a demo output folder; empty when all is well.

    With `ranks`, the demo must also have run on that many processes.
    """
    problems = []
    manifest_path = os.path.join(directory, "frames.json")
    try:
        with open(manifest_path) as manifest:
            facts = json.load(manifest)
    except (OSError, ValueError) as error:
        return ["cannot read %s: %s" % (manifest_path, error)]
    box = facts.get("legend_box")
    if not (isinstance(box, list) and len(box) == 4):
        return ["%s names no legend_box" % manifest_path]
    recorded = {frame["factor"]: frame for frame in facts.get("frames", [])}
    if ranks is not None and facts.get("ranks") != ranks:
        problems.append("the demo ran on %s processes, not %d" % (facts.get("ranks"), ranks))

    legends = {}
    size = None
    for factor in factors:
        name = frame_name(factor)
        path = os.path.join(directory, name)
        if not os.path.isfile(path):
            problems.append("%s: missing" % name)
            continue
        pixels = read_png(path)
        if pixels is None:
            problems.append("%s: not a readable PNG" % name)
            continue
        if size is None:
            size = pixels.shape
        elif pixels.shape != size:
            problems.append("%s: size %s differs from %s" % (name, pixels.shape, size))
            continue
        legend, scene = split_legend(pixels, box)
        colours = distinct_colours(pixels)
        if colours < MIN_DISTINCT_COLOURS:
            problems.append("%s: blank (%d distinct colours)" % (name, colours))
            continue
        if distinct_colours(legend) < MIN_DISTINCT_COLOURS:
            problems.append("%s: no colour legend in its strip" % name)
        shown = coverage(scene)
        if shown < MIN_SCENE_COVERAGE:
            problems.append("%s: blank scene (%.1f%% drawn)" % (name, 100.0 * shown))
        legends[factor] = legend
        if factor not in recorded:
            problems.append("%s: no legend range recorded in frames.json" % name)

    if legends:
        first_factor = min(legends)
        for factor, legend in sorted(legends.items()):
            changed = float((legend != legends[first_factor]).mean())
            if changed:
                problems.append("legend of %s differs from that of %s in %.1f%% of its pixels" % (
                    frame_name(factor), frame_name(first_factor), 100.0 * changed))

    ranges = {f: tuple(recorded[f]["legend_range"]) for f in factors if f in recorded}
    for low, high in ranges.values():
        if not (numpy.isfinite(low) and numpy.isfinite(high) and low < high):
            problems.append("legend range [%g, %g] is not a proper interval" % (low, high))
            break
    if len(set(ranges.values())) > 1:
        problems.append("recorded legend ranges differ: " + ", ".join(
            "%+.2f: [%g, %g]" % ((f,) + r) for f, r in sorted(ranges.items())))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", help="the demo's output folder")
    parser.add_argument("--ranks", type=int, help="number of MPI processes the demo must have run on")
    arguments = parser.parse_args()
    problems = check(arguments.folder, ranks=arguments.ranks)
    for problem in problems:
        print("FAIL " + problem)
    if problems:
        return 1
    print("ok   %d pictures present, none blank, one legend on all of them" % len(DEFAULT_FACTORS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
