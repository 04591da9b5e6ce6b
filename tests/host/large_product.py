"""A product past the huge-page threshold on every process that computes one.

Imported by run_pipeline.py. The input is a larger wavelet than the other
cases use, so that each rank's piece of the product passes the 2 MiB from
which the filter asks for memory the kernel can back with huge pages. A
probe on every rank records where the product lives (2 MiB-aligned and
marked for huge pages in the process's own mapping list) and the sizes VTK
reports; the client checks the values it was delivered against the input,
and the memory size ParaView's data information reports against the ranks'
own arrays.
"""

import math

import numpy as np

from paraview import simple
from vtkmodules.util.numpy_support import vtk_to_numpy

import dilatrix_pipeline

# 81^3 points: a product of 12.7 MB, more than 4 MB on each of 3 ranks.
WHOLE_EXTENT = [-40, 40, -40, 40, -40, 40]
HUGE_PAGE = 2 << 20

CASE = {
    "label": "large product, huge-page memory",
    "select": "disp [2]",
    "factor": -0.75,
    "applied": -0.75,
    "product": "disp",
    "arrays": ["RTData", "disp", "flux", "velocity"],
}

# Runs on every rank: for the product of that rank, one row of
# [rank, bytes, aligned, marked, huge pages expected, product KiB, output KiB]
# attached to the filter's input piece. Huge pages are expected where the
# machine enables them and lists free 2 MiB blocks aplenty (the filter
# declines them on a machine too fragmented to give them quickly).
PROBE_BODY = """
import re
HUGE = %(huge)d
def selected(path):
    try:
        with open(path) as f:
            m = re.search(r"\\[(\\S+)\\]", f.read())
            return m.group(1) if m else ""
    except OSError:
        return ""
def free_blocks():
    total = 0
    try:
        with open("/proc/buddyinfo") as f:
            for line in f:
                words = line.split()
                if len(words) > 4 and words[3] != "DMA":
                    # (the filter's namespace has a sum() of its own)
                    for order, count in enumerate(words[4:]):
                        if order >= 9:
                            total += int(count) << (order - 9)
    except OSError:
        return 0
    return total
def flags_of(address):
    with open("/proc/self/smaps") as f:
        inside = False
        for line in f:
            m = re.match(r"([0-9a-f]+)-([0-9a-f]+) ", line)
            if m:
                inside = int(m.group(1), 16) <= address < int(m.group(2), 16)
            elif inside and line.startswith("VmFlags:"):
                return line.split()[1:]
    return []
product = result.GetPointData().GetArray(%(product)r)
if product is not None and product.GetNumberOfTuples() > 0:
    size = product.GetNumberOfTuples() * product.GetNumberOfComponents() * product.GetDataTypeSize()
    address = int(product.GetVoidPointer(0)[1:17], 16)
    enabled = selected("/sys/kernel/mm/transparent_hugepage/enabled") in ("always", "madvise")
    own = selected("/sys/kernel/mm/transparent_hugepage/hugepages-2048kB/enabled")
    if own and own != "inherit":
        enabled = own in ("always", "madvise")
    needed = (size + HUGE - 1) // HUGE
    expected = enabled and free_blocks() >= 4 * needed
    row += [float(size), float(address %% HUGE == 0), float("hg" in flags_of(address)),
            float(expected), float(product.GetActualMemorySize()),
            float(result.GetActualMemorySize())]
"""


def build_input():
    """The larger wavelet with the vector arrays of the other cases."""
    upstream = simple.Wavelet(WholeExtent=WHOLE_EXTENT)
    for name, formula in dilatrix_pipeline.INPUT_VECTORS:
        upstream = simple.Calculator(
            Input=upstream, AttributeType="Point Data", ResultArrayName=name, Function=formula
        )
    return upstream


