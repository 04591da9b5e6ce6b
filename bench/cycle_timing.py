"""Where the time of an animated cycle goes, on a large plate: a benchmark.

Run under pvbatch (under animation/run_headless.py when there is no display):

    pvbatch bench/cycle_timing.py --plugin .../Dilatrix.so [--frames 24] [--cells-x 1000 --cells-y 500]

(about 15 minutes for the default plate on the machine of the README's figures)

It makes the sample plate with the given number of cells (1000 x 500 gives
1,003,002 points), runs the cycle of scripts/animate on it once with every
frame recorded stage by stage (the filter's update, then warp and arrows,
then drawing), and then plays whole cycles through SaveAnimation, as a user
saving a movie does, with ParaView's CacheGeometryForAnimation setting off
and on, two cycles each. Then the same cycle once more with the surface
extracted once, before Dilatrix, as scripts/animate does, so that the frames
no longer extract it from the warped solid. Both use the scene of
scripts/animate otherwise (its warp, one drawing per frame; on the solid,
ParaView's Glyph samples the arrows' points, which Mode Shape Surface marks
on the surface);
bench/cycle_speed.py compares that with the cycle as it used to be made. It prints the split of a frame and the cycle times as
ratios to the first uncached cycle, all measured in this process.
"""

import argparse
import math
import os
import shutil
import sys
import tempfile
import time

# The animation tool and the sample plate are imported from the source
# tree, which must stay free of compiled caches.
sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "animation"))
sys.path.insert(0, os.path.join(ROOT, "demo"))
import camera_fit  # noqa: E402
import messages  # noqa: E402
import mode_cycle  # noqa: E402
import mode_scene  # noqa: E402
import plugins  # noqa: E402
import preparation  # noqa: E402
from paraview.simple import (  # noqa: E402
    Delete, GetSettingsProxy, Glyph, SaveAnimation, XMLUnstructuredGridReader)
import vibrating_plate  # noqa: E402

MODE_SHAPE = "disp [2]"


class SolidScene(mode_scene.Scene):
    """scripts/animate's scene with Dilatrix on the whole solid: its arrows,
    which stand on points Mode Shape Surface marks on a surface, come from
    ParaView's Glyph sampling the warped solid instead."""

    def arrows_on(self, warp):
        self.arrow_points = None
        return Glyph(Input=warp, GlyphType="Arrow", GlyphMode="Uniform Spatial Distribution (Bounds Based)",
                     MaximumNumberOfSamplePoints=preparation.ARROW_POINTS, OrientationArray=["POINTS", self.name],
                     ScaleArray=["POINTS", self.name])

    def arrow_magnitudes(self):
        return math.nan, math.nan

    def drawn_bounds(self):
        return None


def recorded_cycle(source, frames, folder, solid=False):
    """One cycle of the mode shape of `source`, recorded stage by stage: of
    the marked surface scripts/animate takes, or with `solid` of the whole
    solid; the scene and its cycle, still in place, and the frame records."""
    drawn = source if solid else preparation.mode_surface(source, MODE_SHAPE)
    product = mode_scene.product_of(drawn, MODE_SHAPE, False)
    product.UpdatePipeline()
    scene = (SolidScene if solid else mode_scene.Scene)(source, product, MODE_SHAPE, False, 0.85, False)
    scene.fit_camera(*camera_fit.VIEWS[camera_fit.DEFAULT_VIEW],
                     preparation.arrow_scale(source, MODE_SHAPE))
    cycle = mode_cycle.Cycle(scene, frames)
    seconds = cycle.save(folder, movie=False)[0]
    return scene, cycle, [cycle.records[i] for i in sorted(cycle.records)], seconds


def whole_cycle(cycle, folder, frames):
    """Seconds of one cycle through SaveAnimation, nothing recorded."""
    cycle.recording = False
    mode_cycle.ACTIVE = cycle
    start = time.perf_counter()
    SaveAnimation(os.path.join(folder, "frame_.png"), cycle.scene.view, ImageResolution=list(camera_fit.IMAGE_SIZE),
                  FrameWindow=[0, frames - 1])
    mode_cycle.ACTIVE = None
    return time.perf_counter() - start


