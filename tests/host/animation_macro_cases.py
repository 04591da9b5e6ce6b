"""Which filter the shipped animation macro animates, the scene it builds, and what it says.

    pvpython animation_macro_cases.py --plugin P --macro AnimateModeShape.py [--no-display]

Runs the macro file the way the desktop client runs a macro (its text
executed as a script) on a table of pipelines, each in a fresh session:
which filter is selected, how many Dilatrix filters there are, a track made
by hand beforehand, a scene of the user's downstream of the filter or none,
the active view, a plug-in loaded from a folder without the animation tool
beside it (run in a pvpython of its own, with a copy of the plug-in).
Checks the tracks the scene then holds, the message the macro wrote and
the scene in the view: where the macro builds one, the warp's and the
arrows' scales against the input's own bounds and largest magnitude
(computed here with numpy), the colouring, the legend's range at rest and
at both extremes, the camera's direction and that the model at both
extremes lies in the part of the picture left of the legend, and, measured
from pictures of the view (caption_clearance), that no pixel of the model
lies in the caption's rectangle at rest or at either extreme; one case
does so on the solver's cantilever in a view of the size the desktop
client's default window gives it (with --ccx, --examples and
--reader-plugin). Drawing needs an X server: with --no-display the cases
that build a scene are skipped.
With --server PVSERVER the cases run in a client of a pvserver this script
starts on a free loopback port (run it in a private network namespace, as
animation/run_headless.py does), where the client holds no data of its own.
Exit status 1 on any failure.
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

from paraview import servermanager, simple

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from process_control import LineReader, free_port, start, stop  # noqa: E402
from scene_links import linked_from  # noqa: E402
from caption_clearance import caption_overlap  # noqa: E402
from vtkmodules.util.numpy_support import vtk_to_numpy
from vtkmodules.vtkCommonCore import vtkOutputWindow, vtkStringOutputWindow

# What the macro's scene must show: the largest displacement as this share
# of the input's bounding-box diagonal, the longest arrow as this share, the
# camera looking from the +x, +y, +z corner with z up, the model left of the
# legend strip (which starts at this share of the picture's width).
DEFORMATION_SHARE = 0.1
ARROW_SHARE = 0.1
ISOMETRIC = ((-1.0, -1.0, -1.0), (0.0, 0.0, 1.0))
LEGEND_STRIP_FROM = 0.84
# The most points the arrows stand on.
ARROW_POINTS = 300
# The render view of the desktop client's default window, 1152 x 762 (the
# size the client's pictures of Host.DesktopAnimation have).
CLIENT_VIEW_SIZE = [844, 527]
# The solver's cantilever example and the mode the client's case animates;
# the result file, once solved (see solve_beam).
SOLVED_DECK, SOLVED_ARRAY = "beamf", "DISP [2]"
SOLVED = [None]
# The solved beam as Exodus II and as a .pvd series, one mode per time
# step (the fixtures DilatrixBeamExodus, DilatrixBeamSeries).
EXODUS, SERIES = [None], [None]
# The FEniCSx cantilever's modes as XDMF, one per time step (the fixture
# DilatrixFenicsxModes), whose file says nothing of frequencies.
XDMF = [None]
GROW_ON_APPLY = "Grow and update on 'Apply'"


def wavelet_with_vectors():
    return simple.Calculator(
        Input=simple.Wavelet(), AttributeType="Point Data", ResultArrayName="v",
        Function="coordsX*iHat + coordsY*jHat + kHat",
    )


# Dilatrix's constructor, from wherever the plug-in's filters were put (see
# run_cases), and whether a case has used this process's session yet.
DILATRIX = [None]
SESSION_USED = [False]


def new_dilatrix(**properties):
    return DILATRIX[0](**properties)


def dilatrix(upstream, name):
    return new_dilatrix(registrationName=name, Input=upstream, VectorField=["POINTS", "v"])


def hand_made_track(proxy):
    """What the Animation View's "+" makes: a Ramp from -1 to 1."""
    track = simple.GetAnimationTrack("ScaleFactor", index=0, proxy=proxy)
    track.KeyFrames = [
        simple.CompositeKeyFrame(KeyTime=0.0, KeyValues=[-1.0]),
        simple.CompositeKeyFrame(KeyTime=1.0, KeyValues=[1.0]),
    ]


def none_at_all():
    simple.SetActiveSource(wavelet_with_vectors())


def one_selected():
    simple.SetActiveSource(dilatrix(wavelet_with_vectors(), "Mode"))


def one_other_selected():
    upstream = wavelet_with_vectors()
    warp = simple.WarpByVector(Input=dilatrix(upstream, "Mode"), Vectors=["POINTS", "v"])
    simple.SetActiveSource(warp)


def nothing_selected_of_two():
    upstream = wavelet_with_vectors()
    dilatrix(upstream, "First")
    dilatrix(upstream, "Second")
    simple.SetActiveSource(None)


