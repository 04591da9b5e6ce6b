"""Time of one animation frame on a large data set: Dilatrix, Warp By Vector, render.

Run under pvbatch (under animation/run_headless.py when there is no display):

    pvbatch bench/frame_time.py --plugin .../Dilatrix.so [--side 101] [--frames 40] [--thp=off]

It builds a wavelet of side^3 points (101 gives 1,030,301) carrying a vector
array, applies Dilatrix, Warp By Vector on its product and a render view
coloured by the product, then plays frames as an animation does: each frame
sets a new scale factor and times the filter's update, the warp's update
and the render. It prints the median of each stage and of the whole frame.
--thp=off turns transparent huge pages off for this process first
(prctl(PR_SET_THP_DISABLE)), leaving the machine's setting alone. Compare
runs with and without GLIBC_TUNABLES=glibc.malloc.hugetlb=1 in the
environment, which makes glibc's malloc ask for huge pages too.
"""

import argparse
import ctypes
import math
import os
import statistics
import sys
import time

PR_SET_THP_DISABLE = 41


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plugin", required=True, help="path of the Dilatrix plug-in library")
    parser.add_argument("--side", type=int, default=101, help="points along each side of the wavelet")
    parser.add_argument("--frames", type=int, default=40, help="frames timed after two warm-up frames")
    parser.add_argument("--thp", choices=["on", "off"], default="on")
    args = parser.parse_args()
    if not os.path.isfile(args.plugin):
        print("error: no plug-in library at %s" % args.plugin, file=sys.stderr)
        return 2
    if args.side < 2 or args.frames < 1:
        print("error: --side must be at least 2 and --frames at least 1", file=sys.stderr)
        return 2
    if args.thp == "off" and ctypes.CDLL(None, use_errno=True).prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0:
        print("error: cannot turn transparent huge pages off for this process", file=sys.stderr)
        return 1

    from paraview import simple

    simple.LoadPlugin(args.plugin, remote=False)
    half = args.side // 2
    extent = [-half, args.side - 1 - half] * 3
    print(
        "frame time: wavelet of %d points, huge pages %s, GLIBC_TUNABLES=%s"
        % (args.side**3, "turned off for the process" if args.thp == "off" else "as the machine sets them",
           os.environ.get("GLIBC_TUNABLES", "")),
        flush=True,
    )
    source = simple.Wavelet(WholeExtent=extent)
    vectors = simple.Calculator(
        Input=source,
        AttributeType="Point Data",
        ResultArrayName="disp [1]",
        Function="(coordsX-3)*iHat + (coordsY*coordsZ/7)*jHat + (RTData/50-2)*kHat",
    )
    vectors.UpdatePipeline()
    dilatrix = simple.Dilatrix(Input=vectors, VectorField=["POINTS", "disp [1]"], ScaleFactor=1.0)
    warp = simple.WarpByVector(Input=dilatrix, Vectors=["POINTS", "disp"], ScaleFactor=1.0)
    view = simple.CreateRenderView()
    view.ViewSize = [800, 600]
    display = simple.Show(warp, view)
    simple.ColorBy(display, ("POINTS", "disp", "Magnitude"))
    view.ResetCamera()

    stages = {"dilatrix": [], "warp": [], "render": [], "frame": []}
    for frame in range(args.frames + 2):
        dilatrix.ScaleFactor = math.sin(2.0 * math.pi * (frame + 0.5) / 24.0)
        start = time.perf_counter()
        dilatrix.UpdatePipeline()
        filtered = time.perf_counter()
        warp.UpdatePipeline()
        warped = time.perf_counter()
        simple.Render(view)
        rendered = time.perf_counter()
        if frame >= 2:
            stages["dilatrix"].append(filtered - start)
            stages["warp"].append(warped - filtered)
            stages["render"].append(rendered - warped)
            stages["frame"].append(rendered - start)

    print("median of %d frames, ms:" % args.frames)
    for name in ("dilatrix", "warp", "render", "frame"):
        print("  %-9s %8.2f" % (name, 1e3 * statistics.median(stages[name])))
    print("frame time: done (figures above)")
    return 0


if __name__ == "__main__":
    status = main()
    if status:
        sys.exit(status)
