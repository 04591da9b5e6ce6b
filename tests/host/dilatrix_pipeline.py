"""The pipeline every host-mode test runs, and what it reads back from it.

Imported by the scripts that pvpython, pvbatch and the desktop client run.
The input is a wavelet (split into pieces on MPI ranks) carrying the vector
arrays of the filter's name table; each case picks one of them and a factor.
All expected values are computed here from the filter's *input* with numpy,
never taken from the filter itself.
"""

import numpy as np

from paraview import servermanager
from paraview import simple
from vtkmodules.util.numpy_support import vtk_to_numpy

# The vector arrays the input carries, with the formulas that fill them.
# Every component takes both signs or is lopsided, so an envelope [-m, m]
# differs from the array's own range and a wrong envelope shows.
INPUT_VECTORS = [
    ("disp [1]", "coordsX*iHat + coordsY*jHat + coordsZ*kHat"),
    ("disp [2]", "(coordsX-3)*iHat + (coordsY*coordsZ/7)*jHat + (RTData/50-2)*kHat"),
    ("disp", "2*iHat + coordsZ*kHat"),
    ("displacement", "coordsY*iHat - coordsX*jHat + kHat"),
    ("velocity", "RTData*iHat + coordsX*jHat - coordsY*kHat"),
    ("flux", "(coordsX+coordsY)*iHat + (RTData-150)*jHat + (2*coordsZ+5)*kHat"),
]

# One row per case: the selected array, the factor set on the proxy, the
# factor the filter applies after clamping, the product's name and the
# point arrays the output must hold (exactly).
CASES = [
    {
        "label": "bracketed name",
        "select": "disp [2]",
        "factor": 0.5,
        "applied": 0.5,
        "product": "disp",
        # "disp [1]", "disp [2]", "disp" and "displacement" share the prefix.
        "arrays": ["RTData", "disp", "flux", "velocity"],
    },
    {
        "label": "plain name, clamped factor",
        "select": "flux",
        "factor": -3.0,
        "applied": -1.0,
        "product": "flux",
        "arrays": ["RTData", "disp", "disp [1]", "disp [2]", "displacement", "flux", "velocity"],
    },
]


def build_input():
    """The wavelet with the vector arrays of INPUT_VECTORS; returns the last
    calculator, whose output is the filter's input."""
    source = simple.Wavelet()
    upstream = source
    for name, formula in INPUT_VECTORS:
        upstream = simple.Calculator(
            Input=upstream, AttributeType="Point Data", ResultArrayName=name, Function=formula
        )
    return upstream


def apply_filter(upstream, case):
    """The Dilatrix filter on `upstream`, set up as `case` says."""
    dilatrix = simple.Dilatrix(
        Input=upstream, VectorField=["POINTS", case["select"]], ScaleFactor=case["factor"]
    )
    dilatrix.UpdatePipeline()
    return dilatrix


def gather(proxy):
    """The whole data set of `proxy` on the client: the pieces of every rank
    appended into one unstructured grid (a plain Fetch returns only the
    first rank's piece of distributed image data)."""
    reducer = simple.ReductionFilter(Input=proxy)
    reducer.PostGatherHelperName = "vtkAppendFilter"
    reducer.UpdatePipeline()
    data = servermanager.Fetch(reducer)
    simple.Delete(reducer)
    return data


def by_point(dataset, name):
    """The values of point array `name` keyed by point position: sorted,
    one row per distinct point. Pieces overlap by a layer of shared points,
    which appear once here, so data sets gathered from any number of ranks
    compare with the serial one."""
    points = np.array([dataset.GetPoint(i) for i in range(dataset.GetNumberOfPoints())])
    values = vtk_to_numpy(dataset.GetPointData().GetArray(name)).reshape(len(points), -1)
    _, first = np.unique(np.round(points, 9), axis=0, return_index=True)
    return points[first], values[first]


def envelope_of(vectors):
    """The envelope a correct filter stores for an input holding `vectors`:
    [-m, m] per component (m the largest magnitude) and [0, largest norm]."""
    m = np.abs(vectors).max(axis=0)
    components = [[-float(v), float(v)] for v in m]
    norm = [0.0, float(np.sqrt((vectors * vectors).sum(axis=1)).max())]
    return {"components": components, "norm": norm}


def ranges_of(get_range):
    """The component and norm ranges read through `get_range(component)`."""
    return {
        "components": [list(get_range(c)) for c in range(3)],
        "norm": list(get_range(-1)),
    }


def close(a, b, tolerance=1e-12):
    """True when two envelopes agree to `tolerance` relative (the norm's
    square root may round differently in numpy and VTK)."""
    flat_a = np.array(a["components"] + [a["norm"]], dtype=float)
    flat_b = np.array(b["components"] + [b["norm"]], dtype=float)
    return bool(np.allclose(flat_a, flat_b, rtol=tolerance, atol=0.0))


class Checks:
    """Collects failed expectations so one run reports all of them."""

    def __init__(self, context):
        self.context = context
        self.failures = []

    def expect(self, condition, what, detail=""):
        if not condition:
            self.failures.append("%s: %s %s" % (self.context, what, detail))
        return condition


