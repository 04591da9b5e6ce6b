"""Which filter the shipped animation macro animates, and what it says.

    pvpython animation_macro_cases.py --plugin P --macro AnimateModeShape.py

Runs the macro file the way the desktop client runs a macro (its text
executed as a script) on a table of pipelines, each in a fresh session:
which filter is selected, how many Dilatrix filters there are, a track made
by hand beforehand. Checks the tracks the scene then holds and the message
the macro wrote. Exit status 1 on any failure.
"""

import argparse
import math
import sys

from paraview import simple
from vtkmodules.vtkCommonCore import vtkOutputWindow, vtkStringOutputWindow


def wavelet_with_vectors():
    return simple.Calculator(
        Input=simple.Wavelet(), AttributeType="Point Data", ResultArrayName="v",
        Function="coordsX*iHat + coordsY*jHat + kHat",
    )


def dilatrix(upstream, name):
    return simple.Dilatrix(registrationName=name, Input=upstream, VectorField=["POINTS", "v"])


def hand_made_track(proxy):
    """What the Animation View's "+" makes: a Ramp from -1 to 1."""
    track = simple.GetAnimationTrack("ScaleFactor", index=0, proxy=proxy)
    track.KeyFrames = [
        simple.CompositeKeyFrame(KeyTime=0.0, KeyValues=[-1.0]),
        simple.CompositeKeyFrame(KeyTime=1.0, KeyValues=[1.0]),
    ]


def none_at_all():
    simple.SetActiveSource(wavelet_with_vectors())


def one_selected():
    simple.SetActiveSource(dilatrix(wavelet_with_vectors(), "Mode"))


def one_other_selected():
    upstream = wavelet_with_vectors()
    warp = simple.WarpByVector(Input=dilatrix(upstream, "Mode"), Vectors=["POINTS", "v"])
    simple.SetActiveSource(warp)


def nothing_selected_of_two():
    upstream = wavelet_with_vectors()
    dilatrix(upstream, "First")
    dilatrix(upstream, "Second")
    simple.SetActiveSource(None)


def second_of_two_selected():
    upstream = wavelet_with_vectors()
    dilatrix(upstream, "First")
    simple.SetActiveSource(dilatrix(upstream, "Second"))


def selected_with_hand_made_track():
    chosen = dilatrix(wavelet_with_vectors(), "Mode")
    hand_made_track(chosen)
    simple.SetActiveSource(chosen)


# One row per case: how the pipeline is built, how often the macro runs, the
# filter that must end up with the one Sinusoid track (None: no track on any
# filter), and a text the macro's last message must hold.
CASES = [
    ("no Dilatrix filter", none_at_all, 1, None,
     "nothing animated: the pipeline has no Dilatrix filter: apply Filters > Alphabetical > Dilatrix first"),
    ("the selected Dilatrix filter", one_selected, 1, "Mode", "added a Sinusoid track on Mode's Scale Factor"),
    ("run twice", one_selected, 2, "Mode", "reset the existing Sinusoid track on Mode's Scale Factor"),
    ("another filter selected, one Dilatrix", one_other_selected, 1, "Mode",
     "added a Sinusoid track on Mode's Scale Factor"),
    ("two Dilatrix filters, none selected", nothing_selected_of_two, 1, None,
     "nothing animated: select one of the Dilatrix filters (First, Second) in the Pipeline Browser first"),
    ("the second of two selected", second_of_two_selected, 1, "Second",
     "added a Sinusoid track on Second's Scale Factor"),
    ("a track made by hand", selected_with_hand_made_track, 1, "Mode",
     "reset the existing Sinusoid track on Mode's Scale Factor"),
]


def run_macro(path):
    """Runs the macro file as a script; returns what it wrote (messages and
    prints both go through VTK's output window in pvpython)."""
    previous = vtkOutputWindow.GetInstance()
    previous.Register(None)
    captured = vtkStringOutputWindow()
    vtkOutputWindow.SetInstance(captured)
    try:
        with open(path) as f:
            exec(compile(f.read(), path, "exec"), {"__name__": "__main__"})
    finally:
        vtkOutputWindow.SetInstance(previous)
        previous.UnRegister(None)
    return captured.GetOutput()


def scale_factor_tracks():
    """(filter name, keyframes) for every track on a Dilatrix Scale Factor."""
    names = {proxy: name for (name, _), proxy in simple.GetSources().items()}
    return [
        (names.get(cue.AnimatedProxy), list(cue.KeyFrames))
        for cue in simple.GetAnimationScene().Cues
        if cue.GetXMLName() == "KeyFrameAnimationCue" and cue.AnimatedPropertyName == "ScaleFactor"
    ]


def check_case(label, build, runs, animated, message, macro):
    failures = []
    simple.ResetSession()
    build()
    for _ in range(runs):
        output = run_macro(macro)
    if message not in output:
        failures.append("%s: the macro said %r, expected it to say %r" % (label, output.strip(), message))
    tracks = scale_factor_tracks()
    if animated is None:
        if tracks:
            failures.append("%s: tracks were added: %r" % (label, [name for name, _ in tracks]))
        return failures
    if [name for name, _ in tracks] != [animated]:
        failures.append("%s: tracks on %r, expected one on %s" % (label, [name for name, _ in tracks], animated))
        return failures
    keyframes = tracks[0][1]
    kinds = [(k.KeyTime, k.GetProperty("Interpolation").GetData(), list(k.KeyValues)) for k in keyframes]
    if kinds[:1] != [(0.0, "Sinusoid", [1.0])] or [k[0::2] for k in kinds[1:]] != [(1.0, [0.0])]:
        failures.append("%s: keyframes %r" % (label, kinds))
    scene = simple.GetAnimationScene()
    target = simple.FindSource(animated)
    for frame in range(scene.NumberOfFrames):
        time = frame / (scene.NumberOfFrames - 1.0)
        scene.AnimationTime = time
        if abs(target.ScaleFactor - math.sin(2 * math.pi * time)) > 1e-12:
            failures.append("%s: factor %r at t = %r" % (label, target.ScaleFactor, time))
            break
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--macro", required=True)
    args = parser.parse_args()
    simple.LoadPlugin(args.plugin, remote=False)
    failures = []
    for label, build, runs, animated, message in CASES:
        case_failures = check_case(label, build, runs, animated, message, args.macro)
        print("%s: %s" % (label, "passed" if not case_failures else "FAILED"))
        failures.extend(case_failures)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
