"""Whether a view's caption runs into the model, measured from pictures of the view.

The view is drawn twice at its own size: with the caption alone, and with
everything but the caption. The pixels of each that are not the background
colour are the caption's and the model's (and the legend's, the orientation
axes'); any of the second inside the bounding rectangle of the first lie
under or between the caption's letters.
"""

import os
import sys
import tempfile

import numpy
from paraview import simple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "animation"))
from cycle_checks import read_colours  # noqa: E402


def picture(view):
    """The view drawn at its own size, as a (rows, columns, channels) array, top row first."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "view.png")
        simple.SaveScreenshot(path, view, ImageResolution=list(view.ViewSize), TransparentBackground=0)
        return read_colours(path)


def drawn(pixels):
    """Where a picture is not its background colour, the colour most of it has."""
    colours, counts = numpy.unique(pixels.reshape(-1, 3), axis=0, return_counts=True)
    return (pixels != colours[counts.argmax()]).any(axis=2)


def caption_overlap(view, caption):
    """(pixels of the model inside the caption's rectangle, that rectangle
    as (top, bottom, left, right) rows and columns, the least distance in
    pixels, along rows or columns, from the rectangle to a pixel of the
    model) for the view as it stands; `caption` is the caption's
    representation in `view`. None for the rectangle where the caption
    draws nothing, and for the distance where nothing else is drawn."""
    others = [shown for shown in view.Representations if shown != caption and shown.Visibility]
    axes = view.OrientationAxesVisibility
    for shown in others:
        shown.Visibility = 0
    view.OrientationAxesVisibility = 0
    try:
        lettering = drawn(picture(view))
    finally:
        for shown in others:
            shown.Visibility = 1
        view.OrientationAxesVisibility = axes
    caption.Visibility = 0
    try:
        model = drawn(picture(view))
    finally:
        caption.Visibility = 1
    rows, columns = numpy.flatnonzero(lettering.any(axis=1)), numpy.flatnonzero(lettering.any(axis=0))
    if not len(rows):
        return 0, None, None
    box = (int(rows[0]), int(rows[-1]), int(columns[0]), int(columns[-1]))
    inside = int(model[box[0]:box[1] + 1, box[2]:box[3] + 1].sum())
    found_rows, found_columns = numpy.nonzero(model)
    if not len(found_rows):
        return inside, box, None
    apart = numpy.maximum(numpy.maximum(box[0] - found_rows, found_rows - box[1]),
                          numpy.maximum(box[2] - found_columns, found_columns - box[3]))
    return inside, box, int(max(apart.min(), 0))
