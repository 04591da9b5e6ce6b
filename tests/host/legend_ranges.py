"""The product's ranges as ParaView reports them, at several factors.

Run by pvpython under a private X server (a colour map's automatic range
needs a representation in a render view). For double and float products
and factors across [-1, 1], three places must report the envelope of the
input (computed here with numpy from the input, never from the filter):
the proxy's data information (what the Information panel shows), the
colour map after RescaleTransferFunctionToDataRange (what "Rescale to Data
Range" and a legend rescaled every timestep show), and the delivered
array's own GetRange.

    pvpython --no-mpi legend_ranges.py --plugin PATH
"""

import argparse
import sys

from paraview import servermanager
from paraview import simple

import dilatrix_pipeline

FACTORS = [-1.0, -0.4, 0.5, 1.0]
VALUE_TYPES = ["Double", "Float"]


def vector_input(value_type):
    """The wavelet with a "mode [2]" vector array of the given value type:
    lopsided components of both signs, so the product's own range differs
    from the envelope at every factor but +-1."""
    return simple.Calculator(
        Input=simple.Wavelet(),
        AttributeType="Point Data",
        ResultArrayName="mode [2]",
        ResultArrayType=value_type,
        Function="(coordsX-3)*iHat + (coordsY*coordsZ/7)*jHat + (RTData/50-2)*kHat",
    )


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin", required=True)
    args = parser.parse_args()
    simple.LoadPlugin(args.plugin, remote=False)

    view = simple.CreateView("RenderView")
    failures = []
    for value_type in VALUE_TYPES:
        upstream = vector_input(value_type)
        _, values = dilatrix_pipeline.by_point(dilatrix_pipeline.gather(upstream), "mode [2]")
        envelope = dilatrix_pipeline.envelope_of(values)
        # float products hold rounded values; their envelope is that of the
        # rounded input, which numpy computes in double from the same floats.
        tolerance = 1e-12 if value_type == "Double" else 1e-6
        dilatrix = simple.Dilatrix(Input=upstream, VectorField=["POINTS", "mode [2]"])
        display = simple.Show(dilatrix, view)
        simple.ColorBy(display, ("POINTS", "mode", "Magnitude"))
        lut = simple.GetColorTransferFunction("mode")
        for factor in FACTORS:
            dilatrix.ScaleFactor = factor
            dilatrix.UpdatePipeline()
            simple.Render(view)
            context = "%s product, factor %g" % (value_type.lower(), factor)

            info = dilatrix_pipeline.ranges_of(dilatrix.PointData["mode"].GetRange)
            delivered = servermanager.Fetch(dilatrix).GetPointData().GetArray("mode")
            product = dilatrix_pipeline.ranges_of(delivered.GetRange)
            display.RescaleTransferFunctionToDataRange(False, True)
            legend = list(lut.RGBPoints[0::4][::len(lut.RGBPoints[0::4]) - 1])
            actual = abs(factor) * max(abs(v) for v in values[:, 0])
            for where, ranges in (("data information", info), ("array's GetRange", product)):
                if not dilatrix_pipeline.close(ranges, envelope, tolerance):
                    failures.append("%s: %s reports %r, expected %r" % (context, where, ranges, envelope))
            if not dilatrix_pipeline.close(
                {"components": [], "norm": legend}, {"components": [], "norm": envelope["norm"]}, tolerance
            ):
                failures.append(
                    "%s: the colour map's data range is %r, expected %r" % (context, legend, envelope["norm"])
                )
            print("%s: the product's component 0 reaches %g; data information %r, colour map %r"
                  % (context, actual, info["components"][0], legend))
        simple.Hide(dilatrix, view)
        simple.Delete(dilatrix)
    simple.Delete(view)
    for failure in failures:
        print("FAILED: " + failure)
    print("%d value types, %d factors: %s" % (len(VALUE_TYPES), len(FACTORS), "failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
