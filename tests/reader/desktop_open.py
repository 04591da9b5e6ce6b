"""Start-up script of the desktop client in Reader.SolverCases.desktop.

Opens DILATRIX_FRD_FILE with OpenDataFile, the reader factory the file
dialog uses, in the client itself; shows it in the render view, colours it
by DISP [2] and saves a screenshot; writes what it saw as JSON to
DILATRIX_FRD_SUMMARY for the launcher to judge.
"""

import json
import os

from paraview.simple import ColorBy, GetActiveViewOrCreate, OpenDataFile, Render, ResetCamera, SaveScreenshot, Show

path = os.environ["DILATRIX_FRD_FILE"]
summary = {"file": path}
try:
    reader = OpenDataFile(path)
    summary["reader"] = reader.GetXMLName() if reader else None
    if reader:
        reader.UpdatePipeline()
        info = reader.GetDataInformation()
        summary["points"] = info.GetNumberOfPoints()
        summary["cells"] = info.GetNumberOfCells()
        arrays = info.GetPointDataInformation()
        summary["point_arrays"] = [arrays.GetArrayInformation(i).GetName() for i in range(arrays.GetNumberOfArrays())]
        fields = info.GetFieldDataInformation()
        frequency = fields.GetArrayInformation("Frequency")
        summary["frequency_range"] = list(frequency.GetComponentRange(0)) if frequency else None
        view = GetActiveViewOrCreate("RenderView")
        shown = Show(reader, view)
        ColorBy(shown, ("POINTS", "DISP [2]", "Magnitude"))
        ResetCamera(view)
        Render(view)
        picture = os.path.join(os.path.dirname(os.environ["DILATRIX_FRD_SUMMARY"]), "frd-desktop.png")
        SaveScreenshot(picture, view, ImageResolution=[800, 600])
        summary["picture"] = picture
except Exception as error:  # reported to the launcher, which fails the test
    summary["error"] = repr(error)
with open(os.environ["DILATRIX_FRD_SUMMARY"], "w") as f:
    json.dump(summary, f)
