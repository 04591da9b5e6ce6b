"""ParaView macro: one cycle of a Dilatrix mode shape on the animation scene.

Add it once with Macros > Import new macro... (ParaView copies it into your
macro folder and lists it in the Macros menu and toolbar). Select a Dilatrix
filter in the Pipeline Browser and run the macro: it gives the filter's
Scale Factor an animation track with a Sinusoid keyframe, so that the factor
is sin(2 pi t), and sets the scene to that one cycle, t from 0 to 1 in
FRAMES frames. Press Play to see the mode swing between -1 and 1.

When the filter has no scene yet (no Warp By Vector or other filter of
the user's takes its product's vectors, and no scene of this macro follows
it), the macro first builds in the active render view the scene
scripts/animate draws, with the animation tool installed beside the
plug-in (share/dilatrix/animation), of four filters named after the
filter animated, each one a user can also take from the Filters menu.
As scripts/animate does, Mode Shape Surface ("... surface") takes the
surface of the filter's input once, at rest (at the time step the view
is at, where the input has several), and marks there the points the
arrows stand on; a Dilatrix filter of its own on that surface ("... on
surface") follows the filter's Scale Factor through a property link
(Tools > Manage Links), so that a frame moves a surface and not the whole
solid. On it: the model warped by the product at a deformation scale of
its own (the largest displacement a tenth of the model's diagonal; the
compiled Warp By Vector, "... warped"), arrows on the marked points (Mode
Shape Arrows, "... arrows"), both coloured by the product's magnitude
under a legend that
keeps the product's stored range (the envelope of the whole cycle) on
every frame, a caption ("... caption"), and the camera looking at the model from the
isometric corner, fitted to the model at rest and at both extremes. The
filter and what lies upstream of it are hidden in that view. Where the
product is used already, the scene is the user's and only the track is
added.

When no Dilatrix filter is selected and the pipeline holds exactly one, that
one is taken. Running the macro again resets the track of the same filter
instead of adding another, and builds no second scene. What it did, or why
it did nothing, is written to the Output Messages window (to the terminal
in pvpython).
"""

# The macro's text runs in the user's Python shell, whose names may stand
# for other things than Python's own (after `from numpy import *`, any, all,
# sum and max are numpy's): the macro calls those through builtins.
import builtins
import inspect
import os
import sys
import time

from paraview import servermanager, simple
from vtkmodules.vtkCommonCore import vtkOutputWindow

# 24 steps of 1/24: frames 6 and 18 are the extremes +1 and -1, and the last
# frame, t = 1, is the first one again.
FRAMES = 25
PROPERTY = "ScaleFactor"
PREFIX = "AnimateModeShape: "
# The animation tool, from the folder of the loaded Dilatrix plug-in
# (<prefix>/lib/paraview-X.Y/plugins/Dilatrix) in the build tree and in an
# installed one.
TOOL_FROM_PLUGIN = os.path.join("..", "..", "..", "..", "share", "dilatrix", "animation")
TOOL_MODULES = ("camera_fit", "mode_cycle", "mode_scene", "plugins", "preparation", "reading", "time_steps")
# Warp By Vector and its compiled form: a scene of the user's warps by the
# filter's product.
WARPS = ("WarpVector", "DilatrixWarpVector")
# vtkSMLink's update directions: the linked property that is read, and the
# one that is set to it.
LINK_INPUT, LINK_OUTPUT = 1, 2


def is_dilatrix(proxy):
    return proxy is not None and proxy.GetXMLGroup() == "filters" and proxy.GetXMLName() == "Dilatrix"


def pipeline_name(proxy):
    for (name, _), source in simple.GetSources().items():
        if source == proxy:
            return name
    return "Dilatrix"


def chosen_filter():
    """The Dilatrix filter to animate and None, or None and why there is none."""
    # A scene's own Dilatrix filter stands for the filter it follows.
    leaders = {f: leader for leader, followed in scale_factor_links() for f in followed}
    active = simple.GetActiveSource()
    active = leaders.get(active, active)
    if is_dilatrix(active):
        return active, None
    filters = [source for source in simple.GetSources().values() if is_dilatrix(source) and source not in leaders]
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


# The scene ---------------------------------------------------------------