def beam():
    """A slender beam, 1 x 1.5 x 8, bending sideways in the shape of a
    cantilever's mode: float values as large as a solver's mass-normalised
    ones, the largest, 6502.9, at the free end."""
    grid = simple.Transform(Input=simple.Wavelet(WholeExtent=[0, 10, 0, 15, 0, 80]))
    grid.Transform.Scale = [0.1, 0.1, 0.1]
    return simple.Calculator(
        Input=grid, AttributeType="Point Data", ResultArrayName="DISP [2]", ResultArrayType="Float",
        Function="6502.9*(coordsZ/8)^2*(0.6*iHat + 0.8*jHat)",
    )


def beam_alone():
    simple.SetActiveSource(new_dilatrix(registrationName="Mode", Input=beam(), VectorField=["POINTS", "DISP [2]"]))


def beam_shown():
    """As the desktop client leaves it after Apply: the filter shown, its input hidden."""
    upstream = beam()
    chosen = new_dilatrix(registrationName="Mode", Input=upstream, VectorField=["POINTS", "DISP [2]"])
    view = simple.GetActiveViewOrCreate("RenderView")
    simple.Show(upstream, view)
    simple.Show(chosen, view)
    simple.Hide(upstream, view)
    simple.SetActiveSource(chosen)


def beam_with_users_warp():
    chosen = new_dilatrix(registrationName="Mode", Input=beam(), VectorField=["POINTS", "DISP [2]"])
    simple.WarpByVector(registrationName="Users warp", Input=chosen, Vectors=["POINTS", "DISP"], ScaleFactor=1e-4)
    simple.SetActiveSource(chosen)


def beam_with_users_warp_behind_a_clip():
    chosen = new_dilatrix(registrationName="Mode", Input=beam(), VectorField=["POINTS", "DISP [2]"])
    clip = simple.Clip(registrationName="Users clip", Input=chosen, ClipType="Plane")
    simple.WarpByVector(registrationName="Users warp", Input=clip, Vectors=["POINTS", "DISP"], ScaleFactor=1e-4)
    simple.SetActiveSource(chosen)


def beam_with_users_arrows():
    chosen = new_dilatrix(registrationName="Mode", Input=beam(), VectorField=["POINTS", "DISP [2]"])
    simple.Glyph(registrationName="Users arrows", Input=chosen, GlyphType="Arrow",
                 OrientationArray=["POINTS", "DISP"], ScaleArray=["POINTS", "No scale array"])
    simple.SetActiveSource(chosen)


def solved_beam_in_the_clients_view():
    """The solver's cantilever, its second mode shape, as the client shows it
    after Apply: the caption then has three lines, the mode's frequency
    among them (where the reader's output is in this process)."""
    view = simple.CreateView("RenderView")
    view.ViewSize = list(CLIENT_VIEW_SIZE)
    simple.SetActiveView(view)
    results = simple.OpenDataFile(SOLVED[0], registrationName="beam.frd")
    simple.SetActiveSource(new_dilatrix(registrationName="Mode", Input=results, VectorField=["POINTS", SOLVED_ARRAY]))


def beam_in_time_steps(reader, number, users_warp=False):
    """The solved beam as one mode per time step, read by `reader`
    (IOSSReader or the legacy ExodusIIReader for the Exodus file, else
    OpenDataFile's for the .pvd series), the view at time step `number`,
    as a user leaves it after going to that mode's step; with `users_warp`,
    the product warped by the user."""
    def build():
        if reader:
            results = getattr(simple, reader)(FileName=[EXODUS[0]], registrationName="beam.e")
        else:
            results = simple.OpenDataFile(SERIES[0], registrationName="beam.pvd")
        scene = simple.GetAnimationScene()
        scene.UpdateAnimationUsingDataTimeSteps()
        scene.AnimationTime = results.TimestepValues[number - 1]
        mode = new_dilatrix(registrationName="Mode", Input=results, VectorField=["POINTS", "DISP"])
        if users_warp:
            simple.WarpByVector(registrationName="Users warp", Input=mode, Vectors=["POINTS", "DISP"])
        simple.SetActiveSource(mode)
    return build


def cantilever_in_time_steps(number):
    """The FEniCSx cantilever's modes, read by OpenDataFile's XDMF reader,
    the view at time step `number`, in a view of the client's size (in a
    smaller one the caption's second line, as long as it is, meets the
    legend's title)."""
    def build():
        view = simple.CreateView("RenderView")
        view.ViewSize = list(CLIENT_VIEW_SIZE)
        simple.SetActiveView(view)
        results = simple.OpenDataFile(XDMF[0], registrationName="modes.xdmf")
        scene = simple.GetAnimationScene()
        scene.UpdateAnimationUsingDataTimeSteps()
        scene.AnimationTime = results.TimestepValues[number - 1]
        simple.SetActiveSource(new_dilatrix(registrationName="Mode", Input=results, VectorField=["POINTS", "DISP"]))
    return build


def beam_in_a_spreadsheet():
    chosen = new_dilatrix(registrationName="Mode", Input=beam(), VectorField=["POINTS", "DISP [2]"])
    simple.SetActiveView(simple.CreateView("SpreadSheetView"))
    simple.SetActiveSource(chosen)


def second_of_two_selected():
    upstream = wavelet_with_vectors()
    dilatrix(upstream, "First")
    simple.SetActiveSource(dilatrix(upstream, "Second"))


