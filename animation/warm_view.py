"""A helper's render view, made ready while the helper waits for its scene.

The first scene a pvbatch process builds and draws takes longer than any
after it: ParaView makes its proxies' classes, the dynamic linker binds
VTK's functions as they are first called, and the view compiles the
shaders its scene draws with. A helper waits for the first process to
write the scene's files anyway; meanwhile it builds the same kind of
scene on a model of two triangles, in the view it will draw its frames
in, draws it once and deletes it again. At 1e6 points the helper's own
scene and first frame then took 0.1 to 0.25 s less (on top of the 0.13
s the view takes to make). The pictures are the same, pixel for pixel:
each frame sets its camera, its legend's range and its depth range.
"""

from paraview.simple import Delete
from vtkmodules.util.numpy_support import numpy_to_vtk
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkCommonDataModel import vtkCellArray, vtkPolyData

import numpy

from camera_fit import DEFAULT_VIEW, VIEWS
from mode_scene import Scene, new_view, product_of
from preparation import data_source, delete_down_to, mode_surface

# The mode shape of the model drawn, named like ParaView's own bookkeeping
# arrays: its colour map and legend are no user array's.
ARRAY = "vtkDilatrixWarmUp"


def two_triangles():
    """A square of two triangles whose corners move apart, as a mode shape."""
    corners = numpy.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], dtype=float)
    points = vtkPoints()
    points.SetData(numpy_to_vtk(corners, deep=1))
    cells = vtkCellArray()
    for triangle in ((0, 1, 2), (0, 2, 3)):
        cells.InsertNextCell(3, triangle)
    square = vtkPolyData()
    square.SetPoints(points)
    square.SetPolys(cells)
    shape = numpy_to_vtk(corners - 0.5, deep=1)
    shape.SetName(ARRAY)
    square.GetPointData().AddArray(shape)
    return square


def ready_view(opacity):
    """A new render view (mode_scene.new_view) that has drawn a scene like
    a cycle's, its surface drawn with `opacity`; nothing of that scene is
    left in it."""
    view = new_view()
    source = data_source(two_triangles())
    surface = mode_surface(source, ARRAY)
    product = product_of(surface, ARRAY, False)
    product.UpdatePipeline()
    scene = Scene(surface, product, ARRAY, False, opacity, False, view=view)
    scene.fit_camera(*VIEWS[DEFAULT_VIEW], 0.1)
    scene.set_factor(0.5)
    scene.show_factor(0.5)
    view.StillRender()
    scene.surface.SetScalarBarVisibility(view, False)
    for proxy in (scene.caption, scene.arrows, scene.warp, product):
        Delete(proxy)
    delete_down_to(surface, source)
    Delete(source)
    return view
