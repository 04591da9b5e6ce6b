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
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CLIENT = os.path.join(HERE, "session_calls.py")
sys.path.insert(0, os.path.dirname(HERE))

from process_control import (LineReader, child_environment, free_port,  # noqa: E402
                             reenter_in_private_network, start, stop)

# Set for the copy of this script that runs inside the private namespace.
NETNS_MARK = "DILATRIX_BINDING_PRIVATE_NETNS"

SERVER_READY_TIMEOUT = 90
CLIENT_TIMEOUT = 240
SHUTDOWN_TIMEOUT = 30


def log(message):
    print("[session_launch] " + message, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pvserver", required=True)
    parser.add_argument("--pvpython", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--mpiexec")
    parser.add_argument("--ranks", type=int, default=1)
    args = parser.parse_args()

    status = reenter_in_private_network(NETNS_MARK, [sys.executable] + sys.argv,
                                        SERVER_READY_TIMEOUT + CLIENT_TIMEOUT + SHUTDOWN_TIMEOUT,
                                        log)
    if status is not None:
        return status

    port = free_port()
    connect_id = random.randint(1000, 999999)
    server = [args.pvserver, "--server-port=%d" % port, "--connect-id=%d" % connect_id]
    env = child_environment()
    if args.mpiexec:
        env.update(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
        server = [args.mpiexec, "--oversubscribe", "-n", str(args.ranks)] + server
    log("starting " + " ".join(server))
    process = start(server, env=env)
    reader = LineReader(process.stdout)
    try:
        if not reader.wait_for("Accepting connection", SERVER_READY_TIMEOUT):
            log("server not ready after %d s:\n%s" % (SERVER_READY_TIMEOUT, reader.text()))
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
        stop(process, SHUTDOWN_TIMEOUT, log)
        output = reader.finish()
        if "ERR|" in output or "Segmentation" in output:
            log("server output:\n" + output)


if __name__ == "__main__":
    sys.exit(main())