def selected_with_hand_made_track():
    chosen = dilatrix(wavelet_with_vectors(), "Mode")
    hand_made_track(chosen)
    simple.SetActiveSource(chosen)


# One row per case: how the pipeline is built, how often the macro runs, the
# filter that must end up with the one Sinusoid track (None: no track on any
# filter), the scene the view must hold afterwards ("built": the macro's,
# once; "user's": only what the case built; "none": no scene at all), and
# texts the macro's last output must hold. Cases marked "copy" run in a
# pvpython of their own with a copy of the plug-in in a folder without the
# animation tool; cases marked "namespace" in one that loaded the plug-in
# into names of its own, not paraview.simple's; cases marked "compiled" in
# one that has loaded the companion plug-in (the compiled Warp By Vector and
# the scene's filters) itself, as the client's Plugin Manager loads it, where
# the others have the macro load it. Cases marked "solved" run here on the result file
# of the solver's cantilever, solved first (skipped without the solver).
BUILT, USERS, NONE = "built", "user's", "none"
# The warp the macro's scene holds: the companion plug-in's compiled one.
EXPECTED_WARP = "DilatrixWarpVector"
CASES = [
    ("no Dilatrix filter", none_at_all, 1, None, NONE,
     ["nothing animated: the pipeline has no Dilatrix filter: apply Filters > Alphabetical > Dilatrix first"]),
    ("the selected Dilatrix filter", one_selected, 1, "Mode", BUILT,
     ["built the scene of Mode's product 'v'", "added a Sinusoid track on Mode's Scale Factor"]),
    ("run twice", one_selected, 2, "Mode", BUILT,
     ["Mode's scene is built already ('Mode on surface' follows its Scale Factor): the "
      "scene is left as it is",
      "reset the existing Sinusoid track on Mode's Scale Factor"]),
    ("another filter selected, one Dilatrix", one_other_selected, 1, "Mode", USERS,
     ["already uses Mode's product 'v'", "added a Sinusoid track on Mode's Scale Factor"]),
    ("two Dilatrix filters, none selected", nothing_selected_of_two, 1, None, NONE,
     ["nothing animated: select one of the Dilatrix filters (First, Second) in the Pipeline Browser first"]),
    ("the second of two selected", second_of_two_selected, 1, "Second", BUILT,
     ["added a Sinusoid track on Second's Scale Factor"]),
    ("a track made by hand", selected_with_hand_made_track, 1, "Mode", BUILT,
     ["reset the existing Sinusoid track on Mode's Scale Factor"]),
    ("a solver's beam alone", beam_alone, 1, "Mode", BUILT,
     ["built the scene of Mode's product 'DISP'", "\n  Warp By Vector (compiled) 'Mode warped' at deformation scale "
      "x 0.000126 (the largest displacement, 6502.9, shown as 0.1 of the model's diagonal", "added a Sinusoid track"]),
    ("the solved beam in the client's default window", solved_beam_in_the_clients_view, 1, "Mode", BUILT,
     ["built the scene of Mode's product 'DISP'", "added a Sinusoid track"], "solved"),
    ("the beam shown as Apply leaves it", beam_shown, 1, "Mode", BUILT,
     ["hidden in this view: Mode\n", "added a Sinusoid track"]),
    ("the beam warped by the user", beam_with_users_warp, 1, "Mode", USERS,
     ["'Users warp' (Warp By Vector) already uses Mode's product 'DISP': the scene is left as it is",
      "added a Sinusoid track"]),
    ("the beam clipped, then warped by the user", beam_with_users_warp_behind_a_clip, 1, "Mode", USERS,
     ["'Users warp' (Warp By Vector) already uses Mode's product 'DISP'"]),
    ("arrows of the user's on the beam", beam_with_users_arrows, 1, "Mode", USERS,
     ["'Users arrows' (Glyph) already uses Mode's product 'DISP'"]),
    # Each mode a time step: the reader's own displacements off, the scene
    # held at the step the view was at whatever the scene's time (its
    # legend, at every factor, that step's: see input_facts).
    ("the beam series at its first time step", beam_in_time_steps(None, 1), 1, "Mode", BUILT,
     ["at deformation scale x 0.000126", "held at time step 1 of 10", "caption: DISP, mode 1, 13096 Hz"],
     "series"),
    ("the beam series at time step 3", beam_in_time_steps(None, 3), 1, "Mode", BUILT,
     ["held at time step 3 of 10", "caption: DISP, mode 3, 76839.7 Hz", "run the macro again for time step 4"],
     "series"),
    # Run again, the macro shows the next step's mode (after the last, the first).
    ("the beam series at its last time step, the macro run again", beam_in_time_steps(None, 10), 2, "Mode", BUILT,
     ["held at time step 1 of 10", "caption: DISP, mode 1, 13096 Hz",
      "in place of the scene of time step 10, which the macro run again replaced"], "series"),
    # The scene's warp, or the user's, moves the model from rest.
    ("the Exodus beam (IOSS reader) warped by the user", beam_in_time_steps("IOSSReader", 1, True), 1, "Mode",
     USERS, ["\n  beam.e's Apply Displacements turned off", "'Users warp' (Warp By Vector) already uses"], "series"),
    ("the Exodus beam (legacy reader) warped by the user", beam_in_time_steps("ExodusIIReader", 1, True), 1,
     "Mode", USERS, ["\n  beam.e's Apply Displacements turned off", "'Users warp' (Warp By Vector) already uses"],
     "series"),
    # A file whose time values nothing marks as frequencies: the caption
    # names the step and its time.
    ("the FEniCSx cantilever at time step 2", cantilever_in_time_steps(2), 1, "Mode", BUILT,
     ["held at time step 2 of 6", "caption: DISP, time step 2 of 6, time 83.655"], "xdmf"),
    ("a spreadsheet the active view", beam_in_a_spreadsheet, 1, "Mode", NONE,
     ["built no scene: the active view is a SpreadSheet View, not a render view", "added a Sinusoid track"]),
    ("a plug-in loaded from elsewhere", beam_alone, 1, "Mode", NONE,
     ["built no scene: no animation tool at ", "added a Sinusoid track on Mode's Scale Factor"], "copy"),
    ("the compiled Warp By Vector loaded", beam_alone, 1, "Mode", BUILT,
     ["\n  Warp By Vector (compiled) 'Mode warped' at deformation scale x 0.000126",
      "for a faster second cycle, turn on Edit > Settings > General > Cache Geometry For Animation"], "compiled"),
    ("the plug-in loaded into a script's own names", beam_alone, 1, "Mode", BUILT,
     ["built the scene of Mode's product 'DISP'", "added a Sinusoid track on Mode's Scale Factor"], "namespace"),
]
# The warps the macro's scene may hold: Warp By Vector, and the compiled
# one, which it takes where that plug-in is loaded.
WARPS = ("WarpVector", "DilatrixWarpVector")


