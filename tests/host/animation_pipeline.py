"""The animation's pipeline: the same picture as Dilatrix and Warp By Vector on the whole model, and even arrows.

Run by pvpython under a private X server:

    pvpython --no-mpi animation_pipeline.py --plugin PATH --animation DEMO_FOLDER

scripts/animate extracts the surface of the model once, at rest (Mode
Shape Surface), lets Dilatrix work on it, and moves its points with the
compiled Warp By Vector, so that the view need not extract the surface of
the warped solid on every frame. On a table of
models (solids of hexahedra with double and with float points, one of
quadratic 20-node hexahedra whose faces the view subdivides, a shell of
quadrilaterals, and an assembly of a solid and a shell in one multiblock
data set, drawn opaque) and at factors 0, 1 and -1:

- the points the animation's warp gives must equal those of Warp By Vector
  on the same input bit for bit;
- the translucent, coloured picture of the animation's pipeline must equal
  that of Dilatrix -> Warp By Vector drawn as a surface in every pixel, for
  single data sets of linear cells. The view divides the faces of quadratic
  cells into triangles by the shape of the warped face; taken as faces of
  their own, they are divided along other diagonals in places. The blocks
  of a composite data set, warped, come out of the view's drawing with
  differences of the same size in a few pixels, which vary between runs.
  There the picture may differ by NEAR_LEVELS levels of colour in
  NEAR_SHARE of its pixels at most.

Both pictures are drawn in one view with the same camera and colour map.

The arrows stand on the points Mode Shape Surface marks. On a table of
point clouds (a plate's two faces at three mesh sizes, a slender beam's
surface, a cube's surface and a ring), it must choose between a quarter of
the number asked and that number, the same for every mesh size of a model
within a factor of two, and spread them evenly: every point of the model
lies within COVER times the typical spacing of the chosen points (the
median distance from one to its nearest neighbour) of one of them.

The camera the animation fits keeps the model clear of the caption: on a
cantilever bending towards the caption's corner, with a caption of three
lines in a picture of the tool's size, no pixel of the model may lie in
the caption's rectangle at rest or at either extreme (caption_clearance).
"""

import argparse
import os
import shutil
import sys
import tempfile

import numpy
from paraview import servermanager, simple
from vtkmodules.util.numpy_support import numpy_to_vtk, numpy_to_vtkIdTypeArray, vtk_to_numpy
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkIOImage import vtkPNGReader
from vtkmodules.vtkCommonDataModel import (
    VTK_HEXAHEDRON, VTK_QUAD, VTK_QUADRATIC_HEXAHEDRON, vtkCellArray, vtkMultiBlockDataSet, vtkPolyData,
    vtkUnstructuredGrid)

from caption_clearance import caption_overlap

ARRAY = "mode [1]"
FACTORS = (0.0, 1.0, -1.0)
# The farthest any point of a model may lie from a chosen one, in typical
# spacings of the chosen points. On coarse meshes the chosen points sit on
# mesh points, up to 1.9 spacings apart; the first points of the mesh leave
# most of the model uncovered, and a random draw of as many points leaves
# gaps of 2.2 to 10 spacings on these models.
COVER = 2.0
ASKED = 300
NEAR_LEVELS = 2
NEAR_SHARE = 0.001
SIZE = (640, 400)

# Corners and edge midpoints of VTK's 20-node hexahedron on a grid of twice
# the resolution: offsets (i, j, k) from the cell's first corner.
HEX20 = ((0, 0, 0), (2, 0, 0), (2, 2, 0), (0, 2, 0), (0, 0, 2), (2, 0, 2), (2, 2, 2), (0, 2, 2),
         (1, 0, 0), (2, 1, 0), (1, 2, 0), (0, 1, 0), (1, 0, 2), (2, 1, 2), (1, 2, 2), (0, 1, 2),
         (0, 0, 1), (2, 0, 1), (2, 2, 1), (0, 2, 1))
HEX8 = ((0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1))


def mode_shape(points):
    """A bending mode with twist, in thousands as solvers write them."""
    x, y, z = points[:, 0], points[:, 1], points[:, 2]
    shape = numpy.c_[-300.0 * z * numpy.cos(x), 200.0 * numpy.sin(2 * y) * x,
                     4000.0 * numpy.sin(1.3 * x) * numpy.cos(0.7 * y)]
    return shape


