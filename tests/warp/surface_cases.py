"""The plug-in's Mode Shape Surface in ParaView's hosts, against the
animation tool's Python steps (surface_reference.py) in the same process.

    pvpython surface_cases.py check --plugin P [--connect HOST:PORT] [--ranks N]

Each case builds one model and runs both on it, in this process or across
the MPI ranks of the pvbatch it runs in; both outputs are fetched and
compared bit for bit: type, blocks, points, cells, point, cell and field
data (the arrow marks and the largest magnitude among them), and the still
parts. Prints a line per check and "N passed, N failed"; exits non-zero on
a failure.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)
import case_session  # noqa: E402
from tally import Tally  # noqa: E402

DATA = os.path.join(HERE, "data")
ARRAY = "DISP"
FUNCTION = "sin(3*coordsY)*iHat + coordsX*coordsZ*jHat + cos(2*coordsX)*kHat"


def models(simple):
    """name: (model, target number of arrow points), built on demand."""
    def sphere(mode=True):
        made = simple.Sphere(ThetaResolution=40, PhiResolution=30)
        return simple.Calculator(Input=made, ResultArrayName=ARRAY, Function=FUNCTION) if mode else made

    def tetrahedra():
        wavelet = simple.Wavelet(WholeExtent=[-5, 5, -5, 5, -4, 4])
        return simple.Tetrahedralize(Input=simple.Calculator(Input=wavelet, ResultArrayName=ARRAY, Function=FUNCTION,
                                                             ResultArrayType="Float"))

    def quadratic():
        read = simple.LegacyVTKReader(FileNames=[os.path.join(DATA, "surface_quadratic_tetrahedra_input.vtk")])
        return simple.RedistributeDataSet(Input=read)

    return {
        "sphere": (sphere, 300),
        "tetrahedra": (tetrahedra, 100),
        "quadratic_tetrahedra": (quadratic, 15),
        "multiblock": (lambda: simple.GroupDatasets(Input=[sphere(False), tetrahedra()]), 60),
        "multiblock_quadratic": (lambda: simple.GroupDatasets(Input=[quadratic(), sphere(False)]), 20),
    }


def array_bytes(array):
    from vtkmodules.util.numpy_support import vtk_to_numpy

    if array is None:
        return None
    return (array.GetName(), array.GetDataTypeAsString(), array.GetNumberOfComponents(),
            vtk_to_numpy(array).tobytes())


def attributes(data):
    return [array_bytes(data.GetArray(i)) for i in range(data.GetNumberOfArrays())]


def leaves(data):
    if data is None or not data.IsA("vtkCompositeDataSet"):
        return [data]
    found, blocks = [], data.NewIterator()
    blocks.SkipEmptyNodesOff()
    blocks.InitTraversal()
    while not blocks.IsDoneWithTraversal():
        found.append(blocks.GetCurrentDataObject())
        blocks.GoToNextItem()
    return found


def cells(data):
    from vtkmodules.util.numpy_support import vtk_to_numpy

    if data.IsA("vtkPolyData"):
        arrays = [data.GetVerts(), data.GetLines(), data.GetPolys(), data.GetStrips()]
    else:
        arrays = [data.GetCells()]
    found = [vtk_to_numpy(a.GetConnectivityArray()).tobytes() + vtk_to_numpy(a.GetOffsetsArray()).tobytes()
             for a in arrays]
    if data.IsA("vtkUnstructuredGrid"):
        found.append(vtk_to_numpy(data.GetCellTypesArray()).tobytes())
    return found


def differences(ours, theirs):
    """What differs between two fetched outputs, as messages."""
    if ours.GetClassName() != theirs.GetClassName():
        return ["output type %s, the Python steps' %s" % (ours.GetClassName(), theirs.GetClassName())]
    problems = []
    if attributes(ours.GetFieldData()) != attributes(theirs.GetFieldData()):
        problems.append("the root's field data differ")
    mine, reference = leaves(ours), leaves(theirs)
    if len(mine) != len(reference):
        return problems + ["%d blocks, the Python steps' %d" % (len(mine), len(reference))]
    for index, (a, b) in enumerate(zip(mine, reference)):
        where = "block %d: " % index
        if (a is None) != (b is None) or (a is not None and a.GetClassName() != b.GetClassName()):
            problems.append(where + "%s, the Python steps' %s" % (a and a.GetClassName(), b and b.GetClassName()))
            continue
        if a is None or a is ours:
            if a is None:
                continue
        if (a.GetNumberOfPoints(), a.GetNumberOfCells()) != (b.GetNumberOfPoints(), b.GetNumberOfCells()):
            problems.append(where + "%d points and %d cells, the Python steps' %d and %d" % (
                a.GetNumberOfPoints(), a.GetNumberOfCells(), b.GetNumberOfPoints(), b.GetNumberOfCells()))
            continue
        if a.GetNumberOfPoints() and array_bytes(a.GetPoints().GetData()) != array_bytes(b.GetPoints().GetData()):
            problems.append(where + "the points differ")
        if a.GetNumberOfCells() and cells(a) != cells(b):
            problems.append(where + "the cells differ")
        for part in ("GetPointData", "GetCellData", "GetFieldData"):
            if attributes(getattr(a, part)()) != attributes(getattr(b, part)()):
                problems.append(where + part[3:] + " differs")
    return problems


def marks(data):
    from vtkmodules.util.numpy_support import vtk_to_numpy

    found = 0
    for leaf in leaves(data):
        mark = leaf.GetPointData().GetArray("vtkDilatrixArrowPoints") if leaf is not None else None
        found += int((vtk_to_numpy(mark) >= 0).sum()) if mark is not None else 0
    return found


def check(arguments):
    from paraview import servermanager
    from paraview import simple

    case_session.load_plugin(arguments, globals())
    import surface_reference as reference

    # The function paraview.simple makes from the proxy's label.
    surface = globals()["ModeShapeSurface"]
    tally = Tally()
    tally.check(reference.ranks() == arguments.ranks, "the data lie on %d ranks" % reference.ranks())

    for name, (make, target) in models(simple).items():
        # Updated first, as the animation tool's inputs are and as the
        # desktop client's are when a filter is added to them.
        model = make()
        model.UpdatePipeline()
        mine = surface(Input=model, ModeShape=["POINTS", ARRAY], NumberOfArrowPoints=target)
        mine.UpdatePipeline()
        theirs = reference.marked_for_arrows(reference.surface_of(model, ARRAY), ARRAY, target)
        mine_data, theirs_data = servermanager.Fetch(mine), servermanager.Fetch(theirs)
        problems = differences(mine_data, theirs_data)
        points = mine.GetDataInformation().GetNumberOfPoints()
        if points != theirs.GetDataInformation().GetNumberOfPoints():
            problems.append("%d points over the ranks, the Python steps' %d" % (
                points, theirs.GetDataInformation().GetNumberOfPoints()))
        if mine.GetDataInformation().GetDataClassName() != theirs.GetDataInformation().GetDataClassName():
            problems.append("ParaView sees a %s, the Python steps' %s" % (
                mine.GetDataInformation().GetDataClassName(), theirs.GetDataInformation().GetDataClassName()))
        chosen = marks(mine_data)
        if not chosen:
            problems.append("no point is marked")
        still = reference.still_parts_of(model, ARRAY)
        if still is not None:
            still.UpdatePipeline()
            problems += ["still parts: " + p for p in differences(servermanager.Fetch(mine, idx=1),
                                                                  servermanager.Fetch(still))]
        tally.check(not problems, "%s: %d points of a %s, %d marked, agree with the Python steps' bit for bit%s"
                    % (name, points, mine_data.GetClassName(), chosen, "; ".join([""] + problems)))

    # One proxy whose input changes from linear cells to quadratic ones:
    # ParaView's information follows its output's type.
    changing = surface(Input=models(simple)["tetrahedra"][0](), ModeShape=["POINTS", ARRAY])
    changing.UpdatePipeline()
    before = changing.GetDataInformation().GetDataClassName()
    changing.Input = models(simple)["quadratic_tetrahedra"][0]()
    changing.UpdatePipeline()
    after = changing.GetDataInformation().GetDataClassName()
    tally.check((before, after) == ("vtkPolyData", "vtkUnstructuredGrid"),
                "a proxy's output type follows its input's cells: %s, then %s" % (before, after))
    print("%d passed, %d failed" % (tally.passed, tally.failed), flush=True)
    return 0 if tally.failed == 0 and tally.passed > 0 else 1


def main():
    parser, commands = case_session.check_parser(__doc__.splitlines()[0])
    return check(parser.parse_args())


if __name__ == "__main__":
    case_session.finish(main())
