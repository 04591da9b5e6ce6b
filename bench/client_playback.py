"""Frames per second of the macro's scene played in the desktop client: a benchmark.

Run under a display (animation/run_headless.py gives a private one):

    python3 animation/run_headless.py python3 bench/client_playback.py \\
        --plugin .../Dilatrix.so [--warp-plugin .../DilatrixWarp.so] [--before OLD_MACRO.py] \\
        [--points 1e6] [--cycles 2]

It writes the sample plate (demo/vibrating_plate.py, mode shape "disp [2]")
with about that many points once, then starts the real client (paraview)
once per variant, back to back, each on the same file: the client opens
the plate, applies Dilatrix, runs the shipped macro
(plugin/macros/AnimateModeShape.py) as the Macros menu runs it, and plays
the scene with the toolbar's Play button, `--cycles` times. The variants:

- "before" (with --before): that macro file instead of the shipped one, the
  Dilatrix plug-in alone loaded, as it used to run;
- "Warp By Vector": the shipped macro, the Dilatrix plug-in alone loaded,
  so that it falls back to ParaView's Warp By Vector;
- "compiled": the shipped macro with the compiled Warp By Vector's plug-in
  loaded as well (the default plug-in folder beside Dilatrix's);
- "compiled, cache": the same with Edit > Settings > General > Cache
  Geometry For Animation turned on, as the macro's last line suggests.

Each client reports, per cycle, frames per second (the frames of the
cycle over the time from its first tick to its end), and milliseconds per
frame of each stage as the client's own objects time them: Dilatrix, the
warp, the arrows (their algorithms' start and end events), the drawing
(the render window's), and the rest (ParaView gathering what it shows of
the data, the view's update and delivery, with the scene on the solid the
view's surface of it, the cache, the toolbar); and its resident memory
after the cycle. This process prints the table, with each variant's frame rate as a
ratio to the first variant's. Nothing here is judged or timed by a test.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

# The client runs this file as its start-up script without a __file__; it
# needs neither folder there.
HERE = os.path.dirname(os.path.abspath(__file__)) if "__file__" in globals() else os.getcwd()
ROOT = os.path.dirname(HERE)
CONFIG = "DILATRIX_PLAYBACK_CONFIG"
MODE_SHAPE = "disp [2]"
# A client's start, the macro's scene and its cycles on 4e6 points take
# some minutes without the cache.
CLIENT_TIMEOUT = 1800


# In the client ---------------------------------------------------------


def play_in_client(config):
    """The client's part: the plate, Dilatrix, the macro, then timers on the
    scene's objects; the Play button is pressed by the test playback."""
    import contextlib
    import io

    from paraview import simple

    view = simple.GetActiveViewOrCreate("RenderView")
    plate = simple.XMLUnstructuredGridReader(registrationName="plate.vtu", FileName=[config["plate"]])
    dilatrix = simple.Dilatrix(registrationName="Mode", Input=plate, VectorField=["POINTS", MODE_SHAPE])
    simple.Show(dilatrix, view)
    simple.ResetCamera(view)
    simple.Render(view)
    simple.SetActiveSource(dilatrix)

    said = io.StringIO()
    start = time.perf_counter()
    with contextlib.redirect_stdout(said):
        # As the Macros menu runs a macro: the file as a script of its own.
        with open(config["macro"]) as f:
            exec(compile(f.read(), config["macro"], "exec"), {"__name__": "__main__"})
    macro_seconds = time.perf_counter() - start

    if "cache" in config:
        settings = simple.GetSettingsProxy("GeneralSettings")
        settings.CacheGeometryForAnimation = int(config["cache"])
    simple.Render(view)

    events = []

    def timed(obj, name):
        def seen(_, event):
            events.append((name, event, time.perf_counter()))
        for event in ("StartEvent", "EndEvent"):
            obj.AddObserver(event, seen)

    # The scene's own Dilatrix on the surface, where the macro made one.
    timed((simple.FindSource("Mode on surface") or dilatrix).GetClientSideObject(), "filter")
    for name, label in (("warp", "Mode warped"), ("arrows", "Mode arrows")):
        source = simple.FindSource(label)
        if source is not None:
            timed(source.GetClientSideObject(), name)
    timed(view.GetRenderWindow(), "drawing")
    scene = simple.GetAnimationScene()
    ticks = []
    cycles = []

    def tick(obj, _):
        ticks.append((obj.GetAnimationTime(), time.perf_counter()))

    def started(*_):
        cycles.append({"start": time.perf_counter()})

    def ended(*_):
        cycles[-1]["end"] = time.perf_counter()
        cycles[-1]["rss_mib"] = resident_mib()
        report(config, said.getvalue(), macro_seconds, ticks, cycles, events)

    player = scene.SMProxy.GetClientSideObject()
    player.AddObserver("AnimationCueTickEvent", tick)
    player.AddObserver("StartAnimationCueEvent", started)
    player.AddObserver("EndAnimationCueEvent", ended)


