"""The plug-in library's dynamic symbol table holds its interface and
nothing else: the two instance functions and the client-server module
initialiser under their plain C names, the binding functions, and the
filter class.

Usage: python3 check_exports.py <nm> <path to Dilatrix.so>
"""

import re
import subprocess
import sys

# Names exactly as they must appear, undecorated, in the symbol table.
REQUIRED_PLAIN = ["pv_plugin_instance", "pv_plugin_instance_Dilatrix",
                  "DilatrixModuleCS_Initialize"]

# Demangled names that must be present.
REQUIRED_DEMANGLED = [
    "vtkDilatrixFilter_Init(vtkClientServerInterpreter*)",
    "DilatrixModuleModule_Init(vtkClientServerInterpreter*)",
    "vtkDilatrixFilterCommand(vtkClientServerInterpreter*, vtkObjectBase*, char const*, "
    "vtkClientServerStream const&, vtkClientServerStream&, void*)",
    "vtkDilatrixFilter::New()",
    "vtkDilatrixFilter::RequestData(vtkInformation*, vtkInformationVector**, "
    "vtkInformationVector*)",
    "vtable for vtkDilatrixFilter",
    "typeinfo for vtkDilatrixFilter",
]

# Every exported symbol, demangled, must match one of these.
ALLOWED = [re.escape(n) + "$" for n in REQUIRED_PLAIN] + [
    r"vtkDilatrixFilter_Init\(vtkClientServerInterpreter\*\)$",
    r"DilatrixModuleModule_Init\(vtkClientServerInterpreter\*\)$",
    r"vtkDilatrixFilterCommand\(",
    r"vtkDilatrixFilter::",
    r"(vtable|typeinfo|typeinfo name) for vtkDilatrixFilter$",
]


def defined_symbols(nm, library, demangle):
    command = [nm, "-D", "--defined-only", "--format=posix"] + (["-C"] if demangle else []) + [library]
    lines = subprocess.run(command, check=True, capture_output=True, text=True).stdout.splitlines()
    # posix format: "<name> <type> <value> [<size>]"; demangled names contain
    # blanks, so split off the three trailing fields from the right.
    names = []
    for line in lines:
        parts = line.rsplit(" ", 3)
        if len(parts) == 4 and len(parts[1]) == 1:
            names.append(parts[0])
        else:
            names.append(line.rsplit(" ", 2)[0])
    return names


def main(nm, library):
    plain = set(defined_symbols(nm, library, demangle=False))
    demangled = defined_symbols(nm, library, demangle=True)
    failures = []
    for name in REQUIRED_PLAIN:
        if name not in plain:
            failures.append("not exported under its plain name: %s" % name)
    for name in REQUIRED_DEMANGLED:
        if name not in demangled:
            failures.append("not exported: %s" % name)
    for name in demangled:
        if not any(re.match(pattern, name) for pattern in ALLOWED):
            failures.append("exported but not part of the interface: %s" % name)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("exports: %d symbols, all part of the interface" % len(demangled))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
