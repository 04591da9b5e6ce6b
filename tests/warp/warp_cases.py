"""The compiled Warp By Vector in ParaView's hosts, against Warp By Vector.

    pvpython warp_cases.py check --plugin P [--connect HOST:PORT] [--ranks N]
    pvpython warp_cases.py autoload present|absent

`check` loads the plug-in (on the server too when connected), builds each
pipeline of the table below twice, once ending in ParaView's Warp By
Vector and once in the plug-in's filter with the same vectors and scale
factor, in this process, on the server it connects to, or across the MPI
ranks of the pvbatch it runs in, fetches both outputs and compares them
bit for bit: data set type, points and their type, cells, point, cell and
field data. It also compares the two proxies' properties. It prints one
line per check and a closing "N passed, N failed" line, and exits non-zero
on any failure.

`autoload` asks whether the filter is there at start-up without
LoadPlugin (the environment names the plug-in, or does not).
"""

import os
import sys

# The tests' shared helpers, one folder up.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_session  # noqa: E402
from tally import Tally  # noqa: E402

PROXY = "DilatrixWarpVector"

# name: (source, vector function, result type, scale factor, extra step)
CASES = {
    "sphere_double_vectors": ("sphere", "coordsX*iHat + coordsY*coordsZ*jHat + (coordsZ+0.3)*kHat", "Double",
                              0.37, None),
    "sphere_float_vectors_tiny_factor": ("sphere", "sin(7*coordsX)*iHat + cos(5*coordsY)*jHat + coordsZ^3*kHat",
                                         "Float", -1e-4, None),
    "sphere_zero_factor": ("sphere", "coordsX*iHat + coordsY*jHat", "Double", 0.0, None),
    "wavelet_tetrahedra": ("wavelet", "sin(coordsX)*iHat + coordsY*coordsZ*jHat + RTData/100*kHat", "Double",
                           0.5, "tetrahedralize"),
    "wavelet_image_falls_back": ("wavelet", "coordsY*iHat - coordsX*jHat + RTData/1000*kHat", "Float", 2.0, None),
}


def array_bytes(array):
    from vtkmodules.util.numpy_support import vtk_to_numpy

    if array is None:
        return None
    return (array.GetName(), array.GetClassName(), array.GetNumberOfComponents(),
            vtk_to_numpy(array).tobytes())


def attributes(data):
    return [array_bytes(data.GetAbstractArray(i)) for i in range(data.GetNumberOfArrays())]


def differences(ours, theirs):
    """What differs between two fetched outputs, as messages."""
    problems = []
    if ours.GetClassName() != theirs.GetClassName():
        return ["output type %s, Warp By Vector's %s" % (ours.GetClassName(), theirs.GetClassName())]
    if ours.GetNumberOfPoints() != theirs.GetNumberOfPoints() or ours.GetNumberOfCells() != theirs.GetNumberOfCells():
        return ["%d points and %d cells, Warp By Vector's %d and %d" % (
            ours.GetNumberOfPoints(), ours.GetNumberOfCells(), theirs.GetNumberOfPoints(), theirs.GetNumberOfCells())]
    if array_bytes(ours.GetPoints().GetData()) != array_bytes(theirs.GetPoints().GetData()):
        problems.append("the points differ (%s, Warp By Vector's %s)" % (
            ours.GetPoints().GetData().GetClassName(), theirs.GetPoints().GetData().GetClassName()))
    for where in ("GetPointData", "GetCellData", "GetFieldData"):
        if attributes(getattr(ours, where)()) != attributes(getattr(theirs, where)()):
            problems.append("%s differs" % where[3:])
    # Explicit cells are compared by their connectivity; the cells of a
    # structured grid follow from its dimensions (VTK 9.3 gives such a grid
    # a vtkStructuredCellArray, which holds none).
    cells = ours.GetCells() if hasattr(ours, "GetCells") else None
    if cells is not None and cells.IsA("vtkCellArray"):
        from vtkmodules.util.numpy_support import vtk_to_numpy

        ours_cells = vtk_to_numpy(cells.GetConnectivityArray()).tobytes()
        theirs_cells = vtk_to_numpy(theirs.GetCells().GetConnectivityArray()).tobytes()
        if ours_cells != theirs_cells:
            problems.append("the cells differ")
    elif hasattr(ours, "GetDimensions") and tuple(ours.GetDimensions()) != tuple(theirs.GetDimensions()):
        problems.append("dimensions %s, Warp By Vector's %s" % (ours.GetDimensions(), theirs.GetDimensions()))
    return problems


