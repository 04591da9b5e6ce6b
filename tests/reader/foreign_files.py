"""Files named .frd that hold no result file, opened the ways a user opens one.

    python3 foreign_files.py pvpython --pvpython P --plugin R.so --work W
    python3 foreign_files.py desktop --paraview G --plugin R.so --work W
    python3 foreign_files.py animate --build BUILD_DIR --work W

Writes the files of FILES into W, each named .frd, and opens them with
pvpython's OpenDataFile (pvpython), with the desktop client's File > Open,
played as a user's clicks under the caller's X server (desktop: run it
through animation/run_headless.py), or with scripts/animate FILE 'DISP [1]'
(animate), the reader plug-in found as a user's run finds it (loaded at
start-up from PV_PLUGIN_PATH, or from the build tree). Each file must get
the reader's own line, "Cannot read PATH: REASON", and none ParaView's
"No reader found"; scripts/animate must stop with a non-zero status. Prints
one line per check and a closing "N passed, N failed" line; exits non-zero
on a failure.

    pvpython foreign_files.py open FILE...

is what the pvpython case runs: OpenDataFile on each FILE, printing what
ParaView raised.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from process_control import child_environment, preloads_without_xmlfix, run_to_end  # noqa: E402
from tally import Tally  # noqa: E402

RUN_TIMEOUT = 120

# name: (contents, what the reader's line must say of it)
FILES = {
    "empty.frd": (b"", "the file is empty (0 bytes), not a CalculiX result file"),
    "blank.frd": (b"\n\n  \n", "the file holds nothing but blank lines"),
    "notes.frd": (b"Notes of the test rig\nrun 4: 97 Hz\n",
                  "line 1: the file begins with 'Notes of the test rig', not a CalculiX result file"),
    "picture.frd": (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x10",
                    "the file begins with binary data (89 50 4e 47 0d 0a 1a 0a ...), not a CalculiX result file"),
}


def write_files(work):
    """The files of FILES in `work`; their paths."""
    os.makedirs(work, exist_ok=True)
    paths = []
    for name, (contents, _) in FILES.items():
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(contents)
        paths.append(path)
    return paths


def run(command, env):
    """`command` to its end within RUN_TIMEOUT seconds: (its status, its
    output), the status None when it had to be stopped."""
    print("running: %s" % " ".join(command), flush=True)
    return run_to_end(command, RUN_TIMEOUT, env)


def judge(tally, how, path, text):
    """The reader's line about `path` in `text`, and no "no reader" line."""
    reason = FILES[os.path.basename(path)][1]
    said = "Cannot read %s: %s" % (path, reason)
    tally.check(said in text, "%s: the reader says '%s'" % (how, said))
    tally.check("No reader found" not in text and "has no reader" not in text,
                "%s: %s is not met with 'no reader'" % (how, os.path.basename(path)))


def desktop_playback(paths, work):
    """A playback of the client's File > Open for each of `paths`."""
    events = []
    for path in paths:
        events += ['  <pqevent object="pqClientMainWindow/MainControlsToolbar/actionOpenData" command="activate"'
                   ' arguments="" />',
                   '  <pqevent object="pqClientMainWindow/FileOpenDialog" command="filesSelected"'
                   ' arguments="%s" />' % path,
                   '  <pqevent object="pqClientMainWindow" command="process_events" arguments="200" />']
    playback = os.path.join(work, "open-foreign-files.xml")
    with open(playback, "w") as f:
        f.write('<?xml version="1.0" ?>\n<pqevents>\n%s\n</pqevents>\n' % "\n".join(events))
    return playback


def open_each(paths):
    """In pvpython: OpenDataFile on each of `paths`, as a user types it."""
    from paraview.simple import OpenDataFile

    for path in paths:
        try:
            OpenDataFile(path)
        except RuntimeError as error:
            print("OpenDataFile(%r) raised: %s" % (path, error), flush=True)
    return 0


def main():
    if sys.argv[1:2] == ["open"]:
        return open_each(sys.argv[2:])
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["pvpython", "desktop", "animate"])
    for option in ("--pvpython", "--paraview", "--plugin", "--build"):
        parser.add_argument(option)
    parser.add_argument("--work", required=True)
    arguments = parser.parse_args()
    work = os.path.abspath(arguments.work)
    paths = write_files(work)
    tally = Tally()
    if arguments.mode == "animate":
        # scripts/animate finds the plug-ins and the XML work-around in the
        # build tree it is given, and its own X server; the test's preload
        # is taken out.
        env = child_environment(DILATRIX_BUILD_DIR=os.path.abspath(arguments.build))
        env.pop("DISPLAY", None)
        env["LD_PRELOAD"] = preloads_without_xmlfix(env)
        for path in paths:
            status, text = run([os.path.join(ROOT, "scripts", "animate"), path, "DISP [1]",
                                "--output", os.path.join(work, "animate-output")], env)
            print("  | " + "\n  | ".join(text.splitlines()[-6:]), flush=True)
            tally.check(status not in (0, None), "scripts/animate %s stops (status %s)" % (os.path.basename(path),
                                                                                          status))
            judge(tally, "scripts/animate", path, text)
    else:
        env = child_environment(PV_PLUGIN_PATH=os.path.dirname(os.path.abspath(arguments.plugin)))
        if arguments.mode == "pvpython":
            status, text = run([arguments.pvpython, "--no-mpi", os.path.abspath(__file__), "open"] + paths, env)
            how = "pvpython OpenDataFile"
        else:
            env.update(QT_QPA_PLATFORM="xcb", HOME=work, XDG_RUNTIME_DIR=os.path.join(work, "runtime"))
            os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
            status, text = run([arguments.paraview, "--disable-registry",
                                "--test-script=" + desktop_playback(paths, work), "--test-directory=" + work,
                                "--exit"], env)
            how = "the client's File > Open"
        tally.check(status is not None, "%s ends (status %s)" % (how, status))
        for path in paths:
            judge(tally, how, path, text)
    print("%d passed, %d failed" % (tally.passed, tally.failed), flush=True)
    return 1 if tally.failed else 0


if __name__ == "__main__":
    sys.exit(main())
