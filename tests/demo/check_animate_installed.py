"""scripts/animate and the desktop launcher with the plug-ins of an installed tree.

Run with pvpython (it writes the input file with VTK):

    pvpython tests/demo/check_animate_installed.py SCRATCH_FOLDER --installed PREFIX --build BUILD_DIR

PREFIX is a tree `cmake --install` made; scripts/animate runs from a copy
of the source tree's scripts and animation tool with no build/ beside
them, as a user runs it who built elsewhere and installed, with --plugin
naming PREFIX's Dilatrix.so. A table of cases: the CalculiX result reader
and the companion plug-in (the compiled filters of the scene: its
surface, the compiled Warp By Vector, the arrows) must come from beside
that plug-in (and the XML work-around from its tree, without which this
host reads no appended .vtu), else from $DILATRIX_BUILD_DIR; without the
companion a run is refused in one line naming every place looked in, and
without the reader a .frd is. Then PREFIX/bin/dilatrix-paraview,
running pvpython in place of the client, must bring Dilatrix, the reader
and the compiled Warp By Vector, which the animation macro warps with
where the client has it.
"""

import argparse
import json
import os
import shutil
import sys

# The scripts beside this one are imported from the source tree, which
# must stay free of compiled caches.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

from check_animate import RUN_TIMEOUT, write_beam  # noqa: E402
from cycle_checks import check  # noqa: E402
import process_control  # noqa: E402

FRAMES = 3
READER = os.path.join("DilatrixFrdReader", "DilatrixFrdReader.so")
WARP = os.path.join("DilatrixWarp", "DilatrixWarp.so")
# Asked through the launcher: the proxies the session defines, by group and
# name (Dilatrix, the CalculiX result reader, the compiled Warp By Vector).
PROXIES = (("filters", "Dilatrix"), ("sources", "DilatrixFrdReader"), ("filters", "DilatrixWarpVector"))
# The name the animation macro looks the compiled Warp By Vector up by.
MACRO_WARP = "WarpByVectorcompiled"


def copy_checkout(folder):
    """The source tree's scripts/animate and animation tool, copied to
    `folder` with nothing built beside them; the copy's scripts/animate."""
    os.makedirs(os.path.join(folder, "scripts"))
    for script in ("animate", "plugin-path"):
        shutil.copy2(os.path.join(ROOT, "scripts", script), os.path.join(folder, "scripts", script))
    shutil.copytree(os.path.join(ROOT, "animation"), os.path.join(folder, "animation"),
                    ignore=shutil.ignore_patterns("__pycache__", "CMakeLists.txt"))
    return os.path.join(folder, "scripts", "animate")


def run(command, env):
    """(status, output lines) of `command`."""
    status, text = process_control.run_to_end(command, RUN_TIMEOUT, env)
    return status, text.splitlines()


def environment(**extra):
    """A user's environment: no display (the tool makes its own), no build
    chosen, and no XML work-around but the one the launcher preloads."""
    env = process_control.child_environment(**extra)
    for variable in ("DISPLAY", "DILATRIX_BUILD_DIR", "PV_PLUGIN_PATH", "PV_PLUGIN_CONFIG_FILE"):
        env.pop(variable, None)
    env.update(extra)
    env["LD_PRELOAD"] = process_control.preloads_without_xmlfix(env)
    return env


