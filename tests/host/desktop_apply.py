# Start-up script of the desktop client (paraview --script=...). The client
# runs it as a string, so its paths come from the environment that
# host_launch.py sets. The plug-in is not loaded here: the client must have
# loaded it at start-up from PV_PLUGIN_PATH.

import json
import os
import sys

sys.path.insert(0, os.environ["DILATRIX_DESKTOP_SCRIPTS"])

from paraview import simple  # noqa: E402

import dilatrix_pipeline  # noqa: E402


def _check_and_show():
    checks = dilatrix_pipeline.Checks("desktop client")
    summaries = []
    if checks.expect(hasattr(simple, "Dilatrix"), "Dilatrix offered at start-up without LoadPlugin"):
        for case in dilatrix_pipeline.CASES:
            case_checks = dilatrix_pipeline.Checks("desktop client, " + case["label"])
            summaries.append(dilatrix_pipeline.run_case(case, case_checks, client_copy_keeps_ranges=True))
            checks.failures.extend(case_checks.failures)
        # Leave one applied filter in view; the input stays the active
        # source, for the menu playback to apply a second one to it.
        upstream = dilatrix_pipeline.build_input()
        shown = dilatrix_pipeline.apply_filter(upstream, dilatrix_pipeline.CASES[0])
        simple.Show(shown)
        simple.ResetCamera()
        simple.Render()
        simple.SetActiveSource(upstream)
    with open(os.environ["DILATRIX_DESKTOP_REPORT"], "w") as out:
        json.dump({"cases": summaries, "failures": checks.failures}, out)


_check_and_show()
