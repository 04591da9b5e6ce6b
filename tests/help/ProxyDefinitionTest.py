"""The proxy definition as ParaView's server manager reads it.

Run with pvpython or pvbatch (also on several MPI ranks):
    ProxyDefinitionTest.py --definition plugin/Dilatrix.xml
        loads the definition file through the proxy definition manager;
    ProxyDefinitionTest.py --plugin Dilatrix.so --definition plugin/Dilatrix.xml
        loads the plug-in, whose embedded text then supplies the definition,
        and also creates the filter through it.
In both modes the file is also compared element by element with the
definition's required structure. Exits non-zero on the first failure.
"""

import argparse
import sys
import xml.etree.ElementTree as ElementTree

from paraview import servermanager
from paraview import simple

SHORT_HELP = ("Multiply a vector by a scale factor, and remove the vectors "
              "sharing the same name pattern.")
BODY = '"Multiply a vector by a scale factor."'

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def element(tag, attributes, *children):
    return (tag, attributes, list(children))


# Every element and attribute of the definition, nested and in order.
EXPECTED_TREE = element(
    "ServerManagerConfiguration", {},
    element("ProxyGroup", {"name": "filters"},
        element("SourceProxy", {"name": "Dilatrix", "class": "vtkDilatrixFilter",
                                "label": "Dilatrix"},
            element("Documentation", {"long_help": SHORT_HELP, "short_help": SHORT_HELP}),
            element("OutputPort", {"name": "Dilatrix", "index": "0"}),
            element("InputProperty", {"name": "Input", "command": "SetInputConnection"},
                element("ProxyGroupDomain", {"name": "groups"},
                    element("Group", {"name": "sources"}),
                    element("Group", {"name": "filters"})),
                element("DataTypeDomain", {"name": "input_type"},
                    element("DataType", {"value": "vtkDataSet"})),
                element("InputArrayDomain", {"name": "input_array", "attribute_type": "point",
                                             "number_of_components": "3"})),
            element("StringVectorProperty", {"name": "SelectSourceArray",
                                             "command": "SetInputArrayToProcess",
                                             "number_of_elements": "5",
                                             "element_types": "0 0 0 0 2",
                                             "label": "Vector Field", "animateable": "0"},
                element("ArrayListDomain", {"name": "array_list",
                                            "input_domain_name": "input_array",
                                            "attribute_type": "Vectors"},
                    element("RequiredProperties", {},
                        element("Property", {"name": "Input", "function": "Input"})))),
            element("DoubleVectorProperty", {"name": "ScaleFactor", "command": "SetScaleFactor",
                                             "label": "Scale Factor",
                                             "number_of_elements": "1",
                                             "default_values": "1"},
                element("DoubleRangeDomain", {"name": "range", "min": "-1", "max": "1"})))))


def check_tree(node, expected, path):
    tag, attributes, children = expected
    where = path + "/" + tag
    check(node.tag == tag, "%s: element %s" % (where, node.tag))
    check(dict(node.attrib) == attributes, "%s: attributes %s" % (where, dict(node.attrib)))
    nested = list(node)  # ElementTree drops comments by default
    check([n.tag for n in nested] == [c[0] for c in children],
          "%s: children %s" % (where, [n.tag for n in nested]))
    for n, c in zip(nested, children):
        check_tree(n, c, where)


def check_file(path):
    root = ElementTree.parse(path).getroot()
    check_tree(root, EXPECTED_TREE, "")
    documentation = root.find("./ProxyGroup/SourceProxy/Documentation")
    check(documentation is not None and documentation.text == BODY,
          "documentation body written inline with its quotes: %r"
          % (documentation.text if documentation is not None else None))


def new_proxy(pxm):
    proxy = pxm.NewProxy("filters", "Dilatrix")
    check(proxy is not None, "the proxy definition manager knows filters/Dilatrix")
    return proxy


def check_definition(proxy):
    check(proxy.GetXMLLabel() == "Dilatrix", "label %r" % proxy.GetXMLLabel())
    check(proxy.GetVTKClassName() == "vtkDilatrixFilter", "class %r" % proxy.GetVTKClassName())
    check(proxy.GetNumberOfOutputPorts() == 1 and proxy.GetOutputPortName(0) == "Dilatrix",
          "one output port named Dilatrix")

    documentation = proxy.GetDocumentation()
    check(documentation.GetDescription() == BODY,
          "documentation shows the quotes: %r" % documentation.GetDescription())
    check(documentation.GetShortHelp() == SHORT_HELP, "short help %r" % documentation.GetShortHelp())
    check(documentation.GetLongHelp() == SHORT_HELP, "long help %r" % documentation.GetLongHelp())

    scale = proxy.GetProperty("ScaleFactor")
    check(scale is not None and scale.GetXMLLabel() == "Scale Factor", "ScaleFactor label")
    check(scale.GetCommand() == "SetScaleFactor", "ScaleFactor command")
    check(scale.GetNumberOfElements() == 1 and scale.GetElement(0) == 1.0,
          "ScaleFactor starts at 1: %r" % scale.GetElement(0))
    scale_range = scale.GetDomain("range")
    check(scale_range is not None and scale_range.GetMinimumExists(0)
          and scale_range.GetMaximumExists(0)
          and scale_range.GetMinimum(0) == -1.0 and scale_range.GetMaximum(0) == 1.0,
          "ScaleFactor range -1 to 1")
    check(scale.GetAnimateable() != 0, "ScaleFactor may be animated")
    # The range is read back rather than probed: ParaView 5.11's range
    # domains compare a value with the maximum the wrong way round in
    # IsInDomain, refusing every value below it.

    select = proxy.GetProperty("SelectSourceArray")
    check(select is not None and select.GetXMLLabel() == "Vector Field", "SelectSourceArray label")
    check(select.GetCommand() == "SetInputArrayToProcess", "SelectSourceArray command")
    check(select.GetNumberOfElements() == 5, "SelectSourceArray has five elements")
    check([select.GetElementType(i) for i in range(5)] == [0, 0, 0, 0, 2],
          "SelectSourceArray element types 0 0 0 0 2")
    check(select.GetAnimateable() == 0, "SelectSourceArray is not animateable")

    input_property = proxy.GetProperty("Input")
    check(input_property is not None and input_property.GetCommand() == "SetInputConnection",
          "Input command")


