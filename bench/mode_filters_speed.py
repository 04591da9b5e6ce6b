"""Frame cost of Mode Shape Arrows and Zero Non-Finite Values against the
Programmable Filter steps they replace, in one pvpython process.

    pvpython bench/mode_filters_speed.py --plugin DilatrixWarp.so [--points N] [--frames F]

A plane of about N points (default a million) carries a mode shape and
the arrows' mark on about 300 points. Each frame changes the warp's scale
factor, as an animation's frame does, and updates the arrows once through
the plug-in's filter and once through the Python step and ParaView's Glyph
filter; the finite-values filters are timed on a mode shape with a few
NaN tuples, forced to run again by a changed upstream. Prints the median
seconds of each and the ratio of the Python step's to the filter's.
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "warp"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))

import mode_filters_cases as cases  # noqa: E402 - the reference steps


def median_seconds(frames, before, proxy):
    times = []
    for frame in range(frames):
        before(frame)
        started = time.perf_counter()
        proxy.UpdatePipeline()
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--points", type=float, default=1e6)
    parser.add_argument("--frames", type=int, default=9)
    args = parser.parse_args()

    from paraview import simple
    simple.LoadPlugin(args.plugin, remote=False, ns=globals())
    names = globals()
    side = max(2, int(round(args.points ** 0.5)))
    plane = simple.Plane(XResolution=side - 1, YResolution=side - 1)
    mode = simple.Calculator(Input=plane, ResultArrayName="Mode", Function=cases.MODE)
    stride = max(1, (side * side) // 300)
    marked = simple.ProgrammableFilter(Input=mode, OutputDataSetType="Same as Input",
                                       Script=cases.MARK_SCRIPT % {"stride": stride, "mark": cases.MARK})
    marked.UpdatePipeline()
    warp = simple.WarpByVector(Input=marked, Vectors=["POINTS", "Mode"], ScaleFactor=0.1)
    ours = names["ModeShapeArrows"](Input=warp, SelectInputVectors=["POINTS", "Mode"], ScaleFactor=0.2)
    points = simple.ProgrammableFilter(Input=warp, OutputDataSetType="vtkPolyData",
                                       Script=cases.ARROW_POINTS_SCRIPT % {"product": "Mode", "mark": cases.MARK})
    glyphs = simple.Glyph(Input=points, GlyphType="Arrow", GlyphMode="All Points",
                          OrientationArray=["POINTS", "Mode"], ScaleArray=["POINTS", "Mode"], ScaleFactor=0.2)

    def next_frame(frame):
        warp.ScaleFactor = 0.1 + 0.01 * frame
        warp.UpdatePipeline()

    filter_seconds = median_seconds(args.frames, next_frame, ours)
    python_seconds = median_seconds(args.frames, next_frame, glyphs)
    print("arrows on %d points (%d marked): filter %.4f s, Python step and Glyph %.4f s per frame: %.1f times "
          "faster" % (side * side, simple.OutputPort(ours, 1).GetDataInformation().GetNumberOfPoints(), filter_seconds,
                      python_seconds, python_seconds / filter_seconds), flush=True)

    spoilt = simple.ProgrammableFilter(Input=mode, OutputDataSetType="Same as Input",
                                       Script=cases.SPOIL_SCRIPT % {"clean": 0})
    spoilt.UpdatePipeline()
    finite = names["ZeroNonFiniteValues"](Input=spoilt, SelectInputArray=["POINTS", "Mode"])
    reference = simple.ProgrammableFilter(Input=spoilt, OutputDataSetType="Same as Input",
                                          Script=cases.FINITE_SCRIPT % {"array": "Mode"})

    def update_again(proxy):
        # The algorithm itself, modified as a new frame's input would make
        # it, runs again on the same input.
        algorithm = proxy.GetClientSideObject()
        times = []
        for _ in range(args.frames):
            algorithm.Modified()
            started = time.perf_counter()
            algorithm.Update()
            times.append(time.perf_counter() - started)
        return statistics.median(times)

    finite.UpdatePipeline()
    reference.UpdatePipeline()
    finite_seconds = update_again(finite)
    reference_seconds = update_again(reference)
    print("finite values on %d points: filter %.4f s, Python step %.4f s per update: %.1f times faster"
          % (side * side, finite_seconds, reference_seconds, reference_seconds / finite_seconds), flush=True)


if __name__ == "__main__":
    main()
