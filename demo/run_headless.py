"""Runs one command under a private X server of its own, for tests that render.

    python3 demo/run_headless.py COMMAND [ARGUMENTS...]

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

    scratch = tempfile.mkdtemp(prefix="dilatrix-x-")
    cookie = os.path.join(scratch, "Xauthority")
    write_cookie(cookie)
    start_lock = take_start_lock()
    if start_lock is None:
        shutil.rmtree(scratch, ignore_errors=True)
        sys.exit("error: another X server took more than %d s to start" % START_TIMEOUT)
    reader, writer = os.pipe()
    server = subprocess.Popen(
        [xvfb, "-displayfd", str(writer), "-nolisten", "tcp", "-noreset", "-screen", "0", SCREEN,
         "-auth", cookie],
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
        command = subprocess.Popen(sys.argv[1:], env=environment)
        # ctest ends a test that runs too long with SIGTERM; pass it on, so
        # that the server is stopped below rather than left behind.
        signal.signal(signal.SIGTERM, lambda *_: command.terminate())
        status = command.wait()
        # A command ended by a signal reports it the way a shell does.
        return 128 - status if status < 0 else status
    finally:
        os.close(reader)
        stop(server)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
