"""What the host cases of the warp library's filters share: their command
line (`check --plugin P [--connect HOST:PORT] [--ranks N]`, as
warp_hosts.py runs them), their session (the built-in one, or a pvserver's
with the plug-in loaded on both sides) and their end under pvbatch --mpi."""

import argparse
import sys


def check_parser(description):
    """The command line's parser, its `check` command's arguments added;
    the subcommands, for a cases script to add more."""
    parser = argparse.ArgumentParser(description=description)
    commands = parser.add_subparsers(dest="command", required=True)
    check = commands.add_parser("check")
    check.add_argument("--plugin", required=True)
    check.add_argument("--connect")
    check.add_argument("--ranks", type=int, default=1)
    return parser, commands


def load_plugin(arguments, names):
    """Connects to the pvserver `arguments.connect` names, if any, and
    loads the plug-in there and here, its filters' functions into `names`."""
    from paraview import simple
    if arguments.connect:
        host, port = arguments.connect.rsplit(":", 1)
        simple.Connect(host, int(port))
        simple.LoadPlugin(arguments.plugin, remote=True, ns=names)
    simple.LoadPlugin(arguments.plugin, remote=False, ns=names)


def finish(status):
    """Ends the script with `status`. Under pvbatch --mpi, sys.exit ends the
    rank without finalising MPI and the other ranks are killed: a run that
    went well just ends."""
    sys.stdout.flush()
    if status:
        sys.exit(status)
