"""Checks one animated cycle written by the demo or scripts/animate, frame by frame.

Run with pvpython on the output folder:

    pvpython animation/cycle_checks.py OUTPUT_FOLDER [--frames N] [--ranks N]

It reads the pictures themselves, not only the run's own verdict: every
frame must be there and drawn (its scene, without the legend strip and the
caption, covered as much as the size of the model in the picture asks: a
model at rest that the pictures of a large deformation show a few pixels
across is not judged), and the colour legend is compared pixel by pixel
across frames inside the strip reserved for it (``legend_box`` in
frames.json). From frames.json: the legend range of every frame must equal
the range envelope stored on the product; the factor and the largest
magnitude of frame k of N must follow sin(2 pi k / N) and |sin(2 pi k / N)|
times the largest magnitude of the input on the surface drawn, and so must
the largest magnitude of the product on the points the arrows are drawn
on, measured on the data drawn, times the mode shape's there at rest; the
movie and the animated picture must be there; on several ranks, every rank
must have held data. Prints one line per finding and exits with 1 when
anything is wrong.
"""

import argparse
import json
import math
import os
import struct
import sys
import zlib

import numpy
from vtkmodules.util.numpy_support import vtk_to_numpy
from vtkmodules.vtkIOImage import vtkPNGReader

# A rendered frame has a colour gradient in its legend and shaded geometry:
# far more colours than this. A blank or failed render has one or two.
MIN_DISTINCT_COLOURS = 64
# Share of the scene (the picture without the legend strip and the
# caption) that must differ from the background colour: the flat plate
# alone covers about a fifth, a slender beam standing in the picture a few
# hundredths. That holds for a model whose box's diagonal spans at least
# FULL_COVERAGE_SPAN of the picture's height, as a fitted camera shows it
# at the automatic deformation scale; a smaller one (at a scale of the
# user's whose displacements dwarf the model, the model at rest in the
# picture of the whole cycle) must cover that share times the square of
# its span's part of it. A model spanning fewer than MIN_JUDGED_PIXELS is
# too small to tell drawn from missing, and its frame is not judged so.
MIN_SCENE_COVERAGE = 0.01
FULL_COVERAGE_SPAN = 0.5
MIN_JUDGED_PIXELS = 10
# The factor is computed in double precision; this allows for the rounding
# of sin.
TOLERANCE = 1e-9
# The product is held in the input array's value type: its largest
# magnitude may differ from |factor| x the input's by the rounding of that
# type, relative to the input's largest magnitude, or for integers by the
# rounding of each component to a whole number (at most sqrt(3) / 2).
MAGNITUDE_TOLERANCE = {"float64": (1e-9, 0.0), "float32": (1e-6, 0.0), "integer": (1e-9, 0.87)}


def frame_name(index):
    """File name of one frame of the cycle, as the animation writes it."""
    return "frame_%04d.png" % index


# What the movie files begin with: an Ogg page, a GIF header.
MOVIES = {"cycle.ogv": b"OggS", "cycle.gif": b"GIF8"}
# An MP4 file begins with its file-type box: a 4-byte size, then "ftyp".
MP4_SIGNATURE = (4, b"ftyp")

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


def read_colours(path):
    """The picture's red, green and blue as a (rows, columns, 3) array of
    integers, top row first; None if unreadable."""
    reader = vtkPNGReader()
    if not png_is_complete(path) or not reader.CanReadFile(path):
        return None
    reader.SetFileName(path)
    reader.Update()
    image = reader.GetOutput()
    columns, rows, _ = image.GetDimensions()
    values = vtk_to_numpy(image.GetPointData().GetScalars()).reshape(rows, columns, -1)
    return values[::-1, :, :3].astype(numpy.int32)


def distinct_colours(pixels):
    return len(numpy.unique(pixels))


def coverage(pixels):
    """Share of pixels that differ from the most common colour (the background)."""
    colours, counts = numpy.unique(pixels, return_counts=True)
    return float((pixels != colours[counts.argmax()]).mean())


def pixel_box(pixels, box):
    """Rows and columns (r0, r1, c0, c1) of a box in fractions (left, top, right, bottom)."""
    rows, columns = pixels.shape
    left, top, right, bottom = box
    return (max(0, int(round(top * rows))), max(0, int(round(bottom * rows))),
            max(0, int(round(left * columns))), max(0, int(round(right * columns))))


def split_legend(pixels, box, caption=None):
    """The legend strip and the rest of the picture (the scene), for a box
    in fractions; with `caption`, a box in fractions too, the scene leaves
    that out as well."""
    r0, r1, c0, c1 = pixel_box(pixels, box)
    legend = pixels[r0:r1, c0:c1]
    drawn = numpy.ones(pixels.shape, dtype=bool)
    drawn[:, c0:c1] = False
    if caption:
        q0, q1, d0, d1 = pixel_box(pixels, caption)
        drawn[q0:q1, d0:d1] = False
    return legend, pixels[drawn]


