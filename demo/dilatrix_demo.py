"""The Dilatrix demo: animate a mode shape of a vibrating plate and watch the legend stay still.

Run under pvbatch (scripts/demo does this, under xvfb-run when there is no
display):

    pvbatch demo/dilatrix_demo.py --plugin <build>/lib/paraview-5.11/plugins/Dilatrix/Dilatrix.so

For every scale factor the demo applies Dilatrix to the mode shape
``disp [2]`` of the sample plate (demo/vibrating_plate.py), warps the plate by
the product, draws arrows coloured by its magnitude with a colour legend, and
saves one picture. It also writes table.txt (arrays in and out, the range
envelope, the legend range and the time per update for every factor) and
frames.json (the same facts for demo/check_demo_output.py).

The legend is rescaled to the data range on every frame, exactly as ParaView
does when a user asks for it. Dilatrix stores a range envelope on its product,
so that range, and with it the legend, is the same on every frame; the demo
checks this and fails when it is not. With --plain-product the product comes
from ParaView's Calculator instead, which stores no envelope: the legend then
follows the data, and the demo says so and fails, for comparison.
"""

import argparse
import json
import os
import statistics
import sys
import time

from paraview.simple import *  # noqa: F401,F403 - the names the plug-in's users see
from paraview import servermanager
from vtkmodules.util.numpy_support import vtk_to_numpy
import numpy

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vibrating_plate  # noqa: E402

DEFAULT_FACTORS = (-1.0, -0.5, 0.0, 0.5, 1.0)
MODE_SHAPE = "disp [2]"
PRODUCT = "disp"

# Picture layout. The colour legend sits in the right-hand strip, which the
# camera keeps clear of the plate, so the strip looks the same on every frame
# exactly when the legend does; LEGEND_BOX (left, top, right, bottom, as
# fractions of the picture) is that strip, for the output check.
IMAGE_SIZE = (1000, 600)
LEGEND_POSITION = (0.89, 0.12)
LEGEND_LENGTH = 0.76
LEGEND_BOX = (0.84, 0.0, 1.0, 1.0)

# How often each factor's update is timed; the median is reported.
TIMED_UPDATES = 7


def step(message):
    """Prints one progress line at once, so a user sees where the demo is."""
    print("==> " + message, flush=True)


def frame_name(factor):
    """File name of the picture for one factor, such as factor_-0.50.png."""
    return "factor_%+.2f.png" % factor


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plugin", required=True, help="path of Dilatrix.so")
    parser.add_argument("--output", default="demo-output", help="folder for the pictures and tables")
    parser.add_argument(
        "--factors",
        default=",".join("%g" % f for f in DEFAULT_FACTORS),
        help="comma-separated scale factors, each in [-1, 1] (default: %(default)s)",
    )
    parser.add_argument(
        "--plain-product",
        action="store_true",
        help="scale with ParaView's Calculator instead of Dilatrix, to compare legends",
    )
    arguments = parser.parse_args()
    try:
        arguments.factors = [float(text) for text in arguments.factors.split(",")]
    except ValueError:
        parser.error("--factors takes numbers separated by commas")
    if not arguments.factors or any(not -1.0 <= f <= 1.0 for f in arguments.factors):
        parser.error("--factors takes one or more numbers in [-1, 1]")
    return arguments


def load_dilatrix(path):
    """Loads the plug-in into this process, which adds the Dilatrix constructor."""
    if not os.path.isfile(path):
        sys.exit("error: no plug-in at %s (build it first: scripts/build)" % path)
    # The plug-in registers its proxy with the server manager; paraview.simple
    # then offers a constructor named after the proxy's label.
    try:
        LoadPlugin(path, remote=False, ns=globals())
    except RuntimeError as error:
        sys.exit("error: ParaView could not load %s (%s); the message above says why" % (path, error))
    if "Dilatrix" not in globals():
        sys.exit("error: %s loaded, but it offers no Dilatrix filter" % path)


def array_summary(proxy):
    """The point arrays of a pipeline object's output as 'name (N components)' lines."""
    info = proxy.GetDataInformation().GetPointDataInformation()
    lines = []
    for index in range(info.GetNumberOfArrays()):
        array = info.GetArrayInformation(index)
        lines.append("%s (%d components)" % (array.GetName(), array.GetNumberOfComponents()))
    return lines


def scaled_product(plate, factor, plain):
    """The pipeline object that scales the mode shape, set to its first factor."""
    if plain:
        calculator = Calculator(Input=plate)
        calculator.ResultArrayName = PRODUCT
        calculator.Function = '%r * "%s"' % (factor, MODE_SHAPE)
        return calculator
    dilatrix = Dilatrix(Input=plate)
    dilatrix.VectorField = ["POINTS", MODE_SHAPE]
    dilatrix.ScaleFactor = factor
    return dilatrix


