#!/usr/bin/env python3
"""Fails when an installed shared library exports a symbol that is neither
declared by the installed SDK headers nor marked for the other libraries in
an internal header.

usage: sdk_symbols.py <installed include/molvi> <source dir> <library>...

A symbol is the SDK's when every part of its qualified name is a name the
installed headers spell (moc's members count as spelled by Q_OBJECT). An
internal export is a function, object or class an internal header declares
with one of the libraries' export macros: the platform layer's functions the
kit and host call, the host's objects the program's entry point uses."""
import pathlib
import re
import subprocess
import sys

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
PREFIXES = ("vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for ", "construction vtable for ",
            "non-virtual thunk to ", "virtual thunk to ", "guard variable for ")
MOC_MEMBERS = {"staticMetaObject", "qt_metacast", "qt_metacall", "metaObject", "qt_static_metacall"}
LINKER_SYMBOLS = {"_end", "_edata", "__bss_start", "_init", "_fini"}
EXPORT_DECLARATION = re.compile(
    r"\bMOLVI_[A-Z]+_EXPORT\b\s+(?:(?:class|struct)\s+(\w+)|[^;(){}=]*?\b(\w+)\s*[(;\[])")


def split_scopes(name):
    """Splits a qualified name at "::" outside <>, () and []."""
    parts, depth, start, i = [], 0, 0, 0
    while i < len(name):
        c = name[i]
        if c in "<([":
            depth += 1
        elif c in ">)]":
            depth -= 1
        elif depth == 0 and name.startswith("::", i):
            parts.append(name[start:i])
            i += 2
            start = i
            continue
        i += 1
    parts.append(name[start:])
    return parts


def strip_nested(text, opening, closing):
    out, depth = [], 0
    for c in text:
        if c == opening:
            depth += 1
        elif c == closing:
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def name_parts(symbol):
    for prefix in PREFIXES:
        if symbol.startswith(prefix):
            symbol = symbol[len(prefix):]
            break
    symbol = symbol.split("-in-")[0]
    parts = []
    for part in split_scopes(symbol):
        part = re.sub(r"\[abi:[^\]]*\]", "", part)
        part = strip_nested(strip_nested(part, "<", ">"), "(", ")")
        part = part.replace(" const", "").strip().lstrip("~")
        # What follows a lambda or default argument belongs to the enclosing
        # function (its closures and their static literals).
        if part.startswith("{"):
            break
        if not part or part.startswith("operator"):
            continue
        parts.append(part)
    return parts


def code_of(header):
    """The header's text without comments and string literals."""
    text = header.read_text(encoding="utf-8")
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\])*"', " ", text, flags=re.S)


def main():
    include = pathlib.Path(sys.argv[1])
    source = pathlib.Path(sys.argv[2])
    libraries = sys.argv[3:]
    installed = {p.relative_to(include).as_posix() for p in include.rglob("*.h")}
    sdk_names = set(MOC_MEMBERS)
    for header in include.rglob("*.h"):
        sdk_names.update(IDENT.findall(code_of(header)))
    internal = set()
    for header in source.rglob("*.h"):
        if header.relative_to(source).as_posix() in installed:
            continue
        code = code_of(header)
        declared = {m.group(1) or m.group(2) for m in EXPORT_DECLARATION.finditer(code)}
        if declared:
            internal.update(declared)
            for namespace in re.findall(r"\bnamespace\s+([\w:]+)", code):
                internal.update(namespace.split("::"))

    status = 0
    for library in libraries:
        listing = subprocess.run(["nm", "-D", "--defined-only", "-C", library], check=True,
                                 capture_output=True, text=True).stdout
        for line in listing.splitlines():
            fields = line.split(" ", 2)
            if len(fields) < 3 or fields[2] in LINKER_SYMBOLS:
                continue
            symbol = fields[2]
            parts = name_parts(symbol)
            unknown = [p for p in parts if p not in sdk_names]
            if not unknown:
                continue
            if parts and parts[0] == "molvi" and all(p in internal or p in sdk_names for p in parts):
                print(f"{pathlib.Path(library).name}: internal export {symbol}")
                continue
            print(f"{pathlib.Path(library).name}: not in the SDK: {symbol}", file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
