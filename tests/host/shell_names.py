"""What the shipped macro leaves in the user's Python shell.

    pvpython --no-mpi shell_names.py --plugin P --macro AnimateModeShape.py [--warp-plugin W] --work DIR

In the desktop client and in pvpython the Python shell's names are those of
__main__, where a macro's text runs and where anything ParaView runs as a
Python script in the same process (a Programmable Filter's, say) leaves
its own names. This script plays the user: with the sample plate and a
Dilatrix filter on it, it sets names of its own in __main__ (among them e,
pi and mean, which numpy's and VTK's array functions are called too, and
numpy's own any, all, sum and the like in place of Python's), runs
the macro's text there as the client runs a macro, builds the scene and
plays the whole cycle twice over, and then checks that every name the
user had holds the very object it held, and that every new name is one
the macro's own text defines. Exit status 1 on any failure.
"""

import argparse
import ast
import os
import sys
import tempfile

import __main__
import numpy
from paraview import simple

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "demo"))
import vibrating_plate  # noqa: E402

# The user's own names, before the macro runs: some that numpy's and VTK's
# array functions are also called, and numpy's own in place of Python's
# any, all, sum, max, min, abs and round, as `from numpy import *` in the
# shell leaves them (numpy's any and all of a generator are always true).
USERS_NAMES = {"e": 5, "pi": "mine", "results": [1, 2, 3], "where": "here", "mean": "my mean"}
USERS_NAMES.update((name, getattr(numpy, name)) for name in ("any", "all", "sum", "max", "min", "abs", "round"))


def defined_by(text):
    """The names a script's text binds at its top level: what it assigns,
    defines and imports."""
    tree = ast.parse(text)
    names = {"__doc__"} if ast.get_docstring(tree) is not None else set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            names.update((alias.asname or alias.name).split(".")[0] for alias in node.names)
        elif isinstance(node, (ast.Assign, ast.AnnAssign, ast.AugAssign)):
            targets = node.targets if isinstance(node, ast.Assign) else [node.target]
            for target in targets:
                names.update(n.id for n in ast.walk(target) if isinstance(n, ast.Name))
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--warp-plugin")
    parser.add_argument("--macro", required=True)
    parser.add_argument("--work", default=None)
    arguments = parser.parse_args()
    work = arguments.work or tempfile.mkdtemp(prefix="dilatrix-shell-names-")
    os.makedirs(work, exist_ok=True)
    plate = os.path.join(work, "plate.vtu")
    vibrating_plate.write_plate(plate)

    simple.LoadPlugin(arguments.plugin, remote=False)
    if arguments.warp_plugin:
        simple.LoadPlugin(arguments.warp_plugin, remote=False)
    reader = simple.XMLUnstructuredGridReader(FileName=[plate])
    dilatrix = simple.Dilatrix(registrationName="Mode", Input=reader, VectorField=["POINTS", "disp [2]"])
    simple.SetActiveSource(dilatrix)
    view = simple.CreateRenderView()
    view.ViewSize = [600, 400]

    shell = vars(__main__)
    shell.update(USERS_NAMES)
    before = dict(shell)
    with open(arguments.macro) as source:
        text = source.read()
    exec(compile(text, arguments.macro, "exec"), shell)
    scene = simple.GetAnimationScene()
    for _ in range(2):
        scene.Play()

    failures = []
    macros = defined_by(text)
    built = [name for (name, _) in simple.GetSources() if name.startswith("Mode ")]
    if not built:
        failures.append("the macro built no scene, so nothing was checked (its filters: none named 'Mode ...')")
    changed = sorted(name for name, value in before.items() if name not in macros and shell.get(name) is not value)
    if changed:
        failures.append("names of the user's changed or gone: %s" % ", ".join(
            "%s (%r, now %r)" % (name, before[name], shell.get(name, "<gone>")) for name in changed[:12]))
    new = sorted(set(shell) - set(before) - macros)
    if new:
        failures.append("%d names in the shell that the macro's text does not define: %s%s" % (
            len(new), ", ".join(new[:20]), ", ..." if len(new) > 20 else ""))
    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("ok   the user's %d names are as they were, and the shell holds no name but the macro's own, "
              "after the scene of %s was built and its cycle played twice" % (len(before), ", ".join(built)))
    sys.stdout.flush()
    # A render view still open when pvpython ends is torn down after its X
    # connection has gone (GLXBadContext, status 1).
    for shown in simple.GetViews():
        simple.Delete(shown)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
