"""Loading the plug-ins the animation tool draws with: Dilatrix, and the
companion plug-in DilatrixWarp beside it, whose compiled filters build the
scene (Mode Shape Surface, the compiled Warp By Vector, Mode Shape Arrows,
Zero Non-Finite Values); and making their filters, found by name."""

import os

from paraview import servermanager, simple

from messages import Failure, step

# The companion plug-in's folder and library, beside Dilatrix's in the
# plugins folder the build and the install put them in.
COMPANION = os.path.join("DilatrixWarp", "DilatrixWarp.so")
# The compiled Warp By Vector's name among the server manager's filters.
COMPILED_WARP = "WarpByVectorcompiled"


def constructor(name):
    """A function making the loaded plug-ins' filter `name` with the
    properties it is given, registered in the pipeline as paraview.simple
    makes a filter; None where no plug-in loaded offers it. The filters are
    looked up in the server manager's namespace, which follows the proxy
    definitions however the plug-ins were loaded (by the desktop client at
    start-up too, which paraview.simple's does not see)."""
    made = getattr(servermanager.filters, name, None)
    if made is None:
        return None

    def make(**properties):
        controller = servermanager.ParaViewPipelineController()
        proxy = made()
        controller.PreInitializeProxy(proxy)
        for key, value in properties.items():
            setattr(proxy, key, value)
        controller.PostInitializeProxy(proxy)
        controller.RegisterPipelineProxy(proxy)
        return proxy
    return make


def load_dilatrix(path, folders=None):
    """Loads the plug-in into this process, and the companion plug-in from
    the first of the plugins `folders` that holds it (default: the one the
    plug-in lies in); without it, the run cannot build its scene."""
    if not os.path.isfile(path):
        raise Failure("no plug-in at %s (build it first: scripts/build)" % path)
    try:
        simple.LoadPlugin(path, remote=False)
    except RuntimeError as error:
        raise Failure("ParaView could not load %s (%s); the message above says why" % (path, error))
    if constructor("Dilatrix") is None:
        raise Failure("%s loaded, but it offers no Dilatrix filter" % path)
    if folders is None:
        folders = [os.path.dirname(os.path.dirname(os.path.abspath(path)))]
    places = [os.path.join(folder, COMPANION) for folder in folders]
    companion = next((place for place in places if os.path.isfile(place)), None)
    if companion is None:
        raise Failure("no DilatrixWarp plug-in at %s: its compiled filters (the surface, the warp, the arrows) "
                      "build the scene (build it first: scripts/build)" % " or ".join(places))
    step("loading the scene's compiled filters " + companion)
    try:
        simple.LoadPlugin(companion, remote=False)
    except RuntimeError as error:
        raise Failure("ParaView could not load %s (%s); the message above says why" % (companion, error))
    if constructor("ModeShapeSurface") is None:
        raise Failure("%s loaded, but it offers no Mode Shape Surface filter" % companion)