def report_filters():
    """Run through the launcher: which of PROXIES the session defines, and
    whether the macro finds the compiled Warp By Vector where it looks."""
    # paraview.simple connects the session, as the client does at start-up.
    from paraview import servermanager, simple  # noqa: F401
    definitions = servermanager.ProxyManager().SMProxyManager.GetProxyDefinitionManager()
    found = ["%s=%s" % (name, "yes" if definitions.HasDefinition(group, name) else "no") for group, name in PROXIES]
    found.append("%s=%s" % (MACRO_WARP, "yes" if hasattr(servermanager.filters, MACRO_WARP) else "no"))
    print("RESULT " + " ".join(found))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scratch", help="a folder for the copies, the input files and the results")
    parser.add_argument("--installed", required=True, help="the prefix cmake --install installed into")
    parser.add_argument("--build", required=True, help="the build tree, for $DILATRIX_BUILD_DIR")
    parser.add_argument("--pvpython", default="pvpython", help="run by the launcher in place of the client")
    arguments = parser.parse_args()
    scratch = os.path.abspath(arguments.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)

    animate = copy_checkout(os.path.join(scratch, "checkout"))
    checkout_build = os.path.join(scratch, "checkout", "build")
    installed = os.path.abspath(arguments.installed)
    plugin_folder = os.path.join(installed, "lib", "paraview-%s" % [
        name[len("paraview-"):] for name in os.listdir(os.path.join(installed, "lib"))
        if name.startswith("paraview-")][0], "plugins")
    plugins = os.path.relpath(plugin_folder, installed)
    # The same tree without the reader and the compiled warp.
    bare = os.path.join(scratch, "bare")
    shutil.copytree(installed, bare, symlinks=True)
    for companion in (READER, WARP):
        shutil.rmtree(os.path.dirname(os.path.join(bare, plugins, companion)))
    beam = os.path.join(scratch, "beam.vtu")
    write_beam(beam)
    modes = os.path.join(scratch, "modes.frd")
    shutil.copy(os.path.join(ROOT, "tests", "reader", "fixtures", "modes.frd"), modes)
    build = os.path.abspath(arguments.build)

    def place(tree, companion):
        return os.path.join(tree, plugins, companion)

    looked_for_reader = " or ".join(place(tree, READER) for tree in (bare, checkout_build))
    # (name, tree, $DILATRIX_BUILD_DIR, file, array, exit status, the lines
    # it must print: whole lines, or for an error the text of the one
    # "error:" line)
    cases = [
        ("a .frd with the installed plug-ins", installed, None, modes, "DISP [2]", 0,
         ["==> loading the reader plug-in " + place(installed, READER),
          "==> loading the scene's compiled filters " + place(installed, WARP)]),
        ("a .vtu with the installed plug-ins", installed, None, beam, "DISP [2]", 0,
         ["==> loading the scene's compiled filters " + place(installed, WARP)]),
        ("a .vtu without a reader or the companion plug-in", bare, None, beam, "DISP [2]", 2,
         ["error: no DilatrixWarp plug-in at %s: its compiled filters (the surface, the warp, the arrows) build "
          "the scene" % " or ".join(place(tree, WARP) for tree in (bare, checkout_build))]),
        ("a .frd without a reader", bare, None, modes, "DISP [2]", 2,
         ["error: %s needs the CalculiX result reader, and there is none at %s" % (modes, looked_for_reader)]),
        ("a .frd with the reader and the warp of $DILATRIX_BUILD_DIR", bare, build, modes, "DISP [2]", 0,
         ["==> loading the reader plug-in " + place(build, READER),
          "==> loading the scene's compiled filters " + place(build, WARP)]),
    ]
    failures = []
    for name, tree, build_dir, given, array, expected, said in cases:
        output = os.path.join(scratch, "output")
        shutil.rmtree(output, ignore_errors=True)
        env = environment(**({"DILATRIX_BUILD_DIR": build_dir} if build_dir else {}))
        status, lines = run([animate, given, array, "--frames", str(FRAMES), "--output", output,
                             "--plugin", place(tree, os.path.join("Dilatrix", "Dilatrix.so"))], env)
        problems = [] if status == expected else ["status %s, expected %d" % (status, expected)]
        if expected == 0:
            problems += check(output, frames=FRAMES) if os.path.isdir(output) else ["no output folder"]
            warp = json.load(open(os.path.join(output, "frames.json"))).get("warp") \
                if os.path.isdir(output) else None
            if warp != "compiled":
                problems.append("warped by %s" % warp)
            problems += ["the line %r missing" % line for line in said if line not in lines]
            # The CalculiX reader opens .frd files only: nothing else loads it.
            if not given.endswith(".frd") and any(line.startswith("==> loading the reader plug-in") for line in lines):
                problems.append("the reader plug-in loaded for %s" % os.path.basename(given))
        else:
            errors = [line for line in lines if line.startswith("error:")]
            if len(errors) != 1 or not errors[0].startswith(said[0]):
                problems.append("error lines %s, expected one starting %r" % (errors, said[0]))
        # Nothing is taken from a build tree the case does not name.
        elsewhere = [line for line in lines if os.path.join(build, plugins) in line and not build_dir]
        if elsewhere:
            problems.append("it used the build tree: %s" % elsewhere)
        if problems:
            failures.append("%s: %s; output:\n  %s" % (name, "; ".join(problems), "\n  ".join(lines[-15:])))
        else:
            print("ok   %s: status %d" % (name, status))

    # The XML work-around scripts/animate preloads into pvbatch: that of the
    # tree of the plug-in given, else that of $DILATRIX_BUILD_DIR (a
    # pvbatch of the test's own reports it, and asks the real one its
    # version for scripts/plugin-path).
    stubs = os.path.join(scratch, "stub-bin")
    os.makedirs(stubs)
    with open(os.path.join(stubs, "pvbatch"), "w") as stub:
        stub.write('#!/bin/sh\n[ "$1" = --version ] && exec %s "$@"\necho "PRELOAD $LD_PRELOAD"\n'
                   % shutil.which("pvbatch"))
    os.chmod(os.path.join(stubs, "pvbatch"), 0o755)
    xmlfix = os.path.join("lib", "dilatrix", process_control.XMLFIX_NAME)
    for name, tree, build_dir, expected in (
            ("the plug-in's tree", installed, None, os.path.join(installed, xmlfix)),
            ("$DILATRIX_BUILD_DIR's, where the plug-in's tree has none", os.path.join(scratch, "checkout"), build,
             os.path.join(build, xmlfix))):
        env = environment(**({"DILATRIX_BUILD_DIR": build_dir} if build_dir else {}))
        env["PATH"] = stubs + os.pathsep + env.get("PATH", "")
        status, lines = run([animate, beam, "DISP [2]", "--help", "--plugin",
                             place(tree, os.path.join("Dilatrix", "Dilatrix.so"))], env)
        preloaded = [line.split(" ", 1)[1].split(":") for line in lines if line.startswith("PRELOAD ")]
        if status != 0 or preloaded != [[expected]]:
            failures.append("XML work-around from %s: status %s, preloaded %s, expected %s; output:\n  %s" % (
                name, status, preloaded, expected, "\n  ".join(lines[-10:])))
        else:
            print("ok   XML work-around from %s: %s" % (name, expected))

    # The desktop launchers of the installed tree and of the build tree,
    # with pvpython as the client.
    wanted = "RESULT " + " ".join("%s=yes" % name for name in [name for _, name in PROXIES] + [MACRO_WARP])
    for tree in (installed, build):
        env = environment(DILATRIX_PARAVIEW=arguments.pvpython)
        status, lines = run([os.path.join(tree, "bin", "dilatrix-paraview"), "--force-offscreen-rendering",
                             os.path.abspath(__file__), "--report-filters"], env)
        if status != 0 or wanted not in lines:
            failures.append("%s/bin/dilatrix-paraview: status %s, expected 0 and %r; output:\n  %s" % (
                tree, status, wanted, "\n  ".join(lines[-10:])))
        else:
            print("ok   %s/bin/dilatrix-paraview: %s" % (tree, wanted[len("RESULT "):]))

    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--report-filters"]:
        report_filters()
        sys.exit(0)
    sys.exit(main())
