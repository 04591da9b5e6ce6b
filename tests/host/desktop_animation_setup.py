# Start-up script of the desktop client for the animation tests (paraview
# --script=...). Leaves the Dilatrix filter "Mode" selected for the macro,
# in one of two pipelines.
#
# With DILATRIX_DESKTOP_FRD naming a solver's result file: what a user has
# right after opening it and applying Dilatrix to its second mode shape,
# "DISP [2]": the filter shown as Apply shows it, the file's own output
# hidden, the camera reset to the model, no warp, no colouring of the
# product; the macro builds the scene.
#
# Without it, what a user animating a mode shape has built already: a plate
# with one mode shape, the Dilatrix filter on it, the plate warped by the
# product and coloured by its magnitude with the legend shown. The legend
# follows the data range on every frame, so it stays still only if the
# filter's stored ranges do. The view's look is fixed here (background,
# camera, legend place), and the probe's pictures of it are compared by
# host_launch.py; the legend sits in a strip at the top that the plate never
# reaches. The macro leaves this scene as it is.

import os

from paraview import simple

solved = os.environ.get("DILATRIX_DESKTOP_FRD")
view = simple.GetActiveViewOrCreate("RenderView")
if solved:
    results = simple.OpenDataFile(solved, registrationName="beam.frd")
    simple.Show(results, view)
    simple.ResetCamera(view)
    dilatrix = simple.Dilatrix(registrationName="Mode", Input=results, VectorField=["POINTS", "DISP [2]"])
    simple.Show(dilatrix, view)
    simple.Hide(results, view)
else:
    plate = simple.Plane(registrationName="Plate", XResolution=40, YResolution=40)
    # The first mode of a simply supported square plate, plus a sideways part so
    # that the warp also moves the outline.
    modes = simple.Calculator(
        registrationName="Modes",
        Input=plate,
        AttributeType="Point Data",
        ResultArrayName="mode [1]",
        Function="0.3*sin(3.14159265*(coordsX+0.5))*sin(3.14159265*(coordsY+0.5))*kHat + 0.1*coordsX*iHat",
    )
    dilatrix = simple.Dilatrix(registrationName="Mode", Input=modes, VectorField=["POINTS", "mode [1]"])
    warp = simple.WarpByVector(registrationName="Warped", Input=dilatrix, Vectors=["POINTS", "mode"])

    view.OrientationAxesVisibility = 0
    view.UseColorPaletteForBackground = 0
    view.Background = [0.2, 0.3, 0.4]
    shown = simple.Show(warp, view)
    simple.ColorBy(shown, ("POINTS", "mode", "Magnitude"))
    lut = simple.GetColorTransferFunction("mode")
    lut.AutomaticRescaleRangeMode = "Clamp and update every timestep"
    shown.RescaleTransferFunctionToDataRange(False, True)
    shown.SetScalarBarVisibility(view, True)
    legend = simple.GetScalarBar(lut, view)
    legend.WindowLocation = "Any Location"
    legend.Orientation = "Horizontal"
    legend.Position = [0.1, 0.84]
    legend.ScalarBarLength = 0.8
    view.CameraPosition = [0.0, -2.6, 1.6]
    view.CameraFocalPoint = [0.0, 0.0, -0.1]
    view.CameraViewUp = [0.0, 0.0, 1.0]
simple.Render(view)
simple.SetActiveSource(dilatrix)
