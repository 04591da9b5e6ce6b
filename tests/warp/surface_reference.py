"""The animation tool's Python steps that made the surface of a mode shape
and its arrow points, before vtkDilatrixModeSurface did: Programmable
Filters, Ghost Cells Generator, Extract Surface and Remove Ghost
Information, as the tool built them. The host tests compare the
filter's output to theirs, run in the same process."""

import inspect
import math

from paraview import servermanager
from paraview.simple import (Delete, ExtractSurface, GhostCellsGenerator, ProgrammableFilter,
                             RemoveGhostInformation)

ARROW_POINTS = 300
ARROW_MARK = 'vtkDilatrixArrowPoints'
DRAWN_LARGEST = 'vtkDilatrixLargestMagnitude'
ARROW_SEARCH_POINTS = 100000
NONLINEAR_FLAG = 'vtkDilatrixNonlinearCells'


def ranks():
    """Number of processes this run's data is spread over."""
    return servermanager.vtkProcessModule.GetProcessModule().GetNumberOfLocalPartitions()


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


def still_parts_of(source, array):
    """The parts of a composite input that do not carry the array: Dilatrix
    leaves them empty, so they are drawn from the input, at rest and
    uncoloured, as parts that do not move. None for a data set."""
    if not source.GetDataInformation().DataInformation.IsCompositeDataSet():
        return None
    return ProgrammableFilter(Input=source, OutputDataSetType="Same as Input",
                              Script=block_script(STILL_PARTS_SCRIPT % {"array": array}))


STILL_PARTS_SCRIPT = """
def still(block):
    if block is not None and block.GetPointData().GetArray(%(array)r) is not None:
        return None
    return block

replace_blocks(self.GetInputDataObject(0, 0), self.GetOutputDataObject(0), still)
"""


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
