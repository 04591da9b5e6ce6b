"""Starts the ParaView host processes for one host-mode test and judges them.

    host_launch.py client-server --pvpython P --pvserver S --plugin D --work W
    host_launch.py distributed --pvbatch B --mpiexec M --plugin D --work W
    host_launch.py desktop --paraview G --plugin D --work W

Run by pvpython (its Python sees the system's packages, which the desktop
test needs for grabbing the screen). Every child process is started here,
waited for with a deadline, and stopped by its own process id if it
overstays. Servers listen on every interface and cannot be told otherwise,
so the client-server and distributed tests re-run themselves inside a
private network namespace with only loopback up, where the test has the
rights; the client-server test also gives its server a random connect-id.
"""

import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from process_control import (LineReader, child_environment,  # noqa: E402
                             reenter_in_private_network, stop)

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
        command, env=child_environment() if env is None else env, start_new_session=True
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


def client_server(args):
    status = enter_private_network(args)
    if status is not None:
        return status

    os.makedirs(args.work, exist_ok=True)
    builtin_json = os.path.join(args.work, "builtin.json")
    remote_json = os.path.join(args.work, "client-server.json")
    for stale in (builtin_json, remote_json):
        if os.path.exists(stale):
            os.remove(stale)

    # A failing reference run is reported, but the remote run still goes
    # ahead so that one test run shows how both modes fare.
    reference = [args.pvpython, RUNNER, "--plugin", args.plugin, "--summary", builtin_json]
    problems = []
    if run(reference, "builtin pvpython") != 0:
        problems.append("the builtin reference run failed")

    connect_id = str(random.randint(1, 2**31 - 1))
    # Port 0: the system picks a free port, and the server reports it.
    server = subprocess.Popen(
        [args.pvserver, "--server-port=0", "--connect-id=" + connect_id, "--disable-registry"],
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        env=child_environment(),
        start_new_session=True,
    )
    log("started pvserver (pid %d)" % server.pid)
    try:
        reader = LineReader(server.stdout, os.path.join(args.work, "pvserver.log"), echo=True)
        ready = reader.wait_for(r"Accepting connection\(s\): \S+:(\d+)", SERVER_READY_TIMEOUT)
        if not ready:
            problems.append("pvserver did not report its port within %d s" % SERVER_READY_TIMEOUT)
            return verdict(problems, "client-server")
        port = ready.group(1)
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
        # The client disconnected; a server without --multi-clients ends.
        try:
            server.wait(timeout=SHUTDOWN_TIMEOUT)
        except subprocess.TimeoutExpired:
            log("pvserver still running after the client left")
    finally:
        stop(server, SHUTDOWN_TIMEOUT, log)

    return verdict(problems + compare_summaries(load(builtin_json), load(remote_json)), "client-server")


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


def desktop(args):
    work = os.path.abspath(args.work)
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(os.path.join(work, "runtime"), mode=0o700)
    report_path = os.path.join(work, "desktop-report.json")
    # What the playback shows, in order: the marker directory it creates
    # once the view is up, and the screenshot taken of it.
    shots = [
        (os.path.join(work, "panel-shown"), os.path.join(work, "dilatrix-desktop.png")),
        (os.path.join(work, "help-shown"), os.path.join(work, "dilatrix-help.png")),
    ]
    log_path = os.path.join(work, "paraview.log")

    env = child_environment()
    env.update(
        {
            "QT_QPA_PLATFORM": "xcb",
            "PV_PLUGIN_PATH": os.path.dirname(os.path.abspath(args.plugin)),
            "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
            "HOME": work,
            "DILATRIX_DESKTOP_REPORT": report_path,
            "DILATRIX_DESKTOP_SCRIPTS": HERE,
        }
    )
    command = [
        args.paraview,
        "--disable-registry",
        "--script=" + os.path.join(HERE, "desktop_apply.py"),
        "--test-script=" + os.path.join(HERE, "desktop_menu.xml"),
        "--test-directory=" + work,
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
    with open(log_path) as f:
        for line in f:
            if DESKTOP_ERROR.search(line):
                problems.append("client output: " + line.strip())
    for _, screenshot in shots:
        if os.path.exists(screenshot) and distinct_colours(screenshot) < 16:
            problems.append("%s is blank" % screenshot)
    return verdict(problems, "desktop")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["client-server", "distributed", "desktop"])
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--work", required=True, help="directory for logs, summaries and artefacts")
    parser.add_argument("--interpreter", help="the Python that runs this script")
    parser.add_argument("--pvpython")
    parser.add_argument("--pvserver")
    parser.add_argument("--pvbatch")
    parser.add_argument("--mpiexec")
    parser.add_argument("--ranks", type=int, default=3)
    parser.add_argument("--paraview")
    args = parser.parse_args()
    if not os.path.isfile(args.plugin):
        log("no plug-in at " + args.plugin)
        return 1
    return {"client-server": client_server, "distributed": distributed, "desktop": desktop}[args.mode](args)


if __name__ == "__main__":
    sys.exit(main())