def run_macro(path):
    """Runs the macro file as a script; returns what it wrote (messages and
    prints both go through VTK's output window in pvpython)."""
    previous = vtkOutputWindow.GetInstance()
    previous.Register(None)
    captured = vtkStringOutputWindow()
    vtkOutputWindow.SetInstance(captured)
    try:
        with open(path) as f:
            exec(compile(f.read(), path, "exec"), {"__name__": "__main__"})
    finally:
        vtkOutputWindow.SetInstance(previous)
        previous.UnRegister(None)
    return captured.GetOutput()


def scale_factor_tracks():
    """(filter name, keyframes) for every track on a Dilatrix Scale Factor."""
    names = {proxy: name for (name, _), proxy in simple.GetSources().items()}
    return [
        (names.get(cue.AnimatedProxy), list(cue.KeyFrames))
        for cue in simple.GetAnimationScene().Cues
        if cue.GetXMLName() == "KeyFrameAnimationCue" and cue.AnimatedPropertyName == "ScaleFactor"
    ]


def made_from(proxy, target):
    """True when `target` lies upstream of `proxy`."""
    inputs = getattr(proxy, "Input", None) if "Input" in proxy.ListProperties() else None
    # A filter of several inputs (a Programmable Filter) gives its property.
    inputs = list(inputs) if isinstance(inputs, (list, servermanager.InputProperty)) else \
        [inputs] if inputs is not None else []
    return any(i == target or made_from(i, target) for i in inputs)


def downstream(target, xml_name):
    return [p for p in simple.GetSources().values() if p.GetXMLName() == xml_name and made_from(p, target)]


def fetched(source):
    """`source`'s data in this process, its blocks merged into one data set
    where it has blocks: Fetch gathers a partitioned collection (the IOSS
    reader's) as no blocks."""
    if not source.GetDataInformation().IsCompositeDataSet():
        return servermanager.Fetch(source)
    merged = simple.MergeBlocks(Input=source)
    data = servermanager.Fetch(merged)
    simple.Delete(merged)
    return data


def input_facts(dilatrix):
    """The input's bounding-box diagonal and the largest magnitude of the
    animated array, from the input's own points and values: at the time
    step the macro's scene holds, where it holds one."""
    held = [proxy for proxy in simple.GetSources().values() if proxy.GetXMLName() == "ForceTime"]
    data = fetched(held[0] if held else dilatrix.Input)
    points = vtk_to_numpy(data.GetPoints().GetData()) if hasattr(data, "GetPoints") and data.GetPoints() else None
    if points is None:
        # Image data: its points from its extent, origin and spacing.
        bounds = data.GetBounds()
        low, high = np.array(bounds[0::2]), np.array(bounds[1::2])
    else:
        low, high = points.min(axis=0), points.max(axis=0)
    values = vtk_to_numpy(data.GetPointData().GetArray(dilatrix.VectorField[1])).astype(np.float64)
    return float(np.linalg.norm(high - low)), float(np.linalg.norm(values, axis=1).max())


def close(a, b, relative=1e-6):
    return math.isclose(a, b, rel_tol=relative, abs_tol=1e-300)


def unit(vector):
    norm = math.sqrt(sum(v * v for v in vector))
    return [v / norm for v in vector]


def camera(view):
    return [list(view.CameraPosition), list(view.CameraFocalPoint), list(view.CameraViewUp),
            view.CameraViewAngle]


