"""Runs the warp checks of warp_cases.py in one of ParaView's hosts.

    python3 warp_hosts.py builtin --pvpython P --plugin D --work W
    python3 warp_hosts.py client-server --pvpython P --pvserver S --plugin D --work W
    python3 warp_hosts.py distributed --pvbatch B --mpiexec M --ranks N --plugin D --work W

warp_cases.py check runs in pvpython itself (builtin), in a pvpython client
of a pvserver on a free loopback port (client-server), or in pvbatch
across N MPI ranks (distributed). The server runs inside a private network
namespace with only loopback up, where the machine lets the test make one.
Every child is started in a session of its own, waited for with a
deadline and stopped by its id.
"""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from process_control import LineReader, child_environment, reenter_in_private_network, start, stop  # noqa: E402

CASES = os.path.join(HERE, "warp_cases.py")
NETNS_MARK = "DILATRIX_WARP_TEST_PRIVATE_NETNS"
RUN_TIMEOUT = 300
SERVER_READY_TIMEOUT = 60


def log(message):
    print("[warp_hosts] " + message, flush=True)


def run(command, name, env=None):
    """Runs `command` to completion within RUN_TIMEOUT seconds; its exit
    status, or None when it had to be stopped."""
    log("running %s: %s" % (name, " ".join(command)))
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                               env=child_environment() if env is None else env, start_new_session=True)
    try:
        status = process.wait(timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        log("%s did not finish within %d s" % (name, RUN_TIMEOUT))
        stop(process, 30, log)
        return None
    log("%s exited with %d" % (name, status))
    return status


def check_command(args, *extra):
    """pvpython running the checks, kept out of any MPI job of its own."""
    return [args.pvpython, "--no-mpi", CASES, "check", "--plugin", args.plugin] + list(extra)


def client_server(args):
    server = start([args.pvserver, "--server-port=0", "--disable-registry"])
    log("started pvserver (pid %d)" % server.pid)
    try:
        output = LineReader(server.stdout, os.path.join(args.work, "pvserver.log"), echo=True)
        ready = output.wait_for(r"Accepting connection\(s\): \S+:(\d+)", SERVER_READY_TIMEOUT)
        if not ready:
            log("pvserver did not report its port within %d s" % SERVER_READY_TIMEOUT)
            return 1
        status = run(check_command(args, "--connect", "127.0.0.1:" + ready.group(1)), "pvpython client")
        return 0 if status == 0 else 1
    finally:
        stop(server, 30, log)


def distributed(args):
    env = child_environment()
    if os.geteuid() == 0:
        # OpenMPI refuses to run as root unless told that this is intended.
        env.update(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
    command = [args.mpiexec, "-n", str(args.ranks), "--oversubscribe", args.pvbatch, "--mpi", CASES, "check",
               "--plugin", args.plugin, "--ranks", str(args.ranks)]
    status = run(command, "mpiexec pvbatch", env=env)
    return 0 if status == 0 else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["builtin", "client-server", "distributed"])
    for name in ("--pvpython", "--pvserver", "--pvbatch", "--mpiexec"):
        parser.add_argument(name)
    parser.add_argument("--ranks", type=int, default=3)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    if args.mode == "client-server":
        status = reenter_in_private_network(NETNS_MARK, [sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                                            2 * RUN_TIMEOUT, log)
        if status is not None:
            return status
    os.makedirs(args.work, exist_ok=True)
    if args.mode == "builtin":
        return 0 if run(check_command(args), "pvpython") == 0 else 1
    if args.mode == "client-server":
        return client_server(args)
    return distributed(args)


if __name__ == "__main__":
    sys.exit(main())