def input_proxies(proxy):
    """The server-manager proxies feeding `proxy` through its input properties."""
    found = []
    properties = proxy.SMProxy.NewPropertyIterator()
    properties.Begin()
    while not properties.IsAtEnd():
        prop = properties.GetProperty()
        if prop.IsA("vtkSMInputProperty"):
            found.extend(prop.GetProxy(i) for i in range(prop.GetNumberOfProxies()) if prop.GetProxy(i))
        properties.Next()
    return found


def upstream(proxy):
    """The pipeline objects `proxy` is made from, nearest first."""
    seen, order, todo = set(), [], [proxy.SMProxy]
    while todo:
        for sm in input_proxies(servermanager._getPyProxy(todo.pop(0))):
            if sm.GetGlobalID() not in seen:
                seen.add(sm.GetGlobalID())
                order.append(servermanager._getPyProxy(sm))
                todo.append(sm)
    return order


def downstream(proxy):
    """The pipeline objects made from `proxy`, directly or through others."""
    sources = list(simple.GetSources().values())
    reached, order = {proxy.SMProxy.GetGlobalID()}, []
    grew = True
    while grew:
        grew = False
        for source in sources:
            ident = source.SMProxy.GetGlobalID()
            if ident not in reached and builtins.any(sm.GetGlobalID() in reached for sm in input_proxies(source)):
                reached.add(ident)
                order.append(source)
                grew = True
    return order


def selected_arrays(proxy):
    """Names of the arrays `proxy` has selected for processing (its input
    array properties: Vectors of Warp By Vector, Orientation Array of
    Glyph and the like)."""
    names = []
    properties = proxy.SMProxy.NewPropertyIterator()
    properties.Begin()
    while not properties.IsAtEnd():
        prop = properties.GetProperty()
        if prop.IsA("vtkSMStringVectorProperty"):
            domains = prop.NewDomainIterator()
            domains.Begin()
            while not domains.IsAtEnd():
                if domains.GetDomain().IsA("vtkSMArrayListDomain"):
                    names.extend(prop.GetElement(i) for i in range(prop.GetNumberOfElements()))
                    break
                domains.Next()
        properties.Next()
    return names


def scene_in_use(dilatrix, product):
    """The filters downstream of `dilatrix` that warp by its product or take
    its vectors otherwise: a scene the user has built."""
    return [p for p in downstream(dilatrix) if p.GetXMLName() in WARPS or product in selected_arrays(p)]


def scale_factor_links():
    """(filter, the filters whose Scale Factor a property link sets to its
    own) for each such link among the pipeline's filters: the Dilatrix
    filters of the scenes this macro built follow the filter animated. A
    link keeps a filter deleted since then, which does not count."""
    manager = servermanager.ProxyManager().SMProxyManager
    registered = {source.SMProxy.GetGlobalID(): source for source in simple.GetSources().values()}
    found = []
    for index in range(manager.GetNumberOfLinks()):
        link = manager.GetRegisteredLink(manager.GetLinkName(index))
        if link is None or not link.IsA("vtkSMPropertyLink"):
            continue
        ends = {LINK_INPUT: [], LINK_OUTPUT: []}
        for i in range(link.GetNumberOfLinkedObjects()):
            proxy = link.GetLinkedProxy(i)
            if proxy is not None and proxy.GetGlobalID() in registered and link.GetLinkedPropertyName(i) == PROPERTY \
                    and link.GetLinkedObjectDirection(i) in ends:
                ends[link.GetLinkedObjectDirection(i)].append(registered[proxy.GetGlobalID()])
        found.extend((leader, ends[LINK_OUTPUT]) for leader in ends[LINK_INPUT] if ends[LINK_OUTPUT])
    return found


def followers(dilatrix):
    """The filters whose Scale Factor follows `dilatrix`'s."""
    return [f for leader, followed in scale_factor_links() if leader == dilatrix for f in followed]