def picture_share(view, box):
    """Where the corners of `box` fall in the picture: the least and most
    x and y in the picture's normalised coordinates (-1 to 1)."""
    width, height = view.ViewSize
    matrix = view.GetActiveCamera().GetCompositeProjectionTransformMatrix(width / height, -1, 1)
    xs, ys = [], []
    for i in range(8):
        corner = (box[0 + (i & 1)], box[2 + ((i >> 1) & 1)], box[4 + ((i >> 2) & 1)], 1.0)
        x, y, _, w = matrix.MultiplyPoint(corner)
        xs.append(x / w)
        ys.append(y / w)
    return min(xs), max(xs), min(ys), max(ys)


def union(boxes):
    return [f(b[k] for b in boxes) for k, f in zip(range(6), [min, max] * 3)]


def scene_problems(label, dilatrix, fitted):
    """What is wrong with the scene the macro built for `dilatrix`; `fitted`
    is the camera right after the macro ran."""
    problems = []
    array = dilatrix.VectorField[1]
    product = array[:array.rfind("[")].rstrip() if "[" in array else array
    size, largest = input_facts(dilatrix)
    # The scene's own Dilatrix filter, on the surface of the filter's input
    # (Mode Shape Surface), its Scale Factor set to the filter's by a link.
    followers = linked_from(dilatrix, "ScaleFactor")
    if len(followers) != 1 or followers[0].GetXMLName() != "Dilatrix":
        return ["%s: %r follow the filter's Scale Factor, expected one Dilatrix filter" % (
            label, [p.GetXMLName() for p in followers])]
    follower = followers[0]
    if list(follower.VectorField) != list(dilatrix.VectorField) or not made_from(follower, dilatrix.Input) \
            or made_from(follower, dilatrix):
        problems.append("%s: the scene's Dilatrix scales %r, expected %r, made from the filter's input and "
                        "not from the filter" % (label, list(follower.VectorField), list(dilatrix.VectorField)))
    surface = follower.Input[0] if isinstance(follower.Input, servermanager.InputProperty) else follower.Input
    surface = getattr(surface, "Proxy", surface)
    if surface.GetXMLName() != "DilatrixModeSurface" or surface.Input[0] != dilatrix.Input \
            or list(surface.ModeShape) != list(dilatrix.VectorField):
        problems.append("%s: the scene's Dilatrix is on a %s, expected Mode Shape Surface of %r on the filter's "
                        "input" % (label, surface.GetXMLName(), list(dilatrix.VectorField)))
    if downstream(dilatrix, "DilatrixModeArrows") or any(downstream(dilatrix, kind) for kind in WARPS):
        problems.append("%s: the scene warps the solid the filter makes, not its surface" % label)
    view = simple.GetActiveView()
    warps = [w for kind in WARPS for w in downstream(follower, kind)]
    if len(warps) != 1 or servermanager.GetRepresentation(warps[0], view) is None \
            or not servermanager.GetRepresentation(warps[0], view).Visibility:
        return problems + ["%s: %d warps downstream of the scene's Dilatrix filter; expected one, shown" % (
            label, len(warps))]
    warp = warps[0]
    solid = dilatrix.Input.GetDataInformation().GetNumberOfPoints()
    drawn = warp.GetDataInformation().GetNumberOfPoints()
    if not 0 < drawn < solid:
        problems.append("%s: the warped model has %d points, expected the surface's, fewer than the "
                        "input's %d" % (label, drawn, solid))
    if warp.GetXMLName() != EXPECTED_WARP:
        problems.append("%s: the warp is a %s, expected a %s" % (label, warp.GetXMLName(), EXPECTED_WARP))
    arrows = downstream(warp, "DilatrixModeArrows")
    if len(arrows) != 1:
        return problems + ["%s: %d Mode Shape Arrows on the warped surface, expected one" % (label, len(arrows))]
    arrows = arrows[0]
    # Arrows on a bounded sample of points, chosen once.
    standing = servermanager.OutputPort(arrows, 1).GetDataInformation().GetNumberOfPoints()
    if not 0 < standing <= ARROW_POINTS:
        problems.append("%s: arrows on %d points, expected 1 to %d" % (label, standing, ARROW_POINTS))
    scale = DEFORMATION_SHARE * size / largest
    if list(warp.Vectors) != ["POINTS", product] or not close(warp.ScaleFactor, scale):
        problems.append("%s: the warp takes %r at x %r, expected %r at x %r (%g of the diagonal %g over %g)" % (
            label, list(warp.Vectors), warp.ScaleFactor, product, scale, DEFORMATION_SHARE, size, largest))
    arrow_scale = ARROW_SHARE * size / largest
    if list(arrows.SelectInputVectors) != ["POINTS", product] or not close(arrows.ScaleFactor, arrow_scale):
        problems.append("%s: the arrows follow %r at x %r, expected arrows of %r at x %r" % (
            label, list(arrows.SelectInputVectors), arrows.ScaleFactor, product, arrow_scale))
    # The pipeline items of the scene: four filters and the caption, named
    # after the filter animated.
    owner = next(name for (name, _), proxy in simple.GetSources().items() if proxy == dilatrix)
    items = {proxy: name for (name, _), proxy in simple.GetSources().items()}
    scene_items = sorted(items[p] for p in (surface, follower, warp, arrows))
    expected = sorted("%s %s" % (owner, what) for what in ("surface", "on surface", "warped", "arrows"))
    if scene_items != expected:
        problems.append("%s: the scene's filters are named %r, expected %r" % (label, scene_items, expected))

    if view is None or view.GetXMLName() != "RenderView":
        return problems + ["%s: the active view is %r, not a render view" % (label, view)]
    lut = simple.GetColorTransferFunction(product)
    for proxy, name in ((warp, "the warp"), (arrows, "the arrows")):
        shown = servermanager.GetRepresentation(proxy, view)
        if shown is None or not shown.Visibility or list(shown.ColorArrayName) != ["POINTS", product] \
                or shown.LookupTable != lut:
            problems.append("%s: %s is not shown coloured by %r" % (label, name, product))
    for proxy, name in ((dilatrix, "the filter"), (dilatrix.Input, "its input")):
        shown = servermanager.GetRepresentation(proxy, view)
        if shown is not None and shown.Visibility:
            problems.append("%s: %s is still shown, undeformed, in the scene" % (label, name))
    if not simple.GetScalarBar(lut, view).Visibility:
        problems.append("%s: no legend for %r" % (label, product))
    mode = lut.GetProperty("AutomaticRescaleRangeMode").GetData()
    if mode != GROW_ON_APPLY:
        problems.append("%s: the colour map's range mode is %r, expected ParaView's default %r" % (
            label, mode, GROW_ON_APPLY))

    # At rest and at both extremes, as the scene plays them: the legend,
    # where the model is, the caption clear of it, the camera.
    caption = servermanager.GetRepresentation(simple.FindSource(owner + " caption"), view)
    scene = simple.GetAnimationScene()
    boxes = []
    for time, factor in ((0.0, 0.0), (0.25, 1.0), (0.75, -1.0)):
        scene.AnimationTime = time
        simple.Render(view)
        legend = [lut.RGBPoints[0], lut.RGBPoints[-4]]
        if legend[0] != 0.0 or not close(legend[1], largest):
            problems.append("%s: at factor %g the legend shows %r, expected [0, %r]" % (label, factor, legend, largest))
        inside, lettering, apart = caption_overlap(view, caption)
        if lettering is None:
            problems.append("%s: at factor %g no caption is drawn" % (label, factor))
        elif inside:
            problems.append("%s: at factor %g in a view of %r, %d pixels of the model lie in the caption's rows %d to "
                            "%d, columns %d to %d" % ((label, factor, list(view.ViewSize), inside) + lettering))
        else:
            print("%s: at factor %g in a view of %r the caption takes rows %d to %d, columns %d to %d, %s pixels "
                  "clear of the model" % ((label, factor, list(view.ViewSize)) + lettering + (apart,)))
        boxes.append(list(warp.GetDataInformation().GetBounds()))
        if factor:
            boxes.append(list(arrows.GetDataInformation().GetBounds()))
        # The arrows stand on points of the model as it is drawn.
        drawn_points = vtk_to_numpy(fetched(warp).GetPoints().GetData())
        bases = vtk_to_numpy(servermanager.Fetch(arrows, idx=1).GetPoints().GetData())
        away = max(np.min(np.linalg.norm(drawn_points - base, axis=1)) for base in bases)
        if away > 1e-6 * size:
            problems.append("%s: at factor %g an arrow stands %g away from the model" % (label, factor, away))
    if boxes[0] == boxes[1] or boxes[1] == boxes[3]:
        problems.append("%s: the warped model does not move: %r" % (label, boxes))
    if camera(view) != fitted:
        problems.append("%s: the camera moved after the macro: %r, then %r" % (label, fitted, camera(view)))
    direction = unit([f - p for f, p in zip(view.CameraFocalPoint, view.CameraPosition)])
    if any(abs(a - b) > 1e-9 for a, b in zip(direction + unit(view.CameraViewUp), unit(ISOMETRIC[0]) + list(ISOMETRIC[1]))):
        problems.append("%s: the camera looks along %r with up %r, not isometric" % (
            label, direction, list(view.CameraViewUp)))
    left, right, bottom, top = picture_share(view, union(boxes))
    legend_edge = 2 * LEGEND_STRIP_FROM - 1
    if left < -1 or right > legend_edge or bottom < -1 or top > 1 or max(right - left, top - bottom) < 0.5:
        problems.append("%s: the model over the cycle spans x %.3f to %.3f, y %.3f to %.3f of the picture, "
                        "expected inside x -1 to %.2f, y -1 to 1 and not small" % (
                            label, left, right, bottom, top, legend_edge))
    return problems


