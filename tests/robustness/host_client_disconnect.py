"""A pvpython client is killed while it drives the filter on a pvserver;
the server must stay up, and a new client must connect and get correct
results. Runs pvserver in a private network namespace when it can (the
ctest entry wraps it in unshare -n), on a free loopback port, and stops
only the processes it started, by their ids, with bounded waits.

Usage: python3 host_client_disconnect.py <pvserver> <pvpython> <Dilatrix.so>
"""

import os
import signal
import socket
import subprocess
import sys
import threading
import time

pvserver, pvpython, plugin = sys.argv[1:4]
here = os.path.dirname(os.path.abspath(__file__))
worker = os.path.join(here, "host_client_worker.py")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Output:
    """Collects a process's output on a thread, so waits can be bounded."""

    def __init__(self, process):
        self.process = process
        self.lines = []
        self.thread = threading.Thread(target=self._read, args=(process,), daemon=True)
        self.thread.start()

    def _read(self, process):
        for line in process.stdout:
            self.lines.append(line)

    def wait_for(self, text, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if any(text in line for line in self.lines):
                return True
            if self.process.poll() is not None:
                self.thread.join(5)
                return any(text in line for line in self.lines)
            time.sleep(0.1)
        return False

    def text(self):
        return "".join(self.lines)


def stop(process, seconds=10):
    """Stop a process this script started: terminate, then kill."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(seconds)


def start(args, **kwargs):
    return subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            **kwargs)


def run_busy_client_and_kill(port, label):
    """Start a busy client, wait until it works, kill it mid-work."""
    busy = start([pvpython, worker, str(port), plugin, "busy"])
    clients.append(busy)
    output = Output(busy)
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
        process = start([pvpython, worker, str(port), plugin, mode])
        clients.append(process)
    output = Output(process) if not hasattr(process, "collected") else process.collected
    try:
        if stdin_text is not None:
            process.stdin.write(stdin_text)
            process.stdin.flush()
        process.wait(180)
    except subprocess.TimeoutExpired:
        failures.append("%s: client hung" % label)
        return False
    output.thread.join(5)
    if process.returncode != 0 or "OK:" not in output.text():
        failures.append("%s: client failed (%s):\n%s" % (label, process.returncode, output.text()))
        return False
    return True


def start_server(port, *options):
    server = start([pvserver, "--server-port=%d" % port] + list(options))
    servers.append(server)
    output = Output(server)
    if not output.wait_for("Accepting connection", 60):
        failures.append("pvserver did not start:\n" + output.text())
        return None, output
    return server, output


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
        keeper = start([pvpython, worker, str(port), plugin, "keep"], stdin=subprocess.PIPE)
        clients.append(keeper)
        keeper.collected = Output(keeper)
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
        stop(process)

if failures:
    for f in failures:
        print("FAIL:", f)
    sys.exit(1)
print("OK: %d clients killed mid-work survived; new and kept clients got correct results" % survived)
