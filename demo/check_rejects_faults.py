"""Shows that the demo output check fails on faulty output, each fault for its own reason.

Run with pvpython, given a good demo output folder and one made with
--plain-product (whose legend follows the data, as without Dilatrix):

    pvpython demo/check_rejects_faults.py GOOD_FOLDER PLAIN_PRODUCT_FOLDER

Each case copies the good folder, breaks one thing, and expects the check to
report exactly that kind of problem; the good folder itself must pass.
"""

import os
import shutil
import sys
import tempfile

from vtkmodules.vtkImagingSources import vtkImageCanvasSource2D
from vtkmodules.vtkIOImage import vtkPNGWriter

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_demo_output import check, read_png  # noqa: E402
from dilatrix_demo import frame_name  # noqa: E402


def write_uniform_png(path, like):
    """Overwrites `path` with one flat grey picture of the size of `like`."""
    rows, columns = read_png(like).shape
    canvas = vtkImageCanvasSource2D()
    canvas.SetScalarTypeToUnsignedChar()
    canvas.SetNumberOfScalarComponents(3)
    canvas.SetExtent(0, columns - 1, 0, rows - 1, 0, 0)
    canvas.SetDrawColor(82, 87, 110)
    canvas.FillBox(0, columns - 1, 0, rows - 1)
    writer = vtkPNGWriter()
    writer.SetFileName(path)
    writer.SetInputConnection(canvas.GetOutputPort())
    writer.Write()


def remove_frame(folder):
    os.remove(os.path.join(folder, frame_name(0.5)))


def blank_frame(folder):
    picture = os.path.join(folder, frame_name(-1.0))
    write_uniform_png(picture, picture)


def truncate_frame(folder):
    with open(os.path.join(folder, frame_name(0.0)), "r+b") as picture:
        picture.truncate(100)


def swap_in_other_legend(folder, plain_folder):
    # One frame from the plain product, whose legend was fitted to factor 0.5.
    shutil.copy(os.path.join(plain_folder, frame_name(0.5)), os.path.join(folder, frame_name(0.5)))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pvpython check_rejects_faults.py GOOD_FOLDER PLAIN_PRODUCT_FOLDER")
    good, plain = sys.argv[1], sys.argv[2]

    # (name, how to break a copy of the good folder, text every report must hold)
    cases = [
        ("missing frame", remove_frame, frame_name(0.5) + ": missing"),
        ("blank frame", blank_frame, frame_name(-1.0) + ": blank"),
        ("unreadable frame", truncate_frame, frame_name(0.0) + ": not a readable PNG"),
        ("legend of another range", lambda f: swap_in_other_legend(f, plain),
         "legend of %s differs" % frame_name(0.5)),
    ]
    failures = []

    problems = check(good)
    if problems:
        failures.append("good output rejected: %s" % problems)

    problems = check(plain)
    if not any("legend of" in p for p in problems) or not any("recorded legend ranges differ" in p for p in problems):
        failures.append("plain-product output not rejected for its moving legend: %s" % problems)

    for name, breaker, expected in cases:
        with tempfile.TemporaryDirectory() as scratch:
            folder = os.path.join(scratch, "output")
            shutil.copytree(good, folder)
            breaker(folder)
            problems = check(folder)
            if not any(expected in p for p in problems):
                failures.append("%s: expected %r, got %s" % (name, expected, problems))
            else:
                print("ok   %s: %s" % (name, [p for p in problems if expected in p][0]))

    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