def resident_mib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def report(config, said, macro_seconds, ticks, cycles, events):
    """Writes what the cycles so far took to the report file."""
    done = []
    for cycle in cycles:
        if "end" not in cycle:
            continue
        inside = [t for t in ticks if cycle["start"] <= t[1] <= cycle["end"]]
        first = inside[0][1] if inside else cycle["start"]
        frames = len(inside)
        stages = {}
        opened = {}
        for name, event, at in events:
            if not cycle["start"] <= at <= cycle["end"]:
                continue
            if event == "StartEvent":
                opened[name] = at
            elif name in opened:
                stages[name] = stages.get(name, 0.0) + at - opened.pop(name)
        # From the first tick's start: the scene's first tick is drawn
        # before its tick event, so the whole cycle is counted.
        seconds = cycle["end"] - cycle["start"]
        stages = {name: 1000.0 * value / frames for name, value in stages.items()} if frames else {}
        stages["rest"] = 1000.0 * seconds / frames - sum(stages.values()) if frames else float("nan")
        done.append({"frames": frames, "seconds": seconds, "fps": frames / seconds if seconds else float("nan"),
                     "times": [t[0] for t in inside], "first_tick_after": first - cycle["start"],
                     "ms_per_frame": stages, "rss_mib": cycle["rss_mib"]})
    with open(config["report"], "w") as f:
        json.dump({"said": said, "macro_seconds": macro_seconds, "cycles": done}, f, indent=1)


# The launcher ----------------------------------------------------------


def write_plate(path, points):
    """The sample plate of about `points` points (two layers of points of
    a 2:1 grid), written by pvpython."""
    import math
    rows = max(2, int(round(math.sqrt(points / 4.0))))
    script = ("import sys; sys.path.insert(0, %r); import vibrating_plate as v; "
              "v.CELLS_X, v.CELLS_Y = %d, %d; v.write_plate(%r)" % (os.path.join(ROOT, "demo"), 2 * rows, rows, path))
    subprocess.run(["pvpython", "--no-mpi", "-c", script], check=True, stdin=subprocess.DEVNULL)
    return (2 * rows + 1) * (rows + 1) * 2


PLAY_EVENTS = """<?xml version="1.0" ?>
<pqevents>
  <pqevent object="pqClientMainWindow" command="process_events" arguments="500" />
%s
  <pqevent object="pqClientMainWindow" command="process_events" arguments="200" />
</pqevents>
"""
PLAY = '  <pqevent object="pqClientMainWindow/VCRToolbar/actionVCRPlay" command="activate" arguments="" />'


def folder_name(variant):
    """A variant's folder: letters, digits and dashes only. The client takes
    --test-script as a list split at commas, so a comma in its path would
    cut it."""
    return "-".join("".join(c if c.isalnum() else " " for c in variant).split())


