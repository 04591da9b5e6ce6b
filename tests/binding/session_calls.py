"""Sends client-server streams to the interpreter that holds the filter,
through a real ParaView session, and checks each reply text exactly.

    pvpython session_calls.py --plugin P
        builtin session: the interpreter lives in this process
    pvpython session_calls.py --plugin P --server 127.0.0.1:PORT --connect-id N
        client of a running pvserver (one or several ranks): the streams
        cross the connection and the binding runs in the server

Exit status 0 when every reply is the expected one, 1 otherwise.
"""

import argparse
import os
import sys

from paraview import servermanager
from vtkmodules.vtkCommonExecutionModel import vtkPassInputTypeAlgorithm
from paraview.modules.vtkRemotingClientServerStream import vtkClientServerStream

# vtkPVSession::ServerFlags: where a stream is executed.
DATA_SERVER = 0x01

# An id of the server's interpreter that nothing else in the session uses.
FILTER_ID = 424242


def not_found(method):
    return (
        'Error Object type: vtkDilatrixFilter, could not find requested method: "%s"\n'
        "or the method was called with incorrect arguments.\n\n" % method
    )


def expected_calls():
    """(label, stream text, expected reply text) in the order they are sent."""
    base = vtkPassInputTypeAlgorithm()
    # The filter is one generation below vtkPassInputTypeAlgorithm.
    generations = base.GetNumberOfGenerationsFromBaseType("vtkObjectBase") + 1
    target = "Invoke id(%d) " % FILTER_ID
    return [
        ("factor above the range", target + "SetScaleFactor float64(3.5)", ""),
        ("clamped factor", target + "GetScaleFactor", "Reply float64(1)\n"),
        ("factor from an integer", target + "SetScaleFactor int32(-1)", ""),
        ("negative factor", target + "GetScaleFactor", "Reply float64(-1)\n"),
        ("minimum", target + "GetScaleFactorMinValue", "Reply float64(-1)\n"),
        ("maximum", target + "GetScaleFactorMaxValue", "Reply float64(1)\n"),
        ("IsA", target + "IsA vtkAlgorithm", "Reply int32(1)\n"),
        ("IsTypeOf", target + "IsTypeOf vtkPolyData", "Reply int32(0)\n"),
        (
            "generations",
            target + "GetNumberOfGenerationsFromBaseType vtkObjectBase",
            "Reply int64(%d)\n" % generations,
        ),
        ("base-class call", target + "GetNumberOfInputPorts", "Reply int32(1)\n"),
        # A bare word is a string; the platform's parser mangles the typed
        # string(...) form, so the calls here use bare words only.
        ("factor as a string", target + "SetScaleFactor 0.25", not_found("SetScaleFactor")),
        ("factor missing", target + "SetScaleFactor", not_found("SetScaleFactor")),
        ("getter with an argument", target + "GetScaleFactor float64(1)", not_found("GetScaleFactor")),
        ("lower-case new", target + "new", not_found("new")),
        ("null type name", target + "IsA string0", not_found("IsA")),
        ("very long method name", target + "S" * 5000, not_found("S" * 5000)),
        ("factor unchanged by the failures", target + "GetScaleFactor", "Reply float64(-1)\n"),
    ]


def execute(session, text):
    stream = vtkClientServerStream()
    if not stream.StreamFromString(text + "\n"):
        raise ValueError("not a stream: " + text)
    # Errors are the subject here: ignore them rather than abort on them.
    session.ExecuteStream(DATA_SERVER, stream, True)
    return session.GetLastResult(DATA_SERVER).StreamToString()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--server", help="HOST:PORT of a running pvserver")
    parser.add_argument("--connect-id", type=int, default=0)
    args = parser.parse_args()

    if args.server:
        host, port = args.server.rsplit(":", 1)
        if args.connect_id:
            servermanager.vtkRemotingCoreConfiguration.GetInstance().SetConnectID(args.connect_id)
        connection = servermanager.Connect(host, int(port))
        if connection is None:
            print("FAIL cannot connect to " + args.server)
            return 1
        servermanager.LoadPlugin(os.path.abspath(args.plugin), remote=True)
    else:
        servermanager.Connect()
        servermanager.LoadPlugin(os.path.abspath(args.plugin), remote=False)
    session = servermanager.ActiveConnection.Session

    failures = 0
    execute(session, "New vtkDilatrixFilter id(%d)" % FILTER_ID)
    created = execute(session, "Invoke id(%d) GetClassName" % FILTER_ID)
    if created != "Reply vtkDilatrixFilter\n":
        print("FAIL creating the filter: %r" % created)
        return 1
    for label, text, expected in expected_calls():
        got = execute(session, text)
        if got != expected:
            failures += 1
            print("FAIL %s: %r gave %r, expected %r" % (label, text, got, expected))
        else:
            print("ok   %s" % label)
    execute(session, "Delete id(%d)" % FILTER_ID)

    if args.server:
        servermanager.Disconnect()
    print("%d of %d calls failed" % (failures, len(expected_calls())))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
