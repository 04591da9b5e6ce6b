"""pvpython without LoadPlugin: the plug-in must be loaded at start-up when
the environment names it (PV_PLUGIN_PATH or PV_PLUGIN_CONFIG_FILE), and
must be absent when it does not.

Usage: pvpython plugin_autoload.py present <expected path of Dilatrix.so>
       pvpython plugin_autoload.py absent
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import dilatrix_test_data as td  # noqa: E402
from paraview import servermanager  # noqa: E402
from paraview.modules.vtkRemotingCore import vtkPVPluginTracker  # noqa: E402
from paraview.simple import *  # noqa: E402,F401,F403


def tracked_plugins(name):
    """(file name, loaded) of every plug-in the host tracks under `name`."""
    tracker = vtkPVPluginTracker.GetInstance()
    return [(tracker.GetPluginFileName(i), tracker.GetPluginLoaded(i))
            for i in range(tracker.GetNumberOfPlugins())
            if tracker.GetPluginName(i) == name]


def main(expectation, expected_file=None):
    failures = []
    defined = "Dilatrix" in globals()
    loaded = [f for f, is_loaded in tracked_plugins("Dilatrix") if is_loaded]

    if expectation == "absent":
        if defined or loaded:
            failures.append("Dilatrix available without the environment naming it: %s" % loaded)
    else:
        if not defined:
            failures.append("Dilatrix is not defined in paraview.simple")
        # Exactly one plug-in of that name, loaded from the library itself
        # (not, say, from another file in the folder).
        if [os.path.realpath(f) for f in loaded] != [os.path.realpath(expected_file)]:
            failures.append("loaded Dilatrix plug-ins %s, expected [%s]" % (loaded, expected_file))
        if defined:
            source = PVTrivialProducer()  # noqa: F405
            source.GetClientSideObject().SetOutput(td.make_dataset())
            filt = globals()["Dilatrix"](Input=source, VectorField=["POINTS", td.SELECTED],
                                         ScaleFactor=-0.5)
            output = servermanager.Fetch(filt)
            product = output.GetPointData().GetArray(td.BASE_NAME)
            if product is None or td.array_tuples(product) != td.expected_product(-0.5):
                failures.append("the autoloaded filter did not compute the product")

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("autoload (%s): all checks passed" % expectation)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
