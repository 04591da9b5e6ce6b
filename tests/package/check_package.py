#!/usr/bin/env python3
"""Makes the Debian package with scripts/package and checks what it holds.

    python3 tests/package/check_package.py SCRATCH_FOLDER --frd FILE.frd

The package is checked against this machine, not against the build's own
settings: its plug-ins must lie in the folder where this machine's ParaView
keeps its own (/usr/lib/MULTIARCH/paraview-X.Y/plugins, X.Y from pvbatch),
each folder holding its library and its configuration file alone; the host
must find them through a file the package adds (the folder that ParaView's
own paraview.conf names, or bin/paraview.conf beside the programs where
ParaView has none); no file may belong to another installed package; the
macro must find the animation tool from the plug-in's folder; the
dependencies must admit this machine's ParaView and no other minor release
of it; apt must be able to install it here; lintian must report no error;
README.md and the pages of doc/ must be there as in the source tree, with
every relative link among them leading where it should.
Then the command as installed (the package unpacked into a scratch root):
dilatrix-animate's help names only options its manual page describes, bad
input gets one line and status 2, and a CalculiX file gives the frames, the
movies and the records, rendered under its private X server.
"""

import argparse
import glob
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PLUGINS = ("Dilatrix", "DilatrixFrdReader", "DilatrixWarp")
# The minor releases of ParaView next to this machine's that the package
# must refuse, by their distance from it (Debian 12 has 5.11, Debian 13 5.13).
OTHER_RELEASES = (-2, -1, 1, 2)
# What dilatrix-animate needs at run time besides ParaView.
RUN_TIME = ("python3-numpy", "imagemagick", "ffmpeg", "xvfb")
FRAMES = 3

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(command, **options):
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, **options)


def host_paraview():
    """ParaView's X.Y and its plug-in folder on this machine."""
    version = re.search(r"paraview version (\d+)\.(\d+)", run(["pvbatch", "--version"]).stdout)
    multiarch = run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"]).stdout.strip()
    major, minor = int(version.group(1)), int(version.group(2))
    return major, minor, "/usr/lib/%s/paraview-%d.%d" % (multiarch, major, minor)


def make_package(scratch):
    build = os.path.join(scratch, "build")
    started = time.perf_counter()
    made = run([os.path.join(ROOT, "scripts", "package")], cwd=ROOT,
               env=dict(os.environ, DILATRIX_BUILD_DIR=build))
    print(made.stdout[-3000:] + made.stderr[-3000:])
    if made.returncode != 0:
        sys.exit("FAIL: scripts/package exited with %d" % made.returncode)
    packages = glob.glob(os.path.join(build, "dilatrix_*.deb"))
    if len(packages) != 1 or not any(line.startswith("==> the package is %s " % packages[0])
                                     for line in made.stdout.splitlines()[-2:]):
        sys.exit("FAIL: scripts/package made %s and its last lines do not name it" % packages)
    print("package made in %.1f s" % (time.perf_counter() - started))
    return packages[0]


def fields(package):
    text = run(["dpkg-deb", "--field", package]).stdout
    return dict(re.findall(r"^(\S+): (.*(?:\n .*)*)", text, re.MULTILINE))


def check_name(package, control):
    expected = "dilatrix_%s_%s.deb" % (control["Version"], control["Architecture"])
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    if os.path.basename(package) != expected or control["Architecture"] != arch:
        fail("the package is %s, not %s for this machine's %s" % (os.path.basename(package), expected, arch))


def check_plugins(tree, folder):
    for name in PLUGINS:
        place = tree + folder + "/plugins/" + name
        entries = sorted(os.listdir(place)) if os.path.isdir(place) else []
        if entries != sorted([name + ".so", name + ".plugins.conf"]):
            fail("%s/plugins/%s holds %s, not %s.so and %s.plugins.conf alone" % (folder, name, entries, name, name))
            continue
        with open(os.path.join(place, name + ".so"), "rb") as library:
            if library.read(4) != b"\x7fELF":
                fail("%s/%s.so is no shared library" % (place, name))
        with open(os.path.join(place, name + ".plugins.conf")) as config:
            if '<Plugin name="%s" filename="%s.so" auto_load="1"/>' % (name, name) not in config.read():
                fail("%s/%s.plugins.conf does not name its library for loading at start-up" % (place, name))


def inside(tree, path, target):
    """Where a link at `path` (a path on the installed system) leads inside
    `tree`, the unpacked package."""
    if target.startswith("/"):
        return os.path.normpath(tree + target)
    return os.path.normpath(os.path.join(os.path.dirname(tree + path), target))