def by_position(dataset, name):
    """Point positions and the values of `name`, one row per distinct point
    (pieces share a layer of points), sorted by position; vectorised."""
    points = vtk_to_numpy(dataset.GetPoints().GetData()).astype(float)
    values = vtk_to_numpy(dataset.GetPointData().GetArray(name)).reshape(len(points), -1)
    _, first = np.unique(np.round(points, 9), axis=0, return_index=True)
    return points[first], values[first]


def probe_ranks(upstream, dilatrix):
    """One row per rank (see PROBE_BODY)."""
    probe = simple.ProgrammableFilter(Input=[upstream, dilatrix])
    probe.Script = dilatrix_pipeline.rank_probe_script(
        PROBE_BODY % {"product": CASE["product"], "huge": HUGE_PAGE}, "rank and product memory", 7)
    probe.UpdatePipeline()
    data = dilatrix_pipeline.gather(probe)
    simple.Delete(probe)
    rows = vtk_to_numpy(data.GetPointData().GetArray("rank and product memory")).reshape(-1, 7)
    return np.unique(rows, axis=0)


def run(checks, ranks_expected=1):
    """Runs the large case, records its findings in `checks`, returns a
    summary that every host mode must reproduce (values are compared
    here, against the input, not between modes)."""
    upstream = build_input()
    dilatrix = dilatrix_pipeline.apply_filter(upstream, CASE)

    source_points, source_values = by_position(dilatrix_pipeline.gather(upstream), CASE["select"])
    output = dilatrix_pipeline.gather(dilatrix)
    out_pd = output.GetPointData()
    names = sorted(out_pd.GetArrayName(i) for i in range(out_pd.GetNumberOfArrays()))
    checks.expect(names == sorted(CASE["arrays"]), "large: output arrays", "%r" % names)
    summary = {"label": CASE["label"], "arrays": names, "points": int(len(source_points))}
    if out_pd.GetArray(CASE["product"]) is None:
        checks.expect(False, "large: product array missing")
        return summary

    # The values the client was delivered, against the input.
    points, product = by_position(output, CASE["product"])
    checks.expect(np.array_equal(points, source_points), "large: point set of the output")
    checks.expect(
        product.shape == source_values.shape
        and np.array_equal(product, CASE["applied"] * source_values),
        "large: product values delivered to the client",
    )

    # Where each rank's product lives, and the sizes VTK reports for it.
    rows = probe_ranks(upstream, dilatrix)
    ranks = sorted(set(rows[:, 0].astype(int).tolist()))
    checks.expect(len(ranks) == ranks_expected, "large: ranks seen", "%r" % ranks)
    output_kib = 0
    for rank, size, aligned, marked, expected, product_kib, rank_kib in rows:
        where = "large, rank %d" % rank
        if not checks.expect(not math.isnan(size), where + ": product present"):
            continue
        print(
            "%s: product of %d bytes, 2 MiB-aligned %s, marked for huge pages %s (expected %s)"
            % (where, size, bool(aligned), bool(marked), bool(expected)),
            flush=True,
        )
        checks.expect(size >= HUGE_PAGE, where + ": product past the threshold", "%d bytes" % size)
        if expected:
            checks.expect(aligned == 1.0, where + ": product starts on a huge page")
            checks.expect(marked == 1.0, where + ": product marked for huge pages")
        checks.expect(
            product_kib == math.ceil(size / 1024.0),
            where + ": memory size of the product",
            "%d KiB for %d bytes" % (product_kib, size),
        )
        output_kib += rank_kib
    # What ParaView's data information (its statistics and information
    # panels) reports: the sum of the ranks' own memory sizes.
    reported = dilatrix.GetDataInformation().GetMemorySize()
    checks.expect(
        reported == output_kib,
        "large: memory size in the data information",
        "%d KiB, the ranks' outputs hold %d KiB" % (reported, output_kib),
    )
    summary["envelope"] = dilatrix_pipeline.ranges_of(dilatrix.PointData[CASE["product"]].GetRange)
    summary["active"] = out_pd.GetVectors().GetName() if out_pd.GetVectors() else None
    simple.Delete(dilatrix)
    return summary
