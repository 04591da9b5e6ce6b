"""Solves the solver cases and reads them back in one of ParaView's hosts.

    python3 solver_hosts.py builtin --pvpython P --ccx C --examples E --plugin D --work W
    python3 solver_hosts.py client-server --pvpython P --pvserver S --ccx C --examples E --plugin D --work W
    python3 solver_hosts.py distributed --pvbatch B --mpiexec M --ranks N --ccx C --examples E --plugin D --work W
    python3 solver_hosts.py desktop --paraview G --ccx C --examples E --plugin D --work W

Runs solver_cases.py solve into W, then solver_cases.py check: in pvpython
itself (builtin), in a pvpython client of a pvserver on a free loopback
port (client-server), or in pvbatch across N MPI ranks (distributed).
desktop runs the desktop client (under the caller's X server: run it
through animation/run_headless.py) with the reader loaded at start-up from
PV_PLUGIN_PATH, opening one solved file with desktop_open.py and writing
what it saw, which is judged here. The
server runs inside a private network namespace with only loopback up,
where the machine lets the test make one. Every child is started in a
session of its own, waited for with a deadline and stopped by its id.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from case_hosts import RUN_TIMEOUT, CaseHosts  # noqa: E402
from process_control import child_environment, reenter_in_private_network  # noqa: E402

CASES = os.path.join(HERE, "solver_cases.py")
NETNS_MARK = "DILATRIX_FRD_TEST_PRIVATE_NETNS"


def desktop(args, hosts):
    import json

    summary_path = os.path.join(args.work, "desktop-summary.json")
    if os.path.exists(summary_path):
        os.remove(summary_path)
    frd = os.path.join(args.work, "beamf_text.frd")
    env = child_environment(
        QT_QPA_PLATFORM="xcb", PV_PLUGIN_PATH=os.path.dirname(os.path.abspath(args.plugin)),
        XDG_RUNTIME_DIR=os.path.join(args.work, "runtime"), HOME=args.work,
        DILATRIX_FRD_FILE=frd, DILATRIX_FRD_SUMMARY=summary_path)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    command = [args.paraview, "--disable-registry", "--script=" + os.path.join(HERE, "desktop_open.py"),
               "--test-script=" + os.path.join(HERE, "desktop_idle.xml"), "--test-directory=" + args.work, "--exit"]
    hosts.run(command, "paraview", env=env)
    if not os.path.exists(summary_path):
        hosts.log("the desktop client wrote no summary")
        return 1
    with open(summary_path) as f:
        summary = json.load(f)
    hosts.log("the desktop client saw: %s" % summary)
    checks = [
        (summary.get("reader") == "DilatrixFrdReader", "OpenDataFile picks the CalculiX reader in the client"),
        (summary.get("points") == 261 and summary.get("cells") == 32, "261 points and 32 cells"),
        ("DISP [2]" in summary.get("point_arrays", []), "the modes are point arrays"),
        (summary.get("frequency_range") is not None
         and abs(summary["frequency_range"][0] - 13096.03106) < 1e-3, "the field data holds the frequencies"),
        (os.path.exists(summary.get("picture") or ""), "a picture was drawn"),
    ]
    failed = 0
    for ok, what in checks:
        print("%s %s" % ("PASS" if ok else "FAIL", what), flush=True)
        failed += not ok
    print("%d passed, %d failed" % (len(checks) - failed, failed), flush=True)
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["builtin", "client-server", "distributed", "desktop"])
    for name in ("--pvpython", "--pvserver", "--pvbatch", "--mpiexec", "--paraview"):
        parser.add_argument(name)
    parser.add_argument("--ranks", type=int, default=3)
    parser.add_argument("--ccx", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    hosts = CaseHosts("solver_hosts", CASES, ["--plugin", args.plugin, "--work", args.work])
    if args.mode == "client-server":
        status = reenter_in_private_network(NETNS_MARK, [sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                                            2 * RUN_TIMEOUT, hosts.log)
        if status is not None:
            return status
    os.makedirs(args.work, exist_ok=True)
    if hosts.run([sys.executable, CASES, "solve", "--ccx", args.ccx, "--examples", args.examples, "--work", args.work],
                 "the solver") != 0:
        return 1
    if args.mode == "builtin":
        return hosts.builtin(args.pvpython)
    if args.mode == "client-server":
        return hosts.client_server(args.pvpython, args.pvserver, args.work)
    if args.mode == "desktop":
        return desktop(args, hosts)
    return hosts.distributed(args.mpiexec, args.ranks, args.pvbatch)


if __name__ == "__main__":
    sys.exit(main())
