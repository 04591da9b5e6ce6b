"""Runs the warp checks of warp_cases.py in one of ParaView's hosts.

    python3 warp_hosts.py builtin --pvpython P --plugin D --work W [--cases C]
    python3 warp_hosts.py client-server --pvpython P --pvserver S --plugin D --work W [--cases C]
    python3 warp_hosts.py distributed --pvbatch B --mpiexec M --ranks N --plugin D --work W [--cases C]

warp_cases.py check (or the check of another cases script of the warp
library's filters beside it, named by --cases) runs in pvpython itself (builtin), in a pvpython client
of a pvserver on a free loopback port (client-server), or in pvbatch
across N MPI ranks (distributed). The server runs inside a private network
namespace with only loopback up, where the machine lets the test make one.
Every child is started in a session of its own, waited for with a
deadline and stopped by its id.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from case_hosts import RUN_TIMEOUT, CaseHosts  # noqa: E402
from process_control import reenter_in_private_network  # noqa: E402

CASES = os.path.join(HERE, "warp_cases.py")
NETNS_MARK = "DILATRIX_WARP_TEST_PRIVATE_NETNS"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["builtin", "client-server", "distributed"])
    for name in ("--pvpython", "--pvserver", "--pvbatch", "--mpiexec"):
        parser.add_argument(name)
    parser.add_argument("--ranks", type=int, default=3)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cases", default=os.path.basename(CASES))
    args = parser.parse_args()

    hosts = CaseHosts("warp_hosts", os.path.join(HERE, args.cases), ["--plugin", args.plugin])
    if args.mode == "client-server":
        status = reenter_in_private_network(NETNS_MARK, [sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                                            2 * RUN_TIMEOUT, hosts.log)
        if status is not None:
            return status
    os.makedirs(args.work, exist_ok=True)
    if args.mode == "builtin":
        return hosts.builtin(args.pvpython)
    if args.mode == "client-server":
        return hosts.client_server(args.pvpython, args.pvserver, args.work)
    return hosts.distributed(args.mpiexec, args.ranks, args.pvbatch)


if __name__ == "__main__":
    sys.exit(main())
