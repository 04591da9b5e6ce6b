"""Shows that the output check fails on faulty output, each fault for its own reason.

Run with pvpython, given a good output folder of the demo and one made with
--plain-product (whose legend follows the data, as without Dilatrix):

    pvpython tests/demo/check_rejects_faults.py GOOD_FOLDER PLAIN_PRODUCT_FOLDER

Each case copies the good folder, breaks one thing, and expects the check to
report exactly that kind of problem; the good folder itself must pass.
"""

import json
import os
import shutil
import sys
import tempfile

from vtkmodules.vtkImagingSources import vtkImageCanvasSource2D
from vtkmodules.vtkIOImage import vtkPNGWriter

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "animation"))
from cycle_checks import check, check_frames, check_pictures, frame_name, gather_checks, read_png  # noqa: E402
from frame_windows import windows  # noqa: E402

# The picture faults' cases are judged again as a run in several processes
# judges them, each checking the pictures of its own window: of this many
# frames, as the tool cuts 24 frames on 12 cores, which puts the faulty
# frames in other windows than the first frame, whose legend all are
# compared with.
WINDOW_FRAMES = 2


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


def blank_frame(folder):
    picture = os.path.join(folder, frame_name(0))
    write_uniform_png(picture, picture)


def truncate_frame(folder):
    with open(os.path.join(folder, frame_name(2)), "r+b") as picture:
        picture.truncate(100)


def edit_records(change):
    """A breaker that rewrites frames.json through `change(facts)`."""
    def breaker(folder):
        path = os.path.join(folder, "frames.json")
        with open(path) as manifest:
            facts = json.load(manifest)
        change(facts)
        with open(path, "w") as manifest:
            json.dump(facts, manifest)
    return breaker


def judged_by_windows(folder, count):
    """The problems of the pictures in `folder`, each window of `count`
    checked on its own and the checks gathered, beside those of all the
    pictures checked at once."""
    with open(os.path.join(folder, "frames.json")) as manifest:
        facts = json.load(manifest)
    checks, legends = {}, {}
    for first, last in windows(facts["frame_count"], count):
        found, strips = check_pictures(folder, facts, range(first, last + 1))
        checks.update(found)
        legends.update(strips)
    split, whole = [], []
    gather_checks(checks, legends, split)
    check_frames(folder, facts, whole)
    return split, whole


def record(facts, index):
    return next(r for r in facts["frames"] if r["frame"] == index)


def legend_off_envelope(facts):
    record(facts, 5)["legend_range"] = [0.0, 0.25 * facts["envelope"][1] + 0.75 * facts["envelope"][0]]


def magnitude_off_cycle(facts):
    # Frame 4 shows the product at its largest: a run that never scaled.
    record(facts, 4)["max_magnitude"] = facts["surface_max_magnitude"] * 0.5


def arrows_off_cycle(facts):
    # The arrows drawn at frame 2 (factor 0.5) carry the product at factor 1:
    # the data drawn does not follow the factor recorded.
    record(facts, 2)["arrow_max_magnitude"] = facts["arrow_rest_max_magnitude"]


def factor_off_cycle(facts):
    record(facts, 7)["factor"] = 0.5


def record_dropped(facts):
    facts["frames"] = [r for r in facts["frames"] if r["frame"] != 9]


def ranks_without_data(facts):
    # What a run on three ranks whose two helpers could not read their data records.
    facts["ranks"] = 3
    facts["points_per_rank"] = [facts["points"], 0, 0]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pvpython check_rejects_faults.py GOOD_FOLDER PLAIN_PRODUCT_FOLDER")
    good, plain = sys.argv[1], sys.argv[2]
    with open(os.path.join(good, "frames.json")) as manifest:
        frames = json.load(manifest)["frame_count"]

    # (name, how to break a copy of the good folder, text every report must
    # hold); the first four break pictures.
    pictures = 4
    cases = [
        ("missing frame", lambda f: os.remove(os.path.join(f, frame_name(3))), frame_name(3) + ": missing"),
        ("blank frame", blank_frame, frame_name(0) + ": blank"),
        ("unreadable frame", truncate_frame, frame_name(2) + ": not a readable PNG"),
        ("legend of another range", lambda f: shutil.copy(os.path.join(plain, frame_name(3)),
                                                          os.path.join(f, frame_name(3))),
         "legend of %s differs" % frame_name(3)),
        ("legend range off the envelope", edit_records(legend_off_envelope),
         frame_name(5) + ": legend range"),
        ("magnitude off the cycle", edit_records(magnitude_off_cycle), frame_name(4) + ": largest magnitude"),
        ("factor off the cycle", edit_records(factor_off_cycle), frame_name(7) + ": factor 0.5"),
        ("arrows off the cycle", edit_records(arrows_off_cycle), frame_name(2) + ": largest magnitude on the arrows"),
        ("frame record missing", edit_records(record_dropped), "frames.json records frames"),
        ("ranks without data", edit_records(ranks_without_data), "not every rank held data"),
        ("movie missing", lambda f: os.remove(os.path.join(f, "cycle.ogv")), "cycle.ogv: missing"),
        ("animated picture of another kind", lambda f: shutil.copy(os.path.join(f, frame_name(1)),
                                                                   os.path.join(f, "cycle.gif")),
         "cycle.gif: not a movie"),
    ]
    failures = []

    problems = check(good, frames=frames)
    if problems:
        failures.append("good output rejected: %s" % problems)
    problems = check(good, frames=frames + 1)
    if not any("the cycle has %d frames, not %d" % (frames, frames + 1) in p for p in problems):
        failures.append("a cycle of the wrong length not rejected: %s" % problems)

    problems = check(plain)
    if not any("legend of" in p for p in problems) or not any("recorded legend ranges differ" in p for p in problems):
        failures.append("plain-product output not rejected for its moving legend: %s" % problems)

    for number, (name, breaker, expected) in enumerate(cases):
        with tempfile.TemporaryDirectory() as scratch:
            folder = os.path.join(scratch, "output")
            shutil.copytree(good, folder)
            breaker(folder)
            problems = check(folder, frames=frames)
            if not any(expected in p for p in problems):
                failures.append("%s: expected %r, got %s" % (name, expected, problems))
            else:
                print("ok   %s: %s" % (name, [p for p in problems if expected in p][0]))
            if number < pictures:
                split, whole = judged_by_windows(folder, max(1, frames // WINDOW_FRAMES))
                if split != whole or not any(expected in p for p in split):
                    failures.append("%s, checked window by window: %s, where all at once: %s" % (
                        name, split, whole))

    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
