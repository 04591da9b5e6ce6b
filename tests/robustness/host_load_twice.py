"""pvpython: load the plug-in twice in one session, by the same path and by
another path to the same file, on the client and on the server side, and
use the filter after every load.

Usage: pvpython host_load_twice.py <path to Dilatrix.so> <scratch dir>
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import host_common as hc  # noqa: E402
from paraview import servermanager  # noqa: E402
from paraview.simple import Delete, LoadPlugin  # noqa: E402

plugin, scratch = os.path.abspath(sys.argv[1]), sys.argv[2]
failures = []

# A second path to the same library: a symbolic link in the scratch folder.
link = os.path.join(scratch, "again", "Dilatrix.so")
os.makedirs(os.path.dirname(link), exist_ok=True)
if os.path.lexists(link):
    os.remove(link)
os.symlink(plugin, link)

source, last = hc.make_source()
loads = [(plugin, False), (plugin, False), (plugin, True), (link, False), (link, True)]
for step, (path, remote) in enumerate(loads):
    LoadPlugin(path, remote=remote, ns=globals())
    if "Dilatrix" not in globals():
        failures.append("load %d (%s): no Dilatrix function" % (step, path))
        continue
    filt = Dilatrix(Input=last)  # noqa: F821 (defined by LoadPlugin)
    filt.VectorField = ["POINTS", hc.SELECTED]
    filt.ScaleFactor = -0.25 * (step + 1)
    hc.check_product(failures, last, filt, -0.25 * (step + 1), "load %d" % step)
    Delete(filt)

# The proxy definition must be there exactly once.
definitions = servermanager.ProxyManager().GetProxyDefinitionManager()
count = 0
iterator = definitions.NewSingleGroupIterator("filters")
iterator.InitTraversal()
while not iterator.IsDoneWithTraversal():
    count += iterator.GetProxyName() == "Dilatrix"
    iterator.GoToNextItem()
if count != 1:
    failures.append("%d definitions of the Dilatrix proxy" % count)

hc.finish(failures, "plug-in loaded %d times, filter correct after each" % len(loads))
