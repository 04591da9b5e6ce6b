"""Where the camera looks from: a fit of the whole cycle into the part of
the picture the legend strip and the caption leave free."""

import math

from vtkmodules.vtkRenderingCore import vtkTextProperty, vtkTextRenderer
import vtkmodules.vtkRenderingFreeType  # noqa: F401 - the text renderer that measures the caption


# Share of the picture's width left free for the legend strip, with a margin.
# The pictures' size, in pixels.
IMAGE_SIZE = (1000, 600)
# Share of the picture's width left free for the legend strip, with a margin.
SCENE_WIDTH = 0.80

# The caption in the upper-left corner, as ParaView places a text there:
# this share of the view's width and height in from the corner, in a box
# its padding wider than the text. The fitted camera keeps the model this
# many pixels clear of that box.
CORNER_INSET = 0.01
CAPTION_CLEARANCE = 4

# The directions a fitted camera looks along, with the picture's up: by
# the side of the model it looks from ("+x": from the +x side, towards -x),
# or isometric, from the +x, +y, +z corner with z up. The longest arrow is
# ARROW_SHARE of the input's diagonal.
VIEWS = {
    "isometric": ((-1.0, -1.0, -1.0), (0.0, 0.0, 1.0)),
    "+x": ((-1.0, 0.0, 0.0), (0.0, 0.0, 1.0)),
    "-x": ((1.0, 0.0, 0.0), (0.0, 0.0, 1.0)),
    "+y": ((0.0, -1.0, 0.0), (0.0, 0.0, 1.0)),
    "-y": ((0.0, 1.0, 0.0), (0.0, 0.0, 1.0)),
    "+z": ((0.0, 0.0, -1.0), (0.0, 1.0, 0.0)),
    "-z": ((0.0, 0.0, 1.0), (0.0, 1.0, 0.0)),
}
DEFAULT_VIEW = "isometric"


def point_camera(view, box, direction, view_up, caption=None):
    """Points the camera of `view` along `direction` at `box` (xmin, xmax,
    ymin, ...), the part of the picture left of the legend strip holding it,
    for a picture of the view's own size. `caption`, when given, is the box
    of a caption in that picture (see caption_box), which is kept clear:
    where `box` as that camera shows it would reach into the caption, the
    camera holds it in the part below the caption instead (a smaller
    picture of the model), and otherwise stays as it is."""
    aim_camera(view, box, direction, view_up)
    height = view.ViewSize[1]
    if caption is not None and height > 0 and meets(picture_points(view, box_corners(box)), caption):
        aim_camera(view, box, direction, view_up, top=min(caption[3] / float(height), 0.5))


def aim_camera(view, box, direction, view_up, top=0.0):
    """point_camera's fit: the sphere around `box` in the part of the
    picture left of the legend strip and below its `top` share."""
    centre = [(box[2 * a] + box[2 * a + 1]) / 2.0 for a in range(3)]
    radius = max(0.5 * math.sqrt(sum((box[2 * a + 1] - box[2 * a]) ** 2 for a in range(3))), 1e-12)
    view.CameraViewUp = list(view_up)
    view.CameraViewAngle = 30.0
    # The distance at which a sphere around the box fits the part of the
    # picture left of the legend strip (and below the top share), in its
    # width and its height.
    half_angle = math.radians(view.CameraViewAngle) / 2.0
    width, height = view.ViewSize
    aspect = width / height if width > 0 and height > 0 else IMAGE_SIZE[0] / IMAGE_SIZE[1]
    half_width = math.atan(math.tan(half_angle) * aspect * SCENE_WIDTH)
    half_height = math.atan(math.tan(half_angle) * (1.0 - top)) if top else half_angle
    distance = radius / math.sin(min(half_height, half_width)) * 1.05
    norm = math.sqrt(sum(d * d for d in direction))
    unit = [d / norm for d in direction]
    # Move the scene left by half the strip: shift the camera sideways.
    right = cross(unit, view_up)
    right_norm = math.sqrt(sum(r * r for r in right)) or 1.0
    shift = (1.0 - SCENE_WIDTH) / 2.0 * 2.0 * distance * math.tan(half_angle) * aspect
    focal = [c + shift * r / right_norm for c, r in zip(centre, right)]
    if top:
        # Move the scene down by half the top share: aim the camera higher,
        # along the picture's up.
        up = cross([r / right_norm for r in right], unit)
        lift = top * distance * math.tan(half_angle)
        focal = [f + lift * u for f, u in zip(focal, up)]
    view.CameraFocalPoint = focal
    view.CameraPosition = [f - distance * u for f, u in zip(focal, unit)]
    view.CenterOfRotation = centre


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def box_corners(box):
    """The eight corners of `box` (xmin, xmax, ymin, ...)."""
    return [(box[i & 1], box[2 + ((i >> 1) & 1)], box[4 + ((i >> 2) & 1)]) for i in range(8)]


