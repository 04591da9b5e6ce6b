"""The Dilatrix demo: one cycle of a vibrating plate's mode shape, with a legend that stays still.

Run under pvbatch (scripts/demo does this, under animation/run_headless.py when
there is no display; `scripts/demo --ranks N` runs it on N MPI ranks):

    pvbatch demo/dilatrix_demo.py --plugin <build>/lib/paraview-X.Y/plugins/Dilatrix/Dilatrix.so

The demo writes the sample plate (demo/vibrating_plate.py) and animates its
mode shape ``disp [2]`` through ParaView's animation scene (animation/mode_cycle.py):
Dilatrix scales it by sin(2 pi t), the plate is warped by the product and
drawn with arrows coloured by its magnitude under a colour legend. It writes
frame_0000.png ..., cycle.ogv, cycle.mp4 (H.264, where ffmpeg is there) and
cycle.gif (all made from the frames),
frames.json (per frame: factor, legend range, largest magnitude, that on
the arrows, times) and table.txt.

The legend is rescaled to the data range on every frame, exactly as ParaView
does when a user asks for it. Dilatrix stores a range envelope on its product,
so that range, and with it the legend, is the same on every frame; the demo
checks this and fails when it is not. With --plain-product the product comes
from ParaView's Calculator instead, which stores no envelope: the legend then
follows the data, and the demo says so and fails, for comparison.

On several MPI ranks every rank reads its own strip of the plate from a
file of its own, and the demo fails when a rank ends up without data.

Every frame is then checked (animation/cycle_checks.py). The output folder
is written beside its place and moved there once the checks pass; a run
whose checks fail leaves an earlier result as it was and puts its own
beside it, in OUTPUT.failed, with exit status 3.
"""

import argparse
import os
import sys
import time

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# The animation tool, which scripts/animate runs on users' files.
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "animation"))
import cycle_checks  # noqa: E402
import messages  # noqa: E402
import mode_cycle  # noqa: E402
import outputs  # noqa: E402
import plugins  # noqa: E402
import preparation  # noqa: E402
from messages import Failure, step  # noqa: E402
from paraview.simple import XMLPartitionedUnstructuredGridReader, XMLUnstructuredGridReader  # noqa: E402
import vibrating_plate  # noqa: E402

MODE_SHAPE = "disp [2]"

# The camera of the demo's pictures: the plate from the front and above,
# the legend strip on the right kept clear.
CAMERA = {
    "CameraPosition": [1.22, -2.55, 2.2],
    "CameraFocalPoint": [1.22, 0.5, 0.05],
    "CameraViewUp": [0.0, 0.0, 1.0],
    "CameraViewAngle": 30.0,
}
ARROW_SCALE = 0.8


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plugin", required=True, help="path of Dilatrix.so (beside it, the companion plug-in "
                        "that holds the scene's filters)")
    parser.add_argument("--output", default="demo-output", help="folder for the results")
    parser.add_argument("--frames", type=int, default=mode_cycle.DEFAULT_FRAMES,
                        help="frames in the cycle (default: %(default)s)")
    parser.add_argument("--plate", help="a plate written earlier (.vtu, or .pvtu with one piece per rank) "
                        "instead of a new one")
    parser.add_argument(
        "--plain-product",
        action="store_true",
        help="scale with ParaView's Calculator instead of Dilatrix, to compare legends",
    )
    arguments = parser.parse_args()
    if not mode_cycle.MIN_FRAMES <= arguments.frames <= mode_cycle.MAX_FRAMES:
        parser.error("--frames takes a whole number from %d to %d" % (mode_cycle.MIN_FRAMES, mode_cycle.MAX_FRAMES))
    return arguments


def read_plate(folder, given, count):
    """The plate's reader: the plate given, or one written into `folder`,
    in one strip per rank when there are several."""
    if given:
        path = os.path.abspath(given)
        if not os.path.isfile(path):
            raise Failure("no plate at %s" % path)
    elif count == 1:
        step("writing the sample plate (modes disp [1] .. disp [4], displacement, velocity)")
        path = os.path.join(folder, "vibrating_plate.vtu")
        vibrating_plate.write_plate(path)
    else:
        # Each rank reads its own strip, as it reads the pieces a parallel
        # run of a solver or of ParaView writes: no rank ever holds the
        # whole model, and nothing is sent between ranks before drawing.
        step("writing the sample plate in %d strips, one per MPI rank, with ghost cells" % count)
        path = os.path.join(folder, "vibrating_plate.pvtu")
        vibrating_plate.write_plate_pieces(path, count)
    with messages.ErrorCounter() as errors:
        reader = (XMLPartitionedUnstructuredGridReader if path.endswith(".pvtu")
                  else XMLUnstructuredGridReader)(FileName=[path])
        reader.UpdatePipeline()
    if errors.count or reader.GetDataInformation().GetNumberOfPoints() == 0:
        raise Failure("ParaView could not read the plate %s (the messages above say why)" % path)
    return reader


def check_ranks(source, when):
    """Fails unless every rank holds part of the data; the counts per rank."""
    counts = preparation.points_per_rank(source)
    empty = [rank for rank, points in enumerate(counts) if points == 0]
    if empty:
        raise Failure("%s, rank%s %s hold%s no data (points per rank: %s); the messages above say why" % (
            when, "s" if len(empty) > 1 else "", ", ".join(map(str, empty)), "" if len(empty) > 1 else "s",
            counts))
    return counts


def main():
    started = time.perf_counter()
    arguments = parse_arguments()
    plain = arguments.plain_product
    messages.require_display()
    count = preparation.ranks()
    folder = outputs.StagedFolder(arguments.output)
    try:
        plate = read_plate(folder.path, arguments.plate, count)
        if count > 1:
            step("%d MPI ranks: points per rank %s" % (count, check_ranks(plate, "after reading the plate")))
        step("loading the plug-in " + arguments.plugin)
        # The scene's surface, warp and arrows are the companion plug-in's,
        # whichever filter scales the mode.
        plugins.load_dilatrix(arguments.plugin)
        if plain:
            step("scaling with ParaView's Calculator (no range envelope), for comparison")
        camera = dict(CAMERA, arrow_scale=ARROW_SCALE)
        # Translucent geometry on several ranks makes ParaView redistribute
        # it for ordered compositing, as appended XML between the ranks:
        # where libexpat defers reparsing, that needs the XML work-around
        # that scripts/demo preloads.
        facts, steady = mode_cycle.run_cycle(plate, MODE_SHAPE, folder.path, arguments.frames, plain=plain,
                                             camera=camera, opacity=0.85, outline=True, deformation=1.0,
                                             input_name="the sample plate",
                                             gif=os.path.join(folder.path, "cycle.gif"))
        if count > 1:
            facts["points_per_rank"] = check_ranks(plate, "after the cycle")
        outputs.write_results(folder.path, facts)
        step("checking every frame")
        problems = cycle_checks.check(folder.path, frames=arguments.frames, ranks=count)
    except BaseException:
        folder.discard()
        raise
    for problem in problems:
        print("FAIL " + problem, flush=True)
    step(facts["verdict"])
    place = folder.outcome(steady and not problems)
    step("frames: %s/frame_*.png; movies: %s; per frame: frames.json, table.txt" % (
        place, outputs.movies_made(facts)))
    step("done in %.1f s" % (time.perf_counter() - started))
    return 0 if steady and not problems else 3


if __name__ == "__main__":
    try:
        status = main()
    except Failure as failure:
        print("error: %s" % failure, file=sys.stderr, flush=True)
        status = 2
    messages.finish(status)