def check_case(label, build, runs, animated, scene_kind, messages, macro):
    failures = []
    # A fresh session for each case after the first. (ResetSession also
    # puts every filter loaded so far into paraview.simple's names, which a
    # user's script that loaded the plug-in into its own does not have.)
    if SESSION_USED[0]:
        simple.ResetSession()
        # ResetSession leaves the last view active, unregistered, with the
        # last case's scene in it.
        simple.SetActiveView(None)
    SESSION_USED[0] = True
    build()
    before = set(simple.GetSources())
    started = time.perf_counter()
    output = run_macro(macro)
    seconds = time.perf_counter() - started
    fitted = camera(simple.GetActiveView()) if scene_kind == BUILT else None
    after_first = set(simple.GetSources())
    for _ in range(runs - 1):
        output = run_macro(macro)
    print("%s: the macro said:\n%s(%.2f s the first time)" % (label, output, seconds))
    for message in messages:
        if message not in output:
            failures.append("%s: the macro said %r, expected it to say %r" % (label, output.strip(), message))
    lines = [line for line in output.splitlines() if line.strip()]
    for index, line in enumerate(lines):
        if "built no scene" in line and not (index + 1 < len(lines) and lines[index + 1].startswith(
                "AnimateModeShape: ") and "Sinusoid track" in lines[index + 1]):
            failures.append("%s: the reason for no scene is not one line: %r" % (label, lines[index:]))
    # Run again on a scene of one time step, the macro builds that of the
    # next step in its place, of the same filters; otherwise it changes nothing.
    again, first = set(simple.GetSources()), after_first
    if "which the macro run again replaced" in output:
        again, first = {name for name, _ in again}, {name for name, _ in first}
        # The new scene's camera is fitted to its own mode.
        fitted = camera(simple.GetActiveView())
    if again != first:
        failures.append("%s: running the macro again changed the pipeline: %r" % (
            label, sorted(again ^ first)))
    if scene_kind != BUILT and after_first != before:
        failures.append("%s: the macro added %r, expected no scene of its own" % (
            label, sorted(name for name, _ in after_first - before)))
    tracks = scale_factor_tracks()
    if animated is None:
        if tracks:
            failures.append("%s: tracks were added: %r" % (label, [name for name, _ in tracks]))
        return failures
    if [name for name, _ in tracks] != [animated]:
        failures.append("%s: tracks on %r, expected one on %s" % (label, [name for name, _ in tracks], animated))
        return failures
    keyframes = tracks[0][1]
    kinds = [(k.KeyTime, k.GetProperty("Interpolation").GetData(), list(k.KeyValues)) for k in keyframes]
    if kinds[:1] != [(0.0, "Sinusoid", [1.0])] or [k[0::2] for k in kinds[1:]] != [(1.0, [0.0])]:
        failures.append("%s: keyframes %r" % (label, kinds))
    scene = simple.GetAnimationScene()
    target = simple.FindSource(animated)
    for frame in range(scene.NumberOfFrames):
        time_ = frame / (scene.NumberOfFrames - 1.0)
        scene.AnimationTime = time_
        if abs(target.ScaleFactor - math.sin(2 * math.pi * time_)) > 1e-12:
            failures.append("%s: factor %r at t = %r" % (label, target.ScaleFactor, time_))
            break
    if scene_kind == BUILT:
        # In the Pipeline Browser: four filters and the caption, named after
        # the filter animated (scene_problems says which they must be).
        made = sorted(name for name, _ in after_first - before)
        expected = sorted("%s %s" % (animated, what) for what in ("surface", "on surface", "warped", "arrows",
                                                                  "caption"))
        if made != expected:
            failures.append("%s: the macro added %r to the pipeline, expected %r" % (label, made, expected))
        failures.extend(scene_problems(label, target, fitted))
    return failures