def grid(counts, sizes, corners, cell_type, step, point_type=numpy.float64):
    """An unstructured grid of cells of `cell_type` on a box of points,
    `step` grid points to a cell side, with the mode shape."""
    axes = [numpy.linspace(0.0, size, step * count + 1) for size, count in zip(sizes, counts)]
    x, y, z = numpy.meshgrid(*axes, indexing="ij")
    points = numpy.c_[x.ravel(), y.ravel(), z.ravel()]
    index = numpy.arange(len(points)).reshape([step * c + 1 for c in counts])
    i, j, k = [a.ravel() * step for a in numpy.meshgrid(*[numpy.arange(c or 1) for c in counts], indexing="ij")]
    nodes = [index[i + a, j + b, k + c] for a, b, c in corners]
    cells = numpy.column_stack([numpy.full(len(i), len(corners))] + nodes).astype(numpy.int64).ravel()
    model = vtkUnstructuredGrid()
    model.SetPoints(vtkPoints())
    model.GetPoints().SetData(numpy_to_vtk(points.astype(point_type), deep=1))
    connectivity = vtkCellArray()
    connectivity.SetCells(len(i), numpy_to_vtkIdTypeArray(cells, deep=1))
    model.SetCells(cell_type, connectivity)
    shape = numpy_to_vtk(mode_shape(points).astype(numpy.float32), deep=1)
    shape.SetName(ARRAY)
    model.GetPointData().AddArray(shape)
    return model


def solid():
    return grid((12, 6, 2), (4.0, 2.0, 0.3), HEX8, VTK_HEXAHEDRON, 1)


def float_solid():
    return grid((12, 6, 2), (4.0, 2.0, 0.3), HEX8, VTK_HEXAHEDRON, 1, numpy.float32)


def quadratic_solid():
    return grid((6, 3, 1), (4.0, 2.0, 0.3), HEX20, VTK_QUADRATIC_HEXAHEDRON, 2)


def shell():
    """A plate of quadrilaterals: the grid's one layer of points."""
    return grid((16, 8, 0), (4.0, 2.0, 0.0), ((0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)), VTK_QUAD, 1)


def assembly():
    blocks = vtkMultiBlockDataSet()
    blocks.SetBlock(0, solid())
    lid = shell()
    moved = vtk_to_numpy(lid.GetPoints().GetData()) + [0.0, 0.0, 1.0]
    lid.GetPoints().SetData(numpy_to_vtk(moved, deep=1))
    blocks.SetBlock(1, lid)
    return blocks


# (name, model, whether its picture may differ slightly, opacity). The view draws
# the translucent blocks of a composite data set in an order that varies
# between processes, and blends them in that order: the assembly is drawn
# opaque, so that its picture depends on its geometry and colours alone.
CASES = (("solid of hexahedra", solid, False, 0.85),
         ("solid of hexahedra, float points", float_solid, False, 0.85),
         ("solid of quadratic hexahedra", quadratic_solid, True, 0.85),
         ("shell of quadrilaterals", shell, False, 0.85),
         ("assembly of a solid and a shell", assembly, True, 1.0))


SCALE = 1e-4


def shown(view, source, lut, animation, opacity):
    """Dilatrix on `source` and its product's warp, shown as the animation
    shows them: with `animation`, the animation's own warp, otherwise
    ParaView's Warp By Vector."""
    product = simple.Dilatrix(Input=source, VectorField=["POINTS", ARRAY])
    if animation:
        warp = mode_scene.warp_by(product, "mode", SCALE)
    else:
        warp = simple.WarpByVector(Input=product, Vectors=["POINTS", "mode"], ScaleFactor=SCALE)
    display = simple.Show(warp, view)
    display.SetRepresentationType("Surface")
    simple.ColorBy(display, ("POINTS", "mode", "Magnitude"))
    display.LookupTable = lut
    display.Opacity = opacity
    return product, warp, display


def capture(view, folder):
    """The view's picture, as SaveAnimation writes it, as an array of colours."""
    path = os.path.join(folder, "picture.png")
    simple.SaveScreenshot(path, view, ImageResolution=list(SIZE), TransparentBackground=0)
    reader = vtkPNGReader()
    reader.SetFileName(path)
    reader.Update()
    return vtk_to_numpy(reader.GetOutput().GetPointData().GetScalars()).copy()


def unequal_points(expected, found):
    """How the points of two pipeline objects differ ("" if they are equal, type and bits)."""
    expected, found = [preparation.leaves(servermanager.Fetch(proxy)) for proxy in (expected, found)]
    if len(expected) != len(found):
        return "%d blocks, not %d" % (len(found), len(expected))
    for one, other in zip(expected, found):
        a, b = vtk_to_numpy(one.GetPoints().GetData()), vtk_to_numpy(other.GetPoints().GetData())
        if a.dtype != b.dtype or a.shape != b.shape:
            return "points of %s %s, not %s %s" % (b.dtype, b.shape, a.dtype, a.shape)
        if a.tobytes() != b.tobytes():
            return "%d coordinates differ, by up to %g" % (int((a != b).sum()), float(numpy.abs(a - b).max()))
    return ""


