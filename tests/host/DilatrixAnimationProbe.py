# A macro of the desktop animation tests, run from the Macros menu by the
# tests' playback (host_launch.py puts it in the test's own macro folder).
# Each run appends one record of what the client holds at the current
# animation time to the report named by DILATRIX_DESKTOP_REPORT, and saves
# a picture of the view, at the view's own size, beside it; host_launch.py
# judges the records and compares the pictures. The filter is the one
# named "Mode"; the warps, arrows and colour map are found from it and
# from the Dilatrix filters whose Scale Factor follows its own.

import json
import os
import sys

from paraview import servermanager, simple

# The scene's filters are found as the pvpython macro cases find them.
sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["DILATRIX_DESKTOP_SCRIPTS"])
from scene_links import linked_from  # noqa: E402

# Warp By Vector, and the compiled one the macro takes where it is loaded.
WARPS = ("WarpVector", "DilatrixWarpVector")


def keyframe(frame):
    return {
        "time": frame.KeyTime,
        "interpolation": frame.GetProperty("Interpolation").GetData(),
        "values": list(frame.KeyValues),
        "phase": frame.Phase,
        "frequency": frame.Frequency,
        "offset": frame.Offset,
    }


def made_from(proxy, target):
    """True when `target` lies upstream of `proxy`."""
    if "Input" not in proxy.ListProperties():
        return False
    # A filter of several inputs (a Programmable Filter) gives its property.
    inputs = list(proxy.Input) if isinstance(proxy.Input, (list, servermanager.InputProperty)) else [proxy.Input]
    return any(i == target or made_from(i, target) for i in inputs if i is not None)


def names():
    return {proxy: name for (name, _), proxy in simple.GetSources().items()}


def shown_in(proxy, view):
    """How `proxy` is drawn in `view`: None when it is not."""
    shown = servermanager.GetRepresentation(proxy, view)
    if shown is None or not shown.Visibility:
        return None
    return {"colour": list(shown.ColorArrayName)}


def filter_record(proxy, view):
    record = {"name": names().get(proxy), "shown": shown_in(proxy, view),
              "bounds": list(proxy.GetDataInformation().GetBounds()), "scale": proxy.ScaleFactor}
    if proxy.GetXMLName() in WARPS:
        record["vectors"] = list(proxy.Vectors)
    elif proxy.GetXMLName() == "DilatrixModeArrows":
        # Oriented and sized by the one array, as a Glyph filter by two.
        record["arrays"] = [list(proxy.SelectInputVectors)] * 2
    else:
        record["arrays"] = [list(proxy.OrientationArray), list(proxy.ScaleArray)]
    return record


def probe():
    report = os.environ["DILATRIX_DESKTOP_REPORT"]
    step = 0
    if os.path.exists(report):
        with open(report) as f:
            step = sum(1 for _ in f)
    scene = simple.GetAnimationScene()
    dilatrix = simple.FindSource("Mode")
    array = dilatrix.VectorField[1]
    product = array[:array.rfind("[")].rstrip() if "[" in array else array
    upstream = dilatrix.Input
    tracks = [
        cue
        for cue in scene.Cues
        if cue.GetXMLName() == "KeyFrameAnimationCue"
        and cue.AnimatedProxy == dilatrix
        and cue.AnimatedPropertyName == "ScaleFactor"
    ]
    view = simple.GetActiveView()
    size = list(view.ViewSize)
    picture = os.path.join(os.path.dirname(report), "animation-step-%d.png" % step)
    simple.SaveScreenshot(picture, view, ImageResolution=size)
    lut = simple.GetColorTransferFunction(product)
    following = linked_from(dilatrix, "ScaleFactor")
    downstream = [p for p in simple.GetSources().values() if any(made_from(p, f) for f in [dilatrix] + following)]
    record = {
        "step": step,
        "time": scene.AnimationTime,
        "factor": dilatrix.ScaleFactor,
        "tracks": [[keyframe(k) for k in cue.KeyFrames] for cue in tracks],
        "scene": {
            "mode": scene.GetProperty("PlayMode").GetData(),
            "start": scene.StartTime,
            "end": scene.EndTime,
            "frames": scene.NumberOfFrames,
            "locked": [scene.LockStartTime, scene.LockEndTime],
        },
        "product": product,
        "legend": [lut.RGBPoints[0], lut.RGBPoints[-4]],
        "legend_mode": lut.GetProperty("AutomaticRescaleRangeMode").GetData(),
        "input_norm": list(upstream.PointData[array].GetRange(-1)),
        "input_bounds": list(upstream.GetDataInformation().GetBounds()),
        "shown_undeformed": sorted(names()[p] for p in (dilatrix, upstream) if shown_in(p, view)),
        "followers": sorted(names()[p] for p in following),
        # The warps drawn, and the arrows (the user's Glyph filters, or the macro's Mode Shape Arrows).
        "warps": [filter_record(p, view) for p in downstream if p.GetXMLName() in WARPS and shown_in(p, view)],
        "arrows": [filter_record(p, view) for p in downstream if p.GetXMLName() in ("Glyph", "DilatrixModeArrows")],
        "camera": {"position": list(view.CameraPosition), "focal_point": list(view.CameraFocalPoint),
                   "view_up": list(view.CameraViewUp)},
        "picture": picture,
        "picture_size": size,
    }
    with open(report, "a") as f:
        f.write(json.dumps(record) + "\n")


probe()