def run_case(case, checks, client_copy_keeps_ranges, per_rank=False):
    """Builds the pipeline for `case`, checks what the host returns and gives
    a summary that other host modes must reproduce exactly.

    `client_copy_keeps_ranges` is false where the host drops the arrays'
    information keys on the way to the client (client-server, MPI gathers);
    the envelope is then checked through the proxy's data information alone.
    With `per_rank`, the envelope each rank stored is checked against that
    rank's own piece.
    """
    upstream = build_input()
    dilatrix = apply_filter(upstream, case)

    source_points, source_values = by_point(gather(upstream), case["select"])
    output = gather(dilatrix)
    out_pd = output.GetPointData()
    names = sorted(out_pd.GetArrayName(i) for i in range(out_pd.GetNumberOfArrays()))
    checks.expect(names == sorted(case["arrays"]), "output arrays", "%r" % names)
    active = out_pd.GetVectors()
    checks.expect(
        active is not None and active.GetName() == case["product"],
        "active vectors",
        "%r" % (active.GetName() if active else None),
    )

    expected_envelope = envelope_of(source_values)
    summary = {"label": case["label"], "arrays": names, "points": int(len(source_points))}
    if out_pd.GetArray(case["product"]) is None:
        checks.expect(False, "product array missing")
        return summary

    points, product = by_point(output, case["product"])
    checks.expect(np.array_equal(points, source_points), "point set of the output")
    if product.shape == source_values.shape:
        checks.expect(
            np.array_equal(product, case["applied"] * source_values),
            "product values",
            "largest error %g" % np.abs(product - case["applied"] * source_values).max(),
        )
    else:
        checks.expect(False, "product shape", "%r" % (product.shape,))
    checks.expect(
        out_pd.GetArray(case["product"]).GetDataTypeAsString() == "double", "product value type"
    )

    info_envelope = ranges_of(dilatrix.PointData[case["product"]].GetRange)
    checks.expect(
        close(info_envelope, expected_envelope),
        "envelope in the data information",
        "%r, expected %r" % (info_envelope, expected_envelope),
    )
    if client_copy_keeps_ranges:
        # A plain Fetch hands over the filter's own output, keys included.
        copy = servermanager.Fetch(dilatrix).GetPointData().GetArray(case["product"])
        copy_envelope = ranges_of(copy.GetRange)
        checks.expect(
            close(copy_envelope, expected_envelope),
            "envelope on the client's copy",
            "%r, expected %r" % (copy_envelope, expected_envelope),
        )

    # The proxy keeps what was asked; the filter applies the clamped factor.
    checks.expect(dilatrix.ScaleFactor == case["factor"], "proxy ScaleFactor", "%r" % dilatrix.ScaleFactor)

    summary.update(
        {
            "active": active.GetName() if active else None,
            "product": product.tolist(),
            "envelope": info_envelope,
        }
    )
    if per_rank:
        summary["ranks"] = check_rank_envelopes(upstream, dilatrix, case, checks)
    simple.Delete(dilatrix)
    return summary


# The frame of a per-rank probe, a Programmable Filter on [input, filter]
# that runs on every rank: the head passes the input piece through and
# starts `row` with the rank; the probe's own lines add to `row`; the tail
# pads it to `width` values and attaches it to every point as `name`.
RANK_PROBE_HEAD = """
from vtkmodules.vtkCommonCore import vtkDoubleArray
from vtkmodules.vtkParallelCore import vtkMultiProcessController
source = self.GetInputDataObject(0, 0)
result = self.GetInputDataObject(0, 1)
out = self.GetOutputDataObject(0)
out.ShallowCopy(source)
controller = vtkMultiProcessController.GetGlobalController()
row = [float(controller.GetLocalProcessId() if controller else 0)]
"""
RANK_PROBE_TAIL = """
row.extend([float("nan")] * (%(width)d - len(row)))
stored = vtkDoubleArray()
stored.SetName(%(name)r)
stored.SetNumberOfComponents(%(width)d)
stored.SetNumberOfTuples(out.GetNumberOfPoints())
for i in range(out.GetNumberOfPoints()):
    stored.SetTuple(i, row)
out.GetPointData().AddArray(stored)
"""


def rank_probe_script(body, name, width):
    """The whole script of a per-rank probe whose own lines are `body`."""
    return RANK_PROBE_HEAD + body + RANK_PROBE_TAIL % {"name": name, "width": width}


# The rank and the envelope the filter stored on that rank's product.
RANK_ENVELOPE_BODY = """
product = result.GetPointData().GetArray(%(product)r)
if product is not None:
    for c in (0, 1, 2, -1):
        row.extend(product.GetRange(c))
"""


def check_rank_envelopes(upstream, dilatrix, case, checks):
    """On each rank, the envelope stored on the product must be that of the
    rank's own input piece. Returns the number of ranks seen."""
    probe = simple.ProgrammableFilter(Input=[upstream, dilatrix])
    probe.Script = rank_probe_script(RANK_ENVELOPE_BODY % {"product": case["product"]},
                                     "rank and stored envelope", 9)
    probe.UpdatePipeline()
    data = gather(probe)
    simple.Delete(probe)
    pd = data.GetPointData()
    stored = vtk_to_numpy(pd.GetArray("rank and stored envelope")).reshape(-1, 9)
    source = vtk_to_numpy(pd.GetArray(case["select"])).reshape(-1, 3)
    ranks = sorted(set(stored[:, 0].astype(int).tolist()))
    for rank in ranks:
        rows = stored[:, 0] == rank
        unique_rows = np.unique(stored[rows, 1:], axis=0)
        checks.expect(len(unique_rows) == 1, "one stored envelope on rank %d" % rank, "%r" % unique_rows)
        r = unique_rows[0]
        got = {"components": [[r[0], r[1]], [r[2], r[3]], [r[4], r[5]]], "norm": [r[6], r[7]]}
        want = envelope_of(source[rows])
        checks.expect(
            close(got, want), "envelope stored on rank %d" % rank, "%r, expected %r" % (got, want)
        )
    return len(ranks)
