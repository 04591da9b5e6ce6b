"""Runs session_calls.py as the client of a pvserver it starts, so that the
streams cross a real connection and the binding runs in the server.

    session_launch.py --pvserver S --pvpython P --plugin D [--mpiexec M --ranks N]

The server listens on every interface and cannot be told otherwise, so the
launcher re-runs itself in a private network namespace with only loopback
up (unshare -n), where it has the rights. The server gets a free port and a
random connect-id; every wait has a deadline; the server is stopped by the
process id this script started it under if it does not end by itself.
"""

import argparse
import os
import random
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CLIENT = os.path.join(HERE, "session_calls.py")

# Set for the copy of this script that runs inside the private namespace.
NETNS_MARK = "DILATRIX_BINDING_PRIVATE_NETNS"

SERVER_READY_TIMEOUT = 90
CLIENT_TIMEOUT = 240
SHUTDOWN_TIMEOUT = 30

# MPI variables of a singleton job this process may have inherited; passed
# on, they would make mpiexec's ranks believe they belong to that job.
MPI_PREFIXES = ("OMPI_COMM_", "OMPI_MCA_orte", "PMIX_", "ORTE_", "OPAL_")


def log(message):
    print("[session_launch] " + message, flush=True)


def enter_private_namespace():
    """Re-run this script in a new network namespace with loopback up.
    Returns the exit status of that run, or None where no namespace can be
    made (then the test runs on this machine's loopback)."""
    if os.environ.get(NETNS_MARK):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return None
    probe = subprocess.run(["unshare", "-n", "true"], capture_output=True)
    if probe.returncode != 0:
        log("no private network namespace available; using loopback of this machine")
        return None
    env = dict(os.environ)
    env[NETNS_MARK] = "1"
    return subprocess.run(["unshare", "-n", sys.executable] + sys.argv, env=env).returncode


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop(process):
    """End `process` and its process group, politely first, each step
    with a bounded wait."""
    for send in (process.terminate, process.kill):
        if process.poll() is not None:
            return
        log("stopping the server (pid %d)" % process.pid)
        try:
            os.killpg(process.pid, 15 if send == process.terminate else 9)
        except ProcessLookupError:
            return
        try:
            process.wait(timeout=SHUTDOWN_TIMEOUT)
        except subprocess.TimeoutExpired:
            continue


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pvserver", required=True)
    parser.add_argument("--pvpython", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--mpiexec")
    parser.add_argument("--ranks", type=int, default=1)
    args = parser.parse_args()

    status = enter_private_namespace()
    if status is not None:
        return status

    port = free_port()
    connect_id = random.randint(1000, 999999)
    server = [args.pvserver, "--server-port=%d" % port, "--connect-id=%d" % connect_id]
    env = {k: v for k, v in os.environ.items() if not k.startswith(MPI_PREFIXES)}
    if args.mpiexec:
        env.update(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
        server = [args.mpiexec, "--oversubscribe", "-n", str(args.ranks)] + server
    log("starting " + " ".join(server))
    process = subprocess.Popen(server, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, env=env, start_new_session=True)

    ready = threading.Event()
    lines = []

    def read_output():
        for line in process.stdout:
            lines.append(line)
            if "Accepting connection" in line:
                ready.set()

    reader = threading.Thread(target=read_output, daemon=True)
    reader.start()
    try:
        if not ready.wait(SERVER_READY_TIMEOUT):
            log("server not ready after %d s:\n%s" % (SERVER_READY_TIMEOUT, "".join(lines)))
            return 1
        client = [args.pvpython, "--no-mpi", CLIENT, "--plugin", args.plugin,
                  "--server", "127.0.0.1:%d" % port, "--connect-id", str(connect_id)]
        log("running " + " ".join(client))
        try:
            result = subprocess.run(client, timeout=CLIENT_TIMEOUT, env=env)
        except subprocess.TimeoutExpired:
            log("client did not finish within %d s" % CLIENT_TIMEOUT)
            return 1
        # The server ends once its one client has gone.
        deadline = time.monotonic() + SHUTDOWN_TIMEOUT
        while process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.2)
        if process.poll() is None:
            log("server still running after the client left")
        return result.returncode
    finally:
        stop(process)
        reader.join(timeout=5)
        if any("ERR|" in line or "Segmentation" in line for line in lines):
            log("server output:\n" + "".join(lines))


if __name__ == "__main__":
    sys.exit(main())
