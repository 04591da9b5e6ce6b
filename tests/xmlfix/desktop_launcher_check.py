"""Run by the desktop client started through dilatrix-paraview
(paraview --script=THIS --exit): is the plug-in there without loading it,
and does an appended file read? The client passes a script no arguments,
so the file to read and the answer's file come in the environment."""

import os

import paraview.simple
from paraview.simple import OpenDataFile

reader = OpenDataFile(os.environ["DILATRIX_LAUNCHER_READ"])
reader.UpdatePipeline()
with open(os.environ["DILATRIX_LAUNCHER_ANSWER"], "w") as answer:
    answer.write("RESULT desktop plugin %s points %d\n" % (
        "loaded" if hasattr(paraview.simple, "Dilatrix") else "missing",
        reader.GetDataInformation().GetNumberOfPoints()))