def set_factor(product, factor, plain):
    """Changes the factor of the scaling object made by scaled_product."""
    if plain:
        product.Function = '%r * "%s"' % (factor, MODE_SHAPE)
    else:
        product.ScaleFactor = factor


def timed_update(product, factor, plain):
    """Median seconds of one pipeline update after the factor changed to `factor`."""
    durations = []
    for _ in range(TIMED_UPDATES):
        # Step away and back, so every timed update really reruns the pass.
        set_factor(product, factor / 2.0 if factor else 0.25, plain)
        product.UpdatePipeline()
        set_factor(product, factor, plain)
        start = time.perf_counter()
        product.UpdatePipeline()
        durations.append(time.perf_counter() - start)
    return statistics.median(durations)


def product_facts(product):
    """Largest magnitude of the product and the name of the active vectors, from the data itself."""
    data = servermanager.Fetch(product)
    point_data = data.GetPointData()
    values = vtk_to_numpy(point_data.GetArray(PRODUCT))
    vectors = point_data.GetVectors()
    return float(numpy.linalg.norm(values, axis=1).max()), (vectors.GetName() if vectors else None)


def build_scene(plate, product):
    """The render view with the warped plate, the arrows and the legend."""
    view = CreateView("RenderView")
    view.ViewSize = list(IMAGE_SIZE)
    view.OrientationAxesVisibility = 0
    view.CameraPosition = [1.22, -2.55, 2.2]
    view.CameraFocalPoint = [1.22, 0.5, 0.05]
    view.CameraViewUp = [0.0, 0.0, 1.0]
    view.CameraViewAngle = 30.0

    outline = Show(plate, view)
    outline.SetRepresentationType("Feature Edges")
    outline.AmbientColor = outline.DiffuseColor = [0.75, 0.75, 0.75]
    outline.ColorArrayName = ["POINTS", ""]

    warp = WarpByVector(Input=product)
    warp.Vectors = ["POINTS", PRODUCT]
    warp.ScaleFactor = 1.0
    arrows = Glyph(Input=warp, GlyphType="Arrow")
    arrows.OrientationArray = ["POINTS", PRODUCT]
    arrows.ScaleArray = ["POINTS", PRODUCT]
    arrows.ScaleFactor = 0.8
    arrows.GlyphMode = "Uniform Spatial Distribution (Bounds Based)"
    arrows.MaximumNumberOfSamplePoints = 300

    surface = Show(warp, view)
    ColorBy(surface, ("POINTS", PRODUCT, "Magnitude"))
    surface.Opacity = 0.85
    glyphs = Show(arrows, view)
    ColorBy(glyphs, ("POINTS", PRODUCT, "Magnitude"))

    lut = GetColorTransferFunction(PRODUCT)
    surface.SetScalarBarVisibility(view, True)
    legend = GetScalarBar(lut, view)
    legend.Title = PRODUCT
    legend.ComponentTitle = "magnitude"
    legend.WindowLocation = "Any Location"
    legend.Position = list(LEGEND_POSITION)
    legend.ScalarBarLength = LEGEND_LENGTH
    legend.RangeLabelFormat = "%-#6.3g"

    caption = Text()
    caption_display = Show(caption, view)
    caption_display.WindowLocation = "Upper Left Corner"
    caption_display.FontSize = 20
    # ParaView's default sans-serif face draws square brackets like
    # parentheses; the array name must read as it is spelled.
    caption_display.FontFamily = "Courier"
    return view, surface, lut, caption


def legend_range(view, surface, lut):
    """Rescales the legend to the data range as ParaView does and returns that range."""
    # The range comes from what the representations show, so bring them up
    # to date with the new factor first.
    view.Update()
    # extend=False: fit the current data, not the union with earlier frames;
    # force=True: even if a user locked the range.
    surface.RescaleTransferFunctionToDataRange(False, True)
    points = lut.RGBPoints
    return [points[0], points[-4]]


