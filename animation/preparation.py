"""Preparing the model for a cycle: what is drawn of it (its surface, taken
once at rest, and the parts that stay still), the points the arrows stand
on, the scales of the warp and the arrows, and the pipeline's data held or
freed in this process."""

import inspect
import math

from paraview import servermanager, simple
from paraview.simple import Delete, ExtractSurface, GhostCellsGenerator, Histogram, ProgrammableFilter, \
    RemoveGhostInformation

# The longest arrow is this share of the input's diagonal.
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


def base_name(array):
    """The name Dilatrix gives its product: the part before the last '[',
    trailing blanks removed, for names with a bracketed suffix."""
    return array[:array.rfind("[")].rstrip() if "[" in array else array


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
    if hasattr(simple, "ProcessIds"):
        tagged, tag = simple.ProcessIds(Input=proxy), "PointProcessIds"
    else:
        tagged, tag = simple.ProcessIdScalars(Input=proxy), "ProcessId"
    histogram = Histogram(Input=tagged, SelectInputArray=["POINTS", tag], BinCount=count,
                          UseCustomBinRanges=1, CustomBinRanges=[-0.5, count - 0.5])
    table = servermanager.Fetch(histogram)
    values = table.GetRowData().GetArray("bin_values")
    counts = [int(values.GetValue(rank)) for rank in range(count)]
    Delete(histogram)
    Delete(tagged)
    return counts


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
