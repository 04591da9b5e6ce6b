"""pvpython, builtin session: load the plug-in with LoadPlugin, apply the
Dilatrix filter through paraview.simple and check what comes out, on the
client's copy of the output and in the data information the server side
computes.

Usage: pvpython plugin_builtin_filter.py <path to Dilatrix.so>
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import dilatrix_test_data as td  # noqa: E402
from paraview import servermanager  # noqa: E402
from paraview.simple import (  # noqa: E402
    Delete, LoadPlugin, PVTrivialProducer)
from vtkmodules.vtkCommonDataModel import vtkDataSetAttributes  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def point_array_names(point_data):
    return sorted(point_data.GetArrayName(i) for i in range(point_data.GetNumberOfArrays()))


def check_output(filt, factor, label):
    """Everything the filter must produce for the given (unclamped) factor."""
    filt.UpdatePipeline()
    output = servermanager.Fetch(filt)
    point_data = output.GetPointData()

    expected_names = sorted([td.BASE_NAME] + td.KEPT)
    check(point_array_names(point_data) == expected_names,
          "%s: point arrays %s, expected %s" % (label, point_array_names(point_data), expected_names))
    vectors = point_data.GetVectors()
    check(vectors is not None and vectors.GetName() == td.BASE_NAME,
          "%s: active vectors %s" % (label, vectors.GetName() if vectors else None))

    product = point_data.GetArray(td.BASE_NAME)
    if product is None:
        failures.append("%s: no product array" % label)
        return
    check(product.GetNumberOfComponents() == 3, "%s: product has %d components"
          % (label, product.GetNumberOfComponents()))
    check(td.array_tuples(product) == td.expected_product(factor),
          "%s: product %s, expected %s" % (label, td.array_tuples(product), td.expected_product(factor)))
    for kept in td.KEPT:
        array = point_data.GetArray(kept)
        check(array is not None and td.array_tuples(array) == td.input_values(kept),
              "%s: %s not passed through unchanged" % (label, kept))

    # The envelope, read the ways ParaView reads it: through GetRange and
    # GetFiniteRange on the client's copy (which use the stored range
    # entries), and through the server-side data information.
    array_info = filt.PointData[td.BASE_NAME]
    for component in (0, 1, 2):
        expected = td.expected_component_envelope(component)
        for source, value in (("GetRange", product.GetRange(component)),
                              ("GetFiniteRange", product.GetFiniteRange(component)),
                              ("data information", array_info.GetRange(component))):
            check(tuple(value) == expected, "%s: component %d %s %s, expected %s"
                  % (label, component, source, tuple(value), expected))
    expected = td.expected_norm_envelope()
    for source, value in (("GetRange", product.GetRange(-1)),
                          ("GetFiniteRange", product.GetFiniteRange(-1)),
                          ("data information", array_info.GetRange(-1))):
        check(td.close(value, expected), "%s: norm %s %s, expected %s"
              % (label, source, tuple(value), expected))

    # The server side publishes the product as the active vectors, too.
    attributes = filt.GetDataInformation().DataInformation.GetPointDataInformation()
    active = attributes.GetAttributeInformation(vtkDataSetAttributes.VECTORS)
    check(active is not None and active.GetName() == td.BASE_NAME,
          "%s: data information lists active vectors %s"
          % (label, active.GetName() if active else None))


def main(plugin_file):
    if "Dilatrix" in globals():
        print("FAIL: Dilatrix is defined before its plug-in is loaded")
        return 1
    LoadPlugin(plugin_file, ns=globals())
    Dilatrix = globals().get("Dilatrix")
    if Dilatrix is None:
        print("FAIL: LoadPlugin did not define Dilatrix")
        return 1

    source = PVTrivialProducer()
    source.GetClientSideObject().SetOutput(td.make_dataset())

    # A new proxy starts at the definition's default factor, 1.
    fresh = Dilatrix(Input=source, VectorField=["POINTS", td.SELECTED])
    check(fresh.ScaleFactor == 1.0, "default ScaleFactor %s" % (fresh.ScaleFactor,))
    check_output(fresh, 1.0, "default factor")
    Delete(fresh)

    # One proxy driven through a sequence of factors: each change must rerun
    # the filter. Factors outside [-1, 1] are clamped by the filter, whatever
    # the property holds (the product shows the factor actually applied).
    filt = Dilatrix(Input=source, VectorField=["POINTS", td.SELECTED], ScaleFactor=0.5)
    for factor in (0.5, -0.75, 0.0, 1.0, 3.5, -7.0, -1.0, 0.125):
        filt.ScaleFactor = factor
        check_output(filt, factor, "factor %g" % factor)

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("builtin filter: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