def drawn_span(facts, record):
    """How much of the picture's height the diagonal of the box of the
    model drawn in a frame (its record's drawn_bounds) spans, as the
    camera recorded shows it at its focal distance; None where the
    records do not say."""
    bounds, camera = record.get("drawn_bounds"), facts.get("camera") or {}
    try:
        distance = math.dist(camera["CameraPosition"], camera["CameraFocalPoint"])
        height = 2.0 * distance * math.tan(math.radians(camera["CameraViewAngle"]) / 2.0)
        size = math.sqrt(sum((bounds[2 * a + 1] - bounds[2 * a]) ** 2 for a in range(3)))
    except (KeyError, TypeError, IndexError):
        return None
    return size / height if height > 0 else None


def least_coverage(span, rows):
    """The share of the scene a model spanning `span` of a picture of
    `rows` rows must cover (see MIN_SCENE_COVERAGE); None where it is too
    small to be judged."""
    if span is None:
        return MIN_SCENE_COVERAGE
    if span * rows < MIN_JUDGED_PIXELS:
        return None
    return MIN_SCENE_COVERAGE * min(1.0, span / FULL_COVERAGE_SPAN) ** 2


def check_pictures(directory, facts, indices):
    """Checks the pictures of the frames `indices`, each on its own:
    {frame: {"problems": [...], "shape": [rows, columns] or None}}, and
    {frame: legend strip} of those whose legend can be compared. A process
    drawing some of a cycle's frames checks its own this way, as soon as
    they are drawn; gather_checks judges the whole cycle from them."""
    box, caption = facts.get("legend_box"), facts.get("caption_box")
    records = {r.get("frame"): r for r in facts.get("frames", []) if isinstance(r, dict)}
    checks, legends = {}, {}
    for index in indices:
        name = frame_name(index)
        found = checks[index] = {"problems": [], "shape": None, "legend": False}
        path = os.path.join(directory, name)
        if not os.path.isfile(path):
            found["problems"].append("%s: missing" % name)
            continue
        pixels = read_png(path)
        if pixels is None:
            found["problems"].append("%s: not a readable PNG" % name)
            continue
        found["shape"] = list(pixels.shape)
        legend, scene = split_legend(pixels, box, caption)
        colours = distinct_colours(pixels)
        if colours < MIN_DISTINCT_COLOURS:
            found["problems"].append("%s: blank (%d distinct colours)" % (name, colours))
            continue
        if distinct_colours(legend) < MIN_DISTINCT_COLOURS:
            found["problems"].append("%s: no colour legend in its strip" % name)
        shown, least = coverage(scene), least_coverage(drawn_span(facts, records.get(index, {})), pixels.shape[0])
        if least is not None and shown < least:
            found["problems"].append("%s: blank scene (%.2g%% drawn, at least %.2g%% expected)" % (
                name, 100.0 * shown, 100.0 * least))
        legends[index] = legend
        found["legend"] = True
    return checks, legends


def gather_checks(checks, legends, problems):
    """What check_pictures found of every frame of a cycle ({frame: ...},
    however many processes found it), in frame order, into `problems`:
    with the pictures whose size differs from the first's, and the legends
    that differ from the first one's."""
    size = None
    for index in sorted(checks):
        found = checks[index]
        if found["shape"] is not None and size is None:
            size = found["shape"]
        elif found["shape"] is not None and found["shape"] != size:
            problems.append("%s: size %s differs from %s" % (frame_name(index), tuple(found["shape"]), tuple(size)))
            legends.pop(index, None)
            continue
        problems.extend(found["problems"])
        if found["legend"] and index not in legends:
            problems.append("%s: its legend strip was checked but never reached the comparison" % frame_name(index))
    if legends:
        first = min(legends)
        for index, legend in sorted(legends.items()):
            changed = float((legend != legends[first]).mean())
            if changed:
                problems.append("legend of %s differs from that of %s in %.1f%% of its pixels" % (
                    frame_name(index), frame_name(first), 100.0 * changed))


def check_frames(directory, facts, problems):
    """Checks every picture of the cycle, into `problems`."""
    gather_checks(*check_pictures(directory, facts, range(facts["frame_count"])), problems)


