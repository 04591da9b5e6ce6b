"""Starts the ParaView host processes for one host-mode test and judges them.

    host_launch.py client-server --pvpython P --pvserver S --plugin D --work W
    host_launch.py distributed --pvbatch B --mpiexec M --plugin D --work W
    host_launch.py desktop --paraview G --plugin D --work W
    host_launch.py desktop-animation --paraview G --plugin D --macros M --work W
        [--ccx C --examples E --reader-plugin R]

Run by pvpython (its Python sees the system's packages, which the desktop
test needs for grabbing the screen). Every child process is started here,
waited for with a deadline, and stopped by its own process id if it
overstays. Servers listen on every interface and cannot be told otherwise,
so the client-server and distributed tests re-run themselves inside a
private network namespace with only loopback up, where the test has the
rights. The client-server test gives its server a random connect-id, has
a client with another id turned away first, and runs the pipeline a second
time over a reverse connection (the client waits, pvserver connects to it).
The desktop animation test runs the shipped macro on a scene the user has
built (a warped plate), or, given the solver, on a cantilever it has just
solved, where the macro builds the scene itself.
"""

import argparse
import json
import math
import os
import random
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from process_control import (LineReader, child_environment, free_port,  # noqa: E402
                             reenter_in_private_network, start, stop)

RUNNER = os.path.join(HERE, "run_pipeline.py")

# Set in the environment of the copy of this script that runs inside the
# private network namespace, so that it does not try to enter another.
NETNS_MARK = "DILATRIX_TEST_PRIVATE_NETNS"

# Upper bounds for the steps; generous, as a 2-core machine running other
# tests in parallel is slow, but finite.
PIPELINE_TIMEOUT = 240
SERVER_READY_TIMEOUT = 60
SHUTDOWN_TIMEOUT = 30
DESKTOP_READY_TIMEOUT = 180


def log(message):
    print("[host_launch] " + message, flush=True)


def run(command, name, timeout=PIPELINE_TIMEOUT, env=None):
    """Runs `command` to completion within `timeout` seconds, echoing its
    output; returns its exit status (None when it had to be stopped)."""
    log("running %s: %s" % (name, " ".join(command)))
    process = subprocess.Popen(
        command, stdin=subprocess.DEVNULL, env=child_environment() if env is None else env, start_new_session=True
    )
    try:
        status = process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        log("%s did not finish within %d s" % (name, timeout))
        stop(process, SHUTDOWN_TIMEOUT, log)
        return None
    log("%s exited with %d" % (name, status))
    return status


def enter_private_network(args):
    """Re-runs this script in a private network namespace; its exit status,
    or None in that copy and where no namespace can be made."""
    command = [args.interpreter, os.path.abspath(__file__)] + sys.argv[1:]
    return reenter_in_private_network(NETNS_MARK, command, 3 * PIPELINE_TIMEOUT, log)


def load(path):
    """A run summary; a run that wrote none stands as a failed, empty one."""
    if not os.path.exists(path):
        return {"mode": os.path.basename(path), "cases": [], "failures": ["no summary written"]}
    with open(path) as f:
        return json.load(f)


def compare_summaries(reference, other):
    """The differences between two run summaries, as messages."""
    problems = []
    if reference["failures"] or other["failures"]:
        problems.append("a run reported failures (see above)")
    ref_cases = {c["label"]: c for c in reference["cases"]}
    other_cases = {c["label"]: c for c in other["cases"]}
    if sorted(ref_cases) != sorted(other_cases):
        problems.append("cases differ: %r vs %r" % (sorted(ref_cases), sorted(other_cases)))
    for label in sorted(set(ref_cases) & set(other_cases)):
        a, b = ref_cases[label], other_cases[label]
        for key in ("arrays", "active", "points", "product", "envelope"):
            if a.get(key) != b.get(key):
                shown = (a.get(key), b.get(key)) if key != "product" else ("...", "...")
                problems.append(
                    "%s: %s differs between %s and %s: %r vs %r"
                    % (label, key, reference["mode"], other["mode"], shown[0], shown[1])
                )
    return problems


def verdict(problems, what):
    for p in problems:
        log("FAILED: " + p)
    log("%s: %s" % (what, "passed" if not problems else "%d problem(s)" % len(problems)))
    return 0 if not problems else 1


