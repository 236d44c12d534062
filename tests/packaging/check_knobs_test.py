"""The knob index check passes a true index and names each way it can be wrong."""
import importlib.util
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
spec = importlib.util.spec_from_file_location("check_knobs", ROOT / "scripts" / "check-knobs.py")
check_knobs = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_knobs)

INDEX = """# The stand-in

## Every knob

| C++ call | JavaScript | environment | simulates or observes | used by |
|---|---|---|---|---|
| **`<StandIn/Faults.h>`**, `standin::` | | | | |
| `failCall(name, status)` | `failCall(name, status?)` | | a call fails (`'a' \\| 'b'`) | C++ `tests/FaultsTests.cpp`; JS `tests/faults.test.js` |
| `clearAllFaults()` | — | `KESTRO_STANDIN_FAULTS` | no faults | C++ `tests/FaultsTests.cpp`; variable: `scripts/run.sh` |
| **`<StandIn/ExtensionHarness.h>`**, `standin::ExtensionHarness` | | | | |
| `ExtensionHarness()`, the destructor | — | | a harness | C++ `tests/HarnessTests.cpp` |
| `settle()` | — | | waits | C++ `tests/HarnessTests.cpp`, `tools/preview.cpp` |

## What comes next

| `endpointPath()` | — | | not in the index | **no test** |
"""

# A small checkout whose index is true.
SOUND = {
    "platform/standin/README.md": INDEX,
    "platform/standin/include/StandIn/Faults.h":
        "#pragma once\n#include <string>\nnamespace standin {\n"
        "void failCall(const std::string& name, int status);\nvoid clearAllFaults();\n}\n",
    "platform/standin/include/StandIn/ExtensionHarness.h":
        "#pragma once\nnamespace standin {\nclass ExtensionHarness {\n public:\n  ExtensionHarness();\n"
        "  ~ExtensionHarness();\n  ExtensionHarness& operator=(const ExtensionHarness&) = delete;\n"
        "  void settle();\n};\n}\n",
    "platform/standin/testcontrol/PlatformFunctions.cpp":
        'const Function kFunctions[] = {\n    {"failCall", failCall},\n    {"memcpy", copyBytes},\n};\n',
    "platform/standin/support/Faults.cpp": 'const char* setting = std::getenv("KESTRO_STANDIN_FAULTS");\n',
    "tests/FaultsTests.cpp": 'standin::failCall("x", 1);\nstandin::clearAllFaults ();\n',
    "tests/faults.test.js": "control.failCall('x', 1);\n",
    "tests/HarnessTests.cpp": "standin::ExtensionHarness harness;\nharness.settle();\n",
    "tools/preview.cpp": "harness.settle();\n",
    "scripts/run.sh": "KESTRO_STANDIN_FAULTS=1 ./run\n",
}


class CheckKnobsTest(unittest.TestCase):
    def problems(self, changes):
        with tempfile.TemporaryDirectory() as name:
            root = Path(name)
            for relative, text in {**SOUND, **changes}.items():
                if text is None:
                    continue
                (root / relative).parent.mkdir(parents=True, exist_ok=True)
                (root / relative).write_text(text)
            return check_knobs.check_tree(root)

    def test_a_true_index_passes(self):
        self.assertEqual(self.problems({}), [])

    def test_this_checkout_passes(self):
        self.assertEqual(check_knobs.check_tree(ROOT), [])

    def test_each_fault_is_named(self):
        readme = "platform/standin/README.md"
        faults = "platform/standin/include/StandIn/Faults.h"
        clear_row = INDEX.splitlines()[8] + "\n"
        settle_row = INDEX.splitlines()[11] + "\n"
        cases = [
            ("a declared call without a row",
             {faults: SOUND[faults].replace("}\n", "void stallCall(const std::string& name);\n}\n")},
             ["Faults.h: stallCall() has no row"]),
            ("a row for a call its header lacks",
             {faults: SOUND[faults].replace("void clearAllFaults();\n", "")},
             ["clearAllFaults() is not declared in <StandIn/Faults.h>"]),
            ("a row in another header's group",
             {readme: INDEX.replace(clear_row, "").replace(settle_row, settle_row + clear_row)},
             ["clearAllFaults() is not declared in <StandIn/ExtensionHarness.h>", "Faults.h: clearAllFaults() has no row"]),
            ("a twin without a row",
             {"platform/standin/testcontrol/PlatformFunctions.cpp":
              'const Function kFunctions[] = {{"failCall", failCall}, {"stallCall", stallCall}};\n'},
             ["the twin stallCall() has no row"]),
            ("a row for a twin the module lacks",
             {"platform/standin/testcontrol/PlatformFunctions.cpp": "const Function kFunctions[] = {};\n"},
             ["KestroTestControl.node has no failCall()"]),
            ("a variable read without a row",
             {"platform/standin/support/Other.cpp": 'std::getenv("KESTRO_STANDIN_OTHER");\n'},
             ["KESTRO_STANDIN_OTHER has no row"]),
            ("a row for a variable nothing reads",
             {"platform/standin/support/Faults.cpp": None},
             ["does not read KESTRO_STANDIN_FAULTS"]),
            ("a file named as a user that does not call",
             {"tools/preview.cpp": "harness.start();\n"},
             ["tools/preview.cpp calls none of settle"]),
            ("a path that does not exist",
             {"scripts/run.sh": None},
             ["scripts/run.sh does not exist"]),
            ("a knob only a tool uses",
             {readme: INDEX.replace("C++ `tests/HarnessTests.cpp`, `tools/preview.cpp`", "C++ `tools/preview.cpp`")},
             ["no test in the row calls C++ settle"]),
            ("a knob marked as untested",
             {readme: INDEX.replace("C++ `tests/FaultsTests.cpp`; variable:", "**no test**; variable:")},
             ["a knob no test uses", "no test in the row calls C++ clearAllFaults"]),
            ("a JavaScript test that calls another twin",
             {"tests/faults.test.js": "control.reset();\n"},
             ["tests/faults.test.js calls none of failCall", "no test in the row calls JavaScript failCall"]),
            ("a harness that no test makes",
             {"tests/HarnessTests.cpp": "harness.settle();\n"},
             ["tests/HarnessTests.cpp calls none of ExtensionHarness", "no test in the row calls C++ ExtensionHarness"]),
            ("a row with a cell too few",
             {readme: INDEX.replace("| `settle()` | — | |", "| `settle()` | — |")},
             ["the row names no user", "no test in the row calls C++ settle"]),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                problems = self.problems(changes)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, text in zip(problems, expected):
                    self.assertIn(text, problem)

if __name__ == "__main__":
    unittest.main()
