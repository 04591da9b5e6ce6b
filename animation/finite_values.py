"""Mode shapes with NaN or infinite values.

A solver that diverged, or a converter that wrote a missing value as NaN,
leaves points whose mode shape is not a number. VTK's ranges skip NaN but
not infinity, so an infinite component makes the legend run to infinity and
the automatic deformation scale zero, and a NaN point warped by the product
has no place in the picture. The animation tool therefore counts such points
first and, where there are any, draws them at rest: their vectors become
zero, so the scale and the legend come from the finite values alone.

Such a file saved by ParaView also stores the array's ranges, as ParaView
computed them (information keys such as vtkDataArray::L2_NORM_RANGE,
holding inf or nan), and VTK's XML readers cannot parse those numbers back:
they report an error for each such key, leave the key out and read every
value all the same, so the ranges are computed afresh. StoredRangeComplaints
keeps those reports apart from the reader's other errors.
"""

import re

import numpy
from vtkmodules.util.misc import calldata_type
from vtkmodules.util.numpy_support import vtk_to_numpy
from vtkmodules.util.vtkConstants import VTK_STRING
from vtkmodules.vtkCommonCore import vtkCommand, vtkOutputWindow

from plugins import constructor
from preparation import leaves

# What VTK's XML readers report for a stored range they cannot parse.
STORED_RANGE_COMPLAINT = re.compile(r"Error reading InformationKey element for vtkDataArray::\w*RANGE\b")


def count_non_finite(proxy, array):
    """(points whose `array` holds a NaN or an infinity, points carrying
    `array`) in the pipeline object's output, looked up in this process,
    which holds it under pvbatch."""
    bad = total = 0
    for block in leaves(proxy.GetClientSideObject().GetOutputDataObject(0)):
        if block is None or not block.IsA("vtkDataSet"):
            continue
        values = block.GetPointData().GetArray(array)
        if values is None or values.GetNumberOfTuples() == 0:
            continue
        tuples = vtk_to_numpy(values).reshape(values.GetNumberOfTuples(), -1)
        bad += int(numpy.count_nonzero(~numpy.isfinite(tuples).all(axis=1)))
        total += values.GetNumberOfTuples()
    return bad, total


def finite_only(proxy, array):
    """A filter after `proxy` whose `array` is zero where it held a NaN or an
    infinity, and the same elsewhere (in a copy): the companion plug-in's
    Zero Non-Finite Values, updated."""
    cleaned = constructor("ZeroNonFiniteValues")(Input=proxy, SelectInputArray=["POINTS", array])
    cleaned.UpdatePipeline()
    return cleaned


class StoredRangeComplaints:
    """Listens to the errors of a reader's own VTK objects (the proxy's, and
    the file reader inside a file series reader, as ParaView's XML readers
    are made), so that VTK prints none of them itself: it counts the
    complaints about stored ranges (`count`) and leaves them unsaid, and
    passes every other error on to VTK's output window, which prints it and
    tells its own observers, as if nobody listened. It listens for as long
    as the reader lives, as every later update reads the file again."""

    def __init__(self, proxy):
        self.count = 0
        source = proxy.GetClientSideObject()
        inner = source.GetReader() if hasattr(source, "GetReader") else None
        for algorithm in (source, inner):
            if algorithm is not None:
                algorithm.AddObserver(vtkCommand.ErrorEvent, self._seen)

    @calldata_type(VTK_STRING)
    def _seen(self, _, __, text):
        if STORED_RANGE_COMPLAINT.search(text or ""):
            self.count += 1
        else:
            vtkOutputWindow.GetInstance().DisplayErrorText(text)
