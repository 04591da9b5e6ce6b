# A macro of the desktop animation test, run from the Macros menu by the
# test's playback (host_launch.py puts it in the test's own macro folder).
# Each run appends one record of what the client holds at the current
# animation time to the report named by DILATRIX_DESKTOP_REPORT, and saves
# a picture of the view beside it; host_launch.py judges the records and
# compares the pictures.

import json
import os

from paraview import simple

SIZE = [800, 600]


def keyframe(frame):
    return {
        "time": frame.KeyTime,
        "interpolation": frame.GetProperty("Interpolation").GetData(),
        "values": list(frame.KeyValues),
        "phase": frame.Phase,
        "frequency": frame.Frequency,
        "offset": frame.Offset,
    }


def probe():
    report = os.environ["DILATRIX_DESKTOP_REPORT"]
    step = 0
    if os.path.exists(report):
        with open(report) as f:
            step = sum(1 for _ in f)
    scene = simple.GetAnimationScene()
    dilatrix = simple.FindSource("Mode")
    tracks = [
        cue
        for cue in scene.Cues
        if cue.GetXMLName() == "KeyFrameAnimationCue"
        and cue.AnimatedProxy == dilatrix
        and cue.AnimatedPropertyName == "ScaleFactor"
    ]
    picture = os.path.join(os.path.dirname(report), "animation-step-%d.png" % step)
    view = simple.GetActiveView()
    simple.SaveScreenshot(picture, view, ImageResolution=SIZE)
    lut = simple.GetColorTransferFunction("mode")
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
        "legend": [lut.RGBPoints[0], lut.RGBPoints[-4]],
        "input_norm": list(simple.FindSource("Modes").PointData["mode [1]"].GetRange(-1)),
        "warped_bounds": list(simple.FindSource("Warped").GetDataInformation().GetBounds()),
        "picture": picture,
        "picture_size": SIZE,
    }
    with open(report, "a") as f:
        f.write(json.dumps(record) + "\n")


probe()
