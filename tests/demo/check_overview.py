"""The overview picture of several modes is one picture, whatever reads it.

Run with pvpython:

    pvpython tests/demo/check_overview.py SCRATCH

outputs.write_overview puts four stills of distinct colours, three to a
row, into one picture, as scripts/animate --all-modes does. ImageMagick's
montage of rows leaves the first still's page geometry on the result unless
it is reset, and tools that honour a page (`convert overview.png -flatten`,
viewers that crop to it) then show that still alone. The picture's page
must be the picture itself, at no offset, and flattening it must give back
every pixel.
"""

import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "animation"))
from vtkmodules.vtkImagingSources import vtkImageCanvasSource2D  # noqa: E402
from vtkmodules.vtkIOImage import vtkPNGWriter  # noqa: E402

import camera_fit  # noqa: E402
import outputs  # noqa: E402
from cycle_checks import read_png  # noqa: E402

# Stills of the tool's picture size, each reduced to this width.
SIZE, WIDTH = camera_fit.IMAGE_SIZE, 200
COLOURS = ((200, 40, 40), (40, 200, 40), (40, 40, 200), (200, 200, 40))


def write_still(path, colour):
    canvas = vtkImageCanvasSource2D()
    canvas.SetScalarTypeToUnsignedChar()
    canvas.SetNumberOfScalarComponents(3)
    canvas.SetExtent(0, SIZE[0] - 1, 0, SIZE[1] - 1, 0, 0)
    canvas.SetDrawColor(*colour)
    canvas.FillBox(0, SIZE[0] - 1, 0, SIZE[1] - 1)
    writer = vtkPNGWriter()
    writer.SetFileName(path)
    writer.SetInputConnection(canvas.GetOutputPort())
    writer.Write()


def identify(path, form):
    return subprocess.run(["identify", "-format", form, path], capture_output=True, text=True, check=True).stdout


def main():
    scratch = os.path.abspath(sys.argv[1])
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    stills = []
    for index, colour in enumerate(COLOURS):
        stills.append(os.path.join(scratch, "still_%d.png" % index))
        write_still(stills[-1], colour)
    overview = os.path.join(scratch, "overview.png")
    outputs.write_overview(stills, overview, width=WIDTH)
    failures = []
    size = identify(overview, "%wx%h")
    tile = "%dx%d" % (WIDTH, WIDTH * SIZE[1] // SIZE[0])
    if size != "%dx%d" % (3 * WIDTH, 2 * WIDTH * SIZE[1] // SIZE[0]):
        failures.append("the overview is %s, expected two rows of three stills of %s" % (size, tile))
    page = identify(overview, "%g")
    if page != size + "+0+0":
        failures.append("its page is %s, expected the picture itself, %s+0+0" % (page, size))
    flat = os.path.join(scratch, "flattened.png")
    subprocess.run(["convert", overview, "-flatten", flat], capture_output=True, check=True)
    kept, flattened = read_png(overview), read_png(flat)
    if flattened is None or flattened.shape != kept.shape or (flattened != kept).any():
        failures.append("flattened, it is %s, not the overview of %s" % (identify(flat, "%wx%h"), size))
    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("ok   the overview of %d stills is %s, its page %s; flattened, every pixel is the same" % (
            len(stills), size, page))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
