#!/usr/bin/env python3
"""Checks that the stand-in's areas and the extension's layers depend one way.

  check-layers.py [--root CHECKOUT]

Read from every C, C++ and Objective-C++ file's #include and #import lines,
with each header found as the compiler finds it (a quoted name beside the
including file first, then the target's include folders in their order).

The stand-in (platform/standin/) is one order of areas, lowest first; a file
may include its own area or an area below it, never one above, and areas that
share a level are peers that include neither each other:

  include/        the headers the library exports (the framework-named C
                  headers, the test controls): declarations only, which the
                  areas above implement, so they stand on nothing of theirs
  support/        the fault table behind every entry point, the fatal path,
                  the shared instances, the hook table that the cross-process
                  part fills in: what every area below ipc/ calls
  dispatch/       queues and the clock, on support/ alone
  media/          the reference-counted objects, samples, pixel buffers and
                  surface memory, above dispatch/, which needs none of them
  hardware/       the CoreMediaIO devices and streams, whose queues carry
                  media/'s samples
  foundation/, avfoundation/, systemextensions/, security/
                  the Mac's other frameworks, just below framework/, which
                  uses security/ (a client's signing identity) and
                  systemextensions/ (the record of a request the
                  cross-process part carries out); nothing lower needs them,
                  and each stands on the levels below, none on a peer
  framework/      the camera extension framework, the top of the in-process
                  part, with the cross-process part's facade
                  (framework/CrossProcessInterface.h)
  ipc/            everything that crosses processes: of the in-process part it
                  includes only the facade (and include/), so that what it
                  relies on is listed in one place

testcontrol/ builds an addon of its own on the exported headers: like a test,
it includes only include/.

The extension (extension/) is, lowest first: the contract (the files at its
root: KestroStreamContract.h and the fatal path beside it), decisions/ (the
plain rules, tested without threads or platform), streams/ (the two streams
and what they make), startup/ (the provider and device, and the program). The
one-include header at the root, ZovaVavoRiveCameraProvider.h, is the provider
as startup/ builds it, so it counts as startup/.

Everywhere under platform/ and extension/ no include may climb with "../".
Every crossing found is printed; the exit status is 1 when there is any.
"""
import argparse
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FACADE = "framework/CrossProcessInterface.h"
SOURCES = {".h", ".hpp", ".c", ".cc", ".cpp", ".m", ".mm"}
INCLUDE = re.compile(r'^\s*#\s*(?:include|import)\s*([<"])([^">]+)[">]')

# Lowest first; a tuple is one level of peers.
STANDIN_LEVELS = [
    ("include",),
    ("support",),
    ("dispatch",),
    ("media",),
    ("hardware",),
    ("foundation", "avfoundation", "systemextensions", "security"),
    ("framework",),
    ("ipc",),
]
# Built on the exported headers alone, as a test is.
STANDIN_CLIENTS = {"testcontrol"}
EXTENSION_LEVELS = [("contract",), ("decisions",), ("streams",), ("startup",)]
# Files at the extension's root that are not part of its contract.
EXTENSION_ROOT_FILES = {"ZovaVavoRiveCameraProvider.h": "startup"}


def includes(path):
    """(line number, quoted?, name) of each include of the file."""
    for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1) == '"', match.group(2)


def find(folders, path, quoted, name):
    """The file the include names, as the compiler finds it, or None."""
    for folder in ([path.parent] if quoted else []) + folders:
        found = folder / name
        if found.is_file():
            return found.resolve()
    return None


def ranks(levels):
    return {area: rank for rank, level in enumerate(levels) for area in level}


def shown(area):
    return "the contract (the root)" if area == "contract" else f"{area}/"


def order_text(levels):
    return " < ".join(", ".join(shown(area) for area in level) for level in levels)


class Tree:
    """One layered tree: how its files are found and which area each is in."""

    def __init__(self, top, folders, levels, area_of):
        self.top = top
        self.folders = folders
        self.levels = levels
        self.rank = ranks(levels)
        self.area_of = area_of

    def area(self, found):
        """The area of a found header, or None when it lies outside the tree."""
        try:
            relative = found.relative_to(self.top.resolve()).as_posix()
        except ValueError:
            return None, None
        return self.area_of(relative), relative


def standin_area(relative):
    top, _, rest = relative.partition("/")
    return top if rest else "."


def extension_area(relative):
    top, _, rest = relative.partition("/")
    if not rest:
        return EXTENSION_ROOT_FILES.get(top, "contract")
    return top


def crossing(tree, own, target, relative):
    """Why a file of area own may not include the header (target, relative), or None."""
    if own == target:
        return None
    if own in STANDIN_CLIENTS:
        if target == "include":
            return None
        return f"is a header of {target}/; {own}/ builds on the exported headers (include/) alone"
    if target in STANDIN_CLIENTS:
        return f"is a header of {target}/, which nothing of the library includes"
    if target not in tree.rank:
        return f"is in {target}/, which the layer order does not place"
    if own == "ipc" and target not in ("ipc", "include") and relative != FACADE:
        return f"is an in-process header; reach it through {FACADE}"
    if target == "ipc":
        return f"is a header of the cross-process part (ipc/); call out through a hook of support/CrossProcessHooks.h"
    if tree.rank[target] == tree.rank[own]:
        return f"is in {shown(target)}, a peer of {shown(own)}: neither includes the other"
    if tree.rank[target] > tree.rank[own]:
        return f"is in {shown(target)}, above {shown(own)}: a file includes its own area or one below it"
    return None


def check_tree(root):
    root = Path(root)
    platform = root / "platform"
    standin = platform / "standin"
    extension = root / "extension"
    trees = [
        (standin, Tree(standin, [platform / "interface", standin / "include", standin, root / "common"],
                       STANDIN_LEVELS, standin_area)),
        (extension, Tree(extension, [root / "common", extension, platform / "interface", standin / "include"],
                         EXTENSION_LEVELS, extension_area)),
    ]
    problems = []
    for top in (platform, extension):
        for path in sorted(p for p in top.rglob("*") if p.suffix in SOURCES and p.is_file()):
            shown = path.relative_to(root).as_posix()
            tree = next((tree for place, tree in trees if path.is_relative_to(place)), None)
            own = tree.area_of(path.relative_to(tree.top).as_posix()) if tree else None
            if tree and own not in tree.rank and own not in STANDIN_CLIENTS:
                problems.append(f"{shown}: {own}/ is not placed in the layer order; add it to {Path(__file__).name}")
                own = None
            for number, quoted, name in includes(path):
                where = f"{shown}:{number}"
                if name.startswith("../") or "/../" in name:
                    problems.append(f'{where}: "{name}" climbs with ../; include it from its root')
                    continue
                if own is None:
                    continue
                found = find(tree.folders, path, quoted, name)
                if found is None:
                    continue
                target, relative = tree.area(found)
                if target is None:
                    continue
                why = crossing(tree, own, target, relative)
                if why:
                    problems.append(f'{where}: "{name}" {why}')
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=str(ROOT), help="the checkout to check")
    arguments = parser.parse_args(argv)
    problems = check_tree(arguments.root)
    for problem in problems:
        print(f"check-layers: {problem}", file=sys.stderr)
    if problems:
        print(f"check-layers: the stand-in's order, lowest first: {order_text(STANDIN_LEVELS)}", file=sys.stderr)
        print(f"check-layers: the extension's order, lowest first: {order_text(EXTENSION_LEVELS)}", file=sys.stderr)
    if not problems:
        print("check-layers: the stand-in's areas and the extension's layers depend one way, "
              "and no include climbs with ../")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
