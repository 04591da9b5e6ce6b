"""What the appended-XML tests run inside ParaView's programs.

    pvpython appended_xml_worker.py write DIR        writes the table of files
    pvpython appended_xml_worker.py read DIR         reads each back, compares
    pvpython appended_xml_worker.py malformed DIR    reads broken files
    pvpython appended_xml_worker.py plugin PLUGIN    loads the plug-in twice
    dilatrix-paraview appended_xml_worker.py launched DIR   (with pvpython as the program)
    python3 appended_xml_worker.py python-xml -      Python's own XML modules
    mpiexec -n 3 pvbatch --mpi appended_xml_worker.py redistribute DIR

Each file holds a wavelet and its points' coordinates as a double array,
written by ParaView's own writers in appended mode, raw or base64, with or
without compression; "large" files are several MiB, far past the blocks in
which VTK feeds its XML parser. Every read is compared value for value with
the same data made afresh. Results are lines "RESULT <name> <ok|failed> ...".
"""

import os
import sys

if sys.argv[1] == "python-xml":
    # Python's own parsers (pyexpat), in pieces, and no ParaView at all.
    import xml.dom.minidom
    import xml.etree.ElementTree
    import xml.sax
    document = "<root>" + "".join("<item n='%d'>%s</item>" % (i, "x" * 50) for i in range(2000)) + "</root>"
    pull = xml.etree.ElementTree.XMLPullParser(events=("end",))
    for start in range(0, len(document), 1000):
        pull.feed(document[start:start + 1000])
    items = sum(1 for _, element in pull.read_events() if element.tag == "item")
    dom = len(xml.dom.minidom.parseString(document).getElementsByTagName("item"))
    sax = []
    handler = xml.sax.handler.ContentHandler()
    handler.startElement = lambda name, attributes: sax.append(name)
    xml.sax.parseString(document.encode(), handler)
    print("RESULT python-xml %s %d %d %d" % ("ok" if items == dom == sax.count("item") == 2000 else "failed",
                                              items, dom, sax.count("item")))
    sys.exit(0)

from paraview import servermanager
from paraview.simple import Calculator, ExtractSurface, LoadPlugin, MergeBlocks, OpenDataFile, \
    RedistributeDataSet, SaveData, Wavelet
from vtkmodules.util.numpy_support import vtk_to_numpy
import numpy

SIZES = {"small": 10, "large": 32}  # half-widths of the wavelet's extent
KINDS = {"vti": lambda source: source,
         "vtu": lambda source: MergeBlocks(Input=source),
         "vtp": lambda source: ExtractSurface(Input=source)}
ENCODINGS = ("raw", "base64")
COMPRESSIONS = ("None", "ZLib")


def table():
    """(file name, size, kind, encoding, compression) for every written file."""
    return [("%s-%s-%s.%s" % (size, encoding, compression.lower(), kind), size, kind, encoding, compression)
            for size in SIZES for kind in KINDS for encoding in ENCODINGS for compression in COMPRESSIONS]


def make(size, kind):
    half = SIZES[size]
    wavelet = Wavelet(WholeExtent=[-half, half, -half, half, -half, half])
    position = Calculator(Input=wavelet, Function="coords", ResultArrayName="position",
                          ResultArrayType="Double")
    return KINDS[kind](position)


def arrays_of(data):
    """Every array of a dataset as numpy arrays, by a name saying where it is from."""
    found = {}
    if data.IsA("vtkPointSet"):
        found["points"] = vtk_to_numpy(data.GetPoints().GetData())
    for where, fields in (("point", data.GetPointData()), ("cell", data.GetCellData())):
        for i in range(fields.GetNumberOfArrays()):
            array = fields.GetArray(i)
            found["%s %s" % (where, array.GetName())] = vtk_to_numpy(array)
    if data.IsA("vtkUnstructuredGrid"):
        found["connectivity"] = vtk_to_numpy(data.GetCells().GetConnectivityArray())
        found["offsets"] = vtk_to_numpy(data.GetCells().GetOffsetsArray())
        found["cell types"] = vtk_to_numpy(data.GetCellTypesArray())
    if data.IsA("vtkPolyData"):
        found["polygons"] = vtk_to_numpy(data.GetPolys().GetConnectivityArray())
    if hasattr(data, "GetExtent"):
        found["extent"] = numpy.array(data.GetExtent())
    return found


