#!/usr/bin/env python3
"""Checks that the stand-in's two layers depend one way.

  check-layers.py [--root CHECKOUT]

Under platform/standin/ the cross-process part is ipc/; the rest (framework/,
hardware/, media/, ...) is the in-process part, and include/ its public
headers. Read from every C, C++ and Objective-C++ file's #include and #import
lines, it is a fault when:
  - a file outside ipc/ includes a header of ipc/;
  - a file of ipc/ includes an in-process header other than the declared
    interface (framework/CrossProcessInterface.h);
  - any include under platform/ climbs with "../".
A header is found as the compiler would: a quoted name beside the including
file first, then from platform/standin/. Every problem found is printed; the
exit status is 1 when there is any.
"""
import argparse
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
INTERFACE = "framework/CrossProcessInterface.h"
SOURCES = {".h", ".hpp", ".c", ".cc", ".cpp", ".m", ".mm"}
INCLUDE = re.compile(r'^\s*#\s*(?:include|import)\s*([<"])([^">]+)[">]')


def includes(path):
    """(line number, quoted?, name) of each include of the file."""
    for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1) == '"', match.group(2)


def resolve(standin, path, quoted, name):
    """The stand-in file the include names, relative to platform/standin/, or None."""
    places = ([path.parent] if quoted else []) + [standin]
    for place in places:
        found = place / name
        if found.is_file():
            try:
                return found.resolve().relative_to(standin.resolve()).as_posix()
            except ValueError:
                return None
    return None


def layer(relative):
    top = relative.split("/", 1)[0]
    if top == "ipc":
        return "cross-process"
    if top == "include":
        return "public"
    return "in-process"


def check_tree(root):
    root = Path(root)
    platform = root / "platform"
    standin = platform / "standin"
    problems = []
    for path in sorted(p for p in platform.rglob("*") if p.suffix in SOURCES and p.is_file()):
        shown = path.relative_to(root).as_posix()
        inside = path.is_relative_to(standin)
        own = layer(path.relative_to(standin).as_posix()) if inside else None
        for number, quoted, name in includes(path):
            where = f"{shown}:{number}"
            if name.startswith("../") or "/../" in name:
                problems.append(f'{where}: "{name}" climbs with ../; include it from its root')
                continue
            if not inside:
                continue
            target = resolve(standin, path, quoted, name)
            if target is None:
                continue
            kind = layer(target)
            if own != "cross-process" and kind == "cross-process":
                problems.append(f'{where}: "{name}" is a header of the cross-process part (ipc/); '
                                f"call out through a hook of {INTERFACE}")
            elif own == "cross-process" and kind == "in-process" and target != INTERFACE:
                problems.append(f'{where}: "{name}" is an in-process header; reach it through {INTERFACE}')
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=str(ROOT), help="the checkout to check")
    arguments = parser.parse_args(argv)
    problems = check_tree(arguments.root)
    for problem in problems:
        print(f"check-layers: {problem}", file=sys.stderr)
    if not problems:
        print("check-layers: the stand-in's layers depend one way, and no include climbs with ../")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