def follow_scale_factor(dilatrix, followers):
    """Links the Scale Factor of each of `followers` to `dilatrix`'s, one
    way: the track and the Properties panel set the filter's, and the link
    sets the followers' to it. The link's name, as Tools > Manage Links
    lists it."""
    name = "%s scene %s" % (pipeline_name(dilatrix), PROPERTY)
    link = servermanager.vtkSMPropertyLink()
    link.AddLinkedProperty(dilatrix.SMProxy, PROPERTY, LINK_INPUT)
    for follower in followers:
        link.AddLinkedProperty(follower.SMProxy, PROPERTY, LINK_OUTPUT)
        follower.ScaleFactor = dilatrix.ScaleFactor
    # A link of that name left by a scene deleted since is replaced.
    servermanager.ProxyManager().UnRegisterLink(name)
    servermanager.ProxyManager().RegisterLink(name, link)
    return name


def companion_loaded(tool):
    """Loads the companion plug-in (DilatrixWarp, whose compiled filters
    build the scene) from beside the Dilatrix plug-in where it is not
    loaded yet, here and on the server of a remote session; None, or why it
    is not there."""
    plugins = tool["plugins"]
    if plugins.constructor("ModeShapeSurface") is not None:
        return None
    places = []
    for path in plugin_files():
        place = os.path.join(os.path.dirname(os.path.dirname(path)), plugins.COMPANION)
        if place not in places:
            places.append(place)
    found = next((place for place in places if os.path.isfile(place)), None)
    if found is None:
        return "the plug-in DilatrixWarp, whose filters build the scene, is not loaded, and there is none at %s" % (
            " or ".join(places) or "the Dilatrix plug-in's folder")
    try:
        servermanager.LoadPlugin(found, remote=False)
        if servermanager.ActiveConnection.IsRemote():
            servermanager.LoadPlugin(found, remote=True)
    except RuntimeError as problem:
        return "ParaView could not load %s (%s)" % (found, problem)
    if plugins.constructor("ModeShapeSurface") is None:
        return "%s loaded, but it offers no Mode Shape Surface filter" % found
    return None


def plugin_files():
    """Files of the Dilatrix plug-ins loaded in this process, from ParaView's plug-in tracker."""
    from paraview.modules.vtkRemotingCore import vtkPVPluginTracker

    tracker = vtkPVPluginTracker.GetInstance()
    return [tracker.GetPluginFileName(i) for i in range(tracker.GetNumberOfPlugins())
            if tracker.GetPluginLoaded(i) and tracker.GetPluginName(i) == "Dilatrix"
            and tracker.GetPluginFileName(i)]


def animation_tool():
    """The animation tool's modules beside the loaded plug-in, and None; or
    None and why they are not there."""
    files = plugin_files()
    if not files:
        return None, "this client has loaded no Dilatrix plug-in file of its own, so the animation tool beside it " \
            "is unknown"
    folders = []
    for path in files:
        for place in (os.path.abspath(path), os.path.realpath(path)):
            folder = os.path.normpath(os.path.join(os.path.dirname(place), TOOL_FROM_PLUGIN))
            if folder not in folders:
                folders.append(folder)
    for folder in folders:
        if builtins.all(os.path.isfile(os.path.join(folder, name + ".py")) for name in TOOL_MODULES):
            try:
                return load_tool(folder), None
            except ImportError as problem:
                return None, "the animation tool at %s does not load here (%s)" % (folder, problem)
    return None, "no animation tool at %s (beside the plug-in %s)" % (folders[0], files[0])


def load_tool(folder):
    """Imports the animation tool's modules from `folder`, leaving no
    compiled caches there."""
    if folder not in sys.path:
        sys.path.insert(0, folder)
    writing = sys.dont_write_bytecode
    sys.dont_write_bytecode = True
    try:
        import importlib
        modules = {name: importlib.import_module(name) for name in TOOL_MODULES}
    finally:
        sys.dont_write_bytecode = writing
    return modules


def render_view():
    """The active render view (made when there is no view at all), and None;
    or None and why it will not do."""
    view = simple.GetActiveView()
    if view is None:
        view = simple.GetActiveViewOrCreate("RenderView")
    if view.GetXMLName() != "RenderView":
        return None, "the active view is a %s, not a render view: make a render view active and run the " \
            "macro again for the scene" % view.GetXMLLabel()
    return view, None


def view_name(view):
    return view.SMProxy.GetSessionProxyManager().GetProxyName("views", view.SMProxy) or view.GetXMLLabel()


