"""A check script's cases run in ParaView's hosts, for the launchers of the
reader's and the compiled warp's host tests.

`CASES check ARGUMENTS` runs in pvpython itself (builtin), in a pvpython
client of a pvserver on a free loopback port (client-server; the launcher
re-enters itself in a private network namespace first, where the machine
lets it), or in pvbatch across N MPI ranks (distributed, with --ranks N).
Every child is started in a session of its own, waited for with a deadline
and stopped by its id.
"""

import os
import subprocess

from process_control import LineReader, child_environment, start, stop

RUN_TIMEOUT = 300
SERVER_READY_TIMEOUT = 60


class CaseHosts:
    """Runs `cases` (a script taking `check` and then `arguments`) in the
    hosts; `name` prefixes the launcher's lines."""

    def __init__(self, name, cases, arguments):
        self.name, self.cases, self.arguments = name, cases, list(arguments)

    def log(self, message):
        print("[%s] %s" % (self.name, message), flush=True)

    def run(self, command, what, env=None):
        """Runs `command` to completion within RUN_TIMEOUT seconds; its exit
        status, or None when it had to be stopped."""
        self.log("running %s: %s" % (what, " ".join(command)))
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                   env=child_environment() if env is None else env, start_new_session=True)
        try:
            status = process.wait(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.log("%s did not finish within %d s" % (what, RUN_TIMEOUT))
            stop(process, 30, self.log)
            return None
        self.log("%s exited with %d" % (what, status))
        return status

    def check_command(self, pvpython, *extra):
        """pvpython running the checks, kept out of any MPI job of its own."""
        return [pvpython, "--no-mpi", self.cases, "check"] + self.arguments + list(extra)

    def builtin(self, pvpython):
        return 0 if self.run(self.check_command(pvpython), "pvpython") == 0 else 1

    def client_server(self, pvpython, pvserver, work):
        server = start([pvserver, "--server-port=0", "--disable-registry"])
        self.log("started pvserver (pid %d)" % server.pid)
        try:
            output = LineReader(server.stdout, os.path.join(work, "pvserver.log"), echo=True)
            ready = output.wait_for(r"Accepting connection\(s\): \S+:(\d+)", SERVER_READY_TIMEOUT)
            if not ready:
                self.log("pvserver did not report its port within %d s" % SERVER_READY_TIMEOUT)
                return 1
            status = self.run(self.check_command(pvpython, "--connect", "127.0.0.1:" + ready.group(1)),
                              "pvpython client")
            return 0 if status == 0 else 1
        finally:
            stop(server, 30, self.log)

    def distributed(self, mpiexec, ranks, pvbatch):
        env = child_environment()
        if os.geteuid() == 0:
            # OpenMPI refuses to run as root unless told that this is intended.
            env.update(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
        command = [mpiexec, "-n", str(ranks), "--oversubscribe", pvbatch, "--mpi", self.cases, "check"] + \
            self.arguments + ["--ranks", str(ranks)]
        return 0 if self.run(command, "mpiexec pvbatch", env=env) == 0 else 1
