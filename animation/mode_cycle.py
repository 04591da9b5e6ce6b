"""One cycle of a mode shape through ParaView's own animation machinery.

Shared by the demo (demo/dilatrix_demo.py, on the sample plate) and by
scripts/animate (animation/animate.py, on a user's file); both run under pvbatch.

The scene: the surface of the input is extracted once, at rest (all that is
drawn of a solid is its surface, and the warp moves the surface's points as
it moves the solid's); Dilatrix scales the chosen three-component point
array on it, the points move by the product as Warp By Vector moves them
(by its compiled form, or in numpy, see warp_by), arrows show it
on a fixed sample of points chosen once on the model at rest, both coloured
by its magnitude under a colour legend. An animation track on the filter's
Scale Factor with a Sinusoid keyframe swings the factor as sin(2 pi t) over
the scene's time t from 0 to 1; SaveAnimation draws and writes one period,
N frames at t = k / N, as PNG pictures; the Ogg Theora movie and (with
ImageMagick) the animated GIF are made from those pictures.

A Python cue that ticks after the track brings every frame up to date by
hand, so that the time of each stage can be told apart (the filter's update,
then warp and arrows; the drawing is timed on the render window), rescales
the legend to the data range as ParaView does on every frame, and records
what the frame shows: the factor, the legend range, the largest magnitude
of the product and that of the arrows drawn.
"""

import inspect
import json
import math
import os
import shutil
import subprocess
import sys
import threading
import time

from paraview.simple import *  # noqa: F401,F403 - the names the plug-in's users see
from paraview import servermanager
from paraview.simple import _DisableFirstRenderCameraReset
from vtkmodules.vtkCommonCore import vtkCommand, vtkOutputWindow
from vtkmodules.vtkIOImage import vtkPNGReader
from vtkmodules.vtkIOLegacy import vtkGenericDataObjectReader, vtkGenericDataObjectWriter
from vtkmodules.vtkIOOggTheora import vtkOggTheoraWriter
from vtkmodules.vtkRenderingCore import vtkTextProperty, vtkTextRenderer
import vtkmodules.vtkRenderingFreeType  # noqa: F401 - the text renderer that measures the caption

import frame_windows
from cycle_checks import frame_name

DEFAULT_FRAMES = 24
# Frame k of N shows the factor sin(2 pi k / N): two frames would show the
# mode at rest only (sin 0 and sin pi).
MIN_FRAMES, MAX_FRAMES = 3, 1000
FRAMES_PER_SECOND = 12

# Picture layout. The colour legend sits in the right-hand strip, which the
# camera keeps clear of the scene, so the strip looks the same on every frame
# exactly when the legend does; LEGEND_BOX (left, top, right, bottom, as
# fractions of the picture) is that strip, for the output check.
IMAGE_SIZE = (1000, 600)
LEGEND_POSITION = (0.89, 0.12)
LEGEND_LENGTH = 0.76
LEGEND_BOX = (0.84, 0.0, 1.0, 1.0)
# Share of the picture's width left free for the legend strip, with a margin.
SCENE_WIDTH = 0.80
# The caption in the upper-left corner, as ParaView places a text there:
# this share of the view's width and height in from the corner, in a box
# its padding wider than the text. The fitted camera keeps the model this
# many pixels clear of that box.
CORNER_INSET = 0.01
CAPTION_CLEARANCE = 4

# The directions a fitted camera looks along, with the picture's up: by
# the side of the model it looks from ("+x": from the +x side, towards -x),
# or isometric, from the +x, +y, +z corner with z up. The longest arrow is
# ARROW_SHARE of the input's diagonal.
VIEWS = {
    "isometric": ((-1.0, -1.0, -1.0), (0.0, 0.0, 1.0)),
    "+x": ((-1.0, 0.0, 0.0), (0.0, 0.0, 1.0)),
    "-x": ((1.0, 0.0, 0.0), (0.0, 0.0, 1.0)),
    "+y": ((0.0, -1.0, 0.0), (0.0, 0.0, 1.0)),
    "-y": ((0.0, 1.0, 0.0), (0.0, 0.0, 1.0)),
    "+z": ((0.0, 0.0, -1.0), (0.0, 1.0, 0.0)),
    "-z": ((0.0, 0.0, 1.0), (0.0, 1.0, 0.0)),
}
DEFAULT_VIEW = "isometric"
ARROW_SHARE = 0.1

# Unless a scale is given, the warp shows the largest displacement, at
# |factor| = 1, as this share of the undeformed model's bounding-box
# diagonal, as finite-element post-processors do: mode shapes are
# normalised (to unit mass, say), so their true size says nothing.
DEFORMATION_SHARE = 0.1

# Arrows stand on about this many points, spread evenly over the model at
# rest whatever its mesh: one point in each cube of a grid whose spacing is
# chosen so that about this many cubes hold a point of the model, which
# follows the model's shape (a plate's surface, a beam's length).
ARROW_POINTS = 300
# The point array that marks those points on the model at rest, holding the
# magnitude of the mode shape there (-1 on the other points); it follows
# them through Dilatrix and the warp. Named like ParaView's own bookkeeping
# arrays, which are not listed to users.
ARROW_MARK = "vtkDilatrixArrowPoints"
# A field array of the marked model: the mode shape's largest magnitude on
# it over every rank, what the product's largest follows frame by frame.
DRAWN_LARGEST = "vtkDilatrixLargestMagnitude"
# The spacing is searched on at most this many of the model's points, taken
# at an even stride: each of some hundreds of cubes then still holds
# hundreds of them, so the count is that of the whole model.
ARROW_SEARCH_POINTS = 100000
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


def step(message):
    """Prints one progress line at once, so a user sees where the run is."""
    print("==> " + message, flush=True)


class Failure(Exception):
    """A run that cannot go on; its text is the one line the user sees."""


def base_name(array):
    """The name Dilatrix gives its product: the part before the last '[',
    trailing blanks removed, for names with a bracketed suffix."""
    return array[:array.rfind("[")].rstrip() if "[" in array else array


class ErrorCounter:
    """Counts the errors VTK reports in this process, inside a with block.
    (An observer left installed would be called while Python shuts down.)"""

    def __enter__(self):
        self.count = 0
        self.window = vtkOutputWindow.GetInstance()
        self.tag = self.window.AddObserver(vtkCommand.ErrorEvent, self._seen)
        return self

    def __exit__(self, *_):
        self.window.RemoveObserver(self.tag)

    def _seen(self, *_):
        self.count += 1


def require_display():
    """Debian's pvbatch draws through X even off screen, and without a display
    it aborts the whole process at the first picture, leaving its output
    half-written: refuse to start instead."""
    if not os.environ.get("DISPLAY"):
        raise Failure("no display to draw in (DISPLAY is not set): run this under animation/run_headless.py, "
                      "as scripts/demo and scripts/animate do")


def load_dilatrix(path, names, folders=None):
    """Loads the plug-in into this process, adding its constructor to
    `names`, and the compiled Warp By Vector from the first of the plugins
    `folders` that holds it (default: the one the plug-in lies in, where
    the build and the install put it); without it, says so."""
    if not os.path.isfile(path):
        raise Failure("no plug-in at %s (build it first: scripts/build)" % path)
    try:
        LoadPlugin(path, remote=False, ns=names)
    except RuntimeError as error:
        raise Failure("ParaView could not load %s (%s); the message above says why" % (path, error))
    if "Dilatrix" not in names:
        raise Failure("%s loaded, but it offers no Dilatrix filter" % path)
    # The compiled Warp By Vector is a plug-in of its own, in a folder of
    # its own; without it the frames are warped in numpy.
    if folders is None:
        folders = [os.path.dirname(os.path.dirname(os.path.abspath(path)))]
    places = [os.path.join(folder, "DilatrixWarp", "DilatrixWarp.so") for folder in folders]
    warp = next((place for place in places if os.path.isfile(place)), None)
    if warp is None:
        step("no compiled Warp By Vector at %s: the points are moved in numpy instead, slower on a large model"
             % " or ".join(places))
        return
    step("loading the compiled Warp By Vector " + warp)
    try:
        LoadPlugin(warp, remote=False, ns=globals())
    except RuntimeError as error:
        step("could not load it (%s): the points are moved in numpy instead" % error)


