"""Runs every case of dilatrix_pipeline in the host this script runs in.

    pvpython run_pipeline.py --plugin P --summary S.json
        builtin session of pvpython (the reference result)
    pvpython [--connect-id N] run_pipeline.py --plugin P --summary S.json --server 127.0.0.1:PORT
        client of a running pvserver; the plug-in is loaded on both sides
    pvpython [--connect-id N] run_pipeline.py --plugin P --summary S.json --reverse-port PORT
        the same, the client waiting on PORT for a pvserver started with
        --reverse-connection to connect to it
    mpiexec -n 3 pvbatch --mpi run_pipeline.py --plugin P --summary S.json --ranks 3
        distributed: also checks each rank's piece and that 3 ranks took part

Checks what it can against the input (exit status 1 on any failure) and
writes a summary that the launcher compares between host modes.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from paraview import simple  # noqa: E402
from paraview import servermanager  # noqa: E402

import dilatrix_pipeline  # noqa: E402
import large_product  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--summary", required=True)
    parser.add_argument("--server", help="HOST:PORT of a pvserver to connect to")
    parser.add_argument("--reverse-port", help="port to wait on for a pvserver to connect")
    parser.add_argument("--ranks", type=int, default=0, help="number of MPI ranks expected")
    args = parser.parse_args()

    remote = args.server or args.reverse_port
    if remote:
        mode = "client-server" if args.server else "reverse-connection"
    else:
        mode = "distributed" if args.ranks else "builtin"
    checks = dilatrix_pipeline.Checks(mode)

    if args.server:
        host, port = args.server.rsplit(":", 1)
        # Bounded: the server is already listening when this runs.
        if simple.Connect(host, int(port), timeout=30) is None:
            print("error: could not connect to %s" % args.server, file=sys.stderr)
            return 1
    elif args.reverse_port:
        # Waits until a server connects (the launcher bounds the wait). The
        # port goes in as text: the host joins it to a URL as it is.
        if simple.ReverseConnect(args.reverse_port) is None:
            print("error: no server connected on port %s" % args.reverse_port, file=sys.stderr)
            return 1
    if remote:
        # The server runs the filter; the client needs the proxy definition.
        simple.LoadPlugin(args.plugin, remote=True)
        simple.LoadPlugin(args.plugin, remote=False)
        checks.expect(servermanager.ActiveConnection.IsRemote(), "connection is remote")
    else:
        simple.LoadPlugin(args.plugin, remote=False)

    checks.expect(hasattr(simple, "Dilatrix"), "Dilatrix offered after loading the plug-in")
    if args.ranks:
        ranks = servermanager.ActiveConnection.GetNumberOfDataPartitions()
        checks.expect(ranks == args.ranks, "data partitions", "%d, expected %d" % (ranks, args.ranks))

    summaries = []
    if not checks.failures:
        for case in dilatrix_pipeline.CASES:
            case_checks = dilatrix_pipeline.Checks("%s, %s" % (mode, case["label"]))
            summary = dilatrix_pipeline.run_case(
                case,
                case_checks,
                client_copy_keeps_ranges=(mode == "builtin"),
                per_rank=bool(args.ranks),
            )
            if args.ranks:
                case_checks.expect(
                    summary.get("ranks") == args.ranks,
                    "ranks holding a piece",
                    "%r, expected %d" % (summary.get("ranks"), args.ranks),
                )
            checks.failures.extend(case_checks.failures)
            summaries.append(summary)
        large_checks = dilatrix_pipeline.Checks("%s, %s" % (mode, large_product.CASE["label"]))
        summaries.append(large_product.run(large_checks, ranks_expected=args.ranks or 1))
        checks.failures.extend(large_checks.failures)

    with open(args.summary, "w") as out:
        json.dump({"mode": mode, "cases": summaries, "failures": checks.failures}, out)
    for failure in checks.failures:
        print("FAILED: " + failure, file=sys.stderr)
    print("%s: %d case(s), %d failure(s)" % (mode, len(summaries), len(checks.failures)))
    if remote:
        simple.Disconnect()
    return 1 if checks.failures else 0


if __name__ == "__main__":
    status = main()
    # Leaving pvbatch through sys.exit skips its orderly shutdown of the MPI
    # ranks, so success ends the script normally.
    if status:
        sys.exit(status)