def split(records):
    """Mean milliseconds per frame of each stage and of the whole frame."""
    return {key: 1000.0 * sum(r[key] for r in records) / len(records)
            for key in ("filter_seconds", "warp_arrows_seconds", "render_seconds", "frame_seconds")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--frames", type=int, default=mode_cycle.DEFAULT_FRAMES)
    parser.add_argument("--cells-x", type=int, default=1000)
    parser.add_argument("--cells-y", type=int, default=500)
    arguments = parser.parse_args()
    frames = arguments.frames
    scratch = tempfile.mkdtemp(prefix="dilatrix-cycle-timing-")
    try:
        vibrating_plate.CELLS_X, vibrating_plate.CELLS_Y = arguments.cells_x, arguments.cells_y
        path = os.path.join(scratch, "plate.vtu")
        messages.step("writing a plate of %d x %d cells" % (arguments.cells_x, arguments.cells_y))
        vibrating_plate.write_plate(path)
        reader = XMLUnstructuredGridReader(FileName=[path])
        reader.UpdatePipeline()
        points = reader.GetDataInformation().GetNumberOfPoints()
        plugins.load_dilatrix(arguments.plugin)
        settings = GetSettingsProxy("GeneralSettings")
        settings.CacheGeometryForAnimation = 0

        messages.step("%d points: one cycle of %d frames, each recorded stage by stage" % (points, frames))
        scene, cycle, records, _ = recorded_cycle(reader, frames, scratch, solid=True)
        cycles = []
        for caching in (0, 1):
            settings.CacheGeometryForAnimation = caching
            for run in (1, 2):
                messages.step("whole cycle through SaveAnimation, geometry caching %s, cycle %d" % (
                    "on" if caching else "off", run))
                cycles.append((caching, run, whole_cycle(cycle, scratch, frames)))
        settings.CacheGeometryForAnimation = 0
        cycle.close()
        Delete(scene.view)

        # The surface is all that is drawn: taken once, before Dilatrix, it
        # is no longer extracted from the warped solid on every frame.
        messages.step("the same with the surface extracted once, before Dilatrix")
        scene, cycle, surface_records, _ = recorded_cycle(reader, frames, scratch)
        surface_cycle = whole_cycle(cycle, scratch, frames)
        cycle.close()
        Delete(scene.view)

        labels = (("filter_seconds", "Dilatrix update"), ("warp_arrows_seconds", "warp, arrows, legend"),
                  ("render_seconds", "drawing"), ("frame_seconds", "whole frame"))
        solid, shell = split(records), split(surface_records)
        print()
        print("Plate of %d points, %d frames; mean ms per frame and share of the frame:" % (points, frames))
        print("  %-22s %18s %24s" % ("", "Dilatrix on the solid", "surface extracted first"))
        for key, label in labels:
            print("  %-22s %10.1f (%5.1f%%) %15.1f (%5.1f%%)" % (
                label, solid[key], 100 * solid[key] / solid["frame_seconds"],
                shell[key], 100 * shell[key] / shell["frame_seconds"]))
        print("  surface first / solid, whole frame: %.2f" % (shell["frame_seconds"] / solid["frame_seconds"]))
        print()
        print("Whole cycles through SaveAnimation (PNG frames), against the first without caching:")
        baseline = cycles[0][2]
        for caching, run, seconds in cycles:
            print("  caching %-3s cycle %d: %7.2f s  ratio %.2f" % ("on" if caching else "off", run, seconds,
                                                                   seconds / baseline))
        print("  surface first, caching off, cycle 1: %7.2f s  ratio %.2f" % (surface_cycle,
                                                                           surface_cycle / baseline))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    messages.finish(main())