def point_arrays(proxy):
    """(name, number of components) of a pipeline object's point arrays,
    ParaView's own bookkeeping arrays (vtkGhostType and the like) left out."""
    info = proxy.GetDataInformation().GetPointDataInformation()
    arrays = (info.GetArrayInformation(i) for i in range(info.GetNumberOfArrays()))
    return [(a.GetName(), a.GetNumberOfComponents()) for a in arrays
            if not a.GetName().startswith("vtk")]


def ranks():
    """Number of processes this run's data is spread over."""
    return servermanager.vtkProcessModule.GetProcessModule().GetNumberOfLocalPartitions()


def points_per_rank(proxy):
    """Number of points of the object's output on each rank, from ParaView's
    own filters: every point tagged with its rank, then a histogram of the tags."""
    count = ranks()
    # ParaView 5.12 replaced Process Id Scalars ("ProcessId") by Process Ids
    # ("PointProcessIds") and warns about the old one.
    if "ProcessIds" in globals():
        tagged, tag = ProcessIds(Input=proxy), "PointProcessIds"
    else:
        tagged, tag = ProcessIdScalars(Input=proxy), "ProcessId"
    histogram = Histogram(Input=tagged, SelectInputArray=["POINTS", tag], BinCount=count,
                          UseCustomBinRanges=1, CustomBinRanges=[-0.5, count - 0.5])
    table = servermanager.Fetch(histogram)
    values = table.GetRowData().GetArray("bin_values")
    counts = [int(values.GetValue(rank)) for rank in range(count)]
    Delete(histogram)
    Delete(tagged)
    return counts


def product_of(source, array, plain):
    """The object that scales `array`: Dilatrix, or with `plain` ParaView's
    Calculator, which stores no range envelope (for comparison)."""
    if plain:
        calculator = Calculator(Input=source)
        calculator.ResultArrayName = base_name(array)
        calculator.Function = '0 * "%s"' % array
        return calculator
    dilatrix = Dilatrix(Input=source)  # noqa: F405 - added by load_dilatrix
    dilatrix.VectorField = ["POINTS", array]
    return dilatrix


def diagonal(source):
    """Length of the diagonal of the undeformed input's bounding box."""
    bounds = source.GetDataInformation().GetBounds()
    return math.sqrt(sum((bounds[2 * a + 1] - bounds[2 * a]) ** 2 for a in range(3)))


def share_scale(source, array, share):
    """The scale at which the largest magnitude of `array` is `share` of the
    input's diagonal (1 where either is zero)."""
    size, largest = diagonal(source), source.PointData[array].GetRange(-1)[1]
    return share * size / largest if largest > 0 and size > 0 else 1.0


def arrow_scale(source, array):
    """Arrow scale at which the longest arrow is ARROW_SHARE of the input's diagonal."""
    return share_scale(source, array, ARROW_SHARE)


def deformation_scale(source, array, scale=None, share=DEFORMATION_SHARE):
    """The warp's scale: `scale` when given (1 is true scale), otherwise the
    one that shows the largest displacement as `share` of the diagonal."""
    return scale if scale is not None else share_scale(source, array, share)


def drawn_against_model(source, array, deformation):
    """The largest displacement of `array` at the warp's scale `deformation`
    over the diagonal of the input's bounding box (infinite for a model
    without extent)."""
    size, largest = diagonal(source), source.PointData[array].GetRange(-1)[1]
    return deformation * largest / size if size > 0 else math.inf


def given_scale_line(source, array, deformation):
    """The line that says what a scale of the user's draws: the largest
    displacement against the model's size, and what the pictures then show."""
    ratio = drawn_against_model(source, array, deformation)
    line = "deformation scale x %.3g (given): the largest displacement, %.6g, is drawn at %.3g times the " \
        "model's size (its diagonal, %.6g)" % (deformation, source.PointData[array].GetRange(-1)[1], ratio,
                                               diagonal(source))
    if ratio > 1:
        return line + "; the pictures hold the whole cycle, so the model at rest is small in them"
    if ratio < 0.01:
        return line + ": the model hardly moves in the pictures"
    return line


# VTK's type codes of the floating-point value types.
VALUE_TYPES = {10: "float32", 11: "float64"}


def value_type(proxy, name):
    """"float32", "float64" or "integer": how precisely the product's values are held."""
    info = proxy.GetDataInformation().GetPointDataInformation().GetArrayInformation(name)
    return VALUE_TYPES.get(info.GetDataType(), "integer") if info else "float64"


def set_factor(product, array, factor, plain):
    if plain:
        product.Function = '%r * "%s"' % (factor, array)
    else:
        product.ScaleFactor = factor


def leaves(data):
    """The data sets of a data object: the blocks of a composite one, else
    itself. (Also put in front of Programmable Filter scripts.)"""
    if data is None or not data.IsA("vtkCompositeDataSet"):
        return [data]
    found, blocks = [], data.NewIterator()
    blocks.InitTraversal()
    while not blocks.IsDoneWithTraversal():
        found.append(blocks.GetCurrentDataObject())
        blocks.GoToNextItem()
    return found


def replace_blocks(source, output, change):
    """Makes `output` `source` with each of its data sets replaced by
    change(data set): a composite data set block by block, its structure
    kept. (Put in front of Programmable Filter scripts.)"""
    if not source.IsA("vtkCompositeDataSet"):
        output.ShallowCopy(change(source))
        return
    output.ShallowCopy(source)
    blocks = output.NewIterator()
    blocks.InitTraversal()
    while not blocks.IsDoneWithTraversal():
        output.SetDataSet(blocks, change(blocks.GetCurrentDataObject()))
        blocks.GoToNextItem()


def block_script(script):
    """A Programmable Filter script with leaves and replace_blocks defined
    in front of it."""
    return inspect.getsource(leaves) + inspect.getsource(replace_blocks) + script


# Keeps the blocks of a composite data set that lack the array (by name,
# among the point arrays), and empties the others.
STILL_PARTS_SCRIPT = """
def still(block):
    if block is not None and block.GetPointData().GetArray(%(array)r) is not None:
        return None
    return block

replace_blocks(self.GetInputDataObject(0, 0), self.GetOutputDataObject(0), still)
"""


def still_parts_of(source, array):
    """The parts of a composite input that do not carry the array: Dilatrix
    leaves them empty, so they are drawn from the input, at rest and
    uncoloured, as parts that do not move. None for a data set."""
    if not source.GetDataInformation().DataInformation.IsCompositeDataSet():
        return None
    return ProgrammableFilter(Input=source, OutputDataSetType="Same as Input",
                              Script=block_script(STILL_PARTS_SCRIPT % {"array": array}))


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


def point_camera(view, box, direction, view_up, caption=None):
    """Points the camera of `view` along `direction` at `box` (xmin, xmax,
    ymin, ...), the part of the picture left of the legend strip holding it,
    for a picture of the view's own size. `caption`, when given, is the box
    of a caption in that picture (see caption_box), which is kept clear:
    where `box` as that camera shows it would reach into the caption, the
    camera holds it in the part below the caption instead (a smaller
    picture of the model), and otherwise stays as it is."""
    aim_camera(view, box, direction, view_up)
    height = view.ViewSize[1]
    if caption is not None and height > 0 and meets(picture_points(view, box_corners(box)), caption):
        aim_camera(view, box, direction, view_up, top=min(caption[3] / float(height), 0.5))