def write_table(path, facts):
    """The human-readable summary of the run."""
    lines = ["Dilatrix demo on the sample plate (%s, %d process%s)" % (
        facts["producer"], facts["ranks"], "" if facts["ranks"] == 1 else "es"), ""]
    lines.append("Input point arrays:")
    lines += ["  " + name for name in facts["input_arrays"]]
    lines.append("Output point arrays (active vectors: %s):" % facts["active_vectors"])
    lines += ["  " + name for name in facts["output_arrays"]]
    lines.append("")
    ranges = facts["reported_ranges"]
    if facts["producer"] == "Dilatrix":
        lines.append("Range envelope stored on %r (holds for every factor in [-1, 1]):" % PRODUCT)
    else:
        lines.append("Ranges ParaView reports for %r at the last factor (no envelope):" % PRODUCT)
    for axis, (low, high) in zip("xyz", ranges["components"]):
        lines.append("  component %s: [%.6g, %.6g]" % (axis, low, high))
    lines.append("  magnitude:   [%.6g, %.6g]" % tuple(ranges["magnitude"]))
    lines.append("")
    header = "%8s  %-26s  %14s  %12s  %s" % (
        "factor", "legend range", "max magnitude", "update (ms)", "picture")
    lines.append(header)
    lines.append("-" * len(header))
    for frame in facts["frames"]:
        lines.append("%8.2f  [%-10.6g, %-10.6g]  %14.6g  %12.3f  %s" % (
            frame["factor"], frame["legend_range"][0], frame["legend_range"][1],
            frame["max_magnitude"], 1000.0 * frame["update_seconds"], frame["png"]))
    lines.append("")
    lines.append(facts["verdict"])
    with open(path, "w") as table:
        table.write("\n".join(lines) + "\n")


def main():
    arguments = parse_arguments()
    output = os.path.abspath(arguments.output)
    os.makedirs(output, exist_ok=True)
    plain = arguments.plain_product
    # Pictures left from an earlier run must not pass for this run's.
    for name in os.listdir(output):
        if name.startswith("factor_") and name.endswith(".png") or name in ("frames.json", "table.txt"):
            os.remove(os.path.join(output, name))

    step("writing the sample plate (modes disp [1] .. disp [4], displacement, velocity)")
    plate_file = os.path.join(output, "vibrating_plate.vtu")
    vibrating_plate.write_plate(plate_file)
    plate = XMLUnstructuredGridReader(FileName=[plate_file])
    plate.UpdatePipeline()
    ranks = servermanager.vtkProcessModule.GetProcessModule().GetNumberOfLocalPartitions()
    source = plate
    if ranks > 1:
        # Each rank then scales its own part of the plate and stores the
        # envelope of that part; the legend must still be the same.
        step("splitting the plate across %d MPI ranks" % ranks)
        source = RedistributeDataSet(Input=plate)

    if plain:
        step("scaling with ParaView's Calculator (no range envelope), for comparison")
    else:
        step("loading the plug-in " + arguments.plugin)
        load_dilatrix(arguments.plugin)
    product = scaled_product(source, arguments.factors[0], plain)
    product.UpdatePipeline()
    view, surface, lut, caption = build_scene(plate, product)

    frames = []
    for factor in arguments.factors:
        step("factor %+.2f: updating, rendering %s" % (factor, frame_name(factor)))
        seconds = timed_update(product, factor, plain)
        caption.Text = "%s x %+.2f" % (MODE_SHAPE, factor)
        shown_range = legend_range(view, surface, lut)
        picture = os.path.join(output, frame_name(factor))
        SaveScreenshot(picture, view, ImageResolution=list(IMAGE_SIZE), TransparentBackground=0)
        largest, active = product_facts(product)
        frames.append({
            "factor": factor,
            "png": frame_name(factor),
            "legend_range": shown_range,
            "max_magnitude": largest,
            "update_seconds": seconds,
        })

    info = product.PointData[PRODUCT]
    facts = {
        "producer": "Calculator, for comparison" if plain else "Dilatrix",
        "ranks": ranks,
        "mode_shape": MODE_SHAPE,
        "product": PRODUCT,
        "input_arrays": array_summary(plate),
        "output_arrays": array_summary(product),
        "active_vectors": active,
        "reported_ranges": {
            "components": [list(info.GetRange(c)) for c in range(3)],
            "magnitude": list(info.GetRange(-1)),
        },
        "legend_box": list(LEGEND_BOX),
        "frames": frames,
    }

    ranges = [tuple(frame["legend_range"]) for frame in frames]
    steady = all(r == ranges[0] for r in ranges)
    if steady:
        facts["verdict"] = "The legend shows [%.6g, %.6g] on every frame." % ranges[0]
    else:
        facts["verdict"] = "The legend range changes between frames: " + ", ".join(
            "%+.2f: [%.6g, %.6g]" % ((f["factor"],) + tuple(f["legend_range"])) for f in frames)
    write_table(os.path.join(output, "table.txt"), facts)
    with open(os.path.join(output, "frames.json"), "w") as manifest:
        json.dump(facts, manifest, indent=2)

    step(facts["verdict"])
    step("pictures: %s/factor_*.png; table: %s/table.txt" % (output, output))
    # A render view still alive when the interpreter exits trips an X error
    # that turns the exit status into 1.
    Delete(view)
    return 0 if steady else 3


if __name__ == "__main__":
    status = main()
    # Under pvbatch --mpi, sys.exit ends this rank without finalising MPI
    # and the other ranks are killed; a successful run just ends normally.
    if status:
        sys.exit(status)
