"""The scene of a cycle: Dilatrix on the model's surface, the warp, the
arrows, the colour legend and the caption, in one render view."""

import math
import time

from paraview import servermanager
from paraview.simple import Calculator, ColorBy, CreateView, Delete, GetColorTransferFunction, GetScalarBar, Show, \
    Text

from camera_fit import IMAGE_SIZE, caption_box, point_camera
from preparation import ARROW_MARK, base_name, release_data, upstream_of
from plugins import COMPILED_WARP, constructor

# Picture layout. The colour legend sits in the right-hand strip, which the
# camera keeps clear of the scene, so the strip looks the same on every frame
# exactly when the legend does; LEGEND_BOX (left, top, right, bottom, as
# fractions of the picture) is that strip, for the output check.
LEGEND_POSITION = (0.89, 0.12)
LEGEND_LENGTH = 0.76
LEGEND_BOX = (0.84, 0.0, 1.0, 1.0)


def product_of(source, array, plain):
    """The object that scales `array`: Dilatrix, or with `plain` ParaView's
    Calculator, which stores no range envelope (for comparison)."""
    if plain:
        calculator = Calculator(Input=source)
        calculator.ResultArrayName = base_name(array)
        calculator.Function = '0 * "%s"' % array
        return calculator
    dilatrix = constructor("Dilatrix")(Input=source)
    dilatrix.VectorField = ["POINTS", array]
    return dilatrix


def set_factor(product, array, factor, plain):
    if plain:
        product.Function = '%r * "%s"' % (factor, array)
    else:
        product.ScaleFactor = factor


def warp_kind():
    """How the points are moved: by the compiled Warp By Vector of the
    companion plug-in, which load_dilatrix loads ("compiled")."""
    return "compiled"


def warp_by(product, vectors, scale):
    """`product`'s points moved by `scale` times its point array `vectors`,
    as Warp By Vector moves them, bit for bit, by its compiled form."""
    return constructor(COMPILED_WARP)(Input=product, Vectors=["POINTS", vectors], ScaleFactor=float(scale))


def arrows_on(warped, array):
    """Arrows on the marked points of the warped model (see
    preparation.mode_surface), as the Glyph filter draws arrows: Mode Shape
    Arrows, whose second output holds those points with the product and
    the mark."""
    return constructor("ModeShapeArrows")(Input=warped, SelectInputVectors=["POINTS", base_name(array)])


def new_view():
    """A render view of the pictures' size, without the orientation axes."""
    view = CreateView("RenderView")
    view.ViewSize = list(IMAGE_SIZE)
    view.OrientationAxesVisibility = 0
    return view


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
        self.view = new_view() if view is None else view

        if outline:
            edges = Show(source, view)
            edges.SetRepresentationType("Feature Edges")
            edges.AmbientColor = edges.DiffuseColor = [0.75, 0.75, 0.75]
            edges.ColorArrayName = ["POINTS", ""]

        # Parts of a composite input that do not carry the array (see
        # preparation.still_parts), drawn at rest.
        self.still_parts = still_parts
        if self.still_parts is not None:
            still = Show(self.still_parts, view)
            still.ColorArrayName = ["POINTS", ""]
            still.AmbientColor = still.DiffuseColor = [0.8, 0.8, 0.8]
            still.Opacity = opacity

        self.warp = self.warp_of(product)
        self.arrows = self.arrows_on(self.warp)

        self.opacity = opacity
        self.show_moving()

        self.lut = GetColorTransferFunction(self.name)
        # As a user asks ParaView to do while animating: the legend fits the
        # data on every frame.
        self.lut.AutomaticRescaleRangeMode = "Clamp and update every timestep"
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

    def show_moving(self):
        """Shows the warped model and the arrows, coloured by the product, and its legend."""
        self.surface = Show(self.warp, self.view)
        # ParaView shows structured grids as their outline by default.
        self.surface.SetRepresentationType("Surface")
        ColorBy(self.surface, ("POINTS", self.name, "Magnitude"))
        self.surface.Opacity = self.opacity
        self.glyphs = Show(self.arrows, self.view)
        ColorBy(self.glyphs, ("POINTS", self.name, "Magnitude"))
        self.surface.SetScalarBarVisibility(self.view, True)

    def release_moving(self):
        """Frees what the frame drawn holds of the moving model before the
        next frame is made: the view's representations of the warped model
        and of the arrows, with their copies of the geometry and their
        buffers, and the product's and the warp's outputs. Otherwise each
        frame's product and moved points are made while the view still
        holds those of the frame before, which at 4e6 points is 0.2 GB
        more at the peak. show_factor shows them again, as they were: the
        pictures are the same, pixel for pixel, each frame about 0.15 s
        (1e6 points) to 0.25 s (4e6) longer."""
        for shown in (self.surface, self.glyphs):
            Delete(shown)
        self.surface = self.glyphs = None
        release_data(self.warp, until=upstream_of(self.product))

    def warp_of(self, product):
        """The product's points moved by the product times the deformation scale."""
        return warp_by(product, self.name, self.deformation)

    def arrows_on(self, warp):
        """Arrows on the marked points of the warped model; their points,
        with the product and the mark, as arrow_points."""
        arrows = arrows_on(warp, self.array)
        self.arrow_points = servermanager.OutputPort(arrows, 1)
        return arrows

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
        """Points the camera along `direction` at the cycle's box (cycle_box),
        the legend strip and the caption, as it reads now, kept clear; that box."""
        self.arrows.ScaleFactor = arrow_scale
        box = self.cycle_box()
        point_camera(self.view, box, direction, view_up, self.caption_box())
        return box

    def cycle_box(self):
        """The box that holds the input at rest and the warped input and its
        arrows over the whole cycle. Every point and arrow tip moves
        linearly with the factor, so the box at factors -1 and 1 together
        holds every frame."""
        box = list(self.rest_bounds)
        for factor in (-1.0, 1.0):
            self.set_factor(factor)
            for shown in (self.warp, self.arrows):
                shown.UpdatePipeline()
                bounds = shown.GetDataInformation().GetBounds()
                for axis in range(3):
                    box[2 * axis] = min(box[2 * axis], bounds[2 * axis])
                    box[2 * axis + 1] = max(box[2 * axis + 1], bounds[2 * axis + 1])
        self.set_factor(0.0)
        return box

    def hold_depth_range(self, box):
        """Keeps the camera's near and far planes those of `box` (the
        cycle's) on every frame. ParaView sets them from the bounds of what
        the view drew last, one frame behind when each frame is brought up
        to date by hand, so a frame's picture would depend on the frame
        drawn before it, and differ by a pixel or two where a process
        starts its window of the cycle. For a view of this process's own
        (pvbatch without MPI, whose ranks would each take part in the
        bounds' exchange)."""
        view = self.view.GetClientSideObject()
        view.SetMaxClipBounds(list(box))
        view.SetLockBounds(True)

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
        if self.surface is None:
            # After release_moving: the new frame's data made first.
            self.warp.UpdatePipeline()
            self.arrows.UpdatePipeline()
            self.show_moving()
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
