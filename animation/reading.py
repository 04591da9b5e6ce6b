"""Reading a user's file and choosing its arrays: the reader ParaView
picks (the CalculiX result reader loaded first), only the arrays animated
read where the reader lets one choose, and each mode checked to be a
three-component point array with something to scale, at its time step
where the file's modes are time steps."""

import os

from paraview import servermanager
from paraview.simple import LoadPlugin, OpenDataFile
from vtkmodules.vtkCommonCore import vtkInformationIterator

import finite_values
import preparation
import time_steps
from messages import ErrorCounter, Failure, step

# The CalculiX result reader's plug-in: its folder, and its library's name there.
READER = "DilatrixFrdReader"


def siblings(reader, array):
    """The three-component point arrays sharing `array`'s base name and a
    bracketed suffix, in the order of their numbers."""
    base = preparation.base_name(array)

    def number(name):
        suffix = name[name.rfind("[") + 1:].rstrip("] ")
        try:
            return (0, float(suffix), name)
        except ValueError:
            return (1, 0.0, name)
    found = [name for name, components in preparation.point_arrays(reader)
             if components == 3 and "[" in name and preparation.base_name(name) == base]
    return sorted(found, key=number)


def quoted(names):
    return ", ".join("'%s'" % name for name in names) if names else "none"


def read(path, arrays=None):
    """The reader ParaView picks for `path`, updated; refuses what it cannot
    read. With `arrays`, it reads of the file's arrays only those, where it
    lets one choose (see read_only)."""
    if not os.path.exists(path):
        raise Failure("no such file: %s" % path)
    if not os.path.isfile(path) or not os.access(path, os.R_OK):
        raise Failure("cannot read %s: not a readable file" % path)
    with ErrorCounter() as errors:
        try:
            reader = OpenDataFile(path)
        except RuntimeError:
            reader = None
        if reader is None:
            raise Failure("ParaView has no reader for %s" % path)
        complaints = finite_values.StoredRangeComplaints(reader)
        # Before the reader first reads the points.
        at_rest = time_steps.displacements_off(reader)
        if at_rest:
            step(at_rest)
        if arrays and read_only(reader, arrays):
            step("only %s of its point arrays %s read%s: the cycle draws no other" % (
                quoted(arrays), "is" if len(arrays) == 1 else "are",
                ", and none of its cell arrays" if "CellArrayStatus" in reader.ListProperties() else ""))
        # A reader of time steps at the first, which some (XDMF's) give
        # nothing without.
        reader.UpdatePipeline(*time_steps.values(reader)[:1])
    if errors.count:
        raise Failure("ParaView could not read %s (its reader's messages are above)" % path)
    if complaints.count:
        step("the value ranges stored in %s hold inf or NaN, which VTK's XML reader cannot parse: the values "
             "are read all the same, and their ranges computed afresh" % path)
    if reader.GetDataInformation().GetNumberOfPoints() == 0:
        raise Failure("%s holds no points" % path)
    return reader


def read_only(reader, arrays):
    """Makes `reader` read, of the point arrays, only `arrays` and ParaView's
    own (vtkGhostType and the like), and of the cell arrays only ParaView's
    own, where it lets one choose and offers every one of `arrays`: a
    solver's file holds many modes and results, each as large as the
    points, and the cycle draws one. With None, every array again. True if
    that changed what it reads; the reader is not updated."""
    properties = reader.ListProperties()
    if "PointArrayStatus" not in properties:
        return False
    reader.UpdatePipelineInformation()
    offered = list(reader.PointArrayStatus.Available)
    if arrays is not None and not set(arrays) <= set(offered):
        return False
    wanted = {"PointArrayStatus": (offered, arrays)}
    if "CellArrayStatus" in properties:
        wanted["CellArrayStatus"] = (list(reader.CellArrayStatus.Available), None if arrays is None else ())
    changed = False
    for name, (names, kept) in wanted.items():
        chosen = [array for array in names if kept is None or array in kept or array.startswith("vtk")]
        if set(reader.GetProperty(name)) != set(chosen):
            reader.SetPropertyWithName(name, chosen)
            changed = True
    return changed


def mode_name(mode):
    """How a mode (array, time step or None) is named in lines."""
    array, held_at = mode
    return array if held_at is None else time_steps.name(array, held_at[0])


def open_mode(path, mode, source):
    """open_input of a mode, at its time step where it has one."""
    array, held_at = mode
    if held_at is None:
        return open_input(path, array, source)
    time_steps.hold(source, held_at[1])
    try:
        return open_input(path, array, source)
    except Failure as failure:
        raise Failure("at time step %d (time %.6g): %s" % (held_at[0], held_at[1], failure))


def same_mesh(path, mode, source, first):
    """Refuses a time step whose model is not that of the first (`first`,
    time_steps.mesh_facts of it, None for the first itself); the first's."""
    found = time_steps.mesh_facts(source)
    if first is not None and found != first:
        raise Failure("time step %d (time %.6g) of %s holds another mesh than time step 1 (%d points, %d cells, "
                      "bounds %s; time step 1: %d points, %d cells, bounds %s): its modes are not of one model" % (
                          mode[1][0], mode[1][1], path, found[0], found[1], "%.6g %.6g %.6g %.6g %.6g %.6g"
                          % found[2], first[0], first[1], "%.6g %.6g %.6g %.6g %.6g %.6g" % first[2]))
    return first or found