def hide_upstream(dilatrix, view):
    """Hides the filter and what it is made from in `view`; their names."""
    hidden = []
    for proxy in [dilatrix] + upstream(dilatrix):
        shown = servermanager.GetRepresentation(proxy, view)
        if shown is not None and shown.Visibility:
            simple.Hide(proxy, view)
            hidden.append(pipeline_name(proxy))
    return hidden


def surface_product(dilatrix, source, tool):
    """A Dilatrix filter of the same array on the surface of `source`
    (`dilatrix`'s input, at the time step the view is at where it has
    several), with the arrows' points marked, as scripts/animate takes them
    (Mode Shape Surface), and that surface."""
    array = dilatrix.VectorField[1]
    surface = tool["preparation"].mode_surface(source, array)
    product = tool["mode_scene"].product_of(surface, array, False)
    product.UpdatePipeline()
    return product, surface


def at_rest(source):
    """Turns off the Apply Displacements of the readers `source` is made
    from (ParaView's Exodus readers move the points by a displacement-named
    array by default, which would show the model moved by the mode at
    rest, under the scene's warp or the user's); the lines that say so."""
    lines = []
    for proxy in [source] + upstream(source):
        if "ApplyDisplacements" in proxy.ListProperties() and proxy.ApplyDisplacements:
            proxy.ApplyDisplacements = 0
            lines.append("  %s's Apply Displacements turned off: the model at rest is drawn at rest, moved by "
                         "the mode only as the factor swings" % pipeline_name(proxy))
    return lines


def current_step(source, time_steps, now=None):
    """Where `source` is made from a reader of several time steps (one mode
    each, say): that reader, the number of the step at time `now` (counted
    from 1; by default the step the view is at) and the steps' time values;
    else None."""
    for proxy in [source] + upstream(source):
        steps = time_steps.values(proxy)
        if len(steps) > 1:
            now = simple.GetTimeKeeper().Time if now is None else now
            # A reader gives the step at or before the time asked for.
            number = builtins.max([1] + [k for k, value in enumerate(steps, 1) if value <= now])
            return proxy, number, steps
    return None


def next_step_scene(dilatrix, built, tool):
    """Where the scene `built` (the filters following `dilatrix`'s Scale
    Factor) holds one time step of several: the time of the next one (after
    the last, the first again) and the number of the step it held, its
    scene's filters deleted to be built anew at that step; else None."""
    surface = built[0].Input
    surface = getattr(surface[0] if isinstance(surface, servermanager.InputProperty) else surface, "Proxy", surface)
    if surface.GetXMLName() != "DilatrixModeSurface" or not surface.IgnorePipelineTime:
        return None
    stepped = current_step(dilatrix.Input, tool["time_steps"], surface.ForcedTime)
    if stepped is None:
        return None
    _, number, steps = stepped
    scene = [p for p in downstream(surface) if p != dilatrix] + [surface]
    caption = simple.FindSource("%s caption" % pipeline_name(dilatrix))
    # The scene's last filters first: none is deleted while another takes it.
    for proxy in reversed(sorted(scene, key=lambda p: len(upstream(p)))):
        simple.Delete(proxy)
    if caption is not None:
        simple.Delete(caption)
    return steps[number % len(steps)], number