def check_records(facts, problems):
    """Checks the per-frame records against the cycle and the stored envelope."""
    count = facts["frame_count"]
    records = {r.get("frame"): r for r in facts.get("frames", [])}
    if sorted(records) != list(range(count)):
        problems.append("frames.json records frames %s, not 0 to %d" % (sorted(records), count - 1))
    envelope = facts.get("envelope")
    # The product is taken on the surface drawn, where a solid may move
    # less than inside.
    largest = facts.get("surface_max_magnitude", math.nan)
    dilatrix = facts.get("producer") == "Dilatrix"
    if dilatrix and not (isinstance(envelope, list) and len(envelope) == 2 and envelope[0] < envelope[1]):
        problems.append("no proper range envelope recorded: %s" % envelope)
        envelope = None
    rest = facts.get("arrow_rest_max_magnitude")
    if not (isinstance(rest, (int, float)) and rest > 0):
        problems.append("no magnitude of the arrows' points at rest recorded: %s" % rest)
        rest = None
    ranges = {}
    for index, record in sorted(records.items()):
        if not isinstance(index, int) or not 0 <= index < count:
            continue
        name = frame_name(index)
        low, high = record["legend_range"]
        ranges[index] = (low, high)
        if not (math.isfinite(low) and math.isfinite(high) and low < high):
            problems.append("%s: legend range [%g, %g] is not a proper interval" % (name, low, high))
        elif dilatrix and envelope and [low, high] != envelope:
            problems.append("%s: legend range [%g, %g] is not the stored range [%g, %g]" % (
                name, low, high, envelope[0], envelope[1]))
        phase = 2.0 * math.pi * index / count
        if abs(record["factor"] - math.sin(phase)) > TOLERANCE:
            problems.append("%s: factor %g, not sin(2 pi %d/%d) = %g" % (
                name, record["factor"], index, count, math.sin(phase)))
        expected = abs(math.sin(phase)) * largest
        relative, absolute = MAGNITUDE_TOLERANCE.get(facts.get("value_type"), MAGNITUDE_TOLERANCE["float64"])
        if not abs(record["max_magnitude"] - expected) <= relative * largest + absolute:
            problems.append("%s: largest magnitude %g, not |sin(2 pi %d/%d)| x %g = %g" % (
                name, record["max_magnitude"], index, count, largest, expected))
        if rest is not None:
            drawn = record.get("arrow_max_magnitude", math.nan)
            if not abs(drawn - abs(math.sin(phase)) * rest) <= relative * rest + absolute:
                problems.append("%s: largest magnitude on the arrows %g, not |sin(2 pi %d/%d)| x %g = %g" % (
                    name, drawn, index, count, rest, abs(math.sin(phase)) * rest))
    if len(set(ranges.values())) > 1:
        problems.append("recorded legend ranges differ: " + ", ".join(
            "%d: [%g, %g]" % ((i,) + r) for i, r in sorted(ranges.items())[:8]))


def check(directory, frames=None, ranks=None, pictures_checked=False):
    """The list of problems found in an output folder; empty when all is well.

    With `frames`, the cycle must have that many frames; with `ranks`, the
    run must have used that many processes. With `pictures_checked`, the
    pictures were checked as check_frames checks them while the movies were
    made, and frames.json's "picture_problems" holds what was found.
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
    if not isinstance(facts.get("frame_count"), int) or facts["frame_count"] < 1:
        return ["%s names no frame_count" % manifest_path]
    if frames is not None and facts["frame_count"] != frames:
        problems.append("the cycle has %d frames, not %d" % (facts["frame_count"], frames))
    if ranks is not None and facts.get("ranks") != ranks:
        problems.append("the run used %s processes, not %d" % (facts.get("ranks"), ranks))
    per_rank = facts.get("points_per_rank")
    if facts.get("ranks", 1) > 1 and not (isinstance(per_rank, list) and len(per_rank) == facts["ranks"]
                                          and all(points > 0 for points in per_rank)):
        problems.append("not every rank held data: points per rank %s" % per_rank)
    movies = [(movie, 0, signature) for movie, signature in MOVIES.items()]
    if facts.get("mp4_movie"):
        movies.append((facts["mp4_movie"],) + MP4_SIGNATURE)
    for movie, offset, signature in movies:
        path = os.path.join(directory, movie)
        try:
            with open(path, "rb") as stream:
                start = stream.read(offset + len(signature))[offset:]
        except OSError:
            problems.append("%s: missing" % movie)
            continue
        if start != signature or os.path.getsize(path) < 1024:
            problems.append("%s: not a movie of that kind" % movie)
    if pictures_checked and isinstance(facts.get("picture_problems"), list):
        problems.extend(facts["picture_problems"])
    else:
        check_frames(directory, facts, problems)
    check_records(facts, problems)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", help="the output folder")
    parser.add_argument("--frames", type=int, help="number of frames the cycle must have")
    parser.add_argument("--ranks", type=int, help="number of MPI processes the run must have used")
    arguments = parser.parse_args()
    problems = check(arguments.folder, frames=arguments.frames, ranks=arguments.ranks)
    for problem in problems:
        print("FAIL " + problem)
    if problems:
        return 1
    print("ok   every frame present and drawn, one legend on all, equal to the stored range; "
          "magnitudes follow the cycle; movies present")
    return 0


if __name__ == "__main__":
    sys.exit(main())
