#!/usr/bin/env python3
"""Print the ctest numbers of one group of tests in a sanitizer build.

"native": tests whose command is an executable built in the build tree;
they carry the sanitizer runtime themselves and run with leak detection.
"host": tests that start a host program (pvpython, pvbatch, pvserver,
python3, cmake); the host is not instrumented, so the runtime has to be
preloaded and the host's own exit-time leaks are not ours to report.
Tests of the demo, which renders under xvfb, are in neither group.

Usage: sanitizer_test_numbers.py BUILD_DIR native|host
Prints the argument of ctest -I ("0,0,0,n,m,...") or nothing.
"""

import json
import os
import subprocess
import sys


def main():
    build_dir, group = os.path.abspath(sys.argv[1]), sys.argv[2]
    listing = subprocess.run(
        ["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
        check=True, capture_output=True, text=True).stdout
    numbers = []
    for number, test in enumerate(json.loads(listing)["tests"], start=1):
        command = test.get("command") or [""]
        native = os.path.abspath(command[0]).startswith(build_dir + os.sep)
        if test["name"].startswith("Demo."):
            continue
        if (group == "native") == native:
            numbers.append(str(number))
    if numbers:
        print("0,0,0," + ",".join(numbers))


if __name__ == "__main__":
    main()