def fixtures():
    """(what, source, accepted, offered point arrays)"""
    sphere = simple.Sphere()
    cell_only = simple.PointDatatoCellData(Input=sphere)
    cell_only.PassPointData = 0
    both = simple.PointDatatoCellData(Input=sphere)
    both.PassPointData = 1
    wavelet = simple.Wavelet()
    vectors = simple.Calculator(Input=wavelet)
    vectors.Function = "RTData*iHat + jHat"
    vectors.ResultArrayName = "Scaled"
    return [
        ("a source with a 3-component point array", sphere, True, ["Normals"]),
        ("3-component array only as cell data", cell_only, False, []),
        ("3-component array as point and as cell data", both, True, ["Normals"]),
        ("only a 1-component point array", wavelet, False, []),
        ("a filter's output with a 1- and a 3-component point array", vectors, True, ["Scaled"]),
    ]


def check_input_domains(proxy):
    input_property = proxy.GetProperty("Input")
    array_list = proxy.GetProperty("SelectSourceArray").GetDomain("array_list")
    check(array_list is not None, "SelectSourceArray has its array list")
    for what, source, accepted, arrays in fixtures():
        source.UpdatePipeline()
        input_property.RemoveAllProxies()
        input_property.AddInputConnection(source.SMProxy, 0)
        check(bool(input_property.IsInDomains()) == accepted,
              "%s: accepted %s" % (what, accepted))
        offered = [array_list.GetString(i) for i in range(array_list.GetNumberOfStrings())]
        check(offered == arrays, "%s: offers %s, not %s" % (what, arrays, offered))
    input_property.RemoveAllProxies()


def scaled_vectors(dilatrix, sphere):
    """The ratio of the filter's output vectors to its input normals."""
    from vtkmodules.util.numpy_support import vtk_to_numpy
    output = servermanager.Fetch(dilatrix)
    normals = vtk_to_numpy(servermanager.Fetch(sphere).GetPointData().GetArray("Normals"))
    vectors = output.GetPointData().GetVectors()
    if vectors is None or vectors.GetName() != "Normals":
        return None
    ratios = vtk_to_numpy(vectors)[abs(normals) > 0.1] / normals[abs(normals) > 0.1]
    return sorted(set(round(float(r), 12) for r in ratios))


def check_filter_through_plugin():
    sphere = simple.Sphere()
    # The host picks domain defaults from the input's data information, which
    # pvpython (unlike the desktop client) has only once the input has run.
    sphere.UpdatePipeline()
    # LoadPlugin put the new filter's function among this module's names.
    dilatrix = globals()["Dilatrix"](Input=sphere)
    # Python names a property after its label.
    check(list(dilatrix.VectorField) == ["POINTS", "Normals"],
          "the host selects the offered array: %r" % list(dilatrix.VectorField))
    # The vtk object starts at 0.5; the host's default must replace it.
    ratios = scaled_vectors(dilatrix, sphere)
    check(ratios == [1.0], "the filter runs with the default factor 1: %r" % ratios)
    dilatrix.ScaleFactor = -0.5
    ratios = scaled_vectors(dilatrix, sphere)
    check(ratios == [-0.5], "a new factor reaches the filter: %r" % ratios)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--definition", required=True)
    parser.add_argument("--plugin")
    args = parser.parse_args()

    check_file(args.definition)

    session = servermanager.ActiveConnection.Session
    if args.plugin:
        simple.LoadPlugin(args.plugin, remote=False, ns=globals())
    else:
        with open(args.definition) as f:
            check(session.GetProxyDefinitionManager().LoadConfigurationXMLFromString(f.read()),
                  "the definition manager loads the definition")
    proxy = new_proxy(session.GetSessionProxyManager())
    if proxy is not None:
        check_definition(proxy)
        check_input_domains(proxy)
    if args.plugin:
        check_filter_through_plugin()

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    # Only a failure exits early: under MPI, pvbatch must end its script
    # normally to release the other ranks.
    if main() != 0:
        sys.exit(1)