def differences(expected, read):
    """What differs between two datasets' arrays; empty when they are equal."""
    wanted, got = arrays_of(expected), arrays_of(read)
    if sorted(wanted) != sorted(got):
        return ["arrays %s, expected %s" % (sorted(got), sorted(wanted))]
    return ["%s differs" % name for name in sorted(wanted)
            if wanted[name].dtype != got[name].dtype or not numpy.array_equal(wanted[name], got[name])]


def write(folder):
    os.makedirs(folder, exist_ok=True)
    for name, size, kind, encoding, compression in table():
        SaveData(os.path.join(folder, name), proxy=make(size, kind), DataMode="Appended",
                 EncodeAppendedData=int(encoding == "base64"), CompressorType=compression)
        print("RESULT %s written %d bytes" % (name, os.path.getsize(os.path.join(folder, name))))


def read_one(path):
    reader = OpenDataFile(path)
    if reader is None:
        return None
    reader.UpdatePipeline()
    return servermanager.Fetch(reader)


def read(folder):
    expected = {}
    for name, size, kind, _, _ in table():
        if (size, kind) not in expected:
            expected[(size, kind)] = servermanager.Fetch(make(size, kind))
        data = read_one(os.path.join(folder, name))
        points = data.GetNumberOfPoints() if data is not None else 0
        wrong = differences(expected[(size, kind)], data) if points else ["no points read"]
        print("RESULT %s %s %d points %s" % (name, "failed" if wrong else "ok", points, "; ".join(wrong)))
        sys.stdout.flush()


def malformed(folder):
    """Broken copies of a good raw file: its XML made ill-formed, and the
    file cut in its appended data. Each read must fail and say so."""
    with open(os.path.join(folder, "large-raw-none.vtu"), "rb") as stream:
        good = stream.read()
    broken = {"ill-formed.vtu": good.replace(b"<PointData", b"<PointData <", 1),
              "truncated.vtu": good[:len(good) // 2]}
    for name, content in broken.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as stream:
            stream.write(content)
        data = read_one(path)
        points = data.GetNumberOfPoints() if data is not None else 0
        cells = data.GetNumberOfCells() if data is not None else 0
        print("RESULT %s %s %d points %d cells" % (name, "read" if points or cells else "empty", points, cells))
        sys.stdout.flush()


def plugin(path):
    for _ in range(2):
        LoadPlugin(path, ns=globals())
    print("RESULT plugin loaded twice")


def launched(folder):
    """Run through the installed launcher: the plug-in must be there without
    LoadPlugin, and an appended file must read back exactly."""
    import paraview.simple
    plugin = "loaded" if hasattr(paraview.simple, "Dilatrix") else "missing"
    data = read_one(os.path.join(folder, "large-raw-none.vtu"))
    wrong = differences(servermanager.Fetch(make("large", "vtu")), data) if data.GetNumberOfPoints() else ["none"]
    print("RESULT launched plugin %s read %s" % (plugin, "failed" if wrong else "ok"))


def redistribute(folder):
    """The large unstructured file, read on rank 0 (one piece) and spread
    over the ranks by ParaView's redistribution, which moves the pieces
    between ranks as data; every rank checks its share."""
    from paraview.modules.vtkRemotingCore import vtkProcessModule
    controller = vtkProcessModule.GetProcessModule().GetGlobalController()
    rank, ranks = controller.GetLocalProcessId(), controller.GetNumberOfProcesses()
    reader = OpenDataFile(os.path.join(folder, "large-raw-zlib.vtu"))
    spread = MergeBlocks(Input=RedistributeDataSet(Input=reader))
    spread.UpdatePipeline()
    piece = spread.GetClientSideObject().GetOutputDataObject(0)
    cells = piece.GetNumberOfCells()
    points = vtk_to_numpy(piece.GetPoints().GetData()) if piece.GetNumberOfPoints() else numpy.zeros((0, 3))
    position = piece.GetPointData().GetArray("position")
    exact = position is not None and numpy.array_equal(vtk_to_numpy(position), points.astype(numpy.float64))
    total = spread.GetDataInformation().GetNumberOfCells()
    print("RESULT rank %d of %d: %d cells, positions %s, %d cells in all"
          % (rank, ranks, cells, "exact" if exact else "wrong", total))


def main():
    command, argument = sys.argv[1], sys.argv[2]
    {"write": write, "read": read, "malformed": malformed, "plugin": plugin, "launched": launched,
     "redistribute": redistribute}[command](argument)


main()
