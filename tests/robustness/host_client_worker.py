"""pvpython client of the disconnect test.

Usage: pvpython host_client_worker.py <port> <path to Dilatrix.so> busy|check|keep

busy: connect, load the plug-in on the server, and update the filter with
changing factors without end, printing WORKING after the first checked
update; the test kills it in the middle of that work.
check: connect, load the plug-in, check the product for several factors,
disconnect and exit.
keep: connect, load the plug-in, print READY and wait for a line on
standard input; then check the product as "check" does and exit.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import host_common as hc  # noqa: E402
import paraview.simple  # noqa: E402
from paraview.simple import Connect, Disconnect, LoadPlugin  # noqa: E402

port, plugin, mode = int(sys.argv[1]), sys.argv[2], sys.argv[3]
failures = []
Connect("127.0.0.1", port)
try:
    LoadPlugin(plugin, remote=True, ns=globals())
except RuntimeError:
    # On a server shared by several clients, a client before this one may
    # have loaded the plug-in already: the server then refuses to load it
    # again, and the proxy definition comes from the server itself.
    # Connect() made a function for every definition the server had.
    if not hasattr(paraview.simple, "Dilatrix"):
        raise
    Dilatrix = paraview.simple.Dilatrix
source, last = hc.make_source(extent=12 if mode == "busy" else 4)
filt = Dilatrix(Input=last, VectorField=["POINTS", hc.SELECTED])  # noqa: F821

if mode == "busy":
    filt.ScaleFactor = 0.5
    hc.check_product(failures, last, filt, 0.5, "busy client")
    hc.finish(failures, "busy client checked once")
    print("WORKING", flush=True)
    step = 0
    while True:
        step += 1
        filt.ScaleFactor = ((step % 21) - 10) / 10.0
        filt.UpdatePipeline()
else:
    if mode == "keep":
        print("READY", flush=True)
        sys.stdin.readline()
    for factor in (1.0, -0.5, 0.0, 3.0):
        filt.ScaleFactor = factor
        hc.check_product(failures, last, filt, factor, "new client, factor %g" % factor)
    Disconnect()
    hc.finish(failures, "%s client used the filter" % ("new" if mode == "check" else "kept"))
