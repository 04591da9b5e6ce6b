"""The vector field that filters applied to a result file of many modes start on.

    pvpython default_vector_field.py MODES.frd --reader-plugin R.so --plugin D.so --work W

Writes W/twelve_modes.frd, the first mode of MODES.frd as modes 1 to 12,
opens it with OpenDataFile and applies Dilatrix and ParaView's Warp By
Vector to it as the client's Properties panel does (the same controller
sets their defaults). ParaView lists the point arrays sorted by name,
DISP [10] first; both filters must start on the first mode, DISP [1], and
on DISP [2] when the reader leaves DISP [1] out. The reader's own array
selection lists the modes in their order. Prints one line per check and
a closing "N passed, N failed" line; exits non-zero on a failure.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tally import Tally  # noqa: E402

from paraview import simple  # noqa: E402
from paraview.simple import Delete, LoadPlugin, OpenDataFile, WarpByVector  # noqa: E402

MODES = 12


def many_modes(fixture, path):
    """Writes `path`: the mesh of `fixture` and its first mode as modes 1 to
    MODES, the nth at n times its frequency."""
    with open(fixture) as f:
        text = f.read()
    begin = text.index("    1PSTEP")
    end = text.index(" -3\n", text.index("  100CL", begin)) + len(" -3\n")
    block = text[begin:end]
    header = re.search(r"^  100CL.*$", block, re.M).group(0)
    frequency = float(header[12:24])
    modes = []
    for mode in range(1, MODES + 1):
        # The header's value (columns 13-24) and step (59-63), the mode's
        # number (1PMODE) as the solver writes them.
        numbered = header[:12] + "%12.5f" % (frequency * mode) + header[24:58] + "%5d" % mode + header[63:]
        modes.append(re.sub(r"^    1PMODE.*$", "    1PMODE%26d" % mode, block.replace(header, numbered), flags=re.M))
    with open(path, "w") as f:
        f.write(text[:begin] + "".join(modes) + text[text.index(" 9999"):])


def starts_on(reader):
    """The point array each filter starts on, by its label."""
    dilatrix = simple.Dilatrix(Input=reader)
    warp = WarpByVector(Input=reader)
    chosen = {"Dilatrix": list(dilatrix.GetProperty("SelectSourceArray"))[-1],
              "Warp By Vector": list(warp.Vectors)[-1]}
    Delete(warp)
    Delete(dilatrix)
    return chosen


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("fixture")
    for option in ("--reader-plugin", "--plugin", "--work"):
        parser.add_argument(option, required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.work, exist_ok=True)
    path = os.path.join(arguments.work, "twelve_modes.frd")
    many_modes(arguments.fixture, path)
    LoadPlugin(arguments.reader_plugin, remote=False)
    LoadPlugin(arguments.plugin, remote=False)  # adds simple.Dilatrix

    tally = Tally()
    reader = OpenDataFile(path)
    modes = ["DISP [%d]" % mode for mode in range(1, MODES + 1)]
    tally.check(list(reader.PointArrayStatus.Available) == modes,
                "the reader's selection lists the %d modes in their order" % MODES)
    reader.UpdatePipeline()
    listed = reader.GetDataInformation().GetPointDataInformation()
    print("ParaView lists the point arrays as %s" % [listed.GetArrayInformation(i).GetName()
                                                     for i in range(listed.GetNumberOfArrays())])
    for label, name in sorted(starts_on(reader).items()):
        tally.check(name == "DISP [1]", "%s starts on the first mode (%s)" % (label, name))
    reader.PointArrayStatus = modes[1:]
    reader.UpdatePipeline()
    for label, name in sorted(starts_on(reader).items()):
        tally.check(name == "DISP [2]", "%s starts on DISP [2] when DISP [1] is left out (%s)" % (label, name))
    print("%d passed, %d failed" % (tally.passed, tally.failed), flush=True)
    return 1 if tally.failed else 0


if __name__ == "__main__":
    sys.exit(main())
