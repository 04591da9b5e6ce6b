"""Whether two builds draw the same cycles: every folder of frames that the
tests of one build tree left (a frames.json beside its pictures) against
the folder at the same place in the other, picture by picture and record
by record.

    python3 bench/scene_comparison.py BEFORE_BUILD AFTER_BUILD

Run the whole test suite in both build trees first (ctest --test-dir
BUILD): the demo, scripts/animate on the solved beam, the solvers' and
the formats' gallery, one process and several, MPI. Pictures are compared
pixel by pixel; records with their timings, memory figures and the
paths of the two trees left out. Prints one line per folder that differs
and a summary table; exits 1 when any folder differs or has no partner.
"""

import argparse
import json
import os
import sys

import numpy
from vtkmodules.util.numpy_support import vtk_to_numpy
from vtkmodules.vtkIOImage import vtkPNGReader

# Figures of the run, not of what it drew.
TIMING_KEYS = {"timing", "filter_seconds", "warp_arrows_seconds", "check_seconds", "render_seconds",
               "write_seconds", "frame_seconds", "draws", "t_wall", "seconds", "setup_seconds"}


def pixels(path):
    reader = vtkPNGReader()
    reader.SetFileName(path)
    reader.Update()
    image = reader.GetOutput()
    scalars = image.GetPointData().GetScalars()
    return image.GetDimensions(), None if scalars is None else vtk_to_numpy(scalars)


def same_picture(first, second):
    """Whether two PNG files hold the same pixels: the same bytes, or the same decoded colours."""
    with open(first, "rb") as a, open(second, "rb") as b:
        if a.read() == b.read():
            return True
    (size_a, values_a), (size_b, values_b) = pixels(first), pixels(second)
    return size_a == size_b and values_a is not None and values_b is not None and \
        numpy.array_equal(values_a, values_b)


def without_run_figures(value, roots):
    """`value` (a frames.json) with its timings left out and each build tree's path made alike."""
    if isinstance(value, dict):
        return {k: without_run_figures(v, roots) for k, v in value.items() if k not in TIMING_KEYS}
    if isinstance(value, list):
        return [without_run_figures(v, roots) for v in value]
    if isinstance(value, str):
        for root in roots:
            value = value.replace(root, "BUILD")
        return value
    return value


def differences(first, second, path=""):
    """The places where two records differ, as 'key.key[3]: a != b' lines."""
    if isinstance(first, dict) and isinstance(second, dict):
        found = []
        for key in sorted(set(first) | set(second)):
            if key not in first or key not in second:
                found.append("%s.%s: only in %s" % (path, key, "after" if key in second else "before"))
            else:
                found += differences(first[key], second[key], "%s.%s" % (path, key))
        return found
    if isinstance(first, list) and isinstance(second, list) and len(first) == len(second):
        return [d for i, (a, b) in enumerate(zip(first, second)) for d in differences(a, b, "%s[%d]" % (path, i))]
    return [] if first == second else ["%s: %r != %r" % (path or ".", first, second)]


def cycle_folders(build):
    """Folders under `build` holding a frames.json and frame pictures, relative to it."""
    found = []
    for folder, _, files in os.walk(build):
        if "frames.json" in files and any(name.startswith("frame_") for name in files):
            found.append(os.path.relpath(folder, build))
    return sorted(found)


def compare(before, after):
    # Each build's tree, then the source tree holding it (the tests' fixtures).
    roots = [os.path.abspath(before), os.path.abspath(after)]
    roots += [os.path.dirname(root) for root in roots]
    ours, theirs = cycle_folders(before), cycle_folders(after)
    rows, failed = [], False
    for folder in sorted(set(ours) | set(theirs)):
        if folder not in ours or folder not in theirs:
            print("only in %s: %s" % ("after" if folder in theirs else "before", folder))
            failed = True
            continue
        a, b = os.path.join(before, folder), os.path.join(after, folder)
        pictures = sorted(n for n in os.listdir(a) if n.endswith(".png"))
        other = sorted(n for n in os.listdir(b) if n.endswith(".png"))
        changed = [n for n in pictures if n in other and not same_picture(os.path.join(a, n), os.path.join(b, n))]
        changed += [n for n in set(pictures) ^ set(other)]
        with open(os.path.join(a, "frames.json")) as one, open(os.path.join(b, "frames.json")) as two:
            records = differences(without_run_figures(json.load(one), roots),
                                  without_run_figures(json.load(two), roots))
        rows.append((folder, len(pictures), len(changed), len(records)))
        if changed or records:
            failed = True
            print("DIFFERS %s: %d of %d pictures%s" % (folder, len(changed), len(pictures), "".join(
                "\n    " + line for line in records[:8])))
    width = max([len(r[0]) for r in rows] + [6])
    print("%-*s  %8s  %8s  %14s" % (width, "folder", "pictures", "differ", "record changes"))
    for row in rows:
        print("%-*s  %8d  %8d  %14d" % ((width,) + row))
    print("%d folders, %d pictures compared: %s" % (len(rows), sum(r[1] for r in rows),
                                                  "some differ" if failed else "all the same"))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before", help="a build tree whose tests have run")
    parser.add_argument("after", help="another build tree whose tests have run")
    arguments = parser.parse_args()
    for build in (arguments.before, arguments.after):
        if not os.path.isdir(build):
            print("error: no build tree at %s" % build, file=sys.stderr)
            return 2
    return compare(arguments.before, arguments.after)


if __name__ == "__main__":
    sys.exit(main())