def plate_faces(cells):
    """The points of a 2 x 1 plate 0.06 thick: both faces, `cells` by `cells` / 2."""
    x, y = numpy.meshgrid(numpy.linspace(0, 2, cells + 1), numpy.linspace(0, 1, cells // 2 + 1))
    face = numpy.c_[x.ravel(), y.ravel()]
    return numpy.r_[numpy.c_[face, numpy.full(len(face), -0.03)], numpy.c_[face, numpy.full(len(face), 0.03)]]


def box_surface(sizes, per_unit):
    """Points on the six faces of a box, `per_unit` to a unit of length."""
    axes = [numpy.linspace(0, size, max(2, int(size * per_unit)) + 1) for size in sizes]
    x, y, z = numpy.meshgrid(*axes, indexing="ij")
    points = numpy.c_[x.ravel(), y.ravel(), z.ravel()]
    lower, upper = numpy.zeros(3), numpy.asarray(sizes)
    return points[numpy.any(numpy.isclose(points, lower) | numpy.isclose(points, upper), axis=1)]


def ring(count):
    angles = numpy.linspace(0, 2 * numpy.pi, count, endpoint=False)
    return numpy.c_[numpy.cos(angles), numpy.sin(angles), numpy.zeros(count)]


# (model, [point clouds of it at growing mesh sizes])
CLOUDS = (("plate", [plate_faces(40), plate_faces(200), plate_faces(1000)]),
          ("slender beam", [box_surface((0.2, 0.3, 8.0), 10), box_surface((0.2, 0.3, 8.0), 60)]),
          ("cube", [box_surface((1.0, 1.0, 1.0), 20), box_surface((1.0, 1.0, 1.0), 150)]),
          ("ring", [ring(2000), ring(200000)]))


def nearest(points, chosen):
    """Distance from each of `points` to the nearest of `chosen`."""
    found = numpy.empty(len(points))
    for start in range(0, len(points), 20000):
        part = points[start:start + 20000]
        found[start:start + 20000] = numpy.sqrt(((part[:, None, :] - chosen[None, :, :]) ** 2).sum(axis=2)).min(axis=1)
    return found


def even_sample(points):
    """The points of the cloud `points` that Mode Shape Surface marks for
    the arrows, the cloud given as vertices carrying a mode shape."""
    cloud = vtkPolyData()
    coordinates = vtkPoints()
    coordinates.SetData(numpy_to_vtk(numpy.ascontiguousarray(points, dtype=numpy.float64), deep=1))
    cloud.SetPoints(coordinates)
    vertices = vtkCellArray()
    vertices.SetData(numpy_to_vtkIdTypeArray(numpy.arange(len(points) + 1, dtype=numpy.int64), deep=1),
                     numpy_to_vtkIdTypeArray(numpy.arange(len(points), dtype=numpy.int64), deep=1))
    cloud.SetVerts(vertices)
    shape = numpy_to_vtk(numpy.ones((len(points), 3)), deep=1)
    shape.SetName(ARRAY)
    cloud.GetPointData().AddArray(shape)
    source = simple.TrivialProducer()
    source.GetClientSideObject().SetOutput(cloud)
    source.UpdatePipeline()
    surface = preparation.mode_surface(source, ARRAY, ASKED)
    marked = servermanager.Fetch(surface)
    chosen = vtk_to_numpy(marked.GetPoints().GetData())[vtk_to_numpy(
        marked.GetPointData().GetArray(preparation.ARROW_MARK)) >= 0]
    simple.Delete(surface)
    simple.Delete(source)
    return chosen


def check_even_points(failures):
    for name, clouds in CLOUDS:
        counts = []
        for points in clouds:
            chosen = even_sample(points)
            counts.append(len(chosen))
            apart = numpy.sqrt(((chosen[:, None, :] - chosen[None, :, :]) ** 2).sum(axis=2))
            numpy.fill_diagonal(apart, numpy.inf)
            spacing = float(numpy.median(apart.min(axis=1)))
            cover = float(nearest(points, chosen).max())
            label = "%s of %d points: %d chosen" % (name, len(points), len(chosen))
            if not ASKED // 4 <= len(chosen) <= ASKED:
                failures.append("%s, not %d to %d" % (label, ASKED // 4, ASKED))
            elif cover > COVER * spacing:
                failures.append("%s, a point %.3g from the nearest, %.2f spacings of %.3g" % (
                    label, cover, cover / spacing, spacing))
            else:
                print("ok   %s, every point within %.2f spacings of one" % (label, cover / spacing))
        if max(counts) > 2 * min(counts):
            failures.append("%s: %s chosen at its mesh sizes, not within a factor of two" % (name, counts))


def check_released_input(failures, scratch):
    """scripts/animate's surface keeps only the array drawn and holds its own
    copy, so that the input's data can be freed (release_data) for the
    cycle; they are read again when asked for (update_data)."""
    from vtkmodules.vtkIOLegacy import vtkGenericDataObjectWriter
    model = solid()
    extra = numpy_to_vtk(numpy.arange(model.GetNumberOfPoints(), dtype=numpy.float64), deep=1)
    extra.SetName("temperature")
    model.GetPointData().AddArray(extra)
    path = os.path.join(scratch, "solid.vtk")
    writer = vtkGenericDataObjectWriter()
    writer.SetFileTypeToBinary()
    writer.SetFileName(path)
    writer.SetInputData(model)
    writer.Write()
    reader = simple.OpenDataFile(path)
    reader.UpdatePipeline()
    bounds = list(reader.GetDataInformation().GetBounds())
    surface, = preparation.detached(preparation.mode_surface(reader, ARRAY), reader)
    preparation.release_data(reader)
    kept = surface.GetClientSideObject().GetOutputDataObject(0)
    names = [kept.GetPointData().GetArrayName(i) for i in range(kept.GetPointData().GetNumberOfArrays())]
    output = reader.GetClientSideObject().GetOutputDataObject(0)
    problems = []
    if output.GetNumberOfPoints() or output.GetPointData().GetNumberOfArrays():
        problems.append("the input still holds %d points" % output.GetNumberOfPoints())
    if kept.GetNumberOfPoints() == 0 or names != [ARRAY, preparation.ARROW_MARK]:
        problems.append("the surface holds %d points and the arrays %s" % (kept.GetNumberOfPoints(), names))
    if list(reader.GetDataInformation().GetBounds()) != bounds:
        problems.append("the input's bounds became %s" % (reader.GetDataInformation().GetBounds(),))
    preparation.update_data(reader)
    output = reader.GetClientSideObject().GetOutputDataObject(0)
    again = output.GetPointData().GetArray(ARRAY)
    if again is None or not numpy.array_equal(vtk_to_numpy(again), vtk_to_numpy(model.GetPointData().GetArray(ARRAY))):
        problems.append("read again: %d points, %s" % (output.GetNumberOfPoints(), "no mode shape" if again is None
                                                        else "another mode shape"))
    for proxy in (surface, reader):
        simple.Delete(proxy)
    if problems:
        failures.append("the input freed for the cycle: " + "; ".join(problems))
    else:
        print("ok   the input freed for the cycle: the surface keeps its points and the mode shape alone, the "
              "input's bounds stay known, and it is read again when asked for")


def cantilever():
    """A slender beam, 1 x 1.5 x 8, bending sideways as a cantilever's mode
    does, mostly along -y (towards the upper left of the isometric view, where
    the caption is), as large as a solver's mass-normalised values (6502.9 at
    the free end)."""
    beam = grid((4, 6, 32), (1.0, 1.5, 8.0), HEX8, VTK_HEXAHEDRON, 1)
    heights = vtk_to_numpy(beam.GetPoints().GetData())[:, 2]
    shape = numpy_to_vtk(numpy.outer(6502.9 * (heights / 8.0) ** 2, [0.35, -0.94, 0.0]), deep=1)
    shape.SetName(ARRAY)
    beam.GetPointData().AddArray(shape)
    return beam


def check_caption_clear(failures):
    """scripts/animate's scene of the cantilever, its camera fitted as the
    tool fits it in a picture of the tool's size, with a caption of three
    lines (the mode's frequency among them): at rest and at both extremes
    no pixel of the model may lie in the caption's rectangle."""
    model = simple.TrivialProducer()
    model.GetClientSideObject().SetOutput(cantilever())
    model.UpdatePipeline()
    marked, = preparation.detached(preparation.mode_surface(model, ARRAY), model)
    product = mode_scene.product_of(marked, ARRAY, False)
    product.UpdatePipeline()
    scene = mode_scene.Scene(model, product, ARRAY, False, 0.85, False, preparation.deformation_scale(model, ARRAY),
                             label="mode 2, 19319.5 Hz")
    scene.fit_camera(*camera_fit.VIEWS[camera_fit.DEFAULT_VIEW], preparation.arrow_scale(model, ARRAY))
    for factor in FACTORS:
        scene.set_factor(factor)
        scene.caption.Text = scene.caption_text(factor)
        inside, lettering, apart = caption_overlap(scene.view, scene.caption_display)
        where = "scripts/animate's scene of a cantilever at factor %+g in a picture of %r" % (
            factor, list(scene.view.ViewSize))
        if lettering is None or inside:
            failures.append("%s: %s" % (where, "no caption drawn" if lettering is None else
                                        "%d pixels of the model lie in the caption's rows %d to %d, columns %d "
                                        "to %d" % ((inside,) + lettering)))
        else:
            print("ok   %s: the caption, rows %d to %d and columns %d to %d, %s pixels clear of the model" % (
                (where,) + lettering + (apart,)))
    simple.Delete(scene.view)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--animation", required=True, help="the animation tool's folder")
    arguments = parser.parse_args()
    sys.dont_write_bytecode = True
    sys.path.insert(0, arguments.animation)
    global camera_fit, mode_scene, plugins, preparation
    import camera_fit
    import mode_scene
    import plugins
    import preparation
    # As scripts/animate loads it, with the companion plug-in the build puts beside it.
    plugins.load_dilatrix(arguments.plugin)
    failures = []
    check_even_points(failures)
    scratch = tempfile.mkdtemp(prefix="dilatrix-animation-pipeline-")
    check_released_input(failures, scratch)
    check_caption_clear(failures)
    for name, make, near, opacity in CASES:
        model = simple.TrivialProducer()
        model.GetClientSideObject().SetOutput(make())
        model.UpdatePipeline()
        view = simple.CreateRenderView()
        view.ViewSize = list(SIZE)
        view.OrientationAxesVisibility = 0
        lut = simple.GetColorTransferFunction("mode")
        solid_product, _, solid_display = shown(view, model, lut, False, opacity)
        # As scripts/animate takes it: of the array drawn, cut off from the input.
        surface, = preparation.detached(preparation.mode_surface(model, ARRAY), model)
        surface_product, _, surface_display = shown(view, surface, lut, True, opacity)
        # The same input, warped both ways.
        vtk_product, vtk_warp, vtk_display = shown(view, surface, lut, False, opacity)
        ours = {"compiled": shown(view, surface, lut, True, opacity)}
        vtk_display.Visibility = 0
        for _, _, display in ours.values():
            display.Visibility = 0
        lut.RescaleTransferFunction(0.0, solid_product.PointData["mode"].GetRange(-1)[1])
        view.CameraPosition = [-3.0, -5.0, 4.0]
        view.CameraFocalPoint = [2.0, 1.0, 0.2]
        view.CameraViewUp = [0.0, 0.0, 1.0]
        for factor in FACTORS:
            for product in [solid_product, surface_product, vtk_product] + [p for p, _, _ in ours.values()]:
                product.ScaleFactor = factor
            for kind, (_, warp, _) in ours.items():
                unequal = unequal_points(vtk_warp, warp)
                if unequal:
                    failures.append("%s at factor %+g: the %s warp's points differ from Warp By Vector's: %s" % (
                        name, factor, kind, unequal))
                else:
                    print("ok   %s at factor %+g: the %s warp's points equal Warp By Vector's bit for bit" % (
                        name, factor, kind))
            solid_display.Visibility, surface_display.Visibility = 1, 0
            before = capture(view, scratch)
            solid_display.Visibility, surface_display.Visibility = 0, 1
            after = capture(view, scratch)
            background = numpy.all(before == before[0], axis=1).mean()
            levels = numpy.abs(before.astype(int) - after.astype(int)).max(axis=1)
            differing = int((levels > 0).sum())
            allowed = differing == 0 or (near and levels.max() <= NEAR_LEVELS and differing <= NEAR_SHARE * len(levels))
            if not allowed or background > 0.97:
                failures.append("%s at factor %+g: %d pixels differ, by up to %d levels (%.1f%% of the picture "
                                "is background)" % (name, factor, differing, levels.max(), 100.0 * background))
            else:
                print("ok   %s at factor %+g: %s (%.1f%% of it drawn)" % (
                    name, factor, "the same picture" if not differing else
                    "%d pixels differ, by up to %d levels" % (differing, levels.max()), 100.0 * (1.0 - background)))
        simple.Delete(view)
    shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
