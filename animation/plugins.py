"""Loading the plug-ins the animation tool draws with: Dilatrix, and the
companion plug-in beside it (the compiled Warp By Vector), into
paraview.simple, where their filters' constructors are found by name."""

import os

from paraview import simple

from messages import Failure, step

# The compiled Warp By Vector's constructor in paraview.simple.
COMPILED_WARP = "WarpByVectorcompiled"


def constructor(name):
    """The constructor of a loaded plug-in's filter in paraview.simple; None where it is not loaded."""
    return getattr(simple, name, None)


def load_dilatrix(path, folders=None):
    """Loads the plug-in into this process, and the compiled Warp By Vector
    from the first of the plugins `folders` that holds it (default: the one
    the plug-in lies in, where the build and the install put it); without
    it, says so."""
    if not os.path.isfile(path):
        raise Failure("no plug-in at %s (build it first: scripts/build)" % path)
    try:
        simple.LoadPlugin(path, remote=False)
    except RuntimeError as error:
        raise Failure("ParaView could not load %s (%s); the message above says why" % (path, error))
    if constructor("Dilatrix") is None:
        raise Failure("%s loaded, but it offers no Dilatrix filter" % path)
    # The compiled Warp By Vector is a plug-in of its own, in a folder of
    # its own; without it the frames are warped in numpy.
    if folders is None:
        folders = [os.path.dirname(os.path.dirname(os.path.abspath(path)))]
    places = [os.path.join(folder, "DilatrixWarp", "DilatrixWarp.so") for folder in folders]
    warp = next((place for place in places if os.path.isfile(place)), None)
    if warp is None:
        step("no compiled Warp By Vector at %s: the points are moved in numpy instead, slower on a large model"
             % " or ".join(places))
        return
    step("loading the compiled Warp By Vector " + warp)
    try:
        simple.LoadPlugin(warp, remote=False)
    except RuntimeError as error:
        step("could not load it (%s): the points are moved in numpy instead" % error)
