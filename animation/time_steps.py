"""Modes given as the time steps of one array, and readers that move the model themselves.

Modal solvers and the tools that convert their results often write every
mode as one time step of the same mesh, the shape one point array (DISP):
Exodus II files, ParaView data collections (.pvd), FEniCSx's XDMF. The
scene's own time is the cycle's, from 0 to 1, and drives the factor only:
a mode's cycle reads its input through ParaView's Force Time filter, which
asks the reader for the mode's time step whatever time the view is at, and
the reader is taken out of the time keeper, so that its time values do
not stretch the scene to them. (A reader left in a view follows the
scene's time; a reader only taken out of the time keeper does too.)

ParaView's Exodus readers (IOSS, and the legacy one) add a point array
named like a displacement to the points by default ("Apply
Displacements"): the model at rest would be the model moved by the mode
already. It is turned off; the cycle alone moves the model.
"""

from paraview.simple import ForceTime, GetTimeKeeper

from preparation import leaves

# The field data arrays that say which mode a step holds and its frequency,
# as the CalculiX reader and files converted from its results give them:
# one value for the step, or one per step.
MODE_FIELD, FREQUENCY_FIELD = "Mode", "Frequency"


def values(reader):
    """The time values `reader` offers, in order; [] where it has none."""
    if "TimestepValues" not in reader.ListProperties():
        return []
    found = reader.TimestepValues
    # A single value comes back as a number.
    return list(found) if hasattr(found, "__len__") else [found]


def displacements_off(reader):
    """Turns off a reader's own Apply Displacements (ParaView's Exodus
    readers); the line that says so, or None where there is none to turn off."""
    if "ApplyDisplacements" not in reader.ListProperties() or not reader.ApplyDisplacements:
        return None
    reader.ApplyDisplacements = 0
    return ("the reader's Apply Displacements is turned off: it would draw the model moved by the mode "
            "at rest; the cycle alone moves it")


def held(source, value):
    """`source` held at the time step at `value` whatever time is asked of
    it (see hold): a Force Time filter, updated, the reader taken out of
    the time keeper. Its data are of that time, which the scene's surface
    then holds too (see preparation.mode_surface)."""
    keeper = GetTimeKeeper()
    if source not in keeper.SuppressedTimeSources:
        keeper.SuppressedTimeSources.append(source)
    force = ForceTime(Input=source, IgnorePipelineTime=1, ForcedTime=value)
    force.UpdatePipeline()
    return force


def hold(source, value):
    """Sets `source` (made by held) to the time step at `value` and updates
    it; whether it was at another (and so read the step afresh)."""
    moved = source.ForcedTime != value
    source.ForcedTime = value
    source.UpdatePipeline()
    return moved


def mesh_facts(source):
    """What says whether two steps draw the same model: the points, the cells and the bounds."""
    info = source.GetDataInformation()
    return info.GetNumberOfPoints(), info.GetNumberOfCells(), tuple(info.GetBounds())


def name(array, number):
    """How a mode given as time step `number` of `array` is named in lines and folders."""
    return "%s, time step %d" % (array, number)


def _field_value(data, field, number, count):
    """Field array `field` of `data` (or of its first block that has it):
    its one value, or the `number`th of one value per step; None otherwise."""
    for holder in [data] + [block for block in leaves(data) if block is not data]:
        fields = holder.GetFieldData() if holder is not None else None
        found = fields.GetArray(field) if fields is not None else None
        if found is None or found.GetNumberOfComponents() != 1:
            continue
        tuples = found.GetNumberOfTuples()
        if tuples == 1:
            return found.GetValue(0)
        if tuples == count:
            return found.GetValue(number - 1)
    return None


def _informed_value(source, field):
    """Field array `field` of `source` where it holds one value, from
    ParaView's data information (which a client of a server has without
    the data); None otherwise."""
    info = source.GetDataInformation().GetFieldDataInformation().GetArrayInformation(field)
    if info is None or info.GetNumberOfComponents() != 1 or info.GetNumberOfTuples() != 1:
        return None
    return info.GetComponentRange(0)[0]


def label(source, number, count, value):
    """What the caption says of time step `number` of `count` (time `value`)
    of `source` (held at that step): 'mode 2, 97.3 Hz' where the field data
    give the step's frequency (and its mode number), as for a .frd; else
    the step and its time value. The data are read in this process where
    they are there (one value per step, as the legacy Exodus reader gives
    them, is read there only)."""
    # A client of a server holds no data.
    algorithm = source.GetClientSideObject()
    data = algorithm.GetOutputDataObject(0) if algorithm is not None else None

    def field(name):
        found = _field_value(data, name, number, count) if data is not None else None
        return found if found is not None else _informed_value(source, name)
    frequency = field(FREQUENCY_FIELD)
    if frequency is None:
        return "time step %d of %d, time %.6g" % (number, count, value)
    mode = field(MODE_FIELD)
    return "mode %d, %.6g Hz" % (number if mode is None else int(round(mode)), frequency)
