"""What the XML work-around costs when ParaView opens a file.

    python3 bench/xml_read.py --xmlfix build/lib/dilatrix/libdilatrix-xmlfix.so [--side 101] [--rounds 7]

Writes a wavelet of side^3 points (101 gives 1,030,301) with a double vector
array as an unstructured grid, as ParaView's Save Data writes it by default
(appended), then times reading it in new pvpython processes, alternately
with the library preloaded and without, each process reading it three times
(the file cached) and reporting its fastest read. It prints the medians and
their ratio. Where this host cannot read appended files without the library
(the fault the library mends), the like-for-like comparison is made on the
same grid written in the inline binary form, which reads either way and
goes through the same parser; the appended read with the library is shown
beside it.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def child(command, path, side):
    from paraview.simple import Calculator, MergeBlocks, OpenDataFile, SaveData, Wavelet
    if command == "write":
        half = side // 2
        wavelet = Wavelet(WholeExtent=[-half, side - 1 - half] * 3)
        grid = MergeBlocks(Input=Calculator(Input=wavelet, Function="coords", ResultArrayName="position",
                                            ResultArrayType="Double"))
        SaveData(os.path.join(path, "appended.vtu"), proxy=grid)
        SaveData(os.path.join(path, "inline.vtu"), proxy=grid, DataMode="Binary")
        return
    best, points = None, 0
    for _ in range(3):
        reader = OpenDataFile(path)
        start = time.perf_counter()
        reader.UpdatePipeline()
        seconds = time.perf_counter() - start
        points = reader.GetDataInformation().GetNumberOfPoints()
        best = seconds if best is None else min(best, seconds)
    print("READ %d %.6f" % (points, best))


def environment(xmlfix):
    env = dict(os.environ, OMPI_MCA_ess_singleton_isolated="1")
    kept = [entry for entry in env.get("LD_PRELOAD", "").split(":")
            if entry and os.path.basename(entry) != "libdilatrix-xmlfix.so"]
    env["LD_PRELOAD"] = ":".join(kept + ([xmlfix] if xmlfix else []))
    return env


def timed_read(pvpython, path, side, xmlfix):
    """(points read, fastest of three reads in one new process)."""
    out = subprocess.run([pvpython, "--no-mpi", "--force-offscreen-rendering", __file__, "--child", "read",
                          "--path", path, "--side", str(side)], env=environment(xmlfix),
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600).stdout
    row = [line.split() for line in out.splitlines() if line.startswith("READ ")]
    return (int(row[0][1]), float(row[0][2])) if row else (0, float("nan"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--xmlfix", help="the work-around library (the driver needs it)")
    parser.add_argument("--pvpython", default="pvpython")
    parser.add_argument("--side", type=int, default=101)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--child", choices=("write", "read"), help=argparse.SUPPRESS)
    parser.add_argument("--path", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.child:
        return child(arguments.child, arguments.path, arguments.side)
    if not arguments.xmlfix or not os.path.isfile(arguments.xmlfix):
        print("error: --xmlfix must name the built library (build/lib/dilatrix/libdilatrix-xmlfix.so)",
              file=sys.stderr)
        return 2
    xmlfix = os.path.abspath(arguments.xmlfix)
    with tempfile.TemporaryDirectory(prefix="dilatrix-xml-bench-") as folder:
        print("writing a %d^3-point grid into %s" % (arguments.side, folder))
        subprocess.run([arguments.pvpython, "--no-mpi", "--force-offscreen-rendering", __file__, "--child",
                        "write", "--path", folder, "--side", str(arguments.side)],
                       env=environment(xmlfix), stdin=subprocess.DEVNULL, capture_output=True, check=True)
        appended, inline = os.path.join(folder, "appended.vtu"), os.path.join(folder, "inline.vtu")
        expected = arguments.side ** 3
        plain_points, _ = timed_read(arguments.pvpython, appended, arguments.side, None)
        compared = appended if plain_points == expected else inline
        print("without the library this host reads the appended file: %s; comparing on the %s file (%.1f MB)"
              % ("yes" if plain_points == expected else "no", os.path.basename(compared),
                 os.path.getsize(compared) / 1e6))
        times = {"with": [], "without": [], "appended with": []}
        for round_number in range(arguments.rounds):
            for name, path, library in (("with", compared, xmlfix), ("without", compared, None),
                                        ("appended with", appended, xmlfix)):
                points, seconds = timed_read(arguments.pvpython, path, arguments.side, library)
                if points != expected:
                    print("error: %s: %d points read, expected %d" % (name, points, expected), file=sys.stderr)
                    return 1
                times[name].append(seconds)
            print("round %d of %d: %s" % (round_number + 1, arguments.rounds,
                                          ", ".join("%s %.3f s" % (k, v[-1]) for k, v in times.items())))
        medians = {name: statistics.median(values) for name, values in times.items()}
        print("median read, %s file: with the library %.3f s, without %.3f s, ratio %.3f"
              % (os.path.basename(compared), medians["with"], medians["without"],
                 medians["with"] / medians["without"]))
        print("median read, appended file with the library: %.3f s" % medians["appended with"])
    return 0


sys.exit(main())