def run_client(name, plugins, macro, plate, work, cycles, extra):
    """One client: its report, or None when it wrote none."""
    folder = os.path.join(work, folder_name(name))
    os.makedirs(os.path.join(folder, "runtime"), mode=0o700)
    playback = os.path.join(folder, "playback")
    os.makedirs(playback)
    events = os.path.join(folder, "play.xml")
    with open(events, "w") as f:
        f.write(PLAY_EVENTS % "\n".join([PLAY] * cycles))
    config = dict(extra, plate=plate, macro=macro, report=os.path.join(folder, "report.json"))
    with open(os.path.join(folder, "config.json"), "w") as f:
        json.dump(config, f)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=folder, XDG_RUNTIME_DIR=os.path.join(folder, "runtime"),
               PV_PLUGIN_PATH=os.pathsep.join(os.path.dirname(os.path.abspath(p)) for p in plugins))
    env[CONFIG] = os.path.join(folder, "config.json")
    command = ["paraview", "--disable-registry", "--script=" + os.path.abspath(__file__),
               "--test-script=" + events, "--test-directory=" + playback, "--exit"]
    print("== %s: %s" % (name, " ".join(command)), flush=True)
    with open(os.path.join(folder, "paraview.log"), "w") as log:
        client = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                  start_new_session=True)
        try:
            client.wait(timeout=CLIENT_TIMEOUT)
        except subprocess.TimeoutExpired:
            print("   the client did not finish within %d s: stopped" % CLIENT_TIMEOUT)
            client.kill()
            client.wait()
    if not os.path.exists(config["report"]):
        print("   no report (see %s)" % os.path.join(folder, "paraview.log"))
        return None
    with open(config["report"]) as f:
        result = json.load(f)
    for line in result["said"].splitlines():
        print("   | " + line)
    return result


def print_table(results, cycles):
    base = next((r for _, r in results if r and len(r["cycles"]) == cycles), None)
    stages = ("filter", "warp", "arrows", "drawing", "rest")
    print("\n%-24s %5s %6s %8s %7s  %s   %s" % ("variant", "cycle", "frames", "fps", "ratio",
                                              " ".join("%8s" % s for s in stages), "RSS MiB"))
    for name, result in results:
        if not result:
            print("%-24s  (no report)" % name)
            continue
        for index, cycle in enumerate(result["cycles"]):
            ratio = cycle["fps"] / base["cycles"][index]["fps"] if base and index < len(base["cycles"]) else float("nan")
            times = " ".join("%8.1f" % cycle["ms_per_frame"].get(s, 0.0) for s in stages)
            print("%-24s %5d %6d %8.2f %7.2f  %s   %7.0f" % (name, index + 1, cycle["frames"], cycle["fps"], ratio,
                                                          times, cycle["rss_mib"]))
    print("(ms per frame; ratio: frames per second over the first variant's in the same cycle)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plugin", required=True, help="Dilatrix.so")
    parser.add_argument("--warp-plugin", help="DilatrixWarp.so (default: beside the Dilatrix plug-in's folder)")
    parser.add_argument("--macro", default=os.path.join(ROOT, "plugin", "macros", "AnimateModeShape.py"))
    parser.add_argument("--before", help="an earlier macro file, played first as the baseline")
    parser.add_argument("--points", type=float, default=1e6)
    parser.add_argument("--cycles", type=int, default=2)
    parser.add_argument("--keep", help="folder for the plate and the clients' logs (default: a temporary one)")
    args = parser.parse_args()
    warp = args.warp_plugin or os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(args.plugin))),
                                            "DilatrixWarp", "DilatrixWarp.so")
    work = args.keep or tempfile.mkdtemp(prefix="dilatrix-client-playback-")
    os.makedirs(work, exist_ok=True)
    try:
        plate = os.path.join(work, "plate.vtu")
        if not os.path.exists(plate):
            print("writing the plate: about %d points" % write_plate(plate, args.points), flush=True)
        variants = []
        if args.before:
            variants.append(("before", [args.plugin], os.path.abspath(args.before), {}))
        variants.append(("Warp By Vector", [args.plugin], args.macro, {}))
        if os.path.isfile(warp):
            variants.append(("compiled", [args.plugin, warp], args.macro, {}))
            variants.append(("compiled, cache", [args.plugin, warp], args.macro, {"cache": True}))
        else:
            print("no compiled Warp By Vector at %s: its variants are left out" % warp)
        results = []
        for name, plugins, macro, extra in variants:
            for stale in [d for d in os.listdir(work) if d == folder_name(name)]:
                shutil.rmtree(os.path.join(work, stale))
            results.append((name, run_client(name, plugins, macro, plate, work, args.cycles, extra)))
        print_table(results, args.cycles)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    return 0 if all(r for _, r in results) else 1


# The launcher gives the client its configuration; the client runs this
# file as its start-up script.
if os.environ.get(CONFIG):
    with open(os.environ[CONFIG]) as f:
        play_in_client(json.load(f))
elif __name__ == "__main__":
    sys.exit(main())