def check_registration(tree, folder):
    """The host lists the plug-ins through a file of the package's own in a
    place the host reads: links in the folder paraview.conf names (Debian
    13), or bin/paraview.conf beside the host's programs (Debian 12)."""
    host_conf = folder + "/paraview.conf"
    if os.path.isfile(host_conf):
        with open(host_conf) as conf:
            folders = [line.strip() for line in conf if line.startswith("/") and not line.strip().endswith(".xml")]
        if not folders:
            fail("%s names no plug-in folder" % host_conf)
            return
        for name in PLUGINS:
            link = folders[0] + "/" + name
            if not os.path.islink(tree + link) or inside(tree, link, os.readlink(tree + link)) != \
                    os.path.normpath(tree + folder + "/plugins/" + name):
                fail("no link %s to %s/plugins/%s in the package" % (link, folder, name))
        return
    listing = "/usr/bin/paraview.conf"
    if not os.path.isfile(tree + listing):
        fail("the host has no %s and the package adds no %s" % (host_conf, listing))
        return
    with open(tree + listing) as conf:
        lines = conf.read().splitlines()
    expected = [folder + "/plugins/paraview.plugins.xml"] + \
        ["%s/plugins/%s/%s.plugins.conf" % (folder, name, name) for name in PLUGINS]
    if lines != expected or not os.path.isfile(expected[0]):
        fail("%s lists %s, not ParaView's own plug-ins (%s, which must exist) and then the package's" % (
            listing, lines, expected[0]))
    for line in lines[1:]:
        if not os.path.isfile(tree + line):
            fail("%s names %s, which the package does not hold" % (listing, line))


def check_macro(tree, folder):
    macro = tree + "/usr/share/dilatrix/macros/AnimateModeShape.py"
    with open(macro) as source:
        spelled = re.search(r"^TOOL_FROM_PLUGIN = os\.path\.join\(([^)]*)\)", source.read(), re.MULTILINE)
    parts = re.findall(r'"([^"]*)"', spelled.group(1)) if spelled else []
    tool = os.path.normpath(os.path.join(tree + folder + "/plugins/Dilatrix", *parts))
    for module in ("mode_cycle.py", "animate.py"):
        if not os.path.isfile(os.path.join(tool, module)):
            fail("the macro looks for the animation tool at %s, which lacks %s" % (tool, module))


def check_files(tree):
    """Everything under /usr, and no file that another package owns."""
    paths = []
    for folder, _, names in os.walk(tree):
        paths.extend("/" + os.path.relpath(os.path.join(folder, name), tree) for name in names)
    outside = [path for path in paths if not path.startswith("/usr/")]
    if outside:
        fail("files outside /usr: %s" % outside)
    owned = run(["dpkg-query", "-S"] + paths).stdout.splitlines()
    others = [line for line in owned if not line.startswith("dilatrix:")]
    if others:
        fail("files other packages own: %s" % others)
    for document in ("/usr/share/doc/dilatrix/copyright", "/usr/share/doc/dilatrix/changelog.gz",
                     "/usr/share/man/man1/dilatrix-animate.1.gz", "/usr/share/man/man1/dilatrix-paraview.1.gz"):
        if document not in paths:
            fail("no %s" % document)
    for command in ("/usr/bin/dilatrix-animate", "/usr/bin/dilatrix-paraview"):
        if not os.access(tree + command, os.X_OK):
            fail("%s is missing or not executable" % command)
    return paths


def check_documents(tree, paths):
    """README.md and doc/*.md with the picture they show, as in the source
    tree and laid out as there, so that their links hold where installed."""
    place = "/usr/share/doc/dilatrix"
    pages = ["README.md"] + ["doc/" + name for name in sorted(os.listdir(os.path.join(ROOT, "doc")))
                             if name.endswith(".md")] + ["doc/cycle.gif"]
    for page in pages:
        installed = tree + place + "/" + page
        if place + "/" + page not in paths:
            fail("no %s/%s" % (place, page))
            continue
        with open(os.path.join(ROOT, page), "rb") as source, open(installed, "rb") as copy:
            if source.read() != copy.read():
                fail("%s/%s differs from the source tree's %s" % (place, page, page))
    checked = run([sys.executable, os.path.join(ROOT, "tests", "docs", "check_links.py"), tree + place])
    print(checked.stdout.strip())
    if checked.returncode != 0:
        fail("the installed pages' links do not all hold:\n" + checked.stdout + checked.stderr)


def relations(control, field):
    """{package: [(operator, version), ...]} of a Depends-like field."""
    found = {}
    for relation in control.get(field, "").split(","):
        match = re.match(r"\s*([a-z0-9.+-]+)(?:\s*\((<<|<=|=|>=|>>)\s*([^)\s]+)\))?\s*$", relation)
        if not match:
            fail("%s holds an entry that is not a plain relation: %r" % (field, relation))
            continue
        found.setdefault(match.group(1), []).append((match.group(2), match.group(3)))
    return found


def admits(constraints, version):
    return all(operator is None or run(["dpkg", "--compare-versions", version, {
        "<<": "lt", "<=": "le", "=": "eq", ">=": "ge", ">>": "gt"}[operator], wanted]).returncode == 0
        for operator, wanted in constraints)


