"""Appended VTK XML files read back with the XML work-around library, and
what happens without it.

Run with pvpython --no-mpi (it asks VTK for its version):

    pvpython --no-mpi appended_xml_test.py --xmlfix LIB --plugin PLUGIN \\
        --launcher INSTALLED_BIN/dilatrix-paraview [--paraview PARAVIEW --python PYTHON3] \\
        --pvpython PVPYTHON --pvbatch PVBATCH --mpiexec MPIEXEC --work DIR

Where this host has the fault (a libexpat that defers reparsing under a VTK
that does not turn deferral off), every appended file must fail to read
without the library and read back exactly with it, and the plug-in must warn
once without it and never with it. Elsewhere the library must change
nothing: every file reads either way, and the plug-in never warns.
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import process_control  # noqa: E402

WORKER = os.path.join(HERE, "appended_xml_worker.py")
HEADLESS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "animation", "run_headless.py")
FILES = 24  # the worker's table: 2 sizes x 3 kinds x 2 encodings x 2 compressions
LARGE_CELLS = 64 ** 3
WARNING = "cannot read appended VTK XML files"
RUN_TIMEOUT = 240


def host_has_fault():
    """Whether this machine's libexpat defers reparsing and its VTK predates
    turning that off (VTK 9.3)."""
    from vtkmodules.vtkCommonCore import vtkVersion
    name = ctypes.util.find_library("expat")
    defers = bool(name) and hasattr(ctypes.CDLL(name), "XML_SetReparseDeferralEnabled")
    return defers and (vtkVersion.GetVTKMajorVersion(), vtkVersion.GetVTKMinorVersion()) < (9, 3)


def environment(fix):
    """The children's environment, with the XML work-around preloaded when
    `fix` names it and without it otherwise; other preloads (a sanitizer's
    runtime) stay, first."""
    env = process_control.child_environment()
    kept = process_control.preloads_without_xmlfix(env)
    env["LD_PRELOAD"] = ":".join(entry for entry in (kept, fix) if entry)
    env.update(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
               OMPI_MCA_rmaps_base_oversubscribe="1")
    return env


def run(command, env):
    """(exit status, output, RESULT lines split into words)."""
    process = process_control.start(command, env=env)
    try:
        out, _ = process.communicate(timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        process_control.stop(process)
        return None, "still running after %d s" % RUN_TIMEOUT, []
    text = out.decode(errors="replace")
    return process.returncode, text, [line.split()[1:] for line in text.splitlines()
                                      if line.startswith("RESULT ")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--xmlfix", "--plugin", "--launcher", "--pvpython", "--pvbatch", "--mpiexec", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--paraview", help="the desktop client, to run through the launcher")
    parser.add_argument("--python", default="python3", help="the Python that runs animation/run_headless.py")
    arguments = parser.parse_args()
    work = os.path.abspath(arguments.work)
    os.makedirs(work, exist_ok=True)
    fault = host_has_fault()
    print("this host %s the appended-XML fault" % ("has" if fault else "does not have"))
    fixed, plain = environment(arguments.xmlfix), environment(None)
    pvpython = [arguments.pvpython, "--no-mpi", "--force-offscreen-rendering", WORKER]
    failures, cases = [], []

    def report(name, problems, text):
        cases.append(name)
        if problems:
            failures.append(name)
            print("FAIL %s: %s\n  | %s" % (name, "; ".join(problems), "\n  | ".join(text.splitlines()[-12:])))
        else:
            print("ok   %s" % name)

    status, text, rows = run(pvpython + ["write", work], fixed)
    written = [row for row in rows if row[1] == "written"]
    report("ParaView writes the table of appended files",
           [] if status == 0 and len(written) == FILES else ["status %s, %d files" % (status, len(written))], text)

    # (case, environment, whether every file must read back exactly)
    for name, env, must_read in (("with the work-around, every file reads back exactly", fixed, True),
                                 ("without it, every file %s" % ("fails to read" if fault else "reads as well"),
                                  plain, not fault)):
        status, text, rows = run(pvpython + ["read", work], env)
        wrong = [row[0] for row in rows if (row[1] == "ok") != must_read]
        if not must_read:
            wrong += [row[0] for row in rows if row[1] != "ok" and row[2] != "0"]  # half-read
        report(name, ([] if status == 0 else ["status %s" % status]) +
               ([] if len(rows) == FILES else ["%d files reported" % len(rows)]) +
               (["wrong for %s" % ", ".join(wrong)] if wrong else []), text)

    status, text, rows = run(pvpython + ["malformed", work], fixed)
    wrong = [" ".join(row) for row in rows if row[1] != "empty"]
    report("with the work-around, broken files still fail with the reader's errors",
           ([] if status == 0 else ["status %s (crashed?)" % status]) +
           ([] if len(rows) == 2 else ["%d files reported" % len(rows)]) + wrong +
           ([] if "Error parsing XML" in text else ["no parse error shown for the ill-formed file"]), text)

    on_ranks = [arguments.mpiexec, "-n", "3", arguments.pvbatch, "--mpi", "--symmetric",
                "--force-offscreen-rendering", WORKER]
    for name, command, env, expected in (
            ("the plug-in warns %s without the work-around" % ("once" if fault else "never"),
             pvpython, plain, 1 if fault else 0),
            ("on 3 MPI ranks it warns %s in all without the work-around" % ("once" if fault else "never"),
             on_ranks, plain, 1 if fault else 0),
            ("the plug-in never warns with the work-around", pvpython, fixed, 0)):
        status, text, _ = run(command + ["plugin", arguments.plugin], env)
        count = text.count(WARNING)
        report(name, ([] if status == 0 else ["status %s" % status]) +
               ([] if count == expected else ["%d warnings, expected %d" % (count, expected)]) +
               ([] if not count or arguments.xmlfix in text else ["the warning does not name the library"]), text)

    # Python's own XML modules with the library preloaded, in ParaView's
    # Python and in the system's (Debian's, and the first on PATH).
    pythons = [("pvpython", pvpython[:3])] + [(path, [path]) for path in sorted(
        {path for path in ("/usr/bin/python3", shutil.which("python3")) if path and os.path.isfile(path)})]
    for name, interpreter in pythons:
        status, text, rows = run(interpreter + [WORKER, "python-xml", "-"], fixed)
        report("Python's own XML modules in %s with the work-around" % name,
               [] if status == 0 and rows and rows[0][1] == "ok" else ["status %s, %s" % (status, rows)], text)

    # The installed desktop launcher, running pvpython instead of the client:
    # it must bring the plug-in and the library by itself.
    env = dict(plain, DILATRIX_PARAVIEW=arguments.pvpython)
    for variable in ("PV_PLUGIN_PATH", "PV_PLUGIN_CONFIG_FILE"):
        env.pop(variable, None)
    status, text, rows = run([arguments.launcher, "--force-offscreen-rendering", WORKER, "launched", work], env)
    report("the installed dilatrix-paraview loads the plug-in and reads appended files",
           [] if status == 0 and rows == [["launched", "plugin", "loaded", "read", "ok"]]
           else ["status %s, %s" % (status, rows)], text)

    # And the real desktop client through it, under a private X server.
    if arguments.paraview:
        answer = os.path.join(work, "desktop-answer.txt")
        if os.path.exists(answer):
            os.remove(answer)
        env = dict(plain, DILATRIX_PARAVIEW=arguments.paraview, DILATRIX_LAUNCHER_ANSWER=answer,
                   DILATRIX_LAUNCHER_READ=os.path.join(work, "large-raw-none.vtu"))
        for variable in ("PV_PLUGIN_PATH", "PV_PLUGIN_CONFIG_FILE", "DISPLAY"):
            env.pop(variable, None)
        status, text, _ = run([arguments.python, HEADLESS, arguments.launcher, "--disable-registry",
                               "--script=" + os.path.join(HERE, "desktop_launcher_check.py"), "--exit"], env)
        got = open(answer).read().split()[1:] if os.path.exists(answer) else []
        report("the desktop client started by dilatrix-paraview has the plug-in and reads appended files",
               [] if status == 0 and got == ["desktop", "plugin", "loaded", "points", "274625"]
               else ["status %s, answer %s" % (status, got)], text)

    status, text, rows = run(on_ranks + ["redistribute", work], fixed)
    cells = [int(row[4]) for row in rows]
    problems = ([] if status == 0 else ["status %s" % status]) + \
        ([] if len(rows) == 3 else ["%d ranks reported" % len(rows)]) + \
        ([] if sum(cells) == LARGE_CELLS else ["%d cells in all, expected %d" % (sum(cells), LARGE_CELLS)]) + \
        (["a rank got no cells"] if 0 in cells else []) + \
        [" ".join(row) for row in rows if row[7] != "exact,"]
    report("RedistributeDataSet spreads an appended file over 3 ranks", problems, text)

    print("%d passed, %d failed" % (len(cases) - len(failures), len(failures)))
    return 1 if failures else 0


sys.exit(main())