def build_scene(dilatrix, view, tool, at=None):
    """Builds scripts/animate's scene of `dilatrix` in `view`, at the time
    step at time `at` where its input has several (by default the one the
    view is at); the lines that say what it holds."""
    camera_fit, mode_cycle, mode_scene = tool["camera_fit"], tool["mode_cycle"], tool["mode_scene"]
    preparation, reading, time_steps = tool["preparation"], tool["reading"], tool["time_steps"]
    start = time.perf_counter()
    array = dilatrix.VectorField[1]
    name = preparation.base_name(array)
    source = dilatrix.Input
    stepped = current_step(source, time_steps, at)
    if stepped is not None:
        # The scene's time drives the factor only: the scene's surface
        # holds the input at the step the view was at.
        reader, number, steps = stepped
        source.UpdatePipeline(steps[number - 1])
    else:
        source.UpdatePipeline()
    defaults = inspect.signature(mode_cycle.run_cycle).parameters
    label = reading.mode_label(source, array)
    if stepped is not None:
        label = label or time_steps.label(source, number, len(steps), steps[number - 1])
    deformation = preparation.deformation_scale(source, array)
    arrows = preparation.arrow_scale(source, array)
    hidden = hide_upstream(dilatrix, view)

    # The scene makes the colour map follow the data on every frame, a
    # check of scripts/animate's. Here the map keeps its mode (ParaView's
    # default grows it on Apply only): the product's stored ranges are the
    # envelope of the whole cycle, so it shows that range from the start.
    lut = simple.GetColorTransferFunction(name)
    rescale_mode = lut.GetProperty("AutomaticRescaleRangeMode").GetData()
    product, surface = surface_product(dilatrix, source, tool)
    scene = mode_scene.Scene(source, product, array, False, defaults["opacity"].default, defaults["outline"].default,
                             deformation, label, view=view, still_parts=preparation.still_parts(surface, source))
    lut.AutomaticRescaleRangeMode = rescale_mode
    owner = pipeline_name(dilatrix)
    # Four filters and the caption, named after the filter animated.
    for proxy, what in [(surface, "surface"), (product, "on surface"), (scene.warp, "warped"),
                        (scene.arrows, "arrows"), (scene.caption, "caption")]:
        simple.RenameSource("%s %s" % (owner, what), proxy)
    scene.caption.Text = "\n".join(["%s x sin(2 pi t)" % array] + ([label] if label else [])
                                   + ["deformation x %.3g" % deformation])

    # The scene places the legend for scripts/animate's pictures; in a view
    # of any size it stays whole where ParaView places it, in the corner of
    # the strip the camera keeps clear.
    simple.GetScalarBar(lut, view).WindowLocation = "Lower Right Corner"
    scene.fit_camera(*camera_fit.VIEWS[camera_fit.DEFAULT_VIEW], arrows)
    # The fit swung the scene's own filter; from here on it follows the user's.
    link = follow_scale_factor(dilatrix, [product])
    # paraview.simple resets the camera on a process's first Render(),
    # which would fit the model at rest and lose this fit.
    simple._DisableFirstRenderCameraReset()
    scene.surface.RescaleTransferFunctionToDataRange(False, False)
    simple.SetActiveView(view)
    # The Properties panel shows the user's filter again, not the scene's last.
    simple.SetActiveSource(dilatrix)
    simple.Render(view)
    seconds = time.perf_counter() - start

    legend = [lut.RGBPoints[0], lut.RGBPoints[-4]]
    size = preparation.diagonal(source)
    largest = source.PointData[array].GetRange(-1)[1]
    lines = [
        "built the scene of %s's product '%s' in %s (%.2f s):" % (
            owner, name, view_name(view), seconds),
        "  the surface of %s's input taken once, at rest (%d points), by Mode Shape Surface '%s surface', under "
        "Dilatrix '%s on surface', whose Scale Factor follows %s's (property link '%s')" % (
            owner, product.GetDataInformation().GetNumberOfPoints(), owner, owner, owner, link),
        "  %s '%s %s' at deformation scale x %.3g (the largest displacement, %.6g, shown as %g "
        "of the model's diagonal, %.6g)" % (scene.warp.GetXMLLabel(), owner, "warped", deformation, largest,
                                            preparation.DEFORMATION_SHARE, size),
        "  arrows (Mode Shape Arrows '%s arrows', scale x %.3g: the longest %g of the diagonal) on %d points of "
        "the surface chosen at rest, moving with it" % (
            owner, arrows, preparation.ARROW_SHARE, scene.arrow_points.GetDataInformation().GetNumberOfPoints()),
        "  coloured by the magnitude of '%s'; the legend keeps [%.6g, %.6g], the range of the whole cycle" % (
            name, legend[0], legend[1]),
        "  camera %s, fitted to the model at rest and at both extremes" % camera_fit.DEFAULT_VIEW,
    ]
    if stepped is not None:
        lines.append("  held at time step %d of %d (time %.6g) of %s by '%s surface' (its Ignore Pipeline Time and "
                     "Forced Time), whatever the scene's time; run the macro again for time step %d" % (
                         number, len(steps), steps[number - 1], pipeline_name(reader), owner,
                         number % len(steps) + 1))
    if label:
        lines.append("  caption: %s, %s" % (array, label))
    if hidden:
        lines.append("  hidden in this view: %s" % ", ".join(hidden))
    lines.append(cache_geometry(scene, view))
    return lines