def wait_for_server_end(server):
    """A bounded wait for a pvserver whose client left: one started without
    --multi-clients ends then. One still running is only noted; the
    caller stops it."""
    try:
        server.wait(timeout=SHUTDOWN_TIMEOUT)
    except subprocess.TimeoutExpired:
        log("pvserver still running after the client left")


def without_sanitizer_runtime():
    """The children's environment without the sanitizer runtime that
    scripts/test preloads into the host programs. For the refusal check's
    server and client, which load no code of ours: under that runtime
    ParaView 5.13's pvserver dies while it reports the refusal, and its
    client, cut off in the handshake, aborts instead of being refused."""
    env = child_environment()
    env.pop("LD_PRELOAD", None)
    return env


def start_server_with_id(args, connect_id, label, env=None):
    """A pvserver on a port the system picks, admitting `connect_id`:
    (process, output reader, port), port None when it never reported one."""
    # Port 0: the system picks a free port, and the server reports it.
    server = start([args.pvserver, "--server-port=0", "--connect-id=" + connect_id, "--disable-registry"],
                   env=env)
    log("started %s (pid %d)" % (label, server.pid))
    reader = LineReader(server.stdout, os.path.join(args.work, label.replace(" ", "-") + ".log"), echo=True)
    ready = reader.wait_for(r"Accepting connection\(s\): \S+:(\d+)", SERVER_READY_TIMEOUT)
    return server, reader, ready.group(1) if ready else None


def wrong_connect_id_refused(args, connect_id):
    """A client with another connect-id than its server's must be turned
    away; the problems seen. The server is one of its own: what pvserver
    does after refusing is its own affair (with AddressSanitizer's runtime
    loaded it dies reporting the refusal, reading memory it never set, and
    on ParaView 5.13 takes the client down with it, so neither gets that
    runtime: neither loads the plug-in)."""
    server, server_output, port = start_server_with_id(
        args, connect_id, "pvserver for a wrong connect-id", env=without_sanitizer_runtime())
    try:
        if port is None:
            return ["pvserver did not report its port within %d s" % SERVER_READY_TIMEOUT]
        return refused_client(args, port, connect_id, server_output)
    finally:
        stop(server, SHUTDOWN_TIMEOUT, log)


def refused_client(args, port, connect_id, server_output):
    """Runs a client with another connect-id against the server on `port`."""
    other_id = str(int(connect_id) % (2**31 - 1) + 1)
    attempt = [
        args.pvpython,
        "--connect-id=" + other_id,
        "-c",
        "import sys\n"
        "from paraview import simple\n"
        "sys.exit(0 if simple.Connect('127.0.0.1', %s, timeout=30) is None else 3)\n" % port,
    ]
    problems = []
    if run(attempt, "pvpython client with a wrong connect-id", env=without_sanitizer_runtime()) != 0:
        problems.append("a client with a wrong connect-id was not refused")
    if not server_output.wait_for("Client and server connection ids do not match", SERVER_READY_TIMEOUT):
        problems.append("pvserver did not report the wrong connect-id")
    return problems


def reverse_connection(args, summary_path):
    """The pipeline over a reverse connection: the client waits on a port
    with a connect-id, pvserver is started with --reverse-connection and
    connects to it. Returns the problems seen."""
    port = str(free_port())
    connect_id = str(random.randint(1, 2**31 - 1))
    client = start(
        [args.pvpython, "--connect-id=" + connect_id, RUNNER, "--plugin", args.plugin,
         "--summary", summary_path, "--reverse-port", port]
    )
    log("started the waiting pvpython client (pid %d) on port %s" % (client.pid, port))
    problems = []
    try:
        client_output = LineReader(client.stdout, os.path.join(args.work, "reverse-client.log"), echo=True)
        if not client_output.wait_for(r"Accepting connection\(s\): \S+:%s" % port, SERVER_READY_TIMEOUT):
            return ["the client did not wait on port %s within %d s" % (port, SERVER_READY_TIMEOUT)]
        server = start(
            [args.pvserver, "--reverse-connection", "--client-host=127.0.0.1", "--server-port=" + port,
             "--connect-id=" + connect_id, "--disable-registry"]
        )
        log("started pvserver --reverse-connection (pid %d)" % server.pid)
        try:
            LineReader(server.stdout, os.path.join(args.work, "reverse-pvserver.log"), echo=True)
            try:
                status = client.wait(timeout=PIPELINE_TIMEOUT)
            except subprocess.TimeoutExpired:
                status = None
            log("reverse-connection client exited with %r" % status)
            if status != 0:
                problems.append("the reverse-connection run failed")
            wait_for_server_end(server)
        finally:
            stop(server, SHUTDOWN_TIMEOUT, log)
    finally:
        stop(client, SHUTDOWN_TIMEOUT, log)
    return problems


