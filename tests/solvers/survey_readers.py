"""How this ParaView reads files of modes as time steps: what a tool built on them can rely on.

    pvpython survey_readers.py FILE [FILE ...]

For each file (and for an Exodus file, with the IOSS reader and the
legacy one too): the reader OpenDataFile picks, its properties that move
the points or play modes and their defaults, the time values, and at each
time step the point arrays, the field data and whether the mesh is the
first step's (as the reader gives it, and with the displacements not
applied). Then, in a render view whose time the animation scene moves to
another step, which step a shown reader draws, a reader suppressed from
the time keeper, and a Force Time filter after it. Prints what it finds,
nothing else; exits 1 on a file no reader opens.
"""

import os
import sys

MOVING = ("ApplyDisplacements", "DisplacementMagnitude", "HasModeShapes", "ModeShape", "AnimateVibrations")


def leaves(data):
    """The datasets of a (possibly composite) data object."""
    if not data.IsA("vtkCompositeDataSet"):
        return [data]
    iterator = data.NewIterator()
    found = []
    iterator.InitTraversal()
    while not iterator.IsDoneWithTraversal():
        found.append(iterator.GetCurrentDataObject())
        iterator.GoToNextItem()
    return found


def describe(reader, label):
    from paraview import servermanager
    from vtkmodules.util.numpy_support import vtk_to_numpy
    print("%s: reader %s (%s)" % (label, reader.GetXMLName(), type(reader).__name__))
    for name in MOVING:
        if name in reader.ListProperties():
            print("  property %s = %s (default)" % (name, reader.GetPropertyValue(name)))
    times = list(reader.TimestepValues)
    print("  TimestepValues (%d): %s" % (len(times), ", ".join(repr(t) for t in times)))
    import paraview.simple as simple
    merged = simple.MergeBlocks(Input=reader)
    for applied in ((False, True) if "ApplyDisplacements" in reader.ListProperties() else (None,)):
        if applied is not None:
            reader.ApplyDisplacements = int(applied)
        # With displacements applied, only whether the points move: the
        # arrays are listed once.
        for k, time in enumerate(times or [None] if applied is not True else []):
            reader.UpdatePipeline(time) if time is not None else reader.UpdatePipeline()
            data = servermanager.Fetch(reader)
            # Fetch gathers a partitioned collection (IOSS) as no blocks:
            # the points and arrays are read off it merged.
            merged.UpdatePipeline(time) if time is not None else merged.UpdatePipeline()
            piece = servermanager.Fetch(merged)
            point_data = piece.GetPointData()
            arrays = sorted((point_data.GetArrayName(i), point_data.GetAbstractArray(i).GetNumberOfComponents())
                            for i in range(point_data.GetNumberOfArrays()))
            fields = []
            for where, holder in (("", data), ("(merged) ", piece)) if data.IsA("vtkCompositeDataSet") else (("", data),):
                fd = holder.GetFieldData()
                for i in range(fd.GetNumberOfArrays()):
                    a = fd.GetAbstractArray(i)
                    values = [a.GetValue(j) for j in range(min(a.GetNumberOfTuples(), 3))]
                    fields.append("%s%s[%d tuples] %s" % (where, a.GetName(), a.GetNumberOfTuples(), values))
            print("  step %d (time %r): %s, %d points, point arrays %s; field data: %s"
                  % (k + 1, time, data.GetClassName(), piece.GetNumberOfPoints(), arrays, "; ".join(fields) or "none"))
        if applied is not None or times:
            print("  mesh the same at every step%s: %s" % (
                {True: " with displacements applied", False: " with ApplyDisplacements = 0", None: ""}[applied],
                all_same(merged, times)))
    simple.Delete(merged)


def mode_shapes(reader):
    """The legacy Exodus reader's own way with modes: HasModeShapes takes
    a step by number (ModeShape) instead of by time, and moves the points
    by its displacements times cos(2 pi t), the scene's time t a phase."""
    import paraview.simple as simple
    from paraview import servermanager
    from vtkmodules.util.numpy_support import vtk_to_numpy
    merged = simple.MergeBlocks(Input=reader)
    reader.ApplyDisplacements = 0
    merged.UpdatePipeline(reader.TimestepValues[0])
    rest = vtk_to_numpy(servermanager.Fetch(merged).GetPoints().GetData()).copy()
    reader.ApplyDisplacements = 1
    reader.HasModeShapes = 1
    reader.ModeShape = 2
    reader.UpdatePipelineInformation()
    print("  HasModeShapes = 1, ModeShape = 2: TimestepValues %s, ModeShapesRangeInfo %s" % (
        list(reader.TimestepValues), reader.GetPropertyValue("ModeShapesRangeInfo")))
    for animate in (1, 0):
        reader.AnimateVibrations = animate
        for time in (0.0, 0.25, 0.5):
            merged.UpdatePipeline(time)
            data = servermanager.Fetch(merged)
            disp = vtk_to_numpy(data.GetPointData().GetArray("DISP"))
            moved = vtk_to_numpy(data.GetPoints().GetData()) - rest
            k = abs(disp).max(axis=1).argmax()
            print("    AnimateVibrations %d, time %g: |DISP| largest %.6g; the points moved by %.4g x DISP there"
                  % (animate, time, abs(disp).max(), moved[k] @ disp[k] / (disp[k] @ disp[k])))
    reader.HasModeShapes = 0
    simple.Delete(merged)


