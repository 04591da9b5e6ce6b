"""One cycle of a mode shape of your own data, animated with Dilatrix.

Run under pvbatch (scripts/animate does this, under demo/run_headless.py
when there is no display):

    pvbatch demo/animate.py FILE ARRAY --plugin .../Dilatrix.so [--frames N] [--output DIR]

ParaView picks the reader for FILE. Dilatrix scales the three-component
point array ARRAY by sin(2 pi t) over one period; the input is warped by the
product and shown with arrows and a colour legend, the camera fitted to the
warped input over the whole cycle. DIR receives frame_0000.png ...,
cycle.ogv, cycle.gif, frames.json (per frame: factor, legend range, largest
magnitude, times) and table.txt. The folder is written beside DIR first and
moved into place when complete; a failed run leaves no part of it behind.
"""

import argparse
import os
import sys

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mode_cycle  # noqa: E402
from mode_cycle import Failure, step  # noqa: E402
from paraview.simple import OpenDataFile  # noqa: E402
import check_demo_output  # noqa: E402


class OneLineParser(argparse.ArgumentParser):
    """Reports a bad command line in one line, as the project's scripts do."""

    def error(self, message):
        raise Failure(message)


def frame_count(text):
    try:
        frames = int(text)
    except ValueError:
        frames = None
    if frames is None or not mode_cycle.MIN_FRAMES <= frames <= mode_cycle.MAX_FRAMES:
        raise argparse.ArgumentTypeError("--frames takes a whole number from %d to %d, not %r" % (
            mode_cycle.MIN_FRAMES, mode_cycle.MAX_FRAMES, text))
    return frames


def parse_arguments(argv):
    parser = OneLineParser(prog="scripts/animate", description=__doc__.splitlines()[0])
    parser.add_argument("file", help="a data file ParaView reads")
    parser.add_argument("array", help="the three-component point array to animate, e.g. 'disp [2]'")
    parser.add_argument("--plugin", required=True, help="path of Dilatrix.so")
    parser.add_argument("--frames", type=frame_count, default=mode_cycle.DEFAULT_FRAMES,
                        help="frames in the cycle (default: %(default)s)")
    parser.add_argument("--output", default="animate-output", help="folder for the results")
    return parser.parse_args(argv)


def quoted(names):
    return ", ".join("'%s'" % name for name in names) if names else "none"


def open_input(path, array):
    """The reader ParaView picks for `path`, checked to hold `array` as
    three-component point data."""
    if not os.path.exists(path):
        raise Failure("no such file: %s" % path)
    if not os.path.isfile(path) or not os.access(path, os.R_OK):
        raise Failure("cannot read %s: not a readable file" % path)
    with mode_cycle.ErrorCounter() as errors:
        try:
            reader = OpenDataFile(path)
        except RuntimeError:
            reader = None
        if reader is None:
            raise Failure("ParaView has no reader for %s" % path)
        reader.UpdatePipeline()
    if errors.count:
        raise Failure("ParaView could not read %s (its reader's messages are above)" % path)
    if reader.GetDataInformation().GetNumberOfPoints() == 0:
        raise Failure("%s holds no points" % path)
    arrays = mode_cycle.point_arrays(reader)
    vectors = [name for name, components in arrays if components == 3]
    components = dict(arrays)
    if array not in components:
        cells = reader.GetDataInformation().GetCellDataInformation()
        if any(cells.GetArrayInformation(i).GetName() == array for i in range(cells.GetNumberOfArrays())):
            raise Failure("'%s' in %s is cell data, not point data; its three-component point arrays: %s" % (
                array, path, quoted(vectors)))
        raise Failure("%s has no point array '%s'; its three-component point arrays: %s" % (
            path, array, quoted(vectors)))
    if components[array] != 3:
        raise Failure("point array '%s' of %s has %d component%s, not 3; its three-component point arrays: %s" % (
            array, path, components[array], "" if components[array] == 1 else "s", quoted(vectors)))
    return reader


def main(argv):
    arguments = parse_arguments(argv)
    path = os.path.abspath(arguments.file)
    step("reading %s" % path)
    reader = open_input(path, arguments.array)
    step("loading the plug-in " + arguments.plugin)
    mode_cycle.load_dilatrix(arguments.plugin, vars(mode_cycle))
    folder = mode_cycle.StagedFolder(arguments.output)
    try:
        facts, steady = mode_cycle.run_cycle(reader, arguments.array, folder.path, arguments.frames,
                                             input_name=path)
        step("making cycle.gif from the frames (ImageMagick)")
        mode_cycle.write_gif(folder.path, arguments.frames, os.path.join(folder.path, "cycle.gif"))
        mode_cycle.write_results(folder.path, facts)
        step("checking every frame")
        problems = check_demo_output.check(folder.path, frames=arguments.frames)
    except BaseException:
        folder.discard()
        raise
    folder.commit()
    for problem in problems:
        print("FAIL " + problem, flush=True)
    step(facts["verdict"])
    step("frames: %s/frame_*.png; movie: cycle.ogv, cycle.gif; per frame: frames.json, table.txt"
         % folder.destination)
    return 0 if steady and not problems else 3


if __name__ == "__main__":
    try:
        status = main(sys.argv[1:])
    except Failure as failure:
        print("error: %s" % failure, file=sys.stderr, flush=True)
        status = 2
    mode_cycle.finish(status)
