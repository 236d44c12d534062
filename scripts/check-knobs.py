#!/usr/bin/env python3
"""Checks that the stand-in's knob index says who really uses each knob.

  check-knobs.py [--root CHECKOUT]

The index is the table under "## Every knob" in platform/standin/README.md:
columns C++ call, JavaScript twin, environment variable, what it does, used
by; a row whose first cell is bold opens the group of one header. It is a
fault when:
  - a call declared in platform/standin/include/StandIn/*.h (as universal
    ctags lists its prototypes) has no row in its header's group, or a row
    names a call that header does not declare;
  - a function of KestroTestControl.node (the {"name", callback} tables under
    platform/standin/testcontrol/) has no row, or a row names one it lacks;
  - a KESTRO_STANDIN_* variable the stand-in reads has no row, or a row names
    one it does not read;
  - a row says no test uses it, or no test file of its "used by" cell calls
    one of its calls or twins (a name followed by "(");
  - a file that the cell names for a call does not call any of the row's
    names on its side (C++ or JavaScript), or a path it names does not exist.
Paths in the last column are from the checkout's root; those that follow
"variable:" set the variable, maybe through a helper, and need only exist.
Every problem found is printed; the exit status is 1 when there is any.
"""
import argparse
import json
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
README = "platform/standin/README.md"
HEADERS = "platform/standin/include/StandIn"
TEST_CONTROL = "platform/standin/testcontrol"
# Reads the index as a Markdown page is read, with markdown-it.
TABLES = ROOT / "scripts" / "markdownTables.js"
# A plain native copy for the benchmarks, not a knob of the stand-in.
NOT_KNOBS = {"memcpy"}
CPP = {".c", ".cc", ".cpp", ".h", ".hpp", ".mm"}
JS = {".js", ".mjs", ".cjs", ".ts", ".mts", ".cts"}
CODE = re.compile(r"`([^`]+)`")
CALL = re.compile(r"^~?([A-Za-z_]\w*)\(")
HEADER = re.compile(r"<StandIn/(\w+\.h)>")
VARIABLE = re.compile(r"KESTRO_STANDIN_[A-Z0-9_]+")
TWIN = re.compile(r'\{\s*"(\w+)"\s*,\s*\w+\s*\}')


class Row:
    def __init__(self, line, header, cells):
        self.line = line
        self.header = header
        cpp, js, env, _, used = cells
        self.cpp = names(cpp)
        self.js = names(js)
        self.variables = set(VARIABLE.findall(env))
        self.used = used
        calls, _, variables = used.partition("variable:")
        self.callers = paths(calls)
        self.setters = paths(variables)


def names(cell):
    """The calls a cell names; a cell that opens with a dash names none."""
    if cell.startswith("—"):
        return []
    return [match.group(1) for span in CODE.findall(cell) if (match := CALL.match(span))]


def paths(text):
    return [span.rstrip("/") for span in CODE.findall(text) if "/" in span and re.fullmatch(r"[\w./-]+", span)]


def index_rows(root):
    """The index's rows, each with the header of its group (None: no header),
    as markdown-it reads the table; None when the page has no such section."""
    found = subprocess.run(["node", str(TABLES), str(root / README), "Every knob"],
                           capture_output=True, text=True, check=False)
    if found.returncode != 0:
        sys.exit(f"check-knobs: cannot read {README}: {found.stderr.strip()}")
    entries = json.loads(found.stdout)
    if entries is None:
        return None
    rows, header = [], None
    for entry in entries:
        cells, number = entry["cells"], entry["line"]
        if len(cells) != 5:
            rows.append((number, f"a table of {len(cells)} columns, not 5"))
            continue
        if entry["head"]:
            continue
        if cells[0].startswith("**"):
            found = HEADER.search(cells[0])
            header = found.group(1) if found else None
            continue
        rows.append(Row(number, header, cells))
    return rows


def declared_calls(root):
    """{header: {call}} of every prototype or inline function of the public headers."""
    headers = sorted((root / HEADERS).glob("*.h"))
    if not headers:
        return {}
    try:
        listed = subprocess.run(
            ["ctags", "--language-force=C++", "--kinds-C++=pf", "--output-format=json", "-f", "-"]
            + [str(header) for header in headers],
            check=True, capture_output=True, text=True).stdout
    except FileNotFoundError:
        sys.exit("check-knobs: needs universal-ctags (scripts/install-deps.sh installs it)")
    calls = {}
    for line in listed.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag" or tag["name"].startswith(("operator", "~")):
            continue
        calls.setdefault(Path(tag["path"]).name, set()).add(tag["name"])
    return calls