def run_elsewhere(label, args, where):
    """Runs one case in a pvpython of its own: with a copy of the plug-in in
    a folder that has no animation tool beside it ("copy"), with the
    plug-in loaded into names of its own ("namespace"), or with the
    compiled Warp By Vector loaded too ("compiled"); its failures."""
    folder = tempfile.mkdtemp(prefix="dilatrix-macro-")
    try:
        plugin, extra = args.plugin, ["--warp-plugin", args.warp_plugin or ""]
        if where == "copy":
            plugin, extra = os.path.join(folder, "plugins", "Dilatrix", os.path.basename(args.plugin)), []
            os.makedirs(os.path.dirname(plugin))
            shutil.copy(args.plugin, plugin)
        elif where == "namespace":
            extra = ["--plugin-namespace"]
        command = [args.interpreter, "--no-mpi", os.path.abspath(__file__), "--plugin", plugin, "--macro",
                   args.macro, "--only", label] + extra + (["--no-display"] if args.no_display else [])
        try:
            result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=240)
        except subprocess.TimeoutExpired:
            return ["%s: its pvpython (%s) did not finish within 240 s" % (label, where)]
        print(result.stdout, end="")
        return [] if result.returncode == 0 else ["%s: failed in its pvpython (%s, folder %s, status %d): %s" % (
            label, where, folder, result.returncode, result.stderr.strip()[-2000:])]
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--macro", required=True)
    parser.add_argument("--interpreter", help="the pvpython that runs the cases marked \"copy\"")
    parser.add_argument("--only", help="run this case alone, here")
    parser.add_argument("--no-display", action="store_true", help="skip the cases that build a scene")
    parser.add_argument("--warp-plugin", help="DilatrixWarp.so, for the cases marked \"compiled\"")
    parser.add_argument("--server", help="a pvserver to run the cases in (the cases run elsewhere are left out)")
    parser.add_argument("--ccx", help="the solver, for the case of its cantilever (with --examples and "
                        "--reader-plugin)")
    parser.add_argument("--examples", help="the solver's example decks")
    parser.add_argument("--reader-plugin", help="DilatrixFrdReader.so, which reads the solver's results")
    parser.add_argument("--plugin-namespace", action="store_true",
                        help="load the plug-in into names of this script's own, as LoadPlugin(..., ns=globals()) "
                        "does in a user's script, not into paraview.simple's")
    parser.add_argument("--exodus", help="the solved beam as Exodus II (beam.e), for the cases of its readers")
    parser.add_argument("--series", help="the solved beam as a .pvd series (beam.pvd), for the cases of time steps")
    parser.add_argument("--xdmf", help="the FEniCSx cantilever's modes (modes.xdmf), for the case of its time steps")
    args = parser.parse_args()
    EXODUS[0], SERIES[0], XDMF[0] = args.exodus, args.series, args.xdmf
    server = connect(args.server, args.plugin) if args.server else None
    try:
        return run_cases(args)
    finally:
        if server is not None:
            simple.Disconnect()
            stop(server)