def aim_camera(view, box, direction, view_up, top=0.0):
    """point_camera's fit: the sphere around `box` in the part of the
    picture left of the legend strip and below its `top` share."""
    centre = [(box[2 * a] + box[2 * a + 1]) / 2.0 for a in range(3)]
    radius = max(0.5 * math.sqrt(sum((box[2 * a + 1] - box[2 * a]) ** 2 for a in range(3))), 1e-12)
    view.CameraViewUp = list(view_up)
    view.CameraViewAngle = 30.0
    # The distance at which a sphere around the box fits the part of the
    # picture left of the legend strip (and below the top share), in its
    # width and its height.
    half_angle = math.radians(view.CameraViewAngle) / 2.0
    width, height = view.ViewSize
    aspect = width / height if width > 0 and height > 0 else IMAGE_SIZE[0] / IMAGE_SIZE[1]
    half_width = math.atan(math.tan(half_angle) * aspect * SCENE_WIDTH)
    half_height = math.atan(math.tan(half_angle) * (1.0 - top)) if top else half_angle
    distance = radius / math.sin(min(half_height, half_width)) * 1.05
    norm = math.sqrt(sum(d * d for d in direction))
    unit = [d / norm for d in direction]
    # Move the scene left by half the strip: shift the camera sideways.
    right = cross(unit, view_up)
    right_norm = math.sqrt(sum(r * r for r in right)) or 1.0
    shift = (1.0 - SCENE_WIDTH) / 2.0 * 2.0 * distance * math.tan(half_angle) * aspect
    focal = [c + shift * r / right_norm for c, r in zip(centre, right)]
    if top:
        # Move the scene down by half the top share: aim the camera higher,
        # along the picture's up.
        up = cross([r / right_norm for r in right], unit)
        lift = top * distance * math.tan(half_angle)
        focal = [f + lift * u for f, u in zip(focal, up)]
    view.CameraFocalPoint = focal
    view.CameraPosition = [f - distance * u for f, u in zip(focal, unit)]
    view.CenterOfRotation = centre


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def box_corners(box):
    """The eight corners of `box` (xmin, xmax, ymin, ...)."""
    return [(box[i & 1], box[2 + ((i >> 1) & 1)], box[4 + ((i >> 2) & 1)]) for i in range(8)]


def picture_points(view, points):
    """Where the camera of `view` shows `points` in a picture of the view's
    size: (column, row) in pixels from its upper-left corner."""
    position, focal = list(view.CameraPosition), list(view.CameraFocalPoint)
    forward = [f - p for f, p in zip(focal, position)]
    forward = [f / math.sqrt(sum(g * g for g in forward)) for f in forward]
    right = cross(forward, list(view.CameraViewUp))
    right = [r / math.sqrt(sum(s * s for s in right)) for r in right]
    up = cross(right, forward)
    width, height = view.ViewSize
    # Half the picture's height, at unit distance, is tan of half the angle.
    per_unit = 0.5 * height / math.tan(math.radians(view.CameraViewAngle) / 2.0)
    found = []
    for point in points:
        offset = [x - p for x, p in zip(point, position)]
        depth = max(sum(o * f for o, f in zip(offset, forward)), 1e-300)
        found.append((0.5 * width + per_unit * sum(o * r for o, r in zip(offset, right)) / depth,
                      0.5 * height - per_unit * sum(o * u for o, u in zip(offset, up)) / depth))
    return found


def meets(points, box):
    """Whether the convex hull of `points` ((column, row) pairs) meets the
    rectangle `box` (left, top, right, bottom): no line separates them, of
    the rectangle's sides and the hull's edges (for convex shapes, if any
    line does, one of those does)."""
    hull = convex_hull(points)
    corners = [(box[0], box[1]), (box[2], box[1]), (box[2], box[3]), (box[0], box[3])]
    axes = [(1.0, 0.0), (0.0, 1.0)] + [(a[1] - b[1], b[0] - a[0]) for a, b in zip(hull, hull[1:] + hull[:1])]
    for axis in axes:
        ours = [axis[0] * x + axis[1] * y for x, y in hull]
        theirs = [axis[0] * x + axis[1] * y for x, y in corners]
        if max(ours) < min(theirs) or max(theirs) < min(ours):
            return False
    return True


def convex_hull(points):
    """The corners of the convex hull of 2-D `points`, in order (Andrew's
    monotone chain)."""
    ordered = sorted(set(points))
    if len(ordered) < 3:
        return ordered

    def chain(sequence):
        kept = []
        for point in sequence:
            while len(kept) >= 2 and ((kept[-1][0] - kept[-2][0]) * (point[1] - kept[-2][1])
                                      - (kept[-1][1] - kept[-2][1]) * (point[0] - kept[-2][0])) <= 0:
                kept.pop()
            kept.append(point)
        return kept[:-1]
    return chain(ordered) + chain(reversed(ordered))


def caption_box(view, display, text):
    """The box (left, top, right, bottom), in pixels from the upper-left
    corner of a picture of `view`'s size, that the text display `display`
    in the view's upper-left corner takes for `text`, as ParaView lays it
    out (measured by VTK's text renderer at the view's pixels per inch),
    widened by CAPTION_CLEARANCE all round."""
    measured = vtkTextRenderer.GetInstance()
    if measured is None or not text:
        return None
    properties = vtkTextProperty()
    properties.SetFontFamilyAsString(display.GetProperty("FontFamily").GetData())
    properties.SetFontSize(int(display.FontSize))
    properties.SetBold(int(display.Bold))
    properties.SetItalic(int(display.Italic))
    properties.SetLineSpacing(display.LineSpacing)
    extent = [0, 0, 0, 0]
    if not measured.GetBoundingBox(properties, text, extent, int(view.PPI)):
        return None
    width, height = view.ViewSize
    padding = int(display.Padding)
    left, top = CORNER_INSET * width, CORNER_INSET * height
    right = left + extent[1] - extent[0] + 1 + 2 * padding
    bottom = top + extent[3] - extent[2] + 1 + 2 * padding
    return (left - CAPTION_CLEARANCE, top - CAPTION_CLEARANCE, right + CAPTION_CLEARANCE,
            bottom + CAPTION_CLEARANCE)


def even_points(points, target, lower, diagonal, stride, total=None):
    """Indices of points of `points` (n x 3) spread evenly over them: the
    point nearest the centre of each occupied cube of a grid from `lower`,
    its spacing the smallest at which `total` (summed over the processes
    that hold the rest of the model, with the same bounds) counts at most
    `target` occupied cubes among every `stride`-th point. Numbers of points
    far below `target` give every point. Every process must call it, with
    the same `target`, `lower`, `diagonal` and `stride`: the search takes
    the same steps on each. (It runs in ParaView's Programmable Filter too,
    whose namespace replaces max, min and sum by its own array functions:
    it uses none of them, and imports what it needs.)"""
    import math
    import numpy
    points = numpy.asarray(points, dtype=numpy.float64).reshape(-1, 3)
    origin = numpy.asarray(lower, dtype=numpy.float64)

    def cubes(selected, spacing):
        cells = numpy.floor((selected - origin) / spacing).astype(numpy.int64)
        cells = numpy.clip(cells, 0, 2 ** 20 - 1)
        return (cells[:, 0] << 40) | (cells[:, 1] << 20) | cells[:, 2], cells

    searched = points[::int(stride) if stride > 1 else 1]
    # The grid spacing, bisected between a millionth of the diagonal (more
    # cubes than any target) and the diagonal (one cube), in log scale.
    size = diagonal if diagonal > 0 else 1.0
    low, high = math.log(size * 1e-6), math.log(size * 1.01)
    for _ in range(40):
        middle = 0.5 * (low + high)
        count = len(numpy.unique(cubes(searched, math.exp(middle))[0])) if len(searched) else 0
        if (total(count) if total else count) > target:
            low = middle
        else:
            high = middle
    spacing = math.exp(high)
    if not len(points):
        return numpy.zeros(0, dtype=numpy.int64)
    keys, cells = cubes(points, spacing)
    offsets = points - (origin + (cells + 0.5) * spacing)
    order = numpy.lexsort(((offsets * offsets).sum(axis=1), keys))
    ordered = keys[order]
    first = numpy.ones(len(order), dtype=bool)
    first[1:] = ordered[1:] != ordered[:-1]
    return numpy.sort(order[first])