def check_dependencies(control, package, major, minor):
    depends = relations(control, "Depends")
    for name in ("paraview", "python3-paraview"):
        constraints = depends.get(name, [])
        installed = run(["dpkg-query", "-W", "-f", "${Version}", name]).stdout
        if not any(operator for operator, _ in constraints) or not admits(constraints, installed):
            fail("Depends on %s %s does not admit this machine's %s" % (name, constraints, installed))
        for distance in OTHER_RELEASES:
            other = "%d.%d.0+dfsg-1" % (major, minor + distance)
            if admits(constraints, other):
                fail("Depends on %s %s admits %s, another release's" % (name, constraints, other))
    for name in RUN_TIME:
        if name not in depends:
            fail("Depends lacks %s, which dilatrix-animate runs" % name)
    simulated = run(["apt-get", "install", "--simulate", "--no-install-recommends", package])
    if simulated.returncode != 0 or not re.search(r"^Inst dilatrix ", simulated.stdout, re.MULTILINE):
        fail("apt-get cannot install the package here:\n" + simulated.stdout[-2000:] + simulated.stderr[-2000:])


def check_lintian(package):
    report = run(["lintian", "--pedantic", package])
    print("lintian:\n" + (report.stdout + report.stderr).strip())
    errors = [line for line in report.stdout.splitlines() if line.startswith("E:")]
    if errors or report.returncode != 0:
        fail("lintian reports errors (status %d): %s" % (report.returncode, errors))


def check_command(tree, scratch, frd):
    command = tree + "/usr/bin/dilatrix-animate"
    # The private X server is what a machine without a display gets.
    environment = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
    helped = run([command, "--help"], env=environment)
    with gzip.open(tree + "/usr/share/man/man1/dilatrix-animate.1.gz", "rt") as page:
        manual = page.read().replace("\\-", "-")
    options = sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", helped.stdout)))
    if helped.returncode != 0 or "--frames" not in options:
        fail("dilatrix-animate --help exited with %d: %s" % (helped.returncode, helped.stdout + helped.stderr))
    undescribed = [option for option in options if option not in manual]
    if undescribed:
        fail("dilatrix-animate(1) does not describe %s" % undescribed)

    output = os.path.join(scratch, "animate")
    missing = run([command, os.path.join(scratch, "no-such.frd"), "DISP [2]", "--output", output], env=environment)
    lines = (missing.stdout + missing.stderr).strip().splitlines()
    if missing.returncode != 2 or lines[-1:] != ["error: no such file: " + os.path.join(scratch, "no-such.frd")] \
            or os.path.exists(output):
        fail("a missing file gave status %d and %s" % (missing.returncode, lines))

    started = time.perf_counter()
    played = run([command, frd, "DISP [2]", "--frames", str(FRAMES), "--output", output], env=environment)
    print(played.stdout[-3000:] + played.stderr[-3000:])
    print("dilatrix-animate ran in %.1f s" % (time.perf_counter() - started))
    if played.returncode != 0:
        fail("dilatrix-animate exited with %d" % played.returncode)
        return
    if "private X server" not in played.stdout:
        fail("dilatrix-animate did not say it renders under a private X server")
    for plug_in in PLUGINS:
        if not re.search(r"^==> loading .* %s/.*/%s/%s\.so$" % (re.escape(tree), plug_in, plug_in),
                         played.stdout, re.MULTILINE):
            fail("dilatrix-animate did not load %s from the installed tree" % plug_in)
    expected = ["frame_%04d.png" % k for k in range(FRAMES)] + ["cycle.gif", "cycle.mp4", "cycle.ogv", "frames.json", "table.txt"]
    present = sorted(os.listdir(output)) if os.path.isdir(output) else []
    if present != sorted(expected):
        fail("dilatrix-animate wrote %s, not %s" % (present, sorted(expected)))
        return
    with open(os.path.join(output, "frames.json")) as records:
        frames = json.load(records)["frames"]
    if len(frames) != FRAMES:
        fail("frames.json holds %d frames, not %d" % (len(frames), FRAMES))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scratch")
    parser.add_argument("--frd", required=True, help="a CalculiX result file with the mode shape DISP [2]")
    arguments = parser.parse_args()
    scratch = os.path.abspath(arguments.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)

    major, minor, folder = host_paraview()
    package = make_package(scratch)
    control = fields(package)
    print("package %s, %d KiB: Depends: %s" % (
        os.path.basename(package), os.path.getsize(package) // 1024, control.get("Depends")))
    tree = os.path.join(scratch, "root")
    run(["dpkg-deb", "-x", package, tree], check=True)

    check_name(package, control)
    check_plugins(tree, folder)
    check_registration(tree, folder)
    check_macro(tree, folder)
    paths = check_files(tree)
    print("%d files in the package" % len(paths))
    check_documents(tree, paths)
    check_dependencies(control, package, major, minor)
    check_lintian(package)
    check_command(tree, scratch, os.path.abspath(arguments.frd))
    if failures:
        sys.exit("%d checks of the package failed" % len(failures))
    print("the package holds what it should")


if __name__ == "__main__":
    main()