def client_server(args):
    status = enter_private_network(args)
    if status is not None:
        return status

    os.makedirs(args.work, exist_ok=True)
    builtin_json = os.path.join(args.work, "builtin.json")
    remote_json = os.path.join(args.work, "client-server.json")
    reverse_json = os.path.join(args.work, "reverse-connection.json")
    for stale in (builtin_json, remote_json, reverse_json):
        if os.path.exists(stale):
            os.remove(stale)

    # A failing reference run is reported, but the remote runs still go
    # ahead so that one test run shows how all modes fare.
    reference = [args.pvpython, RUNNER, "--plugin", args.plugin, "--summary", builtin_json]
    problems = []
    if run(reference, "builtin pvpython") != 0:
        problems.append("the builtin reference run failed")

    connect_id = str(random.randint(1, 2**31 - 1))
    problems.extend(wrong_connect_id_refused(args, connect_id))
    server, reader, port = start_server_with_id(args, connect_id, "pvserver")
    try:
        if port is None:
            problems.append("pvserver did not report its port within %d s" % SERVER_READY_TIMEOUT)
            return verdict(problems, "client-server")
        client = [
            args.pvpython,
            "--connect-id=" + connect_id,
            RUNNER,
            "--plugin",
            args.plugin,
            "--summary",
            remote_json,
            "--server",
            "127.0.0.1:" + port,
        ]
        if run(client, "pvpython client") != 0:
            problems.append("the client-server run failed")
        wait_for_server_end(server)
    finally:
        stop(server, SHUTDOWN_TIMEOUT, log)

    problems.extend(reverse_connection(args, reverse_json))
    builtin = load(builtin_json)
    problems.extend(compare_summaries(builtin, load(remote_json)))
    problems.extend(compare_summaries(builtin, load(reverse_json)))
    return verdict(problems, "client-server")


