"""ParaView macro: one cycle of a Dilatrix mode shape on the animation scene.

Add it once with Macros > Import new macro... (ParaView copies it into your
macro folder and lists it in the Macros menu and toolbar). Select a Dilatrix
filter in the Pipeline Browser and run the macro: it gives the filter's
Scale Factor an animation track with a Sinusoid keyframe, so that the factor
is sin(2 pi t), and sets the scene to that one cycle, t from 0 to 1 in
FRAMES frames. Press Play to see the mode swing between -1 and 1.

When no Dilatrix filter is selected and the pipeline holds exactly one, that
one is taken. Running the macro again resets the track of the same filter
instead of adding another. What it did, or why it did nothing, is written
to the Output Messages window (to the terminal in pvpython).
"""

from paraview import simple
from vtkmodules.vtkCommonCore import vtkOutputWindow

# 24 steps of 1/24: frames 6 and 18 are the extremes +1 and -1, and the last
# frame, t = 1, is the first one again.
FRAMES = 25
PROPERTY = "ScaleFactor"


def is_dilatrix(proxy):
    return proxy is not None and proxy.GetXMLGroup() == "filters" and proxy.GetXMLName() == "Dilatrix"


def pipeline_name(proxy):
    for (name, _), source in simple.GetSources().items():
        if source == proxy:
            return name
    return "Dilatrix"


def chosen_filter():
    """The Dilatrix filter to animate and None, or None and why there is none."""
    active = simple.GetActiveSource()
    if is_dilatrix(active):
        return active, None
    filters = [source for source in simple.GetSources().values() if is_dilatrix(source)]
    if len(filters) == 1:
        return filters[0], None
    if not filters:
        return None, "the pipeline has no Dilatrix filter: apply Filters > Alphabetical > Dilatrix first"
    names = ", ".join(sorted(pipeline_name(f) for f in filters))
    return None, "select one of the Dilatrix filters (%s) in the Pipeline Browser first" % names


def sinusoid_keyframes():
    """Keyframes for factor = sin(2 pi t) over the whole scene. The value of
    a Sinusoid keyframe is the wave's amplitude; the closing keyframe holds
    the value at t = 1, where the sine is back at 0."""
    wave = simple.CompositeKeyFrame(KeyTime=0.0, KeyValues=[1.0], Interpolation="Sinusoid")
    wave.Phase = 0.0
    wave.Frequency = 1.0
    wave.Offset = 0.0
    end = simple.CompositeKeyFrame(KeyTime=1.0, KeyValues=[0.0])
    return [wave, end]


def animate(dilatrix):
    scene = simple.GetAnimationScene()
    # GetAnimationTrack returns the track the filter's Scale Factor already
    # has (made by this macro or in the Animation View) before making one.
    known = [cue for cue in scene.Cues if cue.GetXMLName() == "KeyFrameAnimationCue"]
    track = simple.GetAnimationTrack(PROPERTY, index=0, proxy=dilatrix)
    existed = track in known
    # The track holds its keyframes; the ones it had go with it.
    track.KeyFrames = sinusoid_keyframes()

    # One cycle over [0, 1]; locked, so that data with time steps opened
    # later does not stretch the scene to its own times.
    scene.PlayMode = "Sequence"
    scene.LockStartTime = 1
    scene.LockEndTime = 1
    scene.StartTime = 0.0
    scene.EndTime = 1.0
    scene.NumberOfFrames = FRAMES
    scene.AnimationTime = 0.0
    return "reset the existing" if existed else "added a"


def main():
    dilatrix, problem = chosen_filter()
    if dilatrix is None:
        # An error message opens the desktop client's Output Messages window.
        vtkOutputWindow.GetInstance().DisplayErrorText("AnimateModeShape: nothing animated: %s.\n" % problem)
        return
    what = animate(dilatrix)
    print(
        "AnimateModeShape: %s Sinusoid track on %s's Scale Factor (factor = sin(2 pi t)); "
        "the scene runs t = 0 to 1 in %d frames. Press Play." % (what, pipeline_name(dilatrix), FRAMES)
    )


main()