def all_same(reader, times):
    from paraview import servermanager
    from vtkmodules.util.numpy_support import vtk_to_numpy
    first = None
    for time in times:
        reader.UpdatePipeline(time)
        points = [vtk_to_numpy(p.GetPoints().GetData()).copy()
                  for p in leaves(servermanager.Fetch(reader)) if p is not None and p.IsA("vtkDataSet")]
        if first is None:
            first = points
        elif len(points) != len(first) or any(a.shape != b.shape or (a != b).any() for a, b in zip(points, first)):
            return False
    return True


def drawn_time(source, view):
    """The time of the data a shown source last produced (for the view's
    render), read off the algorithm itself, which this builtin session holds."""
    from vtkmodules.vtkCommonDataModel import vtkDataObject
    info = source.GetClientSideObject().GetOutputDataObject(0).GetInformation()
    return info.Get(vtkDataObject.DATA_TIME_STEP()) if info.Has(vtkDataObject.DATA_TIME_STEP()) else None


def holding(path):
    """Which step a view draws when the scene's time is at another one."""
    import paraview.simple as simple
    reader = simple.OpenDataFile(path)
    times = list(reader.TimestepValues)
    if len(times) < 3:
        return
    view = simple.CreateRenderView()
    scene = simple.GetAnimationScene()
    keeper = simple.GetTimeKeeper()
    scene.UpdateAnimationUsingDataTimeSteps()
    simple.Show(reader, view)
    held = simple.ForceTime(Input=reader, ForcedTime=times[1], IgnorePipelineTime=1)
    simple.Show(held, view)
    print("%s, holding step 2 (time %r) while the scene plays:" % (os.path.basename(path), times[1]))
    for time in (times[0], times[2]):
        scene.AnimationTime = time
        simple.Render(view)
        print("  scene at %r (view time %r): the reader gave time %r, ForceTime(ForcedTime=step 2, "
              "IgnorePipelineTime=1) gave %r" % (time, view.ViewTime, drawn_time(reader, view),
                                                 drawn_time(held, view)))
    before = list(keeper.TimestepValues)
    keeper.SuppressedTimeSources.append(reader)
    keeper.SuppressedTimeSources.append(held)
    after = list(keeper.TimestepValues)
    scene.AnimationTime = times[2]
    simple.Render(view)
    print("  the reader suppressed (TimeKeeper.SuppressedTimeSources): the keeper's time steps %d -> %d; "
          "scene at %r: the reader gave %r" % (len(before), len(after), times[2], drawn_time(reader, view)))
    reader.UpdatePipeline(times[1])
    print("  reader.UpdatePipeline(step 2), then a render at scene time %r: the reader's output is at %r "
          "(a representation that already drew this scene time keeps what it drew)" % (
        times[2], (simple.Render(view), drawn_time(reader, view))[1]))
    for source in (held, reader):
        simple.Delete(source)
    simple.Delete(view)


def main():
    if len(sys.argv) < 2:
        print("error: name one file or more (an .xdmf, .e, .pvd file of modes as time steps)")
        return 2
    import paraview.simple as simple
    status = 0
    for path in [os.path.abspath(p) for p in sys.argv[1:]]:
        reader = simple.OpenDataFile(path)
        if reader is None:
            print("%s: no reader takes it" % path)
            status = 1
            continue
        describe(reader, os.path.basename(path))
        simple.Delete(reader)
        if path.endswith((".e", ".exo")):
            for name in ("IOSSReader", "ExodusIIReader"):
                other = getattr(simple, name)(FileName=[path])
                describe(other, "%s as %s" % (os.path.basename(path), name))
                if "HasModeShapes" in other.ListProperties():
                    mode_shapes(other)
                simple.Delete(other)
        holding(path)
    return status


if __name__ == "__main__":
    status = main()
    sys.stdout.flush()
    if status:
        sys.exit(status)
