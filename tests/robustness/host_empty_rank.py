"""pvbatch --mpi: the filter on ranks whose piece has no points.

Only the first rank's piece of the source holds points; on every other rank
the filter gets an empty data set, with and without the selected array. No
rank may crash or hang, the gathered product must be that of the one full
piece, and every rank's output must carry the product's name.

Usage: mpiexec -n N pvbatch --mpi host_empty_rank.py <path to Dilatrix.so>
"""

import builtins
import sys

import paraview.simple
from paraview import servermanager
from paraview.simple import (Delete, LoadPlugin, MergeBlocks, ProgrammableFilter,
                             ProgrammableSource)

plugin = sys.argv[1]
failures = []
LoadPlugin(plugin)
Dilatrix = paraview.simple.Dilatrix

controller = servermanager.vtkProcessModule.GetProcessModule().GetGlobalController()
ranks = controller.GetNumberOfProcesses()

# Rank 0's piece: 50 points with 'disp [2]', 'disp [1]' and 'velocity'.
# Other pieces: no points at all; with arrays=False not even the arrays.
SOURCE = """
from vtkmodules.vtkCommonExecutionModel import vtkStreamingDemandDrivenPipeline as sddp
from vtkmodules.vtkCommonCore import vtkPoints, vtkDoubleArray
piece = self.GetOutputInformation(0).Get(sddp.UPDATE_PIECE_NUMBER())
out = self.GetOutput()
points = vtkPoints()
n = 50 if piece == 0 else 0
for i in range(n):
    points.InsertNextPoint(i, 0, 0)
out.SetPoints(points)
if piece == 0 or %(arrays)s:
    for name, scale in (("disp [2]", 1.0), ("disp [1]", 2.0), ("velocity", 3.0)):
        a = vtkDoubleArray()
        a.SetName(name)
        a.SetNumberOfComponents(3)
        a.SetNumberOfTuples(n)
        for i in range(n):
            a.SetTuple3(i, scale * i, -scale * i, scale * (i %% 7) - 3)
        out.GetPointData().AddArray(a)
"""

# Each rank reports its own output's point count and product name as a
# single-point data set, so the gathered result shows every rank.
REPORT = """
from vtkmodules.vtkCommonCore import vtkPoints, vtkIntArray
from vtkmodules.vtkParallelCore import vtkMultiProcessController
inp = self.GetInput()
out = self.GetOutput()
points = vtkPoints()
points.InsertNextPoint(0, 0, 0)
out.SetPoints(points)
info = vtkIntArray()
info.SetName("rank, points, has product, product is active vectors")
info.SetNumberOfComponents(4)
pd = inp.GetPointData()
vectors = pd.GetVectors()
info.InsertNextTuple4(vtkMultiProcessController.GetGlobalController().GetLocalProcessId(),
                      inp.GetNumberOfPoints(), pd.GetArray("disp") is not None,
                      vectors is not None and vectors.GetName() == "disp")
out.GetPointData().AddArray(info)
"""


def run(arrays_on_empty_ranks):
    label = "empty pieces %s arrays" % ("with" if arrays_on_empty_ranks else "without")
    source = ProgrammableSource(OutputDataSetType="vtkPolyData",
                                Script=SOURCE % {"arrays": arrays_on_empty_ranks})
    filt = Dilatrix(Input=source, VectorField=["POINTS", "disp [2]"], ScaleFactor=-0.5)
    merged = MergeBlocks(Input=filt)
    merged.UpdatePipeline()
    out = servermanager.Fetch(merged)
    if out.GetNumberOfPoints() != 50:
        failures.append("%s: %d points gathered, expected 50" % (label, out.GetNumberOfPoints()))
        return
    product = out.GetPointData().GetArray("disp")
    if product is None:
        failures.append("%s: no product in the gathered output" % label)
        return
    for name in ("disp [2]", "disp [1]"):
        if out.GetPointData().GetArray(name) is not None:
            failures.append("%s: %r still in the output" % (label, name))
    for i in range(50):
        expected = (-0.5 * i, 0.5 * i, -0.5 * ((i % 7) - 3))
        # pvbatch's script namespace shadows max() with an array function.
        if builtins.max(abs(a - e) for a, e in zip(product.GetTuple3(i), expected)) > 1e-12:
            failures.append("%s: tuple %d is %s, expected %s" % (label, i, product.GetTuple3(i),
                                                                 expected))
            break
    report = ProgrammableFilter(Input=filt, OutputDataSetType="vtkPolyData", Script=REPORT)
    gathered = servermanager.Fetch(report)
    info = gathered.GetPointData().GetArray(0)
    seen = sorted(tuple(int(v) for v in info.GetTuple4(i)) for i in range(info.GetNumberOfTuples()))
    if [r[0] for r in seen] != list(range(ranks)):
        failures.append("%s: reports from ranks %s" % (label, [r[0] for r in seen]))
    for rank, points, has_product, active in seen:
        if points != (50 if rank == 0 else 0):
            failures.append("%s: rank %d has %d points" % (label, rank, points))
        # An empty piece without the selected array has nothing to scale.
        if (rank == 0 or arrays_on_empty_ranks) and not (has_product and active):
            failures.append("%s: rank %d output has no active product" % (label, rank))
    for proxy in (report, merged, filt, source):
        Delete(proxy)


if ranks < 2:
    failures.append("run on two or more MPI ranks (got %d)" % ranks)
else:
    run(True)
    run(False)

if failures:
    for f in failures:
        print("FAIL:", f)
    sys.exit(1)
print("OK: %d ranks, %d of them with empty pieces, no crash, correct product" % (ranks, ranks - 1))
