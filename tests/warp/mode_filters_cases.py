"""Mode Shape Arrows and Zero Non-Finite Values in ParaView's hosts, against
the Python steps they stand in for.

    pvpython mode_filters_cases.py check --plugin P [--connect HOST:PORT] [--ranks N]

`check` loads the warp plug-in (on the server too when connected) and
builds each pipeline of the tables below twice. Mode Shape Arrows: a
surface with a mode shape and the arrows' mark, warped, ending once in the
plug-in's filter and once in the Programmable Filter step the animation
tool has used (ARROW_POINTS_SCRIPT below) followed by ParaView's Glyph
filter set up as the tool's scene sets it up; both output ports are
fetched and compared bit for bit (data set type, points and their type,
cells, every point and cell array). Zero Non-Finite Values: against the
tool's Programmable Filter step (FINITE_SCRIPT below), every leaf's point
arrays bit for bit, the input untouched. The steps run in this process,
on the server it connects to, or across the MPI ranks of the pvbatch it
runs in. It prints one line per check and a closing "N passed, N failed"
line, and exits non-zero on any failure.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_session  # noqa: E402
from tally import Tally  # noqa: E402

MARK = "vtkDilatrixArrowPoints"

# The reference: the animation tool's step that gathered the marked
# points of the warped surface, with the data sets of a composite input
# taken as its leaves() took them.
LEAVES = '''
def leaves(data):
    if data is None or not data.IsA("vtkCompositeDataSet"):
        return [data]
    found, blocks = [], data.NewIterator()
    blocks.InitTraversal()
    while not blocks.IsDoneWithTraversal():
        found.append(blocks.GetCurrentDataObject())
        blocks.GoToNextItem()
    return found
'''

ARROW_POINTS_SCRIPT = LEAVES + '''
import numpy
from vtkmodules.util.numpy_support import numpy_to_vtk, vtk_to_numpy
from vtkmodules.vtkCommonCore import vtkPoints

pieces = leaves(self.GetInputDataObject(0, 0))
names = (%(product)r, %(mark)r)
found = {name: [] for name in names}
coordinates = []
for piece in pieces:
    mark = piece.GetPointData().GetArray(%(mark)r) if piece is not None else None
    if mark is None or piece.GetNumberOfPoints() == 0:
        continue
    chosen = numpy.flatnonzero(vtk_to_numpy(mark) >= 0)
    coordinates.append(vtk_to_numpy(piece.GetPoints().GetData())[chosen])
    for name in names:
        found[name].append(vtk_to_numpy(piece.GetPointData().GetArray(name))[chosen])
arrows = self.GetOutputDataObject(0)
if coordinates:
    points = vtkPoints()
    points.SetData(numpy_to_vtk(numpy.ascontiguousarray(numpy.concatenate(coordinates)), deep=1))
    arrows.SetPoints(points)
    for name in names:
        values = numpy_to_vtk(numpy.ascontiguousarray(numpy.concatenate(found[name])), deep=1)
        values.SetName(name)
        arrows.GetPointData().AddArray(values)
'''

# The reference of the other filter: the tool's step that zeroed the
# tuples of the mode shape holding a NaN or an infinity, in a copy.
FINITE_SCRIPT = '''
import numpy
from vtkmodules.util.numpy_support import vtk_to_numpy

def finite_copy(block):
    values = block.GetPointData().GetArray(%(array)r)
    if values is None:
        return
    tuples = vtk_to_numpy(values).reshape(values.GetNumberOfTuples(), -1)
    bad = ~numpy.isfinite(tuples).all(axis=1)
    if not bad.any():
        return
    copy = values.NewInstance()
    copy.DeepCopy(values)
    cleaned = vtk_to_numpy(copy).reshape(copy.GetNumberOfTuples(), -1)
    cleaned[bad] = 0
    block.GetPointData().AddArray(copy)

source = self.GetInputDataObject(0, 0)
output = self.GetOutputDataObject(0)
output.ShallowCopy(source)
if output.IsA("vtkCompositeDataSet"):
    blocks = output.NewIterator()
    blocks.InitTraversal()
    while not blocks.IsDoneWithTraversal():
        block = blocks.GetCurrentDataObject()
        if block is not None and block.IsA("vtkDataSet"):
            own = block.NewInstance()
            own.ShallowCopy(block)
            finite_copy(own)
            output.SetDataSet(blocks, own)
        blocks.GoToNextItem()
else:
    finite_copy(output)
'''

# Marks every `stride`-th point of each data set carrying the array "Mode"
# with its magnitude, as the tool marks the arrows' points; the first such
# point with 0 exactly (marked), the second with NaN (not marked), the
# others -1. A stride of 0 marks nothing.
MARK_SCRIPT = LEAVES + '''
import numpy
from vtkmodules.util.numpy_support import numpy_to_vtk, vtk_to_numpy

output = self.GetOutputDataObject(0)
output.ShallowCopy(self.GetInputDataObject(0, 0))
for piece in leaves(output):
    mode = piece.GetPointData().GetArray("Mode") if piece is not None else None
    if mode is None:
        continue
    flags = numpy.full(piece.GetNumberOfPoints(), -1.0)
    if %(stride)d:
        flags[::%(stride)d] = numpy.linalg.norm(vtk_to_numpy(mode).astype(numpy.float64), axis=1)[::%(stride)d]
        flags[:1] = 0.0
        flags[1:2] = numpy.nan
    mark = numpy_to_vtk(flags, deep=1)
    mark.SetName(%(mark)r)
    piece.GetPointData().AddArray(mark)
'''

# Spoils some tuples of "Mode" in every data set carrying it whose
# number of points is odd (so that a composite input has blocks of both
# kinds): a NaN in one component of one tuple, +inf and -inf in others.
SPOIL_SCRIPT = LEAVES + '''
import math
output = self.GetOutputDataObject(0)
output.ShallowCopy(self.GetInputDataObject(0, 0))
for piece in leaves(output):
    mode = piece.GetPointData().GetArray("Mode") if piece is not None else None
    if mode is None or piece.GetNumberOfPoints() %% 2 == 0 or %(clean)d:
        continue
    spoilt = mode.NewInstance()
    spoilt.DeepCopy(mode)
    count = spoilt.GetNumberOfTuples()
    for tuple_id, component, value in ((0, 1, math.nan), (count // 3, 0, math.inf), (count - 1, 2, -math.inf)):
        spoilt.SetComponent(tuple_id, component, value)
    piece.GetPointData().AddArray(spoilt)
'''

MODE = "sin(3*coordsX)*iHat + coordsY*coordsZ*jHat + (coordsZ+0.3)*kHat"

# name: (source, result type, mark stride, warp scale, arrow scale factor)
ARROW_CASES = {
    "sphere_double": ("sphere", "Double", 7, 0.3, 0.25),
    "sphere_float": ("sphere", "Float", 5, -0.7, 1.5),
    "sphere_nothing_marked": ("sphere", "Double", 0, 0.3, 0.25),
    "tetrahedra_float": ("tetrahedra", "Float", 11, 0.05, 0.1),
    "multiblock_one_block_unmarked": ("multiblock", "Double", 3, 0.2, 0.4),
}

# name: (source, result type, spoil)
FINITE_CASES = {
    "sphere_double_spoilt": ("sphere", "Double", True),
    "sphere_float_spoilt": ("sphere", "Float", True),
    "sphere_double_all_finite": ("sphere", "Double", False),
    "multiblock_spoilt_and_clean_blocks": ("multiblock", "Float", True),
}


def surface(simple, kind, result_type):
    """A data set (or a multiblock of a sphere and a cylinder, the cylinder
    holding an even number of points) with the point array "Mode"."""
    def mode(upstream):
        return simple.Calculator(Input=upstream, ResultArrayName="Mode", Function=MODE,
                                 ResultArrayType=result_type)
    if kind == "sphere":
        return mode(simple.Sphere(ThetaResolution=41, PhiResolution=23))
    if kind == "tetrahedra":
        return simple.Tetrahedralize(Input=mode(simple.Wavelet(WholeExtent=[-6, 6, -6, 6, -6, 6])))
    return simple.GroupDatasets(Input=[mode(simple.Sphere(ThetaResolution=17, PhiResolution=13)),
                                       mode(simple.Cylinder(Resolution=12))])


def array_bytes(array):
    from vtkmodules.util.numpy_support import vtk_to_numpy

    if array is None:
        return None
    return (array.GetName(), array.GetClassName(), array.GetNumberOfComponents(),
            vtk_to_numpy(array).tobytes())


def attributes(data):
    return [array_bytes(data.GetAbstractArray(i)) for i in range(data.GetNumberOfArrays())]


def leaves_of(data):
    if not data.IsA("vtkCompositeDataSet"):
        return [data]
    found, blocks = [], data.NewIterator()
    blocks.InitTraversal()
    while not blocks.IsDoneWithTraversal():
        found.append(blocks.GetCurrentDataObject())
        blocks.GoToNextItem()
    return found


def poly_differences(ours, theirs, what, cells=True):
    """What differs between two fetched polygonal data sets, as messages;
    without `cells`, what differs but the cells, of which `ours` must have
    none."""
    from vtkmodules.util.numpy_support import vtk_to_numpy

    if ours.GetClassName() != theirs.GetClassName():
        return ["%s: %s, the reference's %s" % (what, ours.GetClassName(), theirs.GetClassName())]
    problems = []
    # Fetched from several ranks, the reference's points of nothing gain a
    # points object of no points, as its cells make the pieces non-empty.
    if (ours.GetPoints() is None) != (theirs.GetPoints() is None) and \
            (cells or ours.GetNumberOfPoints() or theirs.GetNumberOfPoints()):
        problems.append("%s: points %s, the reference's %s" % (what, ours.GetPoints(), theirs.GetPoints()))
    elif ours.GetPoints() is not None and theirs.GetPoints() is not None and \
            array_bytes(ours.GetPoints().GetData())[1:] != array_bytes(theirs.GetPoints().GetData())[1:]:
        problems.append("%s: the points differ (%d, the reference's %d)" % (
            what, ours.GetNumberOfPoints(), theirs.GetNumberOfPoints()))
    if not cells and ours.GetNumberOfCells():
        problems.append("%s: %d cells" % (what, ours.GetNumberOfCells()))
    for kind in ("GetVerts", "GetLines", "GetPolys", "GetStrips") if cells else ():
        mine, reference = getattr(ours, kind)(), getattr(theirs, kind)()
        if [vtk_to_numpy(c.GetOffsetsArray()).tobytes() + vtk_to_numpy(c.GetConnectivityArray()).tobytes()
                for c in (mine,)] != [vtk_to_numpy(c.GetOffsetsArray()).tobytes()
                                      + vtk_to_numpy(c.GetConnectivityArray()).tobytes() for c in (reference,)]:
            problems.append("%s: %s differ" % (what, kind[3:]))
    for where in ("GetPointData", "GetCellData"):
        if attributes(getattr(ours, where)()) != attributes(getattr(theirs, where)()):
            problems.append("%s: %s differs (%s, the reference's %s)" % (
                what, where[3:], [a[:3] for a in attributes(getattr(ours, where)()) if a],
                [a[:3] for a in attributes(getattr(theirs, where)()) if a]))
    return problems


def check_arrows(simple, servermanager, tally, arguments):
    for name, (kind, result_type, stride, warp_scale, scale_factor) in ARROW_CASES.items():
        marked = simple.ProgrammableFilter(Input=surface(simple, kind, result_type),
                                           OutputDataSetType="Same as Input",
                                           Script=MARK_SCRIPT % {"stride": stride, "mark": MARK})
        warped = simple.WarpByVector(Input=marked, Vectors=["POINTS", "Mode"], ScaleFactor=warp_scale)
        ours = globals()["ModeShapeArrows"](Input=warped, SelectInputVectors=["POINTS", "Mode"],
                                      ScaleFactor=scale_factor)
        points = simple.ProgrammableFilter(Input=warped, OutputDataSetType="vtkPolyData",
                                           Script=ARROW_POINTS_SCRIPT % {"product": "Mode", "mark": MARK})
        glyphs = simple.Glyph(Input=points, GlyphType="Arrow", GlyphMode="All Points")
        glyphs.OrientationArray = ["POINTS", "Mode"]
        glyphs.ScaleArray = ["POINTS", "Mode"]
        glyphs.ScaleFactor = scale_factor
        for proxy in (ours, glyphs):
            proxy.UpdatePipeline()
        our_points = simple.OutputPort(ours, 1).GetDataInformation().GetNumberOfPoints()
        their_points = points.GetDataInformation().GetNumberOfPoints()
        our_arrows = ours.GetDataInformation().GetNumberOfPoints()
        # The Programmable Filter gave a polygonal input's cells to the
        # gathered points (it copies the structure of an input of the
        # output's type), cells of points that are not there: the filter
        # gives them none.
        problems = poly_differences(servermanager.Fetch(ours, idx=1), servermanager.Fetch(points), "Arrow Points",
                                    cells=False)
        problems += poly_differences(servermanager.Fetch(ours), servermanager.Fetch(glyphs), "Arrows")
        if (our_points, our_arrows) != (their_points, glyphs.GetDataInformation().GetNumberOfPoints()):
            problems.append("%d points and %d arrow points over the pieces, the reference's %d and %d" % (
                our_points, our_arrows, their_points, glyphs.GetDataInformation().GetNumberOfPoints()))
        if (stride != 0) != (our_points > 0 and our_arrows > our_points):
            problems.append("%d points marked and %d arrow points drawn with stride %d" % (
                our_points, our_arrows, stride))
        if stride and arguments.ranks > 1 and not arguments.connect:
            # pvbatch's script runs on rank 0, whose piece is one of several.
            local = ours.GetClientSideObject().GetOutputDataObject(1).GetNumberOfPoints()
            if not 0 < local < our_points:
                problems.append("rank 0 holds %d of the %d points: the pieces were not spread" % (local, our_points))
        tally.check(not problems, "arrows %s: %d marked points, %d arrow points agree with the Glyph step's "
                    "bit for bit%s" % (name, our_points, our_arrows, "; ".join([""] + problems)))
        for proxy in (ours, glyphs, points, warped, marked):
            simple.Delete(proxy)


def non_finite_count(data):
    """Tuples of "Mode" over the leaves with a NaN or an infinity."""
    import numpy
    from vtkmodules.util.numpy_support import vtk_to_numpy

    count = 0
    for leaf in leaves_of(data):
        mode = leaf.GetPointData().GetArray("Mode") if leaf is not None and leaf.IsA("vtkDataSet") else None
        if mode is not None and mode.GetNumberOfTuples():
            tuples = vtk_to_numpy(mode).reshape(mode.GetNumberOfTuples(), -1)
            count += int(numpy.count_nonzero(~numpy.isfinite(tuples).all(axis=1)))
    return count


def check_finite(simple, servermanager, tally, arguments):
    for name, (kind, result_type, spoil) in FINITE_CASES.items():
        spoilt = simple.ProgrammableFilter(Input=surface(simple, kind, result_type), OutputDataSetType="Same as Input",
                                           Script=SPOIL_SCRIPT % {"clean": 0 if spoil else 1})
        ours = globals()["ZeroNonFiniteValues"](Input=spoilt, SelectInputArray=["POINTS", "Mode"])
        theirs = simple.ProgrammableFilter(Input=spoilt, OutputDataSetType="Same as Input",
                                           Script=FINITE_SCRIPT % {"array": "Mode"})
        for proxy in (ours, theirs):
            proxy.UpdatePipeline()
        mine, reference, given = (servermanager.Fetch(p) for p in (ours, theirs, spoilt))
        problems = []
        if mine.GetClassName() != reference.GetClassName():
            problems.append("%s, the reference's %s" % (mine.GetClassName(), reference.GetClassName()))
        our_leaves, their_leaves = leaves_of(mine), leaves_of(reference)
        if len(our_leaves) != len(their_leaves):
            problems.append("%d leaves, the reference's %d" % (len(our_leaves), len(their_leaves)))
        for index, (a, b) in enumerate(zip(our_leaves, their_leaves)):
            if a.GetClassName() != b.GetClassName() or a.GetNumberOfPoints() != b.GetNumberOfPoints():
                problems.append("leaf %d: %s of %d points, the reference's %s of %d" % (
                    index, a.GetClassName(), a.GetNumberOfPoints(), b.GetClassName(), b.GetNumberOfPoints()))
            elif attributes(a.GetPointData()) != attributes(b.GetPointData()):
                problems.append("leaf %d: the point data differs" % index)
        bad_before, bad_after = non_finite_count(given), non_finite_count(mine)
        if (bad_before > 0) != spoil or bad_after:
            problems.append("%d non-finite tuples in the input, %d in the output" % (bad_before, bad_after))
        if not arguments.connect and arguments.ranks == 1:
            # In this process: the data sets without such tuples keep the
            # input's very array, the others hold a copy.
            local = ours.GetClientSideObject().GetOutputDataObject(0)
            upstream = spoilt.GetClientSideObject().GetOutputDataObject(0)
            for index, (out, into) in enumerate(zip(leaves_of(local), leaves_of(upstream))):
                kept = out.GetPointData().GetArray("Mode").__this__ == into.GetPointData().GetArray("Mode").__this__
                if kept != (non_finite_count(into) == 0):
                    problems.append("leaf %d: the array is %s" % (index, "the input's" if kept else "a copy"))
        tally.check(not problems, "finite %s: %d non-finite tuples zeroed as the Programmable Filter step zeroes "
                    "them, bit for bit%s" % (name, bad_before, "; ".join([""] + problems)))
        for proxy in (ours, theirs, spoilt):
            simple.Delete(proxy)


def check(arguments):
    from paraview import servermanager
    from paraview import simple

    case_session.load_plugin(arguments, globals())
    tally = Tally()
    arrows = globals()["ModeShapeArrows"](Input=simple.Sphere())
    tally.check(arrows.GetXMLName() == "DilatrixModeArrows" and arrows.GetXMLLabel() == "Mode Shape Arrows"
                and arrows.MarkArrayName == MARK and arrows.GetProperty("MarkArrayName") is not None
                and [arrows.GetOutputPortName(i) for i in range(2)] == ["Arrows", "Arrow Points"],
                "Mode Shape Arrows: two output ports %s, mark array %r by default"
                % ([arrows.GetOutputPortName(i) for i in range(arrows.GetNumberOfOutputPorts())],
                   arrows.MarkArrayName))
    simple.Delete(arrows)
    check_arrows(simple, servermanager, tally, arguments)
    check_finite(simple, servermanager, tally, arguments)
    print("%d passed, %d failed" % (tally.passed, tally.failed), flush=True)
    return 0 if tally.failed == 0 and tally.passed > 0 else 1


def main():
    parser, commands = case_session.check_parser(__doc__.splitlines()[0])
    return check(parser.parse_args())


if __name__ == "__main__":
    case_session.finish(main())
