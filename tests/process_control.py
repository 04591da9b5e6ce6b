"""Starting, watching and stopping the host processes of the tests.

Shared by the launchers that run pvserver, pvpython clients and mpiexec:
every process is started in a session of its own, so that stopping it by
its id also stops what it started (mpiexec's ranks); every wait is bounded;
servers run in a private network namespace with only loopback, where this
machine lets a test make one.
"""

import argparse
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

# Variables an MPI library sets in a process it initialised as a singleton
# (pvpython does so at start-up); passed on, they make mpiexec and the
# children's MPI believe they belong to this process's job.
MPI_JOB_PREFIXES = ("OMPI_", "PMIX_", "ORTE_", "OPAL_")


# Set for every child:
# - pvpython and pvserver write their standard output through ParaView's
#   own stream, which a print's flush does not flush: into a pipe, lines
#   then arrive only when a block is full or the process ends, unless
#   Python runs unbuffered. A launcher waiting for a line would wait in vain.
# - a process that initialises MPI as a singleton (pvpython, pvserver)
#   otherwise starts a supporting daemon (orted) in a session of its own,
#   which stopping the process's group does not reach. None of these
#   processes spawns MPI processes, so they need no daemon.
CHILD_SETTINGS = {"PYTHONUNBUFFERED": "1", "OMPI_MCA_ess_singleton_isolated": "1"}


def child_environment(**extra):
    """This process's environment without its MPI variables, with
    CHILD_SETTINGS, plus `extra` (mpiexec's root permission, say)."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(MPI_JOB_PREFIXES)}
    env.update(CHILD_SETTINGS)
    env.update(extra)
    return env


# The XML work-around library, which ctest preloads into every test.
XMLFIX_NAME = "libdilatrix-xmlfix.so"


def preloads_without_xmlfix(env):
    """`env`'s LD_PRELOAD without the XML work-around, its other entries (a
    sanitizer's runtime) kept in order: for a child that must bring the
    library by itself, or run without it."""
    return ":".join(entry for entry in re.split(r"[:\s]+", env.get("LD_PRELOAD", ""))
                    if entry and os.path.basename(entry) != XMLFIX_NAME)


def free_port():
    """A loopback port that was free a moment ago."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(command, env=None, stdin=subprocess.DEVNULL, **options):
    """Starts `command` in a session of its own, its output on a pipe, its
    input from /dev/null unless `stdin` says otherwise."""
    return subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            env=child_environment() if env is None else env,
                            start_new_session=True, **options)


def mpi_script_arguments(description):
    """The command line of a test that runs pvbatch on MPI ranks: a scratch
    folder, made anew, --plugin, --mpiexec and --pvbatch; (the arguments,
    the scratch folder's absolute path)."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("scratch")
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--mpiexec", default="mpiexec")
    parser.add_argument("--pvbatch", default="pvbatch")
    arguments = parser.parse_args()
    scratch = os.path.abspath(arguments.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    return arguments, scratch


def run_to_end(command, timeout, env=None):
    """`command` to its end within `timeout` seconds: (its status, its
    output as text), the status None when it ran longer and was stopped."""
    process = start(command, env=env)
    try:
        text, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        stop(process)
        return None, "still running after %d s" % timeout
    return process.returncode, text.decode(errors="replace")


def run_on_mpi_ranks(mpiexec, ranks, pvbatch, script, arguments, timeout):
    """Runs `script` with `arguments` under pvbatch on `ranks` MPI ranks
    (as root too) with a private X server, to its end within `timeout`
    seconds; (its status, its output as text), the status None when it ran
    longer and was stopped."""
    python = sys.executable if os.path.basename(sys.executable).startswith("python") else "python3"
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    command = [python, os.path.join(root, "animation", "run_headless.py"), mpiexec, "--oversubscribe", "-n",
               str(ranks), pvbatch, "--mpi", script] + list(arguments)
    return run_to_end(command, timeout,
                      child_environment(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1"))


def stop(process, seconds=30, log=None):
    """Ends `process`, one started by start() or with start_new_session:
    first politely, then by force, each with a bounded wait. Its process
    group goes with it."""
    if process.poll() is not None:
        return
    if log:
        log("stopping pid %d" % process.pid)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(timeout=seconds)
            return
        except subprocess.TimeoutExpired:
            continue


def reenter_in_private_network(mark, command, timeout, log):
    """Runs `command` (normally this script again) inside a new network
    namespace whose only interface is loopback, with `mark` set in its
    environment, and returns its exit status (1 when it had to be stopped).
    Returns None in the copy that already runs there (`mark` set) and where
    this machine does not let us make a namespace: the caller then goes on
    where it is."""
    if os.environ.get(mark):
        return None
    unshare = shutil.which("unshare")
    if not unshare or subprocess.run([unshare, "-n", "true"], capture_output=True).returncode != 0:
        log("no private network namespace available; using this machine's loopback")
        return None
    log("entering a private network namespace")
    inner = [unshare, "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "sh"] + command
    process = subprocess.Popen(inner, env=child_environment(**{mark: "1"}), start_new_session=True)
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        log("the run in the private network namespace took over %d s" % timeout)
        stop(process, log=log)
        return 1


class LineReader:
    """Collects a child's output lines on a thread, so that a launcher can
    wait for a line with a deadline. Keeps every line, and echoes them to
    `copy_path` and to this process's output when asked."""

    def __init__(self, stream, copy_path=None, echo=False):
        self.lines = []
        self.pending = queue.Queue()
        self.copy = open(copy_path, "w") if copy_path else None
        self.echo = echo
        self.thread = threading.Thread(target=self._pump, args=(stream,), daemon=True)
        self.thread.start()

    def _pump(self, stream):
        for raw in stream:
            line = raw.decode(errors="replace") if isinstance(raw, bytes) else raw
            self.lines.append(line)
            if self.copy:
                self.copy.write(line)
                self.copy.flush()
            if self.echo:
                sys.stdout.write("  | " + line)
            self.pending.put(line)
        self.pending.put(None)

    def wait_for(self, pattern, timeout):
        """The first match of the regular expression `pattern` in a line not
        yet waited past, within `timeout` seconds; None when time runs out
        or the stream ends first."""
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return None
            try:
                line = self.pending.get(timeout=remaining)
            except queue.Empty:
                return None
            if line is None:
                self.pending.put(None)  # the end stays the end for later waits
                return None
            match = re.search(pattern, line)
            if match:
                return match

    def finish(self, seconds=5):
        """Waits a bounded time for the stream to end; all its text."""
        self.thread.join(seconds)
        return self.text()

    def text(self):
        return "".join(self.lines)
