"""Preparing the model for a cycle: what is drawn of it (its surface, taken
once at rest, with the points the arrows stand on marked, and the parts
that stay still), by the companion plug-in's Mode Shape Surface; the
scales of the warp and the arrows; and the pipeline's data held or freed
in this process."""

import math

from paraview import servermanager, simple
from paraview.simple import Delete, Histogram

from plugins import constructor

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
    itself."""
    if data is None or not data.IsA("vtkCompositeDataSet"):
        return [data]
    found, blocks = [], data.NewIterator()
    blocks.InitTraversal()
    while not blocks.IsDoneWithTraversal():
        found.append(blocks.GetCurrentDataObject())
        blocks.GoToNextItem()
    return found


def mode_surface(source, array, target=ARROW_POINTS):
    """What is drawn of the model, taken once at rest, for Dilatrix and the
    warp to work on (the view then need not extract the surface of the
    warped model on every frame, and draws the same picture): Mode Shape
    Surface on `source` (updated), updated. Its first output is the surface
    of the blocks carrying `array` (polygons for linear cells; quadratic
    faces for quadratic ones, which the view divides into triangles as
    they are warped, as it divided the solid's), with `array` as its only
    array and about `target` points marked for the arrows (ARROW_MARK); its
    second, the blocks without `array`. Where `source`'s data are of a
    time (a time step's mode), the surface holds that time whatever the
    scene's, and its outputs carry none, so that nothing after it runs
    again as the factor swings."""
    surface = constructor("ModeShapeSurface")(Input=source, ModeShape=["POINTS", array],
                                               NumberOfArrowPoints=target)
    held = source.GetDataInformation().DataInformation
    if held.GetHasTime():
        surface.IgnorePipelineTime = 1
        surface.ForcedTime = held.GetTime()
    surface.UpdatePipeline()
    return surface


def still_parts(surface, source):
    """The parts of a composite input that do not carry the array, the
    second output of `surface` (mode_surface of `source`): Dilatrix leaves
    them empty, so they are drawn from there, at rest and uncoloured, as
    parts that do not move. None for a data set."""
    if not source.GetDataInformation().DataInformation.IsCompositeDataSet():
        return None
    return servermanager.OutputPort(surface, 1)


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


def detached(proxy, source, ports=(0,)):
    """Sources of `proxy`'s outputs `ports` as they stand, cut off from the
    pipeline that made them from `source`, which is deleted (`source`
    kept): nothing upstream is asked for data again (at another time, say),
    and the copies of the input that the pipeline's filters made are freed."""
    proxy.UpdatePipeline()
    kept = []
    for port in ports:
        data = proxy.GetClientSideObject().GetOutputDataObject(port)
        copy = data.NewInstance()
        copy.ShallowCopy(data)
        kept.append(copy)
    delete_down_to(proxy, source)
    return [data_source(data) for data in kept]


def delete_down_to(proxy, source):
    """Deletes `proxy` and the filters feeding it, up to `source` (kept)."""
    while proxy is not None and proxy is not source:
        upstream = upstream_of(proxy)
        Delete(proxy)
        proxy = upstream


def release_data(source, until=None):
    """Frees the data of `source` and of the pipeline upstream of it in
    this process, up to `until` (kept) when given: the output of each of
    its filters, and the copy that ParaView's post filter of each holds.
    ParaView's proxies keep what they know of the data (its bounds, its
    arrays' ranges); a filter asking for the data again makes VTK read it
    again, and update_data does that for what reads the data itself (such
    as mode_label)."""
    session = servermanager.ActiveConnection.Session
    while source is not None and source is not until:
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


def largest_marked_magnitude(marked):
    """The mode shape's largest magnitude on the surface mode_surface
    marked, over every rank, as Mode Shape Surface found it (a field array
    the surface carries, into the scene files too); NaN where it is not
    found."""
    fields = marked.GetClientSideObject().GetOutputDataObject(0).GetFieldData()
    found = fields.GetArray(DRAWN_LARGEST) if fields is not None else None
    return found.GetValue(0) if found is not None else math.nan