def twins(root):
    found = set()
    for path in sorted((root / TEST_CONTROL).glob("*.cpp")):
        found.update(TWIN.findall(path.read_text(encoding="utf-8")))
    return found - NOT_KNOBS


def variables_read(root):
    found = set()
    for path in sorted((root / "platform/standin").rglob("*")):
        if path.suffix in CPP and path.is_file():
            found.update(re.findall(r'"(KESTRO_STANDIN_[A-Z0-9_]+)"', path.read_text(encoding="utf-8")))
    return found


def files(root, relative):
    place = root / relative
    if place.is_dir():
        return sorted(p for p in place.rglob("*") if p.is_file())
    return [place]


def calls_any(text, wanted):
    return any(re.search(rf"\b{re.escape(name)}\b\s*\(", text) for name in wanted)


def constructs(text, wanted):
    """A constructor counts as called where its class is named."""
    return any(re.search(rf"\b{re.escape(name)}\b", text) for name in wanted)


def check_tree(root):
    root = Path(root)
    rows = index_rows(root)
    if rows is None:
        return [f'{README}: no "## Every knob" section']
    problems = [f"{README}:{row[0]}: {row[1]}" for row in rows if isinstance(row, tuple)]
    rows = [row for row in rows if isinstance(row, Row)]

    declared = declared_calls(root)
    listed = {}
    for row in rows:
        where = f"{README}:{row.line}"
        for call in row.cpp:
            if row.header is None or call not in declared.get(row.header, set()):
                problems.append(f"{where}: {call}() is not declared in <StandIn/{row.header}>")
            listed.setdefault(row.header, set()).add(call)
    for header, calls in sorted(declared.items()):
        for call in sorted(calls - listed.get(header, set())):
            problems.append(f"{HEADERS}/{header}: {call}() has no row in the index")

    exported = twins(root)
    named = {twin for row in rows for twin in row.js}
    for row in rows:
        for twin in row.js:
            if twin not in exported:
                problems.append(f"{README}:{row.line}: KestroTestControl.node has no {twin}()")
    for twin in sorted(exported - named):
        problems.append(f"{TEST_CONTROL}: the twin {twin}() has no row in the index")

    read = variables_read(root)
    indexed = {variable for row in rows for variable in row.variables}
    for variable in sorted(indexed - read):
        problems.append(f"{README}: the stand-in does not read {variable}")
    for variable in sorted(read - indexed):
        problems.append(f"platform/standin: {variable} has no row in the index")

    for row in rows:
        problems.extend(check_users(root, row))
    return problems


def check_users(root, row):
    where = f"{README}:{row.line}"
    problems = []
    if not row.used:
        problems.append(f"{where}: the row names no user (a cell too few?)")
    if "no test" in row.used.lower():
        problems.append(f"{where}: a knob no test uses: remove it or give it a user")
    for relative in row.callers + row.setters:
        if not (root / relative).exists():
            problems.append(f"{where}: {relative} does not exist")
    texts = {}
    for relative in row.callers:
        if (root / relative).exists():
            texts[relative] = {p: p.read_text(encoding="utf-8", errors="replace") for p in files(root, relative)}
    for side, wanted, suffixes in (("C++", row.cpp, CPP), ("JavaScript", row.js, JS)):
        if not wanted:
            continue
        matches = constructs if row.header == "ExtensionHarness.h" and "ExtensionHarness" in wanted else calls_any
        tested = False
        for relative, contents in texts.items():
            mine = {p: text for p, text in contents.items() if p.suffix in suffixes}
            if not mine:
                continue
            if any(matches(text, wanted) for text in mine.values()):
                tested = tested or relative.startswith("tests/")
            else:
                problems.append(f"{where}: {relative} calls none of {', '.join(wanted)}")
        if not tested:
            problems.append(f"{where}: no test in the row calls {side} {', '.join(wanted)}")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=str(ROOT), help="the checkout to check")
    arguments = parser.parse_args(argv)
    problems = check_tree(arguments.root)
    for problem in problems:
        print(f"check-knobs: {problem}", file=sys.stderr)
    if not problems:
        print("check-knobs: every knob has a row, and every row names the tests that use it")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
