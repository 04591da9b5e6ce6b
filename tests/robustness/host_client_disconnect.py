"""A pvpython client is killed while it drives the filter on a pvserver;
the server must stay up, and a new client must connect and get correct
results. Re-runs itself in a private network namespace with only loopback
where it can, runs pvserver there on a free loopback port, and stops only
the processes it started, by their ids, with bounded waits.

Usage: python3 host_client_disconnect.py <pvserver> <pvpython> <Dilatrix.so>
"""

import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(here))

from process_control import (LineReader, free_port, reenter_in_private_network,  # noqa: E402
                             start, stop)

pvserver, pvpython, plugin = sys.argv[1:4]
worker = os.path.join(here, "host_client_worker.py")
NETNS_MARK = "DILATRIX_DISCONNECT_PRIVATE_NETNS"


def log(message):
    print("[disconnect] " + message, flush=True)


def run_busy_client_and_kill(port, label):
    """Start a busy client, wait until it works, kill it mid-work."""
    busy = start([pvpython, worker, str(port), plugin, "busy"], text=True)
    clients.append(busy)
    output = LineReader(busy.stdout)
    if not output.wait_for("WORKING", 120):
        failures.append("%s: busy client never got to work:\n%s" % (label, output.text()))
        return False
    time.sleep(1.0)  # in the middle of its updates
    busy.kill()
    busy.wait(10)
    return True


def run_client(port, mode, label, stdin_text=None, process=None):
    """Run (or finish) a checking client; True when it reported success."""
    if process is None:
        process = start([pvpython, worker, str(port), plugin, mode], text=True)
        clients.append(process)
    output = LineReader(process.stdout) if not hasattr(process, "collected") else process.collected
    try:
        if stdin_text is not None:
            process.stdin.write(stdin_text)
            process.stdin.flush()
        process.wait(180)
    except subprocess.TimeoutExpired:
        failures.append("%s: client hung" % label)
        return False
    output.finish()
    if process.returncode != 0 or "OK:" not in output.text():
        failures.append("%s: client failed (%s):\n%s" % (label, process.returncode, output.text()))
        return False
    return True


def start_server(port, *options):
    server = start([pvserver, "--server-port=%d" % port] + list(options), text=True)
    servers.append(server)
    output = LineReader(server.stdout)
    if not output.wait_for("Accepting connection", 60):
        failures.append("pvserver did not start:\n" + output.text())
        return None, output
    return server, output


status = reenter_in_private_network(NETNS_MARK, [sys.executable, os.path.abspath(__file__)]
                                    + sys.argv[1:], 540, log)
if status is not None:
    sys.exit(status)

failures = []
clients = []
servers = []
survived = 0
try:
    # A plain server serves one client: when that client is killed in the
    # middle of its work, the server must notice and end cleanly, not crash
    # or hang.
    port = free_port()
    server, server_output = start_server(port)
    if server and run_busy_client_and_kill(port, "single-client server"):
        try:
            server.wait(60)
            if server.returncode != 0:
                failures.append("pvserver ended with %s after its client was killed:\n%s"
                                % (server.returncode, server_output.text()))
            else:
                survived += 1
        except subprocess.TimeoutExpired:
            failures.append("pvserver hung after its client was killed")

    # A collaborative server keeps its session while one client stays: two
    # busy clients are killed in turn, a new client connects after each and
    # must get correct results, and the client that stayed must too.
    port = free_port()
    server, server_output = start_server(port, "--multi-clients")
    if server:
        keeper = start([pvpython, worker, str(port), plugin, "keep"], stdin=subprocess.PIPE,
                       text=True)
        clients.append(keeper)
        keeper.collected = LineReader(keeper.stdout)
        if not keeper.collected.wait_for("READY", 120):
            failures.append("kept client never got ready:\n" + keeper.collected.text())
        else:
            for round_ in range(2):
                label = "collaborative server, round %d" % round_
                if not run_busy_client_and_kill(port, label):
                    break
                time.sleep(1.0)
                if server.poll() is not None:
                    failures.append("%s: pvserver ended (%s):\n%s"
                                    % (label, server.returncode, server_output.text()))
                    break
                if not run_client(port, "check", label):
                    break
                survived += 1
            else:
                # The kept client is still connected: the server must be up.
                # Once that last client leaves, the server may end.
                time.sleep(1.0)
                if server.poll() is not None:
                    failures.append("pvserver ended while a client was still connected:\n"
                                    + server_output.text())
                else:
                    run_client(port, "keep", "kept client", stdin_text="CHECK\n",
                               process=keeper)
finally:
    for process in clients + servers:
        stop(process, 10)

if failures:
    for f in failures:
        print("FAIL:", f)
    sys.exit(1)
print("OK: %d clients killed mid-work survived; new and kept clients got correct results" % survived)