def distributed(args):
    status = enter_private_network(args)
    if status is not None:
        return status

    os.makedirs(args.work, exist_ok=True)
    serial_json = os.path.join(args.work, "serial.json")
    ranks_json = os.path.join(args.work, "distributed.json")
    for stale in (serial_json, ranks_json):
        if os.path.exists(stale):
            os.remove(stale)

    problems = []
    if run([args.pvbatch, RUNNER, "--plugin", args.plugin, "--summary", serial_json], "serial pvbatch") != 0:
        problems.append("the serial reference run failed")

    env = child_environment()
    if os.geteuid() == 0:
        # OpenMPI refuses to run as root unless told that this is intended.
        env.update(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
    command = [
        args.mpiexec,
        "-n",
        str(args.ranks),
        # More ranks than cores (some machines have 2).
        "--oversubscribe",
        args.pvbatch,
        "--mpi",
        RUNNER,
        "--plugin",
        args.plugin,
        "--summary",
        ranks_json,
        "--ranks",
        str(args.ranks),
    ]
    if run(command, "mpiexec pvbatch", env=env) != 0:
        problems.append("the distributed run failed")
    return verdict(problems + compare_summaries(load(serial_json), load(ranks_json)), "distributed")


# Lines of the desktop client's output that mean something went wrong; the
# help collection's registration reports its trouble in such lines.
DESKTOP_ERROR = re.compile(r"error|fail|cannot|critical|warning|traceback|exception", re.IGNORECASE)


def wait_for_directory(path, process, timeout):
    """True once `path` exists; False if `process` ends or time runs out."""
    deadline = time.monotonic() + timeout
    while not os.path.isdir(path):
        if process.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def grab_screen(path):
    """Saves the X screen, cropped to what the windows cover, as PNG."""
    from PIL import ImageGrab

    image = ImageGrab.grab(xdisplay=os.environ.get("DISPLAY"))
    covered = image.convert("L").point(lambda v: 255 if v else 0).getbbox()
    (image.crop(covered) if covered else image).save(path)
    log("screenshot saved: " + path)


def distinct_colours(path):
    from PIL import Image

    colours = Image.open(path).convert("RGB").getcolors(maxcolors=1 << 24)
    return len(colours) if colours else 0


def desktop_environment(args, work, report_path, plugins=None):
    """The environment of a desktop client that keeps everything it writes
    (settings, imported macros) in `work` and loads the plug-in (or the
    `plugins`) at start-up."""
    env = child_environment()
    env.update(
        {
            "QT_QPA_PLATFORM": "xcb",
            "PV_PLUGIN_PATH": os.pathsep.join(os.path.dirname(os.path.abspath(p)) for p in plugins or [args.plugin]),
            "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
            "HOME": work,
            "DILATRIX_DESKTOP_REPORT": report_path,
            "DILATRIX_DESKTOP_SCRIPTS": HERE,
        }
    )
    return env


def desktop_output_problems(log_path):
    """The lines of a desktop client's output that report trouble."""
    with open(log_path) as f:
        return ["client output: " + line.strip() for line in f if DESKTOP_ERROR.search(line)]


def help_session_leftovers(work, temp):
    """What of the plug-in's help outlived a desktop client that kept its
    settings under `work` and its temporary files in `temp`: the collection's
    file, and a start page stored in the settings."""
    found = ["left behind: " + name for name in sorted(os.listdir(temp)) if re.fullmatch(r"Dilatrix-.*\.qch", name)]
    for folder, _, files in os.walk(os.path.join(work, ".config")):
        for name in files:
            with open(os.path.join(folder, name), errors="replace") as f:
                found += ["left in %s: %s" % (name, line.strip()) for line in f if "HelpWindow.Dilatrix" in line]
    return found


def desktop(args):
    work = os.path.abspath(args.work)
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(os.path.join(work, "runtime"), mode=0o700)
    report_path = os.path.join(work, "desktop-report.json")
    # The test directory is a folder of its own: ParaView 5.13, started with
    # --disable-registry, keeps what it writes beside it.
    playback = os.path.join(work, "playback")
    os.makedirs(playback)
    # What the playback shows, in order: the marker directory it creates
    # (in the test directory) once the view is up, and the screenshot taken of it.
    shots = [
        (os.path.join(playback, "panel-shown"), os.path.join(work, "dilatrix-desktop.png")),
        (os.path.join(playback, "help-shown"), os.path.join(work, "dilatrix-help.png")),
    ]
    log_path = os.path.join(work, "paraview.log")

    env = desktop_environment(args, work, report_path)
    # The client's temporary files, where the test can look for what stays.
    temp = os.path.join(work, "tmp")
    os.makedirs(temp)
    env["TMPDIR"] = temp
    command = [
        args.paraview,
        "--disable-registry",
        "--script=" + os.path.join(HERE, "desktop_apply.py"),
        "--test-script=" + os.path.join(HERE, "desktop_menu.xml"),
        "--test-directory=" + playback,
        "--exit",
    ]
    log("running paraview: " + " ".join(command))
    client = subprocess.Popen(
        command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True
    )
    problems = []
    try:
        reader = LineReader(client.stdout, log_path, echo=True)
        for marker, screenshot in shots:
            if not wait_for_directory(marker, client, DESKTOP_READY_TIMEOUT):
                problems.append("the client never showed %s" % os.path.basename(marker))
                break
            time.sleep(1.5)  # let the window finish painting
            grab_screen(screenshot)
        try:
            status = client.wait(timeout=DESKTOP_READY_TIMEOUT)
        except subprocess.TimeoutExpired:
            status = None
            problems.append("paraview did not exit after its test playback")
        reader.thread.join(timeout=SHUTDOWN_TIMEOUT)
    finally:
        stop(client, SHUTDOWN_TIMEOUT, log)

    if status != 0:
        problems.append("paraview exited with %r (its playback or start-up failed)" % status)
    if os.path.exists(report_path):
        report = load(report_path)
        problems.extend(report["failures"])
        log("start-up script checked %d case(s)" % len(report["cases"]))
    else:
        problems.append("the start-up script wrote no report")
    problems.extend(desktop_output_problems(log_path))
    problems.extend(help_session_leftovers(work, temp))
    for _, screenshot in shots:
        if os.path.exists(screenshot) and distinct_colours(screenshot) < 16:
            problems.append("%s is blank" % screenshot)
    return verdict(problems, "desktop")


# What the animation playback does: the probe runs at these frames of the
# macro's 25-frame cycle over [0, 1] (see desktop_animation.xml).
ANIMATION_FRAMES = 25
PROBED_FRAMES = [0, 3, 6, 18]
# The keyframes the macro must leave on the track: factor = sin(2 pi t).
SINUSOID_TRACK = [
    {"time": 0.0, "interpolation": "Sinusoid", "values": [1.0], "phase": 0.0, "frequency": 1.0, "offset": 0.0},
    {"time": 1.0, "values": [0.0]},
]
# Where the legend is drawn and the model moves, as (left, top, right,
# bottom) fractions of the picture. The start-up script puts the user's
# legend across the top and keeps the plate below it; the macro's scene, as
# scripts/animate's, keeps a strip on the right for it (mode_cycle.LEGEND_BOX).
LAYOUTS = {
    "user": {"legend": (0.0, 0.0, 1.0, 0.25), "model": (0.0, 0.25, 1.0, 1.0)},
    "macro": {"legend": (0.84, 0.0, 1.0, 1.0), "model": (0.0, 0.0, 0.84, 1.0)},
}
# The macro's scene shows the largest displacement and the longest arrow
# as this share of the model's diagonal, looking from the +x, +y, +z corner.
DEFORMATION_SHARE = 0.1
ARROW_SHARE = 0.1
ISOMETRIC = ([-1.0, -1.0, -1.0], [0.0, 0.0, 1.0])
GROW_ON_APPLY = "Grow and update on 'Apply'"
# The cantilever the solved case animates, and its mode.
SOLVED_DECK = "beamf"
SOLVED_ARRAY = "DISP [2]"


def close_values(a, b, relative=0.0, absolute=0.0):
    """True when two numbers, or two lists of numbers, agree."""
    a, b = (a, b) if isinstance(a, list) else ([a], [b])
    return len(a) == len(b) and all(math.isclose(x, y, rel_tol=relative, abs_tol=absolute) for x, y in zip(a, b))


def keyframe_mismatch(found, expected):
    """What differs between a probed keyframe and the expected one, or None."""
    for key, value in expected.items():
        have = found.get(key)
        if isinstance(value, str):
            same = have == value
        else:
            same = have is not None and close_values(have, value, absolute=1e-12)
        if not same:
            return "%s is %r, expected %r" % (key, have, value)
    return None


def animation_record_problems(record):
    """What a probe record shows wrong about the track, the scene, the factor
    and the legend at its time."""
    problems = []
    where = "step %d (t=%.6g)" % (record["step"], record["time"])
    tracks = record["tracks"]
    if len(tracks) != 1:
        problems.append("%s: %d Scale Factor tracks, expected one" % (where, len(tracks)))
    elif len(tracks[0]) != len(SINUSOID_TRACK):
        problems.append("%s: the track has %d keyframes, expected %d" % (where, len(tracks[0]), len(SINUSOID_TRACK)))
    else:
        for index, (found, expected) in enumerate(zip(tracks[0], SINUSOID_TRACK)):
            mismatch = keyframe_mismatch(found, expected)
            if mismatch:
                problems.append("%s: keyframe %d: %s" % (where, index, mismatch))
    scene = record["scene"]
    if (scene["mode"], scene["start"], scene["end"], scene["frames"]) != ("Sequence", 0.0, 1.0, ANIMATION_FRAMES):
        problems.append("%s: scene is %r, expected Sequence over [0, 1] in %d frames" % (where, scene, ANIMATION_FRAMES))
    expected_time = PROBED_FRAMES[record["step"]] / (ANIMATION_FRAMES - 1.0)
    if abs(record["time"] - expected_time) > 1e-9:
        problems.append("%s: time %r, expected %r" % (where, record["time"], expected_time))
    expected_factor = math.sin(2 * math.pi * record["time"])
    if abs(record["factor"] - expected_factor) > 1e-9:
        problems.append("%s: factor %r, expected sin(2 pi t) = %r" % (where, record["factor"], expected_factor))
    # The filter's envelope: magnitudes from 0 to the input's largest.
    envelope = [0.0, record["input_norm"][1]]
    if not close_values(record["legend"], envelope, relative=1e-9):
        problems.append("%s: legend %r, expected the envelope %r" % (where, record["legend"], envelope))
    return problems


def users_scene_problems(record):
    """The user's warped plate, as the start-up script built it: the macro
    added no warp or arrows of its own."""
    where = "step %d" % record["step"]
    found = ([w["name"] for w in record["warps"]], [a["name"] for a in record["arrows"]], record["followers"])
    if found != (["Warped"], [], []):
        return ["%s: warps %r, arrows %r downstream of the filter and %r following it, expected the user's warp "
                "alone" % ((where,) + found)]
    return []


def unit(vector):
    norm = math.sqrt(sum(v * v for v in vector))
    return [v / norm for v in vector]


def macro_scene_problems(record):
    """The scene the macro built on the solved beam: one warp at the
    automatic scale, its arrows, both coloured by the product, nothing
    undeformed shown, the legend at ParaView's default range mode, the
    camera isometric."""
    problems = []
    where = "step %d" % record["step"]
    product = record["product"]
    bounds = record["input_bounds"]
    diagonal = math.sqrt(sum((bounds[2 * a + 1] - bounds[2 * a]) ** 2 for a in range(3)))
    largest = record["input_norm"][1]
    # The scene's Dilatrix filter, on the surface.
    if len(record["followers"]) != 1:
        problems.append("%s: %r follow the filter's Scale Factor, expected the scene's Dilatrix filter" % (
            where, record["followers"]))
    for kind, share, arrays in (("warps", DEFORMATION_SHARE, "vectors"), ("arrows", ARROW_SHARE, "arrays")):
        found = record[kind]
        if len(found) != 1:
            problems.append("%s: %d %s drawn, expected one" % (where, len(found), kind))
            continue
        shown, scale = found[0], share * diagonal / largest
        selected = shown[arrays] if kind == "warps" else shown[arrays][0]
        if selected != ["POINTS", product] or (kind == "arrows" and shown[arrays][1] != ["POINTS", product]):
            problems.append("%s: %s takes %r, expected %r" % (where, shown["name"], shown[arrays], product))
        if not close_values(shown["scale"], scale, relative=1e-9):
            problems.append("%s: %s at x %r, expected x %r (%g of the diagonal %g over the largest magnitude %g)" % (
                where, shown["name"], shown["scale"], scale, share, diagonal, largest))
        if not shown["shown"] or shown["shown"]["colour"] != ["POINTS", product]:
            problems.append("%s: %s is drawn as %r, expected coloured by %r" % (
                where, shown["name"], shown["shown"], product))
    if record["shown_undeformed"]:
        problems.append("%s: %r still drawn undeformed in the scene" % (where, record["shown_undeformed"]))
    if record["legend_mode"] != GROW_ON_APPLY:
        problems.append("%s: the colour map's range mode is %r, expected %r" % (
            where, record["legend_mode"], GROW_ON_APPLY))
    camera = record["camera"]
    direction = unit([f - p for f, p in zip(camera["focal_point"], camera["position"])])
    if not close_values(direction + unit(camera["view_up"]), unit(ISOMETRIC[0]) + ISOMETRIC[1], absolute=1e-9):
        problems.append("%s: the camera looks along %r, up %r, not isometric" % (where, direction, camera["view_up"]))
    return problems


def picture_problems(records, layout):
    """The probe's pictures: not blank, the legend strip the same in all and
    not empty, the model's part different between any two times whose
    factors differ; in the macro's scene also the model inside the picture
    (its border the background colour all round) and covering a share of it."""
    from PIL import Image, ImageChops

    problems = []
    images = []
    for record in records:
        if not os.path.exists(record["picture"]):
            problems.append("no picture %s" % record["picture"])
            return problems
        image = Image.open(record["picture"]).convert("RGB")
        if list(image.size) != record["picture_size"]:
            problems.append("%s is %r, expected %r" % (record["picture"], image.size, record["picture_size"]))
            return problems
        if distinct_colours(record["picture"]) < 16:
            problems.append("%s is blank" % record["picture"])
        images.append(image)
    width, height = images[0].size

    def box(fractions):
        return (int(fractions[0] * width), int(fractions[1] * height), int(fractions[2] * width),
                int(fractions[3] * height))
    strip, model = box(LAYOUTS[layout]["legend"]), box(LAYOUTS[layout]["model"])

    def changed_pixels(a, b, part):
        difference = ImageChops.difference(a.crop(part), b.crop(part)).convert("L")
        return sum(difference.point(lambda v: 255 if v else 0).histogram()[255:])

    background = images[0].getpixel((0, 0))

    def covered(image, part):
        return sum(1 for pixel in image.crop(part).getdata() if pixel != background)

    legend_pixels = covered(images[0], strip)
    if legend_pixels < 2000:
        problems.append("the legend strip of %s holds only %d pixels" % (records[0]["picture"], legend_pixels))
    area = (model[2] - model[0]) * (model[3] - model[1])
    least_change = 0.02 * area
    if layout == "macro":
        border = [(x, y) for x in range(width) for y in (0, 1, height - 2, height - 1)] + \
            [(x, y) for y in range(height) for x in (0, 1, width - 2, width - 1)]
        shares = []
        for record, image in zip(records, images):
            cut = sum(1 for point in border if image.getpixel(point) != background)
            if cut:
                problems.append("%s: %d pixels of the picture's border are not the background: the model "
                                "runs out of the picture" % (os.path.basename(record["picture"]), cut))
            shares.append(covered(image, model) / area)
        log("share of the model's part the model covers: %s" % ", ".join("%.3f" % s for s in shares))
        if min(shares) < 0.01:
            problems.append("the model covers only %.4f of the model's part of a picture" % min(shares))
        # A slender beam covers a small part of the picture: what moves is
        # judged against what it covers.
        least_change = 0.2 * min(shares) * area
    for i in range(len(images)):
        for j in range(i + 1, len(images)):
            pair = "%s and %s" % (os.path.basename(records[i]["picture"]), os.path.basename(records[j]["picture"]))
            legend_changes = changed_pixels(images[i], images[j], strip)
            if legend_changes:
                problems.append("the legend differs between %s in %d pixels" % (pair, legend_changes))
            if records[i]["factor"] == records[j]["factor"]:
                continue
            model_changes = changed_pixels(images[i], images[j], model)
            log("%s: %d of %d pixels of the model's part differ" % (pair, model_changes, area))
            if model_changes < least_change:
                problems.append("the deformation hardly differs between %s (%d pixels)" % (pair, model_changes))
    return problems


def solve_beam(args, work):
    """Solves the solver's cantilever example with its displacements written
    to the result file; the file's path, or None."""
    sys.path.insert(0, os.path.join(os.path.dirname(HERE), "reader"))
    from solver_cases import SOLVE_TIMEOUT, changed_deck, deck_text

    text = changed_deck(deck_text(args.examples, SOLVED_DECK), {"output": ["*NODE FILE", "U"]})
    with open(os.path.join(work, "beam.inp"), "w") as deck:
        deck.write(text)
    log("solving the solver's example %s into %s" % (SOLVED_DECK, work))
    with open(os.path.join(work, "beam.log"), "w") as output:
        solved = subprocess.run([args.ccx, "-i", "beam"], cwd=work, stdin=subprocess.DEVNULL, stdout=output,
                                stderr=subprocess.STDOUT, env=dict(child_environment(), OMP_NUM_THREADS="1"),
                                timeout=SOLVE_TIMEOUT)
    frd = os.path.join(work, "beam.frd")
    return frd if solved.returncode == 0 and os.path.isfile(frd) else None


def desktop_animation(args):
    """The shipped macro in the real client: imported through the Macros
    menu, run twice on a selected filter, the scene stepped with the VCR
    buttons; the probe macro's records and pictures are judged here. On the
    user's warped plate the macro only adds the track; on the solved beam,
    with nothing downstream of the filter, it builds the scene."""
    work = os.path.abspath(args.work)
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(os.path.join(work, "runtime"), mode=0o700)
    solved = bool(args.ccx)
    plugins = [args.plugin]
    extra = {}
    if solved:
        if not (args.examples and args.reader_plugin):
            log("--ccx needs --examples and --reader-plugin")
            return 1
        frd = solve_beam(args, work)
        if frd is None:
            return verdict(["the solver did not solve %s (see %s/beam.log)" % (SOLVED_DECK, work)],
                           "desktop animation")
        plugins.append(args.reader_plugin)
        extra["DILATRIX_DESKTOP_FRD"] = frd
    # The probe is in the client's macro folder before it starts; the macro
    # under test is not, it must come in through the import. ParaView 5.11
    # keeps macros under $HOME/.config/ParaView/Macros; 5.13, started with
    # --disable-registry, in Macros beside its test directory, which is
    # therefore a folder of its own inside `work`.
    for user_macros in (os.path.join(work, ".config", "ParaView", "Macros"), os.path.join(work, "Macros")):
        os.makedirs(user_macros)
        shutil.copy(os.path.join(HERE, "DilatrixAnimationProbe.py"), user_macros)
    playback = os.path.join(work, "playback")
    os.makedirs(playback)
    report_path = os.path.join(work, "animation-report.jsonl")
    log_path = os.path.join(work, "paraview.log")
    command = [
        args.paraview,
        "--disable-registry",
        "--script=" + os.path.join(HERE, "desktop_animation_setup.py"),
        "--test-script=" + os.path.join(HERE, "desktop_animation.xml"),
        "--test-directory=" + playback,
        "--data-directory=" + os.path.abspath(args.macros),
        "--exit",
    ]
    log("running paraview: " + " ".join(command))
    env = desktop_environment(args, work, report_path, plugins)
    env.update(extra)
    client = start(command, env=env)
    problems = []
    try:
        reader = LineReader(client.stdout, log_path, echo=True)
        try:
            status = client.wait(timeout=DESKTOP_READY_TIMEOUT)
        except subprocess.TimeoutExpired:
            status = None
            problems.append("paraview did not finish its playback within %d s" % DESKTOP_READY_TIMEOUT)
        reader.thread.join(timeout=SHUTDOWN_TIMEOUT)
    finally:
        stop(client, SHUTDOWN_TIMEOUT, log)

    if status != 0:
        problems.append("paraview exited with %r (its playback or start-up failed)" % status)
    problems.extend(desktop_output_problems(log_path))
    output = reader.text()
    if solved:
        product = SOLVED_ARRAY[:SOLVED_ARRAY.rfind("[")].rstrip()
        messages = ["AnimateModeShape: built the scene of Mode's product '%s'" % product,
                    "AnimateModeShape: Mode's scene is built already ('Mode on surface' follows its Scale "
                    "Factor): the scene is left as it is"]
    else:
        messages = ["AnimateModeShape: 'Warped' (Warp By Vector) already uses Mode's product 'mode': the scene is "
                    "left as it is"]
    messages += ["AnimateModeShape: added a Sinusoid track on Mode's Scale Factor",
                 "AnimateModeShape: reset the existing Sinusoid track on Mode's Scale Factor"]
    for message in messages:
        if message not in output:
            problems.append("the client never said %r" % message)
    records = []
    if os.path.exists(report_path):
        with open(report_path) as f:
            records = [json.loads(line) for line in f]
    if len(records) != len(PROBED_FRAMES):
        problems.append("the probe ran %d times, expected %d" % (len(records), len(PROBED_FRAMES)))
    else:
        for record in records:
            problems.extend(animation_record_problems(record))
            problems.extend(macro_scene_problems(record) if solved else users_scene_problems(record))
        cameras = [record["camera"] for record in records]
        if any(camera != cameras[0] for camera in cameras):
            problems.append("the camera moves during the cycle: %r" % cameras)
        problems.extend(picture_problems(records, "macro" if solved else "user"))
    return verdict(problems, "desktop animation" + (" of the solved beam" if solved else ""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["client-server", "distributed", "desktop", "desktop-animation"])
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--work", required=True, help="directory for logs, summaries and artefacts")
    parser.add_argument("--interpreter", help="the Python that runs this script")
    parser.add_argument("--pvpython")
    parser.add_argument("--pvserver")
    parser.add_argument("--pvbatch")
    parser.add_argument("--mpiexec")
    parser.add_argument("--ranks", type=int, default=3)
    parser.add_argument("--paraview")
    parser.add_argument("--macros", help="folder holding the shipped macros")
    parser.add_argument("--ccx", help="the CalculiX solver: animate a beam it solves")
    parser.add_argument("--examples", help="the solver's example decks")
    parser.add_argument("--reader-plugin", help="DilatrixFrdReader.so, which opens the solver's results")
    args = parser.parse_args()
    if not os.path.isfile(args.plugin):
        log("no plug-in at " + args.plugin)
        return 1
    modes = {
        "client-server": client_server,
        "distributed": distributed,
        "desktop": desktop,
        "desktop-animation": desktop_animation,
    }
    return modes[args.mode](args)


if __name__ == "__main__":
    sys.exit(main())