# Marks the arrows' points on the model at rest (see even_points, whose
# source is put in front of this script): a point array ARROW_MARK, the
# magnitude of the array on the points chosen, -1 on the others. On a
# composite data set, over the blocks that carry the array together. On
# several processes, each chooses among its own points on one grid shared by
# all, the counts summed over them. The other arrays of those blocks, which
# nothing draws, are left out (ParaView's own, such as vtkGhostType, kept):
# ParaView takes the ranges of every array of the moved surface on every
# frame.
ARROW_MARK_SCRIPT = """
import numpy
from vtkmodules.util.numpy_support import numpy_to_vtk, vtk_to_numpy
from vtkmodules.vtkCommonCore import vtkDoubleArray, vtkIdTypeArray
from vtkmodules.vtkCommonDataModel import vtkCompositeDataSet, vtkFieldData
from vtkmodules.vtkParallelCore import vtkCommunicator, vtkMultiProcessController

source = self.GetInputDataObject(0, 0)
marked = self.GetOutputDataObject(0)
marked.ShallowCopy(source)
pieces = []
if marked.IsA("vtkCompositeDataSet"):
    blocks = marked.NewIterator()
    blocks.InitTraversal()
    while not blocks.IsDoneWithTraversal():
        block = blocks.GetCurrentDataObject()
        if block is not None and block.GetPointData().GetArray(%(array)r) is not None:
            # Its own copy: the mark must not reach the input's block.
            copy = block.NewInstance()
            copy.ShallowCopy(block)
            marked.SetDataSet(blocks, copy)
            pieces.append(copy)
        blocks.GoToNextItem()
elif marked.GetPointData().GetArray(%(array)r) is not None:
    pieces.append(marked)
controller = vtkMultiProcessController.GetGlobalController()

def total(count):
    if controller is None or controller.GetNumberOfProcesses() < 2:
        return count
    mine, summed = vtkIdTypeArray(), vtkIdTypeArray()
    mine.InsertNextValue(count)
    summed.SetNumberOfValues(1)
    controller.AllReduce(mine, summed, vtkCommunicator.SUM_OP)
    return summed.GetValue(0)

for piece in pieces:
    only_drawn_arrays(piece, %(array)r)
    with_ranges_of_its_own(piece, %(array)r)
coordinates = [vtk_to_numpy(piece.GetPoints().GetData()) for piece in pieces if piece.GetNumberOfPoints()]
everything = numpy.concatenate(coordinates) if coordinates else numpy.zeros((0, 3))
chosen = even_points(everything, %(target)d, %(lower)r, %(diagonal)r, %(stride)d, total)
shapes = [vtk_to_numpy(piece.GetPointData().GetArray(%(array)r)).reshape(-1, 3) for piece in pieces
          if piece.GetNumberOfPoints()]
# The largest magnitude, as VTK computes it for ParaView's legends: each
# piece's array is its own (with_ranges_of_its_own), so it is computed from
# its values.
largest = 0.0
for piece in pieces:
    if piece.GetNumberOfPoints():
        largest = numpy.maximum(largest, piece.GetPointData().GetArray(%(array)r).GetFiniteRange(-1)[1])
largest = float(largest)
if controller is not None and controller.GetNumberOfProcesses() > 1:
    mine, found = vtkDoubleArray(), vtkDoubleArray()
    mine.InsertNextValue(largest)
    found.SetNumberOfValues(1)
    controller.AllReduce(mine, found, vtkCommunicator.MAX_OP)
    largest = found.GetValue(0)
fields = vtkFieldData()
fields.ShallowCopy(marked.GetFieldData())
stored = vtkDoubleArray()
stored.SetName(%(largest)r)
stored.InsertNextValue(largest)
fields.AddArray(stored)
marked.SetFieldData(fields)
flags = numpy.full(len(everything), -1.0)
if len(chosen):
    flags[chosen] = numpy.linalg.norm(numpy.concatenate(shapes)[chosen].astype(numpy.float64), axis=1)
start = 0
for piece in pieces:
    count = piece.GetNumberOfPoints()
    mark = numpy_to_vtk(flags[start:start + count].copy(), deep=1)
    mark.SetName(%(mark)r)
    piece.GetPointData().AddArray(mark)
    start += count
# The script's names outlive it: the copies of the points and the mode
# shape taken above would stay for the whole cycle.
del coordinates, everything, shapes, flags, chosen
"""

# The marked points of the model (warped, with the product; or at rest,
# with the mode shape) and the mark (the mode shape's magnitude at rest)
# there, as one set of points for the arrows.
ARROW_POINTS_SCRIPT = """
import numpy
from vtkmodules.util.numpy_support import numpy_to_vtk, vtk_to_numpy
from vtkmodules.vtkCommonCore import vtkPoints

pieces = leaves(self.GetInputDataObject(0, 0))
names = (%(product)r, %(mark)r)
found = {name: [] for name in names}
coordinates = []
for piece in pieces:
    mark = piece.GetPointData().GetArray(%(mark)r) if piece is not None else None
    if mark is None or piece.GetNumberOfPoints() == 0:
        continue
    chosen = numpy.flatnonzero(vtk_to_numpy(mark) >= 0)
    coordinates.append(vtk_to_numpy(piece.GetPoints().GetData())[chosen])
    for name in names:
        found[name].append(vtk_to_numpy(piece.GetPointData().GetArray(name))[chosen])
arrows = self.GetOutputDataObject(0)
if coordinates:
    points = vtkPoints()
    points.SetData(numpy_to_vtk(numpy.ascontiguousarray(numpy.concatenate(coordinates)), deep=1))
    arrows.SetPoints(points)
    for name in names:
        values = numpy_to_vtk(numpy.ascontiguousarray(numpy.concatenate(found[name])), deep=1)
        values.SetName(name)
        arrows.GetPointData().AddArray(values)
"""


def restore_builtins():
    """Puts Python's own max, min, sum, abs, all and any back into the script
    that runs (__main__): ParaView's Programmable Filter imports array
    functions of those names there whenever it runs, which then fail on the
    script's own lists and numbers."""
    import __main__
    import builtins
    names = vars(__main__)
    for name, value in list(names.items()):
        module = getattr(value, "__module__", None) or ""
        # Some of them are numpy's own (its any and all).
        if hasattr(builtins, name) and ("numpy_interface" in module or module.split(".")[0] == "numpy"):
            del names[name]


# The boundary of each unstructured grid of the input as an unstructured
# grid of its faces, quadratic faces kept quadratic (VTK's
# vtkUnstructuredGridGeometryFilter), the other blocks as they are.
BOUNDARY_SCRIPT = """
from vtkmodules.vtkFiltersGeometry import vtkUnstructuredGridGeometryFilter

def boundary(block):
    if block is None or not block.IsA("vtkUnstructuredGrid"):
        return block
    faces = vtkUnstructuredGridGeometryFilter()
    faces.SetInputData(block)
    # Ghost cells take part, so that a face between a cell and a ghost cell
    # is inside; their own faces come out flagged as ghosts (see surface_of).
    faces.SetDuplicateGhostCellClipping(0)
    faces.Update()
    return faces.GetOutput()

replace_blocks(self.GetInputDataObject(0, 0), self.GetOutputDataObject(0), boundary)
"""


# Whether each block holds nonlinear cells, as a field array of one value.
NONLINEAR_FLAG = "vtkDilatrixNonlinearCells"
NONLINEAR_SCRIPT = """
from vtkmodules.vtkCommonCore import vtkIntArray
from vtkmodules.vtkCommonDataModel import vtkCellTypes, vtkFieldData

def flagged(block):
    if block is None:
        return None
    found = 0
    if block.IsA("vtkUnstructuredGrid"):
        types = block.GetDistinctCellTypesArray()
        for index in range(types.GetNumberOfTuples()):
            if not vtkCellTypes.IsLinear(int(types.GetValue(index))):
                found = 1
    copy = block.NewInstance()
    copy.ShallowCopy(block)
    # No arrays, whose ranges ParaView would take, and field data of its
    # own: the input's is shared by the shallow copy.
    copy.GetPointData().Initialize()
    copy.GetCellData().Initialize()
    flag = vtkIntArray()
    flag.SetName(%(name)r)
    flag.InsertNextValue(found)
    copy.SetFieldData(vtkFieldData())
    copy.GetFieldData().AddArray(flag)
    return copy

replace_blocks(self.GetInputDataObject(0, 0), self.GetOutputDataObject(0), flagged)
"""


