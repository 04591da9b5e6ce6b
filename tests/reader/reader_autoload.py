"""Whether pvpython, started with the environment the test gives it, has the
CalculiX reader (and Dilatrix) at start-up, without LoadPlugin.

    pvpython reader_autoload.py FILE.frd present|absent [--with-dilatrix]

present: OpenDataFile(FILE.frd) must pick the reader and read the file's
points; absent: ParaView must have no reader for it. --with-dilatrix: the
Dilatrix filter must be there too. Prints one line per check and exits
non-zero on a failure.
"""

import sys

from paraview import servermanager
from paraview.simple import OpenDataFile


def main(argv):
    path, expectation = argv[0], argv[1]
    with_dilatrix = "--with-dilatrix" in argv[2:]
    failures = 0
    try:
        reader = OpenDataFile(path)
    except RuntimeError:  # paraview.simple's way of saying it has no reader
        reader = None
    if expectation == "present":
        picked = reader is not None and reader.GetXMLName() == "DilatrixFrdReader"
        if picked:
            reader.UpdatePipeline()
            picked = reader.GetDataInformation().GetNumberOfPoints() > 0
        print("%s OpenDataFile picks the CalculiX reader and reads %s" % ("PASS" if picked else "FAIL", path))
        failures += not picked
    else:
        absent = reader is None
        print("%s no reader for %s" % ("PASS" if absent else "FAIL", path))
        failures += not absent
    if with_dilatrix:
        prototype = servermanager.ProxyManager().GetPrototypeProxy("filters", "Dilatrix")
        print("%s the Dilatrix filter is there too" % ("PASS" if prototype else "FAIL"))
        failures += not prototype
    sys.stdout.flush()
    return 1 if failures else 0


if __name__ == "__main__":
    status = main(sys.argv[1:])
    if status:
        sys.exit(status)