def check(arguments):
    from paraview import servermanager
    from paraview import simple

    case_session.load_plugin(arguments, globals())
    # The function paraview.simple makes from the proxy's label.
    compiled = globals()["WarpByVectorcompiled"]
    tally = Tally()

    reference = simple.WarpByVector(Input=simple.Sphere())
    ours = compiled(Input=simple.Sphere())
    tally.check(ours.GetXMLName() == PROXY and ours.GetXMLLabel() == "Warp By Vector (compiled)",
                "the proxy is %s, labelled %r" % (ours.GetXMLName(), ours.GetXMLLabel()))
    tally.check(sorted(ours.ListProperties()) == sorted(reference.ListProperties()),
                "the same properties as Warp By Vector: %s" % sorted(ours.ListProperties()))
    tally.check(ours.ScaleFactor == 1.0 and list(ours.Vectors) == list(reference.Vectors),
                "Scale Factor 1.0 and the vectors Warp By Vector picks (%s)" % list(ours.Vectors))
    for proxy in (ours, reference):
        simple.Delete(proxy)

    for name, (source, function, result_type, factor, step) in CASES.items():
        if source == "sphere":
            upstream = simple.Sphere(ThetaResolution=97, PhiResolution=61)
        else:
            upstream = simple.Wavelet(WholeExtent=[-12, 12, -12, 12, -12, 12])
        vectors = simple.Calculator(Input=upstream, ResultArrayName="Mode", Function=function,
                                    ResultArrayType=result_type)
        if step == "tetrahedralize":
            vectors = simple.Tetrahedralize(Input=vectors)
        theirs = simple.WarpByVector(Input=vectors, Vectors=["POINTS", "Mode"], ScaleFactor=factor)
        mine = compiled(Input=vectors, Vectors=["POINTS", "Mode"], ScaleFactor=factor)
        mine.UpdatePipeline()
        theirs.UpdatePipeline()
        # Over the ranks' pieces; Fetch may merge the points pieces share.
        points = mine.GetDataInformation().GetNumberOfPoints()
        their_points = theirs.GetDataInformation().GetNumberOfPoints()
        mine_data = servermanager.Fetch(mine)
        theirs_data = servermanager.Fetch(theirs)
        moved = mine_data.GetNumberOfPoints() > 0 and (
            factor == 0.0 or mine_data.GetPoint(1) != servermanager.Fetch(vectors).GetPoint(1))
        problems = differences(mine_data, theirs_data)
        if points != their_points:
            problems.append("%d points over the pieces, Warp By Vector's %d" % (points, their_points))
        if not moved:
            problems.append("the points did not move")
        tally.check(not problems, "%s: %d points of a %s agree with Warp By Vector's bit for bit%s"
                    % (name, points, mine_data.GetClassName(), "; ".join([""] + problems)))
    print("%d passed, %d failed" % (tally.passed, tally.failed), flush=True)
    return 0 if tally.failed == 0 and tally.passed > 0 else 1


def autoload(arguments):
    from paraview import servermanager
    from paraview import simple  # noqa: F401 (connects the built-in session)

    prototype = servermanager.ProxyManager().GetPrototypeProxy("filters", PROXY)
    present = prototype is not None
    expected = arguments.expectation == "present"
    print("%s the filter %s is %s at start-up" % ("PASS" if present == expected else "FAIL", PROXY,
                                                 "there" if present else "not there"), flush=True)
    return 0 if present == expected else 1


def main():
    parser, commands = case_session.check_parser(__doc__.splitlines()[0])
    a = commands.add_parser("autoload")
    a.add_argument("expectation", choices=["present", "absent"])
    arguments = parser.parse_args()
    return check(arguments) if arguments.command == "check" else autoload(arguments)


if __name__ == "__main__":
    case_session.finish(main())