def has_nonlinear_cells(source):
    """Whether the input holds quadratic (or other nonlinear) cells, judged
    where the data are and gathered as ParaView gathers what it knows of
    them: over every rank with MPI, and on the pvserver of a client, which
    holds no data itself."""
    probe = ProgrammableFilter(Input=source, OutputDataSetType="Same as Input",
                               Script=block_script(NONLINEAR_SCRIPT % {"name": NONLINEAR_FLAG}))
    probe.UpdatePipeline()
    restore_builtins()
    flag = probe.GetDataInformation().GetFieldDataInformation().GetArrayInformation(NONLINEAR_FLAG)
    found = flag is not None and flag.GetComponentRange(0)[1] > 0
    Delete(probe)
    return found


def only_drawn_arrays(data, array):
    """Removes from the data set `data` every point array but `array`, and
    every cell array: nothing draws them, and ParaView takes the ranges of
    every array of the moved surface on every frame. ParaView's own
    (vtkGhostType and the like) are kept. (Also put in front of Programmable
    Filter scripts.)"""
    for attributes, kept in ((data.GetPointData(), (array,)), (data.GetCellData(), ())):
        names = [attributes.GetArrayName(i) for i in range(attributes.GetNumberOfArrays())]
        for name in names:
            if name is not None and name not in kept and not name.startswith("vtk"):
                attributes.RemoveArray(name)


def with_ranges_of_its_own(data, array):
    """Gives the data set `data` its own copy of its point array `array`:
    the same values, shared, without the value ranges cached with them. VTK
    9.2 copies an array's cached finite-value ranges, which ParaView's
    legends and Dilatrix's stored ranges read, into every array a filter
    makes from it, although it holds other values: a solid's surface would
    carry the range of the whole solid, the points inside included, once
    anything has asked the solid for its ranges. (Also put in front of
    Programmable Filter scripts.)"""
    found = data.GetPointData().GetArray(array)
    if found is None:
        return
    own = found.NewInstance()
    own.ShallowCopy(found)
    # Replaces the array of that name where it stands, as the active vectors too.
    data.GetPointData().AddArray(own)


# The blocks that carry the array, each with only the arrays drawn (the
# others left empty: they are drawn from the input, see still_parts_of).
DRAWN_PART_SCRIPT = """
def drawn(block):
    if block is None or block.GetPointData().GetArray(%(array)r) is None:
        return None
    copy = block.NewInstance()
    copy.ShallowCopy(block)
    only_drawn_arrays(copy, %(array)r)
    return copy

replace_blocks(self.GetInputDataObject(0, 0), self.GetOutputDataObject(0), drawn)
"""


def surface_of(source, array=None):
    """What is drawn of the model, taken once at rest, for Dilatrix and the
    warp to work on: the view then need not extract the surface of the
    warped model on every frame, and draws the same picture. Linear cells
    give their surface as polygons (Extract Surface). The view divides the
    faces of quadratic cells into triangles as they are warped, choosing
    diagonals by their shape then: those give their faces as quadratic
    cells, which the view divides as it did the solid's. With `array`, the
    surface is that of the blocks carrying it and has no other array: it
    holds a copy of the points and arrays it keeps, and those others would
    double the memory the input takes."""
    drawn = None
    if array is not None:
        drawn = ProgrammableFilter(Input=source, OutputDataSetType="Same as Input", Script=block_script(
            inspect.getsource(only_drawn_arrays) + DRAWN_PART_SCRIPT % {"array": array}))
    model = drawn or source
    # On MPI ranks each rank holds a piece of the model, whose own surface
    # would hold the faces between pieces: the view draws them through the
    # translucent model, and their points' values inside a solid reach the
    # legend. With a layer of ghost cells from the neighbouring pieces those
    # faces lie inside; the faces of the ghost cells themselves, flagged as
    # ghosts, are then removed: the rank owning their cell draws them.
    # Pieces written with their ghost layer keep it: VTK's generator would
    # take the ghosts it was given for cells of the piece's own.
    pieces = ranks() > 1
    if pieces and source.GetDataInformation().GetCellDataInformation().GetArrayInformation("vtkGhostType") is None:
        model = GhostCellsGenerator(Input=model)
    if has_nonlinear_cells(source):
        surface = ProgrammableFilter(Input=model, OutputDataSetType="Same as Input",
                                     Script=block_script(BOUNDARY_SCRIPT))
    else:
        surface = ExtractSurface(Input=model)
    if pieces:
        surface = RemoveGhostInformation(Input=surface)
    surface.UpdatePipeline()
    restore_builtins()
    return surface


def data_source(data):
    """A source whose output is the data object `data`, held in this process."""
    source = servermanager.sources.PVTrivialProducer()
    source.GetClientSideObject().SetOutput(data)
    source.UpdatePipeline()
    return source


def upstream_of(proxy):
    """The proxy feeding `proxy`'s first input; None for a source."""
    found = getattr(proxy, "Input", None)
    if isinstance(found, servermanager.InputProperty):
        found = found[0] if len(found) else None
    # An input given as one output port of a proxy.
    return getattr(found, "Proxy", found)


def detached(proxy, source):
    """A source of `proxy`'s output as it stands, cut off from the pipeline
    that made it from `source`, which is deleted (`source` kept): nothing
    upstream is asked for data again (at another time, say), and the
    copies of the input that the pipeline's filters made are freed."""
    proxy.UpdatePipeline()
    restore_builtins()
    data = proxy.GetClientSideObject().GetOutputDataObject(0)
    kept = data.NewInstance()
    kept.ShallowCopy(data)
    delete_down_to(proxy, source)
    return data_source(kept)


def delete_down_to(proxy, source):
    """Deletes `proxy` and the filters feeding it, up to `source` (kept)."""
    while proxy is not None and proxy is not source:
        upstream = upstream_of(proxy)
        Delete(proxy)
        proxy = upstream


def release_data(source):
    """Frees the data of `source` and of the pipeline upstream of it in
    this process: the output of each of its filters, and the copy that
    ParaView's post filter of each holds. ParaView's proxies keep what they
    know of the data (its bounds, its arrays' ranges); a filter asking for
    the data again makes VTK read it again, and update_data does that for
    what reads the data itself (such as mode_label)."""
    session = servermanager.ActiveConnection.Session
    while source is not None:
        algorithms = [source.GetClientSideObject()]
        server_side = session.GetSIObject(source.GetGlobalID()) if hasattr(session, "GetSIObject") else None
        if server_side is not None and hasattr(server_side, "GetOutputPort") and server_side.GetOutputPort(0):
            algorithms.append(server_side.GetOutputPort(0).GetProducer())
        for algorithm in algorithms:
            if algorithm is not None and algorithm.GetOutputDataObject(0) is not None:
                algorithm.GetOutputDataObject(0).ReleaseData()
        source = upstream_of(source)


def update_data(source):
    """Reads again in this process the data release_data freed."""
    source.GetClientSideObject().Update()


# The points moved by the product times the scale, as VTK's Warp By Vector
# moves them (each coordinate x + s v in double precision, then in the
# points' own type), in numpy: on a surface of a million points it takes
# about half the time of Debian's VTK, which is built without optimisation.
WARP_SCRIPT = """
import numpy
from vtkmodules.util.numpy_support import numpy_to_vtk, vtk_to_numpy
from vtkmodules.vtkCommonCore import vtkPoints

def warped(block):
    if block is None or not block.IsA("vtkPointSet"):
        return block
    moved = block.NewInstance()
    moved.ShallowCopy(block)
    vectors = block.GetPointData().GetArray(%(vectors)r)
    if vectors is None or block.GetNumberOfPoints() == 0:
        return moved
    at_rest = vtk_to_numpy(block.GetPoints().GetData())
    shifted = vtk_to_numpy(vectors).astype(numpy.float64)
    shifted *= %(scale)r
    shifted += at_rest
    points = vtkPoints()
    points.SetData(numpy_to_vtk(shifted.astype(at_rest.dtype, copy=False), deep=1))
    moved.SetPoints(points)
    return moved

replace_blocks(self.GetInputDataObject(0, 0), self.GetOutputDataObject(0), warped)
"""


def warp_kind():
    """How warp_by moves the points: "compiled" where load_dilatrix found
    the compiled Warp By Vector, else "numpy"."""
    return "compiled" if "WarpByVectorcompiled" in globals() else "numpy"