def connect(pvserver, plugin):
    """Starts `pvserver` on a free loopback port and connects to it, the
    plug-in loaded on both sides; the server's process."""
    port = free_port()
    server = start([pvserver, "--server-port=%d" % port, "--disable-registry"])
    said = LineReader(server.stdout, echo=True)
    if said.wait_for(r"Accepting connection", 60) is None or simple.Connect("127.0.0.1", port, timeout=60) is None:
        stop(server)
        raise SystemExit("could not connect to %s on port %d" % (pvserver, port))
    simple.LoadPlugin(plugin, remote=True)
    return server


def solve_beam(args, folder):
    """Solves the solver's cantilever example in `folder`, its
    displacements written to the result file; that file."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "reader"))
    from solver_cases import SOLVE_TIMEOUT, changed_deck, deck_text

    with open(os.path.join(folder, "beam.inp"), "w") as deck:
        deck.write(changed_deck(deck_text(args.examples, SOLVED_DECK), {"output": ["*NODE FILE", "U"]}))
    solved = subprocess.run([args.ccx, "-i", "beam"], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                            env=dict(os.environ, OMP_NUM_THREADS="1"), timeout=SOLVE_TIMEOUT)
    frd = os.path.join(folder, "beam.frd")
    if solved.returncode != 0 or not os.path.isfile(frd):
        raise SystemExit("the solver did not solve %s (status %d)" % (SOLVED_DECK, solved.returncode))
    return frd


def run_cases(args):
    if args.ccx and not args.only:
        folder = tempfile.mkdtemp(prefix="dilatrix-macro-beam-")
        try:
            SOLVED[0] = solve_beam(args, folder)
            simple.LoadPlugin(args.reader_plugin, remote=False)
            if args.server:
                simple.LoadPlugin(args.reader_plugin, remote=True)
            return run_all_cases(args)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return run_all_cases(args)


def run_all_cases(args):
    # An empty mapping would make LoadPlugin take paraview.simple's own.
    names = {"__doc__": "a user's script"} if args.plugin_namespace else None
    simple.LoadPlugin(args.plugin, remote=False, ns=names)
    DILATRIX[0] = (names or vars(simple))["Dilatrix"]
    if args.only and args.warp_plugin:
        # As the client's Plugin Manager loads it: through the server
        # manager, so that paraview.simple, imported before, has no
        # constructor of its filter.
        servermanager.LoadPlugin(args.warp_plugin, remote=False)
    failures = []
    for label, build, runs, animated, scene_kind, messages, *where in CASES:
        if args.only and label != args.only:
            continue
        if args.no_display and scene_kind == BUILT:
            print("%s: skipped (no X server to draw in)" % label)
            continue
        if where == ["series"]:
            if not all(path and os.path.isfile(path) for path in EXODUS + SERIES):
                print("%s: skipped (no solved beam as %s and %s: no solver on this release)" % (
                    label, EXODUS[0], SERIES[0]))
                continue
            where = []
        if where == ["xdmf"]:
            if not (XDMF[0] and os.path.isfile(XDMF[0])):
                print("%s: skipped (no %s: FEniCSx is missing on this release)" % (label, XDMF[0]))
                continue
            where = []
        if where == ["solved"]:
            if not SOLVED[0]:
                print("%s: skipped (no solver given)" % label)
                continue
            where = []
        if where and not args.only:
            if args.server:
                print("%s: left out with a server" % label)
                continue
            if not args.interpreter or (where == ["compiled"] and not args.warp_plugin):
                failures.append("%s: no --interpreter or --warp-plugin to run it with" % label)
                continue
            case_failures = run_elsewhere(label, args, where[0])
        else:
            case_failures = check_case(label, build, runs, animated, scene_kind, messages, args.macro)
        print("%s: %s" % (label, "passed" if not case_failures else "FAILED"))
        failures.extend(case_failures)
    for failure in failures:
        print("FAILED: " + failure)
    # A render view still open when pvpython ends is torn down after its X
    # connection has gone (GLXBadContext, status 1): the views of the last
    # case go first.
    for view in simple.GetViews():
        simple.Delete(view)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
