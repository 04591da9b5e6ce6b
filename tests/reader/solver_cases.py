"""The CalculiX solver's own examples, solved at test time and read back.

    python3 solver_cases.py solve --ccx CCX --examples DIR --work W
    pvpython solver_cases.py check --plugin P --work W [--connect HOST:PORT] [--ranks N]

`solve` copies each deck of the table below from the solver's examples
into W, changes what the case says (which output, text or binary; a
static deck made from a frequency deck's mesh), runs the solver there and
writes W/expected.json: the eigenvalues and frequencies the solver printed
in its .dat table, the node coordinates of the deck, and the displacements
of its text result files, read here with a parse of their own.

`check` opens each result file with paraview.simple.OpenDataFile (which
must pick the reader), in this process, on the server it connects to, or
across the MPI ranks of the pvbatch it runs in, and compares what the
reader gives with expected.json. It prints one line per check and a
closing "N passed, N failed" line, and exits non-zero on any failure.
"""

import argparse
import gzip
import json
import math
import os
import re
import shutil
import subprocess
import sys

# The tests' shared helpers, one folder up.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tally import Tally  # noqa: E402

SOLVE_TIMEOUT = 120

# name: (example deck, what to do with it, what to check)
#   output: the lines put before the last *END STEP, or that of step
#           at_step (counted from 0) ("*NODE FILE" writes text, "*NODE
#           OUTPUT" binary)
#   static: replace the deck's steps by two static load steps
#   binary_of: compare the displacements with those of the named text case
#   coordinates: the deck's *NODE lines are the file's nodes (solid decks;
#           shell and beam decks are written as expanded solids with new
#           node numbers)
CASES = {
    "beamf_text": {"deck": "beamf", "output": ["*NODE FILE", "U"], "coordinates": True},
    "beamf_binary": {"deck": "beamf", "output": ["*NODE OUTPUT", "U", "*ELEMENT OUTPUT", "S"],
                     "coordinates": True, "binary_of": "beamf_text"},
    "beam8f_stress": {"deck": "beam8f", "output": ["*NODE FILE", "U", "*EL FILE", "S"],
                      "coordinates": True},
    "shellf_modes_and_response": {"deck": "shellf", "output": ["*NODE FILE", "U"], "at_step": 0,
                                  "coordinates": False},
    "beam_static_steps": {"deck": "beamf", "static": True, "coordinates": True},
}

# Two static load steps on the beam, the second with twice the load: a
# linear model's displacements double from time 1 to time 2.
STATIC_STEPS = """*STEP
*STATIC
*CLOAD
5,2,100.
6,2,100.
*NODE FILE
U
*END STEP
*STEP
*STATIC
*CLOAD
5,2,200.
6,2,200.
*NODE FILE
U
*END STEP
"""


def deck_text(examples, name):
    plain = os.path.join(examples, name + ".inp")
    if os.path.exists(plain):
        with open(plain) as f:
            return f.read()
    with gzip.open(plain + ".gz", "rt") as f:
        return f.read()


def changed_deck(text, case):
    if case.get("static"):
        return text[:re.search(r"^\*STEP", text, re.M | re.I).start()] + STATIC_STEPS
    lines = text.splitlines()
    ends = [i for i, line in enumerate(lines) if line.strip().upper().startswith("*END STEP")]
    at = ends[case.get("at_step", -1)]
    return "\n".join(lines[:at] + case["output"] + lines[at:]) + "\n"


def deck_nodes(text):
    """Node number -> coordinates of the deck's *NODE blocks."""
    nodes = {}
    reading = False
    for line in text.splitlines():
        if line.startswith("**"):
            continue
        if line.startswith("*"):
            reading = line.split(",")[0].strip().upper() == "*NODE"
            continue
        if reading and line.strip():
            fields = [f for f in line.split(",") if f.strip()]
            nodes[int(fields[0])] = [float(f) for f in fields[1:4]] + [0.0] * (4 - len(fields))
    return nodes


def dat_eigenvalues(path):
    """(mode, eigenvalue, cycles per time) rows of the .dat table."""
    rows = []
    with open(path) as f:
        text = f.read()
    for block in text.split("E I G E N V A L U E   O U T P U T")[1:]:
        for line in block.splitlines()[6:]:
            fields = line.split()
            if len(fields) != 5:
                break
            rows.append((int(fields[0]), float(fields[1]), float(fields[3])))
    return rows