def warp_by(product, vectors, scale, kind=None):
    """`product`'s points moved by `scale` times its point array `vectors`,
    as Warp By Vector moves them: by the compiled Warp By Vector or in numpy
    (see WARP_SCRIPT), as `kind` says (default: warp_kind())."""
    if (kind or warp_kind()) == "compiled":
        return globals()["WarpByVectorcompiled"](Input=product, Vectors=["POINTS", vectors], ScaleFactor=float(scale))
    return ProgrammableFilter(Input=product, OutputDataSetType="Same as Input",
                              Script=block_script(WARP_SCRIPT % {"vectors": vectors, "scale": float(scale)}))


def marked_for_arrows(source, array, target=ARROW_POINTS):
    """`source` with the points the arrows stand on marked (ARROW_MARK),
    chosen once here on the model at rest."""
    source.UpdatePipeline()
    info = source.GetDataInformation()
    bounds = info.GetBounds()
    size = math.sqrt(sum((bounds[2 * a + 1] - bounds[2 * a]) ** 2 for a in range(3)))
    stride = max(1, info.GetNumberOfPoints() // ARROW_SEARCH_POINTS)
    script = (inspect.getsource(even_points) + inspect.getsource(only_drawn_arrays)
              + inspect.getsource(with_ranges_of_its_own) + ARROW_MARK_SCRIPT % {
        "array": array, "target": target, "lower": [bounds[0], bounds[2], bounds[4]], "diagonal": size,
        "stride": stride, "mark": ARROW_MARK, "largest": DRAWN_LARGEST})
    marked = ProgrammableFilter(Input=source, OutputDataSetType="Same as Input", Script=script)
    marked.UpdatePipeline()
    restore_builtins()
    return marked


def largest_marked_magnitude(marked):
    """The mode shape's largest magnitude on the model marked_for_arrows
    marked, over every rank, as it found it; NaN where it is not found (a
    scene read from files)."""
    fields = marked.GetClientSideObject().GetOutputDataObject(0).GetFieldData()
    found = fields.GetArray(DRAWN_LARGEST) if fields is not None else None
    return found.GetValue(0) if found is not None else math.nan


def points_marked(source, array):
    """The points of `source` that marked_for_arrows marked, carrying its
    point array `array` and the mark, as one set of points."""
    script = block_script(ARROW_POINTS_SCRIPT % {"product": array, "mark": ARROW_MARK})
    return ProgrammableFilter(Input=source, OutputDataSetType="vtkPolyData", Script=script)


def arrow_points(warped, array):
    """The warped model's marked points, carrying the product and the mark."""
    return points_marked(warped, base_name(array))


class Scene:
    """The render view with the warped input, the arrows and the legend."""

    def __init__(self, source, product, array, plain, opacity, outline, deformation=1.0, label=None, view=None,
                 still_parts=None):
        self.source, self.product, self.array, self.plain = source, product, array, plain
        # The input's box at rest, where the camera's fit starts: the input
        # itself may be gone by then (see run_cycle's release_input).
        self.rest_bounds = list(source.GetDataInformation().GetBounds())
        self.deformation = deformation
        self.name = base_name(array)
        # A render view given (the desktop client's, say) keeps its size and look.
        if view is None:
            view = CreateView("RenderView")
            view.ViewSize = list(IMAGE_SIZE)
            view.OrientationAxesVisibility = 0
        self.view = view

        if outline:
            edges = Show(source, view)
            edges.SetRepresentationType("Feature Edges")
            edges.AmbientColor = edges.DiffuseColor = [0.75, 0.75, 0.75]
            edges.ColorArrayName = ["POINTS", ""]

        # Parts of a composite input that do not carry the array (see
        # still_parts_of), unless given.
        self.still_parts = still_parts if still_parts is not None else still_parts_of(source, array)
        if self.still_parts is not None:
            still = Show(self.still_parts, view)
            still.ColorArrayName = ["POINTS", ""]
            still.AmbientColor = still.DiffuseColor = [0.8, 0.8, 0.8]
            still.Opacity = opacity

        self.warp = self.warp_of(product)
        self.arrows = self.arrows_on(self.warp)
        self.arrows.OrientationArray = ["POINTS", self.name]
        self.arrows.ScaleArray = ["POINTS", self.name]

        self.surface = Show(self.warp, view)
        # ParaView shows structured grids as their outline by default.
        self.surface.SetRepresentationType("Surface")
        ColorBy(self.surface, ("POINTS", self.name, "Magnitude"))
        self.surface.Opacity = opacity
        glyphs = Show(self.arrows, view)
        ColorBy(glyphs, ("POINTS", self.name, "Magnitude"))

        self.lut = GetColorTransferFunction(self.name)
        # As a user asks ParaView to do while animating: the legend fits the
        # data on every frame.
        self.lut.AutomaticRescaleRangeMode = "Clamp and update every timestep"
        self.surface.SetScalarBarVisibility(view, True)
        legend = GetScalarBar(self.lut, view)
        legend.Title = self.name
        legend.ComponentTitle = "magnitude"
        legend.WindowLocation = "Any Location"
        legend.Position = list(LEGEND_POSITION)
        legend.ScalarBarLength = LEGEND_LENGTH
        legend.RangeLabelFormat = "%-#6.3g"
        # Upright above the bar, where it cannot run off the picture's edge.
        legend.HorizontalTitle = 1
        legend.TitleJustification = "Right"

        self.caption = Text()
        caption = self.caption_display = Show(self.caption, view)
        caption.WindowLocation = "Upper Left Corner"
        caption.FontSize = 20
        # ParaView's default sans-serif face draws square brackets like
        # parentheses; the array name must read as it is spelled.
        caption.FontFamily = "Courier"
        caption.Justification = "Left"

        # What the input says of the mode, such as its frequency: a line of
        # the caption, clear of the legend.
        self.label = label
        # The caption of the frame at rest; each frame's differs from it in
        # the factor's digits alone.
        self.caption.Text = self.caption_text(0.0)

        # The largest magnitude of the product at factor 1: its stored range
        # (Dilatrix's product at factor f has |f| times it as its largest);
        # the Calculator's is that of its data.
        self.envelope_top = product.PointData[self.name].GetRange(-1)[1]

    def warp_of(self, product):
        """The product's points moved by the product times the deformation scale."""
        return warp_by(product, self.name, self.deformation)

    def arrows_on(self, warp):
        """Arrows on the marked points of the warped model (see marked_for_arrows)."""
        self.arrow_points = arrow_points(warp, self.array)
        return Glyph(Input=self.arrow_points, GlyphType="Arrow", GlyphMode="All Points")

    def set_factor(self, factor):
        set_factor(self.product, self.array, factor, self.plain)

    def caption_text(self, factor):
        """The caption of the frame at `factor`: the array and the factor, the
        label, the deformation scale."""
        return "\n".join(["%s x %+.2f" % (self.array, factor)] + ([self.label] if self.label else [])
                         + ["deformation x %.3g" % self.deformation])

    def caption_box(self):
        """Where the caption, as it reads now, lies in a picture of the view's
        size (see caption_box); None where it cannot be measured."""
        return caption_box(self.view, self.caption_display, self.caption.Text)

    def fit_camera(self, direction, view_up, arrow_scale):
        """Points the camera along `direction` at the box that holds the input
        at rest and the warped input and its arrows over the whole cycle, the
        legend strip and the caption, as it reads now, kept clear. Every
        point and arrow tip moves linearly with the factor, so the box at
        factors -1 and 1 together holds every frame."""
        self.arrows.ScaleFactor = arrow_scale
        box = list(self.rest_bounds)
        for factor in (-1.0, 1.0):
            self.set_factor(factor)
            for shown in (self.warp, self.arrows):
                shown.UpdatePipeline()
                bounds = shown.GetDataInformation().GetBounds()
                for axis in range(3):
                    box[2 * axis] = min(box[2 * axis], bounds[2 * axis])
                    box[2 * axis + 1] = max(box[2 * axis + 1], bounds[2 * axis + 1])
        point_camera(self.view, box, direction, view_up, self.caption_box())
        self.set_factor(0.0)

    def legend_range(self):
        """Rescales the legend to the data range as ParaView does and returns that range."""
        # extend=False: fit the current data, not the union with earlier
        # frames; force=True: even if a user locked the range.
        self.surface.RescaleTransferFunctionToDataRange(False, True)
        points = self.lut.RGBPoints
        return [points[0], points[-4]]

    def largest_magnitude(self, factor):
        """Largest magnitude of the product at `factor`: |factor| times the
        stored range's top for Dilatrix, whose range queries answer with the
        envelope; for the Calculator, which stores none, its data's."""
        if self.plain:
            return self.product.PointData[self.name].GetRange(-1)[1]
        return abs(factor) * self.envelope_top

    def arrow_magnitudes(self):
        """Largest magnitude of the product on the arrows' points, from the
        data drawn, and that of the mode shape there at rest."""
        data = self.arrow_points.GetDataInformation().GetPointDataInformation()
        product, rest = data.GetArrayInformation(self.name), data.GetArrayInformation(ARROW_MARK)
        if product is None or rest is None:
            return math.nan, math.nan
        return product.GetComponentRange(-1)[1], rest.GetComponentRange(0)[1]

    def drawn_bounds(self):
        """The box of the arrows' points as drawn, which spread evenly over
        the model: about the box of the model drawn; None without points."""
        info = self.arrow_points.GetDataInformation()
        return list(info.GetBounds()) if info.GetNumberOfPoints() else None

    def show_factor(self, factor):
        """Brings one frame up to date by hand, stage by stage, and records
        it. The frame is drawn once, afterwards, by SaveAnimation."""
        start = time.perf_counter()
        self.product.UpdatePipeline()
        filtered = time.perf_counter()
        self.caption.Text = self.caption_text(factor)
        self.view.Update()
        shown_range = self.legend_range()
        updated = time.perf_counter()
        arrows, _ = self.arrow_magnitudes()
        return {
            "factor": factor,
            "legend_range": shown_range,
            "max_magnitude": self.largest_magnitude(factor),
            "arrow_max_magnitude": arrows,
            # What the frame check expects of the picture: a model drawn
            # small covers little of it.
            "drawn_bounds": self.drawn_bounds(),
            "filter_seconds": filtered - start,
            "warp_arrows_seconds": updated - filtered,
            "check_seconds": time.perf_counter() - updated,
        }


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

    def __init__(self, scene, frames, share=None):
        self.scene, self.frames = scene, frames
        # The window of frames (first, last) this process draws.
        self.share = tuple(share or (0, frames - 1))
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
            self._progress(len(self.records) + self.helpers.drawn(), self.frames, now - self.started, last=False)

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
        self.records[index] = self.current = record
        record.update(scene.show_factor(factor))
        restore_builtins()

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

    def save(self, folder, movie=True, helpers=None, gif=None):
        """Draws and writes this process's window of frames (recording each),
        takes the records of the `helpers` (frame_windows.Helpers) drawing
        the others, then makes the movie from all the pictures, and the
        animated picture `gif` meanwhile when given; the seconds each took."""
        global ACTIVE
        ACTIVE = self
        self.helpers = helpers
        first, last = self.share
        seconds = []
        start = time.perf_counter()
        # Each process writes into a folder of its own. SaveAnimation of
        # ParaView 5.11 draws a window of frames that starts after frame 0 at
        # the wrong times (it counts the window's frames from the difference
        # of their times, rounded down): such a window is drawn by stepping
        # the scene's time frame by frame, which ticks the same cues, and
        # writing each picture as SaveAnimation does.
        drawn = frame_windows.drawing_folder(folder, self.share)
        os.makedirs(drawn, exist_ok=True)
        try:
            if first == 0:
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
        if helpers is not None:
            mine = len(self.records)

            def waiting(drawn):
                self._progress(mine + drawn, self.frames, time.perf_counter() - self.started, last=False)
            try:
                self.records.update(helpers.wait(waiting))
            except RuntimeError as failure:
                raise Failure(str(failure))
            self._progress(self.frames, self.frames, time.perf_counter() - self.started, last=True)
        seconds.append(time.perf_counter() - start)
        if movie or gif:
            start = time.perf_counter()
            encoder = shutil.which("ffmpeg") if movie else None
            if movie and not encoder:
                step("ffmpeg not found: no cycle.mp4 (Debian package ffmpeg; scripts/install-deps installs it)")
            # ImageMagick makes the animated picture and ffmpeg the MP4 movie
            # in processes of their own while VTK's writer makes the Ogg
            # Theora movie here.
            step("making %s from the frames" % " and ".join(
                name for name, wanted in (("cycle.ogv", movie), ("cycle.mp4 (ffmpeg)", encoder),
                                          ("cycle.gif (ImageMagick)", gif)) if wanted))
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
                others.append(making(write_gif, folder, self.frames, gif))
            if encoder:
                others.append(making(write_mp4, encoder, folder, self.frames, os.path.join(folder, MP4_MOVIE)))
            for other in others:
                other.start()
            try:
                if movie:
                    write_movie(folder, self.frames, os.path.join(folder, "cycle.ogv"))
            finally:
                for other in others:
                    other.join()
            if failed:
                raise failed[0]
            self.mp4 = MP4_MOVIE if encoder else None
            seconds.append(time.perf_counter() - start)
        return seconds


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


def write_movie(folder, frames, target):
    """The Ogg Theora movie of the frames already written, in the settings
    of ParaView's SaveAnimation: no second drawing of the cycle."""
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
    command = [encoder, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
               "-framerate", str(FRAMES_PER_SECOND), "-i", os.path.join(folder, "frame_%04d.png"),
               "-frames:v", str(frames), "-c:v", "libx264", "-pix_fmt", "yuv420p",
               # yuv420p halves the colour planes: both sides must be even.
               "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-movflags", "+faststart", target]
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


def write_gif(folder, frames, target, width=None, colours=GIF_COLOURS):
    """Makes an endlessly looping animated GIF from the frames with ImageMagick.
    All frames share one palette, made from frames spread over the whole
    cycle, so that colours that stay (the legend's) are drawn the same on
    every frame."""
    program = convert_program()
    pictures = [os.path.join(folder, frame_name(i)) for i in range(frames)]
    sampled = sorted({pictures[i * frames // GIF_PALETTE_FRAMES] for i in range(min(frames, GIF_PALETTE_FRAMES))})
    size = ["-resize", "%d" % width] if width else []
    palette = os.path.join(folder, ".palette.png")
    commands = [
        [program] + sampled + size + ["-append", "-dither", "None", "-colors", str(colours), "-unique-colors",
                                      palette],
        [program, "-delay", "%d" % round(100 / FRAMES_PER_SECOND), "-loop", "0"] + pictures + size
        + ["-dither", "None", "-remap", palette, "-layers", "Optimize", target],
    ]
    try:
        for command in commands:
            result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
            if result.returncode != 0:
                raise Failure("ImageMagick could not make %s: %s" % (
                    target, result.stderr.strip() or "exit status %d" % result.returncode))
    finally:
        if os.path.exists(palette):
            os.remove(palette)
    if not os.path.isfile(target):
        raise Failure("ImageMagick made no %s" % target)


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


def write_table(path, facts):
    """The human-readable summary of the run."""
    windows = facts.get("frame_windows", [])
    lines = ["%s: %s scaled by %s over one cycle, %d frames, %d process%s%s" % (
        facts["input"], facts["array"], facts["producer"], facts["frame_count"], facts["ranks"],
        "" if facts["ranks"] == 1 else "es", "" if len(windows) < 2 else
        "; frames drawn by %d processes at once (%s)" % (len(windows), ", ".join("%d-%d" % tuple(w) for w in windows))),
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
        lines.append("%5d  %+8.4f  [%-10.4g, %-10.4g]  %13.6g  %13.6g  %10.3f  %14.3f  %9.3f  %8.3f  %10.3f" % (
            f["frame"], f["factor"], f["legend_range"][0], f["legend_range"][1], f["max_magnitude"],
            f["arrow_max_magnitude"], 1000 * f["filter_seconds"], 1000 * f["warp_arrows_seconds"],
            1000 * f["render_seconds"], 1000 * f["write_seconds"], 1000 * f["frame_seconds"]))
    timing = facts["timing"]
    lines.append("")
    lines.append("Median per frame: filter %.3f ms of %.3f ms (%.1f%%)" % (
        1000 * timing["filter_median_seconds"], 1000 * timing["frame_median_seconds"],
        100 * timing["filter_share"]))
    lines.append("The cycle through SaveAnimation, then the movie made from its pictures: " + ", ".join(
        "%.2f s" % s for s in timing["cycle_seconds"]) + "; drawings per frame: %g" % timing["draws_per_frame"])
    lines.append("")
    lines.append(facts["verdict"])
    with open(path, "w") as table:
        table.write("\n".join(lines) + "\n")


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


def run_cycle(source, array, folder, frames, plain=False, camera=None, opacity=0.85,
              outline=False, input_name=None, movie=True, deformation=None, label=None, view=DEFAULT_VIEW,
              helpers=None, processes=None, window=None, gif=None, still_parts=None, release_input=False):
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

    `helpers(window, job)`, when given, is the command line of a process
    that draws the frames of `window` (first, last) of this cycle: it calls
    run_cycle with the same `deformation`, that `window` and as `camera` a
    function waiting for the file `job` (frame_windows.wait_for_job), which
    this process writes once it has fitted the camera (frame_windows says
    how many such processes are started, or `processes` does); before that,
    it writes the scene those processes draw (see write_scene_files). With
    `window`, this process is such a helper: `source` is the surface
    marked for the arrows that the process which started it wrote, and
    `still_parts` the parts drawn at rest, if any; it draws the frames of
    `window` only, writes their records for that process and returns them
    as the facts' "frames"."""
    if deformation is None:
        deformation = deformation_scale(source, array)
    with ErrorCounter() as errors:
        facts, steady = _run_cycle(source, array, folder, frames, plain, camera, opacity, outline, input_name,
                                   movie, deformation, label, view, helpers, processes, window, gif,
                                   still_parts, release_input)
    restore_builtins()
    facts["vtk_errors"] = errors.count
    if errors.count and steady:
        facts["verdict"] = "ParaView reported %d error(s) during the run (see above)." % errors.count
        steady = False
    return facts, steady


def _run_cycle(source, array, folder, frames, plain, camera, opacity, outline, input_name, movie, deformation,
               label, view, helpers, processes, window, gif, still_parts, release_input):
    # All that is drawn of the model is its surface: taken once, at rest,
    # the frames need not extract it from the warped model each.
    setup = {}
    points = source.GetDataInformation().GetNumberOfPoints()
    # Helpers build their scenes while this process builds its own; they
    # wait for the camera it fits.
    share, started_helpers, windows = window, None, [(0, frames - 1)]
    resident_at_start = frame_windows.resident_bytes()
    if window is None and helpers is not None and ranks() == 1:
        windows = frame_windows.windows(frames, frame_windows.process_count(frames, points, processes))
        if len(windows) > 1:
            share = windows[0]
            step("drawing the frames in %d processes at once, each its own window of them: %s" % (
                len(windows), ", ".join("%d-%d" % w for w in windows)))
            started_helpers = frame_windows.Helpers(helpers, folder, windows[1:])
    try:
        return _draw_cycle(source, array, folder, frames, plain, camera, opacity, outline, input_name, movie,
                           deformation, label, view, window, setup, points, share, started_helpers, windows,
                           resident_at_start, gif, still_parts, release_input)
    finally:
        if started_helpers is not None:
            started_helpers.stop()


def _draw_cycle(source, array, folder, frames, plain, camera, opacity, outline, input_name, movie, deformation,
                label, view, window, setup, points, share, started_helpers, windows, resident_at_start, gif,
                still_parts, release_input):
    # What the records say of the input, taken while it is there.
    info = source.PointData[array]
    input_facts = {"input_arrays": point_arrays(source), "input_max_magnitude": info.GetRange(-1)[1],
                   "deformation_to_model": drawn_against_model(source, array, deformation)}
    arrows = arrow_scale(source, array) if camera is None else None
    started = time.perf_counter()
    if window is not None:
        # A helper: the process that started it marked the surface.
        surface, marked = None, source
    else:
        surface = surface_of(source, array)
        still_parts = still_parts_of(source, array)
        # With MPI the data lie on every rank, of which this script sees
        # its own only: the pipeline stays as it is.
        if ranks() == 1:
            surface = detached(surface, source)
            if still_parts is not None:
                still_parts = detached(still_parts, source)
        setup["surface"] = time.perf_counter() - started
        marked = marked_for_arrows(surface, array)
        setup["arrow_points"] = time.perf_counter() - started - setup["surface"]
        if started_helpers is not None:
            started = time.perf_counter()
            files = write_scene_files(folder, {"surface": marked, "still": still_parts})
            started_helpers.send_scene({"files": files, "label": label}, files.values())
            setup["scene_files"] = time.perf_counter() - started
    started = time.perf_counter()
    # What the product's largest magnitude follows: the mode shape's on the
    # surface, which is less than the input's where a solid moves most inside.
    drawn_max_magnitude = largest_marked_magnitude(marked)
    product = product_of(marked, array, plain)
    product.UpdatePipeline()
    scene = Scene(source, product, array, plain, opacity, outline, deformation, label, still_parts=still_parts)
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
        scene.fit_camera(*VIEWS[view], arrows)
    else:
        camera = dict(camera)
        scene.arrows.ScaleFactor = camera.pop("arrow_scale")
        for key, value in camera.items():
            setattr(scene.view, key, value)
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
    camera_used.update(CameraViewAngle=scene.view.CameraViewAngle, arrow_scale=scene.arrows.ScaleFactor)
    # Where the caption lies, as fractions of the picture, for the output check.
    caption = scene.caption_box()
    width, height = scene.view.ViewSize
    caption = [caption[0] / width, caption[1] / height, caption[2] / width, caption[3] / height] if caption else None

    def clean_up():
        # Another cycle may follow in this process: its scene must not
        # carry this one's track, cue or pipeline along.
        cycle.close()
        Delete(scene.view)
        for proxy in (scene.caption, scene.arrows, scene.arrow_points, scene.warp, scene.still_parts, product,
                      marked):
            if proxy is not None:
                Delete(proxy)
        # On MPI ranks the surface still hangs on the filters that made it.
        delete_down_to(surface, source)

    if started_helpers is not None:
        started_helpers.send(camera_used)
    cycle = Cycle(scene, frames, share)
    if window is None:
        step("animating one cycle of %s: %d frames through the animation scene" % (array, frames))
    cycle_seconds = cycle.save(folder, movie and window is None, started_helpers, gif)
    records = [cycle.records[i] for i in sorted(cycle.records)]
    if window is not None:
        frame_windows.write_records(folder, tuple(window), records)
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
    filter_times = [r["filter_seconds"] for r in records]
    frame_times = [r["frame_seconds"] for r in records]
    facts["timing"] = {
        "filter_median_seconds": median(filter_times) if records else math.nan,
        "frame_median_seconds": median(frame_times) if records else math.nan,
        "filter_share": sum(filter_times) / sum(frame_times) if records and sum(frame_times) else math.nan,
        "cycle_seconds": cycle_seconds,
        "draws_per_frame": median([r["draws"] for r in records]) if records else math.nan,
        # Once per cycle: the surface, the arrows' points, the scene, the camera.
        "setup_seconds": setup,
        "check_seconds": sum(r["check_seconds"] for r in records),
        "cache_geometry_for_animation": bool(GetSettingsProxy("GeneralSettings").CacheGeometryForAnimation),
        # This process's resident size when it began the cycle, its peak,
        # and that of each helper.
        "resident_start_bytes": resident_at_start,
        "resident_peak_bytes": frame_windows.resident_bytes("VmHWM"),
        "helper_resident_peak_bytes": started_helpers.resident_peaks if started_helpers else [],
    }
    # The processes that drew the frames, each its window (first, last).
    facts["frame_windows"] = [list(w) for w in windows]
    facts["verdict"], steady = verdict(facts)
    clean_up()
    return facts, steady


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


def finish(status):
    """Ends the script. Under pvbatch --mpi, sys.exit ends this rank without
    finalising MPI and the other ranks are killed; a run that went well
    just ends normally."""
    sys.stdout.flush()
    if status:
        sys.exit(status)