def cache_geometry(scene, view):
    """The line on ParaView's Cache Geometry For Animation, left as the user
    has it: with it on, Play draws from the second cycle on the frames the
    view kept from the first instead of bringing the filters and the view's
    surface up to date (1.6 times the frame rate on a million points, where
    drawing the translucent surface is the rest of a frame),
    but it is one switch for every view and scene, the frames take memory
    until the scene changes, and while it is on a frame drawn from the
    cache leaves the filters' data, which the Information panel and scripts
    read, as it was."""
    settings = simple.GetSettingsProxy("GeneralSettings")
    # Each frame counted whole: the kept frames share the surface's cells
    # and the arrays that do not move, about a third less on the plate.
    drawn = (servermanager.GetRepresentation(proxy, view).GetRepresentedDataInformation().GetMemorySize()
             for proxy in (scene.warp, scene.arrows))
    kept = FRAMES * builtins.sum(drawn) / 1024.0
    where = "Edit > Settings > General > Cache Geometry For Animation"
    if settings.CacheGeometryForAnimation:
        return "  %s is on: from the second cycle on, Play draws the %d frames kept (up to about %.0f MiB)" % (
            where, FRAMES, kept)
    return "  for a faster second cycle, turn on %s: Play then draws the %d frames kept from the first " \
        "(up to about %.0f MiB)" % (where, FRAMES, kept)


def scene_lines(dilatrix):
    """Builds the scene when the filter's product is not in use yet; what
    the macro did about the scene, in lines, and whether they tell why it
    built none though it would have."""
    array = dilatrix.VectorField[1] if len(dilatrix.VectorField) > 1 else ""
    owner = pipeline_name(dilatrix)
    if not array:
        return ["built no scene: %s scales no array (choose its Vector Field)" % owner], True
    # The filter names its product after the array, up to its last '['.
    name = array[:array.rfind("[")].rstrip() if "[" in array else array
    built = followers(dilatrix)
    at = None
    if built:
        tool, _ = animation_tool()
        moved = next_step_scene(dilatrix, built, tool) if tool is not None else None
        if moved is None:
            return ["%s's scene is built already (%s follow%s its Scale Factor): the scene is left as it is" % (
                owner, ", ".join("'%s'" % pipeline_name(p) for p in built), "s" if len(built) == 1 else "")], False
        at = moved[0]
    users = scene_in_use(dilatrix, name)
    if users:
        return ["%s already use%s %s's product '%s': the scene is left as it is" % (
            ", ".join("'%s' (%s)" % (pipeline_name(p), p.SMProxy.GetXMLLabel()) for p in users),
            "s" if len(users) == 1 else "", owner, name)], False
    tool, why = animation_tool()
    if tool is None:
        return ["built no scene: %s" % why], True
    why = companion_loaded(tool)
    if why is not None:
        return ["built no scene: %s" % why], True
    view, why = render_view()
    if view is None:
        return ["built no scene: %s" % why], True
    lines = build_scene(dilatrix, view, tool, at)
    if at is not None:
        lines[1:1] = ["  in place of the scene of time step %d, which the macro run again replaced" % moved[1]]
    return lines, False


def main():
    dilatrix, problem = chosen_filter()
    if dilatrix is None:
        # An error message opens the desktop client's Output Messages window.
        vtkOutputWindow.GetInstance().DisplayErrorText(PREFIX + "nothing animated: %s.\n" % problem)
        return
    rested = at_rest(dilatrix.Input)
    lines, missed = scene_lines(dilatrix)
    lines[1:1] = rested
    text = "\n".join([PREFIX + lines[0]] + lines[1:])
    if missed:
        # A warning opens the Output Messages window too.
        vtkOutputWindow.GetInstance().DisplayWarningText(text + "\n")
    else:
        print(text)
    what = animate(dilatrix)
    print(
        PREFIX + "%s Sinusoid track on %s's Scale Factor (factor = sin(2 pi t)); "
        "the scene runs t = 0 to 1 in %d frames. Press Play." % (what, pipeline_name(dilatrix), FRAMES)
    )


main()