def open_input(path, array, reader=None):
    """The reader ParaView picks for `path` (or `reader`, already open),
    checked to hold `array` as three-component point data."""
    if reader is None:
        reader = read(path)
    arrays = preparation.point_arrays(reader)
    vectors = [name for name, components in arrays if components == 3]
    components = dict(arrays)
    if array not in components:
        cells = reader.GetDataInformation().GetCellDataInformation()
        if any(cells.GetArrayInformation(i).GetName() == array for i in range(cells.GetNumberOfArrays())):
            raise Failure("'%s' in %s is cell data, not point data; its three-component point arrays: %s" % (
                array, path, quoted(vectors)))
        raise Failure("%s has no point array '%s'; its three-component point arrays: %s" % (
            path, array, quoted(vectors)))
    if components[array] != 3:
        if read_only(reader, None):
            # Read with its own array alone, the file's others are named too.
            reader.UpdatePipeline()
            vectors = [name for name, count in preparation.point_arrays(reader) if count == 3]
        raise Failure("point array '%s' of %s has %d component%s, not 3; its three-component point arrays: %s" % (
            array, path, components[array], "" if components[array] == 1 else "s", quoted(vectors)))
    if reader.PointData[array].GetRange(-1)[1] == 0:
        raise Failure("point array '%s' of %s is zero everywhere: there is nothing to scale" % (array, path))
    return reader


def non_finite_points(reader, array, path):
    """How many points of `array` hold a NaN or an infinity; refuses an array
    whose finite values are all zero, which leaves nothing to scale."""
    bad, total = finite_values.count_non_finite(reader, array)
    if bad:
        step("%d of %d points of '%s' hold NaN or infinite values: they are drawn at rest, and the scale "
             "and the legend come from the finite values" % (bad, total, array))
        if bad == total:
            raise Failure("point array '%s' of %s holds no finite value: there is nothing to scale" % (array, path))
    return bad


def version_folder():
    """The folder of this ParaView's version in a plug-in tree: paraview-X.Y."""
    return "paraview-%d.%d" % (servermanager.vtkSMProxyManager.GetVersionMajor(),
                               servermanager.vtkSMProxyManager.GetVersionMinor())


def plugins_folder(tree):
    """Where a build tree puts its plug-ins for this ParaView: TREE/lib/paraview-X.Y/plugins."""
    return os.path.join(tree, "lib", version_folder(), "plugins")


def plugin_path(given):
    """The Dilatrix plug-in `given` names: its path, or a build tree holding
    one for this ParaView (in plugins_folder); this saves the launcher a
    pvbatch of its own to ask the version."""
    if os.path.isdir(given):
        return os.path.join(plugins_folder(given), "Dilatrix", "Dilatrix.so")
    return given


def plugin_folders(plugin):
    """The plugins folders the project's other plug-ins (the CalculiX result
    reader, the compiled Warp By Vector) are taken from, in turn: the one
    the Dilatrix plug-in `plugin` lies in, where the build and the install
    put them beside it, then that of the build in $DILATRIX_BUILD_DIR, then
    that of build/ (a relative build folder from the source tree, as the
    scripts take it)."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folders = [os.path.dirname(os.path.dirname(os.path.abspath(plugin)))]
    folders += [plugins_folder(os.path.join(root, build))
                for build in (os.environ.get("DILATRIX_BUILD_DIR"), "build") if build]
    return list(dict.fromkeys(os.path.normpath(folder) for folder in folders))


def load_reader(arguments, path):
    """Loads the CalculiX result reader into this process: the one
    --reader-plugin names, else, for a .frd file (ParaView picks readers by
    the file's extension: the reader opens nothing else, and loading it
    takes a quarter of a second), the first of plugin_folders that holds
    one. Without one, a .frd file is refused: no other reader opens it."""
    if not arguments.reader_plugin and not path.lower().endswith(".frd"):
        return
    if arguments.reader_plugin:
        if not os.path.isfile(arguments.reader_plugin):
            raise Failure("no reader plug-in at %s" % arguments.reader_plugin)
        found = arguments.reader_plugin
    else:
        places = [os.path.join(folder, READER, READER + ".so") for folder in plugin_folders(arguments.plugin)]
        found = next((place for place in places if os.path.isfile(place)), None)
        if found is None:
            raise Failure("%s needs the CalculiX result reader, and there is none at %s (build it first: "
                          "scripts/build, or give --reader-plugin)" % (path, " or ".join(places)))
    step("loading the reader plug-in " + found)
    try:
        LoadPlugin(found, remote=False, ns=globals())
    except RuntimeError as error:
        raise Failure("ParaView could not load %s (%s); the message above says why" % (found, error))


def mode_label(reader, array):
    """'mode 2, 97.3 Hz' when `array` carries the mode number and frequency
    of an eigenmode in its information keys, as the CalculiX reader's
    arrays do; None otherwise. Looked up on the reader's output in this
    process, which holds it under pvbatch (on rank 0 with MPI)."""
    try:
        data = reader.GetClientSideObject().GetOutputDataObject(0)
    except AttributeError:
        return None
    # A composite input (a .vtm) has no point data of its own.
    values = data.GetPointData().GetArray(array) if hasattr(data, "GetPointData") else None
    if values is None:
        return None
    info = values.GetInformation()
    found = {}
    keys = vtkInformationIterator()
    keys.SetInformationWeak(info)
    keys.InitTraversal()
    while not keys.IsDoneWithTraversal():
        key = keys.GetCurrentKey()
        if key.GetLocation() == "vtkDilatrixFrdReader" and key.GetName() in ("MODE", "FREQUENCY"):
            found[key.GetName()] = info.Get(key)
        keys.GoToNextItem()
    if "FREQUENCY" not in found:
        return None
    mode = "mode %d, " % found["MODE"] if "MODE" in found else ""
    return "%s%.6g Hz" % (mode, found["FREQUENCY"])
