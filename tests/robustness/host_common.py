"""Shared by the host-fault scripts: a data set built from ParaView's own
sources (so that a remote server or every MPI rank can make it), the
expected product computed from the fetched input, and the checks."""

import math

from paraview import servermanager
from paraview.simple import Calculator, Wavelet

SELECTED = "disp [2]"
BASE = "disp"


def make_source(extent=4):
    """A wavelet carrying the vector point arrays 'disp [2]', 'disp [1]' and
    'velocity'; returns (source, last proxy)."""
    wavelet = Wavelet(WholeExtent=[-extent, extent, -extent, extent, 0, 2])
    selected = Calculator(Input=wavelet, ResultArrayName=SELECTED,
                          Function="(RTData-150)*iHat + coordsY*jHat - 2*coordsZ*kHat")
    sibling = Calculator(Input=selected, ResultArrayName="disp [1]", Function="iHat")
    velocity = Calculator(Input=sibling, ResultArrayName="velocity", Function="coordsX*kHat")
    return wavelet, velocity


def tuples(array):
    return [array.GetTuple3(i) for i in range(array.GetNumberOfTuples())]


def check_product(failures, source, filt, factor, label):
    """The fetched output must hold the input's 'disp [2]' times the clamped
    factor under 'disp', as active vectors, with the siblings dropped."""
    filt.UpdatePipeline()
    source.UpdatePipeline()
    inp = servermanager.Fetch(source)
    out = servermanager.Fetch(filt)
    clamped = max(-1.0, min(1.0, factor))
    pd = out.GetPointData()
    names = sorted(pd.GetArrayName(i) for i in range(pd.GetNumberOfArrays()))
    if "disp" not in names or "disp [1]" in names or SELECTED in names or "velocity" not in names:
        failures.append("%s: point arrays %s" % (label, names))
        return
    vectors = pd.GetVectors()
    if vectors is None or vectors.GetName() != BASE:
        failures.append("%s: active vectors %s" % (label, vectors and vectors.GetName()))
    expected = [tuple(v * clamped for v in t) for t in tuples(inp.GetPointData().GetArray(SELECTED))]
    actual = tuples(pd.GetArray(BASE))
    if len(expected) != len(actual) or any(
            not math.isclose(a, e, rel_tol=0, abs_tol=1e-12)
            for ta, te in zip(actual, expected) for a, e in zip(ta, te)):
        failures.append("%s: product differs from input * %g" % (label, clamped))
    if out.GetNumberOfPoints() != inp.GetNumberOfPoints() or out.GetNumberOfPoints() == 0:
        failures.append("%s: %d points, input has %d" % (label, out.GetNumberOfPoints(),
                                                          inp.GetNumberOfPoints()))


def finish(failures, what):
    import sys
    if failures:
        for f in failures:
            print("FAIL:", f)
        sys.exit(1)
    print("OK:", what)