def frd_text_displacements(path):
    """{block key: {node: [d1, d2, d3]}} of the DISP blocks of a text result
    file, keyed 'DISP [mode]' for modes and 'DISP @time' for other steps,
    and the times of the other steps' blocks; read by fixed columns, as the
    format defines them."""
    blocks = {}
    times = set()
    current = None
    header = None
    mode = None
    with open(path) as f:
        for line in f:
            if line.startswith("    1PMODE"):
                mode = int(line.split()[1])
            elif line.startswith("  100C"):
                header = line
                if int(header[56:58]) != 2:
                    times.add(float(header[12:24]))
            elif line.startswith(" -4"):
                name = line[5:13].strip()
                if name == "DISP":
                    modal = int(header[56:58]) == 2
                    key = "DISP [%d]" % mode if modal else "DISP @%g" % float(header[12:24])
                    current = blocks.setdefault(key, {})
                else:
                    current = None
            elif line.startswith(" -1") and current is not None:
                current[int(line[3:13])] = [float(line[13 + 12 * k:25 + 12 * k]) for k in range(3)]
            elif line.startswith(" -3"):
                current = None
    return blocks, sorted(times)


def solve(arguments):
    os.makedirs(arguments.work, exist_ok=True)
    expected = {}
    for name, case in CASES.items():
        text = changed_deck(deck_text(arguments.examples, case["deck"]), case)
        with open(os.path.join(arguments.work, name + ".inp"), "w") as f:
            f.write(text)
        print("solving %s (%s)" % (name, case["deck"]), flush=True)
        with open(os.path.join(arguments.work, name + ".log"), "w") as log:
            status = subprocess.run([arguments.ccx, "-i", name], cwd=arguments.work, stdout=log,
                                    stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                    env=dict(os.environ, OMP_NUM_THREADS="1"),
                                    timeout=SOLVE_TIMEOUT).returncode
        frd = os.path.join(arguments.work, name + ".frd")
        if status != 0 or not os.path.exists(frd):
            print("error: the solver failed on %s (see %s.log)" % (name, name), file=sys.stderr)
            return 1
        entry = {"frd": frd, "eigen": dat_eigenvalues(os.path.join(arguments.work, name + ".dat"))}
        if case["coordinates"]:
            entry["nodes"] = deck_nodes(text)
        if "binary_of" not in case:
            entry["disp"], entry["times"] = frd_text_displacements(frd)
        else:
            entry["binary_of"] = case["binary_of"]
        entry["static"] = bool(case.get("static"))
        expected[name] = entry
    with open(os.path.join(arguments.work, "expected.json"), "w") as f:
        json.dump(expected, f)
    print("solved %d cases into %s" % (len(CASES), arguments.work), flush=True)
    return 0


def close(a, b, relative):
    return abs(a - b) <= relative * max(abs(a), abs(b))


