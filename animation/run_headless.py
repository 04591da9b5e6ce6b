"""Runs one command under a private X server of its own, for tests that render.

    python3 animation/run_headless.py COMMAND [ARGUMENTS...]

xvfb-run -a picks a display number by looking for lock files before the
server starts, so runs started at the same moment can pick the same number,
and one of them then renders into nothing ("bad X server connection"). Here
Xvfb picks a free number itself (-displayfd), and servers started through
this script start one at a time: Xvfb servers searching for a number at the
same moment can still disturb each other's sockets. The server takes no
network connections (-nolisten tcp) and admits only clients holding a fresh
random cookie. It does not reset when its last client leaves (-noreset):
ParaView opens the display once to probe it and closes it again, and a
server that resets then reloads its cookies while the next connection
arrives, refusing it ("Invalid MIT-MAGIC-COOKIE-1 key"). It is stopped, by its process id, when the command ends; the
exit status is the command's.

Where this machine lets it, the server and the command run in a network
namespace of their own with only loopback, and the server listens on its
abstract local socket only (-nolisten unix), which exists in that namespace
alone: no other process can reach it or take its display number, and a
ParaView process elsewhere that probes display :0 when it has no DISPLAY
never finds it. Without that right the server also listens on its socket
file in /tmp/.X11-unix, as X servers usually do.
"""

import fcntl
import os
import secrets
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SCREEN = "1280x1024x24"
# Seconds to wait for the server to report its display, and to end.
START_TIMEOUT = 30
STOP_TIMEOUT = 10
# Held while a server searches for its display number.
START_LOCK = os.path.join(tempfile.gettempdir(), ".dilatrix-xvfb-start.lock")
# Set in the copy of this script that runs in the private network namespace.
PRIVATE_NETWORK_MARK = "DILATRIX_HEADLESS_PRIVATE_NETNS"

# Xauthority entry family that matches any host; an empty display number
# matches any display, so the cookie can be written before the number is known.
FAMILY_WILD = 0xFFFF


def write_cookie(path):
    """Writes an Xauthority file with one random MIT-MAGIC-COOKIE-1 for any display."""
    def counted(data):
        return struct.pack(">H", len(data)) + data

    entry = struct.pack(">H", FAMILY_WILD) + counted(b"") + counted(b"") \
        + counted(b"MIT-MAGIC-COOKIE-1") + counted(secrets.token_bytes(16))
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as stream:
        stream.write(entry)


def read_display(stream, server):
    """The display number the server writes once it is ready, or None."""
    text = b""
    while not text.endswith(b"\n"):
        ready, _, _ = select.select([stream], [], [], START_TIMEOUT)
        if not ready:
            return None
        chunk = os.read(stream, 64)
        if not chunk:
            return None
        text += chunk
    return text.decode().strip() if server.poll() is None else None


def take_start_lock():
    """The open start lock, taken; None when it stayed busy for too long."""
    lock = open(START_LOCK, "a")
    deadline = time.monotonic() + START_TIMEOUT
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return lock
        except BlockingIOError:
            if time.monotonic() > deadline:
                lock.close()
                return None
            time.sleep(0.05)


def private_network_command():
    """The command that runs this script again in a new network namespace
    with loopback up, or None where that is not allowed (or already done)."""
    if os.environ.get(PRIVATE_NETWORK_MARK):
        return None
    unshare = shutil.which("unshare")
    if not unshare or not shutil.which("ip"):
        return None
    if subprocess.run([unshare, "-n", "true"], capture_output=True).returncode != 0:
        return None
    return [unshare, "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "sh",
            sys.executable, os.path.abspath(__file__)] + sys.argv[1:]


def run_forwarding_termination(command, env=None):
    """Runs `command` to its end; a SIGTERM to this process (ctest ends a
    test that runs too long that way) is passed on to it. Its exit status,
    a signal reported the way a shell does."""
    process = subprocess.Popen(command, env=env)
    signal.signal(signal.SIGTERM, lambda *_: process.terminate())
    status = process.wait()
    return 128 - status if status < 0 else status


def stop(server):
    if server.poll() is None:
        server.terminate()
        try:
            server.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: run_headless.py COMMAND [ARGUMENTS...]")
    xvfb = shutil.which("Xvfb")
    if not xvfb:
        sys.exit("error: Xvfb not found (Debian package xvfb)")

    private = private_network_command()
    if private:
        return run_forwarding_termination(private, dict(os.environ, **{PRIVATE_NETWORK_MARK: "1"}))
    # In the private namespace the abstract socket is reachable from there only.
    sockets = ["-nolisten", "unix"] if os.environ.get(PRIVATE_NETWORK_MARK) else []

    scratch = tempfile.mkdtemp(prefix="dilatrix-x-")
    cookie = os.path.join(scratch, "Xauthority")
    write_cookie(cookie)
    start_lock = take_start_lock()
    if start_lock is None:
        shutil.rmtree(scratch, ignore_errors=True)
        sys.exit("error: another X server took more than %d s to start" % START_TIMEOUT)
    reader, writer = os.pipe()
    server = subprocess.Popen(
        [xvfb, "-displayfd", str(writer), "-nolisten", "tcp"] + sockets
        + ["-noreset", "-screen", "0", SCREEN, "-auth", cookie],
        pass_fds=(writer,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=open(os.path.join(scratch, "Xvfb.log"), "wb"))
    os.close(writer)
    try:
        try:
            display = read_display(reader, server)
        finally:
            start_lock.close()
        if display is None:
            with open(os.path.join(scratch, "Xvfb.log"), "rb") as log:
                sys.stderr.write(log.read().decode(errors="replace"))
            print("error: Xvfb did not start", file=sys.stderr)
            return 1
        environment = dict(os.environ, DISPLAY=":" + display, XAUTHORITY=cookie)
        # The server is stopped below, also when the command was terminated.
        return run_forwarding_termination(sys.argv[1:], environment)
    finally:
        os.close(reader)
        stop(server)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