def picture_points(view, points):
    """Where the camera of `view` shows `points` in a picture of the view's
    size: (column, row) in pixels from its upper-left corner."""
    position, focal = list(view.CameraPosition), list(view.CameraFocalPoint)
    forward = [f - p for f, p in zip(focal, position)]
    forward = [f / math.sqrt(sum(g * g for g in forward)) for f in forward]
    right = cross(forward, list(view.CameraViewUp))
    right = [r / math.sqrt(sum(s * s for s in right)) for r in right]
    up = cross(right, forward)
    width, height = view.ViewSize
    # Half the picture's height, at unit distance, is tan of half the angle.
    per_unit = 0.5 * height / math.tan(math.radians(view.CameraViewAngle) / 2.0)
    found = []
    for point in points:
        offset = [x - p for x, p in zip(point, position)]
        depth = max(sum(o * f for o, f in zip(offset, forward)), 1e-300)
        found.append((0.5 * width + per_unit * sum(o * r for o, r in zip(offset, right)) / depth,
                      0.5 * height - per_unit * sum(o * u for o, u in zip(offset, up)) / depth))
    return found


def meets(points, box):
    """Whether the convex hull of `points` ((column, row) pairs) meets the
    rectangle `box` (left, top, right, bottom): no line separates them, of
    the rectangle's sides and the hull's edges (for convex shapes, if any
    line does, one of those does)."""
    hull = convex_hull(points)
    corners = [(box[0], box[1]), (box[2], box[1]), (box[2], box[3]), (box[0], box[3])]
    axes = [(1.0, 0.0), (0.0, 1.0)] + [(a[1] - b[1], b[0] - a[0]) for a, b in zip(hull, hull[1:] + hull[:1])]
    for axis in axes:
        ours = [axis[0] * x + axis[1] * y for x, y in hull]
        theirs = [axis[0] * x + axis[1] * y for x, y in corners]
        if max(ours) < min(theirs) or max(theirs) < min(ours):
            return False
    return True


def convex_hull(points):
    """The corners of the convex hull of 2-D `points`, in order (Andrew's
    monotone chain)."""
    ordered = sorted(set(points))
    if len(ordered) < 3:
        return ordered

    def chain(sequence):
        kept = []
        for point in sequence:
            while len(kept) >= 2 and ((kept[-1][0] - kept[-2][0]) * (point[1] - kept[-2][1])
                                      - (kept[-1][1] - kept[-2][1]) * (point[0] - kept[-2][0])) <= 0:
                kept.pop()
            kept.append(point)
        return kept[:-1]
    return chain(ordered) + chain(reversed(ordered))


def caption_box(view, display, text):
    """The box (left, top, right, bottom), in pixels from the upper-left
    corner of a picture of `view`'s size, that the text display `display`
    in the view's upper-left corner takes for `text`, as ParaView lays it
    out (measured by VTK's text renderer at the view's pixels per inch),
    widened by CAPTION_CLEARANCE all round."""
    measured = vtkTextRenderer.GetInstance()
    if measured is None or not text:
        return None
    properties = vtkTextProperty()
    properties.SetFontFamilyAsString(display.GetProperty("FontFamily").GetData())
    properties.SetFontSize(int(display.FontSize))
    properties.SetBold(int(display.Bold))
    properties.SetItalic(int(display.Italic))
    properties.SetLineSpacing(display.LineSpacing)
    extent = [0, 0, 0, 0]
    if not measured.GetBoundingBox(properties, text, extent, int(view.PPI)):
        return None
    width, height = view.ViewSize
    padding = int(display.Padding)
    left, top = CORNER_INSET * width, CORNER_INSET * height
    right = left + extent[1] - extent[0] + 1 + 2 * padding
    bottom = top + extent[3] - extent[2] + 1 + 2 * padding
    return (left - CAPTION_CLEARANCE, top - CAPTION_CLEARANCE, right + CAPTION_CLEARANCE,
            bottom + CAPTION_CLEARANCE)