def check(arguments):
    from paraview import servermanager
    from paraview.simple import Connect, LoadPlugin, OpenDataFile, UpdatePipeline

    if arguments.connect:
        host, port = arguments.connect.rsplit(":", 1)
        Connect(host, int(port))
        LoadPlugin(arguments.plugin, remote=True, ns=globals())
    LoadPlugin(arguments.plugin, remote=False, ns=globals())
    with open(os.path.join(arguments.work, "expected.json")) as f:
        expected = json.load(f)
    tally = Tally()
    fetched = {}
    for name, entry in expected.items():
        reader = OpenDataFile(entry["frd"])
        if not tally.check(reader is not None and reader.GetXMLName() == "DilatrixFrdReader",
                           "%s: OpenDataFile picks the CalculiX reader" % name):
            continue
        times = list(reader.TimestepValues)
        if "times" in entry:
            tally.check(times == entry["times"], "%s: time steps %s, the times of the file's other blocks"
                        % (name, times))
        reader.UpdatePipeline(times[-1] if times else 0.0)
        info = reader.GetDataInformation()
        data = servermanager.Fetch(reader)
        fetched[name] = data
        if arguments.ranks > 1:
            # Rank 0 reads, the others hold empty pieces: the whole mesh
            # arrives all the same.
            tally.check(info.GetNumberOfPoints() == data.GetNumberOfPoints(),
                        "%s: %d points over %d ranks" % (name, info.GetNumberOfPoints(), arguments.ranks))
        numbers = data.GetPointData().GetArray("Node Number")
        index = {int(numbers.GetValue(i)): i for i in range(numbers.GetNumberOfTuples())}
        if "nodes" in entry:
            nodes = entry["nodes"]
            worst = max(max(abs(a - b) for a, b in zip(data.GetPoint(index[int(n)]), xyz))
                        for n, xyz in nodes.items())
            tally.check(len(index) == len(nodes) and worst < 1e-5,
                        "%s: %d nodes at the deck's coordinates (largest difference %.2g)"
                        % (name, len(nodes), worst))
        if entry["eigen"]:
            field = data.GetFieldData()
            frequency = field.GetArray("Frequency")
            eigenvalue = field.GetArray("Eigenvalue")
            mode = field.GetArray("Mode")
            ok = frequency is not None and frequency.GetNumberOfTuples() == len(entry["eigen"])
            for k, (number, value, cycles) in enumerate(entry["eigen"] if ok else []):
                ok = ok and int(mode.GetValue(k)) == number and close(frequency.GetValue(k), cycles, 1e-6) \
                    and close(eigenvalue.GetValue(k), value, 1e-6)
                array = data.GetPointData().GetArray("DISP [%d]" % number)
                ok = ok and array is not None and array.GetNumberOfComponents() == 3
            tally.check(ok, "%s: %d modes, DISP [k] each, with the frequencies and eigenvalues of the "
                            "solver's table" % (name, len(entry["eigen"])))
        if "disp" in entry:
            worst = 0.0
            largest = 0.0
            count = 0
            for key, values in entry["disp"].items():
                if key.startswith("DISP @"):
                    if float(key[6:]) != times[-1]:
                        continue
                    array = data.GetPointData().GetArray("DISP")
                else:
                    array = data.GetPointData().GetArray(key)
                if array is None:
                    worst = float("inf")
                    break
                for node, d in values.items():
                    got = array.GetTuple3(index[int(node)])
                    worst = max(worst, max(abs(a - b) for a, b in zip(got, d)))
                    largest = max(largest, max(abs(b) for b in d))
                    count += 1
            tally.check(count > 0 and worst <= 1e-6 * largest,
                        "%s: %d displacement tuples as the file's text gives them (largest difference %.3g of %.3g)"
                        % (name, count, worst, largest))
        if entry["static"]:
            ok = times == [1.0, 2.0]
            if ok:
                reader.UpdatePipeline(1.0)
                first = servermanager.Fetch(reader).GetPointData().GetArray("DISP")
                second = data.GetPointData().GetArray("DISP")
                pairs = [(first.GetTuple3(i), second.GetTuple3(i)) for i in range(first.GetNumberOfTuples())]
                largest = max(abs(c) for _, b in pairs for c in b)
                ok = largest > 0 and all(abs(2 * a - b) <= 1e-4 * largest for p, q in pairs for a, b in zip(p, q))
            tally.check(ok, "%s: time steps %s, the second load step's displacements twice the first's"
                        % (name, times))
        if entry["eigen"]:
            # One mode chosen of the reader's point arrays: only it is read
            # (and the node numbers), with the values of the whole read.
            offered = list(reader.PointArrayStatus.Available)
            reader.PointArrayStatus = ["DISP [1]"]
            reader.UpdatePipeline()
            chosen = servermanager.Fetch(reader).GetPointData()
            names = sorted(chosen.GetArrayName(i) for i in range(chosen.GetNumberOfArrays()))
            whole, alone = data.GetPointData().GetArray("DISP [1]"), chosen.GetArray("DISP [1]")
            same = alone is not None and all(whole.GetTuple3(i) == alone.GetTuple3(i)
                                             for i in range(whole.GetNumberOfTuples()))
            tally.check("DISP [2]" in offered and names == ["DISP [1]", "Node Number"] and same,
                        "%s: with DISP [1] alone chosen of %d point arrays, only it is read, as it was read with "
                        "all (arrays now: %s)" % (name, len(offered), names))
    for name, entry in expected.items():
        if "binary_of" in entry and name in fetched and entry["binary_of"] in fetched:
            text = fetched[entry["binary_of"]].GetPointData()
            binary = fetched[name].GetPointData()
            worst = 0.0
            largest = 0.0
            for k in range(1, len(entry["eigen"]) + 1):
                a = text.GetArray("DISP [%d]" % k)
                b = binary.GetArray("DISP [%d]" % k)
                for i in range(a.GetNumberOfTuples()):
                    ta, tb = a.GetTuple3(i), b.GetTuple3(i)
                    worst = max(worst, max(abs(x - y) for x, y in zip(ta, tb)))
                    largest = max(largest, max(abs(x) for x in ta))
            tally.check(worst <= 1e-5 * largest and binary.GetArray("STRESS [1]") is not None,
                        "%s: the binary file's modes equal the text file's to its 6 digits (%.3g of %.3g)"
                        % (name, worst, largest))
    print("%d passed, %d failed" % (tally.passed, tally.failed), flush=True)
    return 0 if tally.failed == 0 and tally.passed > 0 else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    s = commands.add_parser("solve")
    s.add_argument("--ccx", required=True)
    s.add_argument("--examples", required=True)
    s.add_argument("--work", required=True)
    c = commands.add_parser("check")
    c.add_argument("--plugin", required=True)
    c.add_argument("--work", required=True)
    c.add_argument("--connect")
    c.add_argument("--ranks", type=int, default=1)
    arguments = parser.parse_args()
    return solve(arguments) if arguments.command == "solve" else check(arguments)


if __name__ == "__main__":
    status = main()
    sys.stdout.flush()
    # Under pvbatch --mpi, sys.exit ends the rank without finalising MPI and
    # the other ranks are killed: a run that went well just ends.
    if status:
        sys.exit(status)
