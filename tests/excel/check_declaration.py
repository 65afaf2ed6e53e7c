"""Checks the VBA module against the C header, since Excel cannot run here.

    check_declaration.py include/quorvel.h examples/excel/quorvel.bas

The Declare of `integral` must take the header's parameters in the header's
order, by the same names, each ByRef (the routine takes addresses): the
int32_t count As Long (VBA's 32-bit integer), the double arrays As Double.
The worked-example macro must pass n and the first element of each array,
in that order. The file must be ASCII with CRLF line ends, as the Visual
Basic editor imports it.
"""
import re
import sys

VBA_TYPE = {"int32_t": "Long", "double": "Double"}


def header_parameters(text):
    """(name, C type) of each parameter of integral's prototype."""
    match = re.search(r"\bvoid\s+integral\s*\(([^)]*)\)\s*;", text)
    if not match:
        sys.exit("no prototype of integral in the header")
    parameters = []
    for part in match.group(1).split(","):
        m = re.fullmatch(r"\s*(?:const\s+)?(\w+)\s*\*\s*(\w+)\s*", part)
        if not m:
            sys.exit(f"header parameter not understood: {part.strip()!r}")
        parameters.append((m.group(2), m.group(1)))
    return parameters


def logical_lines(text):
    """The lines of VBA source with ` _` continuations joined."""
    return re.sub(r" _\r?\n\s*", " ", text).splitlines()


def main(header_path, bas_path):
    with open(header_path, encoding="ascii") as f:
        expected = header_parameters(f.read())
    with open(bas_path, "rb") as f:
        raw = f.read()
    problems = []
    if not raw.isascii():
        problems.append("the file is not ASCII")
    if raw.count(b"\n") != raw.count(b"\r\n") or not raw.endswith(b"\r\n"):
        problems.append("not every line ends in CRLF")
    lines = logical_lines(raw.decode("ascii", "replace"))

    declares = [l for l in lines if re.match(r"\s*(Public\s+|Private\s+)?Declare\b", l, re.I)]
    if len(declares) != 1:
        sys.exit(f"expected one Declare, found {len(declares)}")
    m = re.fullmatch(r'\s*Public\s+Declare\s+PtrSafe\s+Sub\s+integral\s+Lib\s+"quorvel\.dll"'
                     r"\s*\((.*)\)\s*", declares[0])
    if not m:
        sys.exit('the Declare is not Public Declare PtrSafe Sub integral Lib "quorvel.dll" (...) '
                 f"with no Alias: {declares[0].strip()}")
    declared = [p.strip() for p in m.group(1).split(",")]
    wanted = [f"ByRef {name} As {VBA_TYPE[ctype]}" for name, ctype in expected]
    if len(declared) != len(wanted):
        problems.append(f"the Declare has {len(declared)} parameters, the header {len(wanted)}")
    for i, (got, want) in enumerate(zip(declared, wanted), 1):
        if re.sub(r"\s+", " ", got) != want:
            problems.append(f"parameter {i}: {got!r}, expected {want!r}")

    calls = [l.strip() for l in lines if re.match(r"\s*(Call\s+)?integral\b", l)]
    if not calls:
        problems.append("the worked example does not call integral")
    wanted_args = [name if ctype == "int32_t" else f"{name}(0)" for name, ctype in expected]
    for call in calls:
        # `integral a, b` or `Call integral(a, b)`.
        m = re.fullmatch(r"Call\s+integral\s*\((.*)\)|integral\s+(.*)", call)
        args = (m.group(1) or m.group(2) or "").split(",") if m else []
        if [a.strip() for a in args] != wanted_args:
            problems.append(f"the call {call!r} does not pass {', '.join(wanted_args)}")

    for p in problems:
        print(f"{bas_path}: {p}")
    if problems:
        return 1
    print(f"{bas_path}: the Declare matches the header's {len(wanted)} parameters")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: check_declaration.py quorvel.h quorvel.bas")
    sys.exit(main(sys.argv[1], sys.argv[2]))
