"""The layer check passes a sound tree and names each kind of fault."""
import importlib.util
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
spec = importlib.util.spec_from_file_location("check_layers", ROOT / "scripts" / "check-layers.py")
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

# A small stand-in: each layer reaches the other only as allowed.
SOUND = {
    "platform/standin/framework/CrossProcessInterface.h": '#include "framework/StreamCore.h"\n',
    "platform/standin/framework/StreamCore.h": "#pragma once\n",
    "platform/standin/framework/StreamCore.cpp": '#include "StreamCore.h"\n#include "CrossProcessInterface.h"\n',
    "platform/standin/hardware/DeviceRegistry.cpp":
        '#include "framework/CrossProcessInterface.h"\n#include <StandIn/Faults.h>\n#include "NeverDestroyed.h"\n',
    "platform/standin/include/StandIn/Faults.h": "#pragma once\n",
    "platform/standin/ipc/transport/Connection.h": "#pragma once\n",
    "platform/standin/ipc/publish/Publisher.cpp":
        '#include "Publisher.h"\n#include "framework/CrossProcessInterface.h"\n'
        '#include "ipc/transport/Connection.h"\n#include <StandIn/Faults.h>\n#include <vector>\n',
    "platform/standin/ipc/publish/Publisher.h": "#pragma once\n",
    "platform/macos/framework/Stream.mm": '#import "framework/StreamImpl.h"\n',
    "platform/interface/mac/CMIOExtension.h": "#include <memory>\n",
}


class CheckLayersTest(unittest.TestCase):
    def problems(self, changes):
        with tempfile.TemporaryDirectory() as name:
            root = Path(name)
            for relative, text in {**SOUND, **changes}.items():
                (root / relative).parent.mkdir(parents=True, exist_ok=True)
                (root / relative).write_text(text)
            return check_layers.check_tree(root)

    def test_a_sound_tree_passes(self):
        self.assertEqual(self.problems({}), [])

    def test_this_checkout_passes(self):
        self.assertEqual(check_layers.check_tree(ROOT), [])

    def test_each_fault_is_named(self):
        cases = [
            ("in-process includes ipc", "platform/standin/foundation/NSFileManager.cpp",
             '#include "ipc/transport/Connection.h"\n', "NSFileManager.cpp:1", "cross-process part"),
            ("in-process includes ipc with brackets", "platform/standin/foundation/NSFileManager.cpp",
             "#include <ipc/transport/Connection.h>\n", "NSFileManager.cpp:1", "cross-process part"),
            ("the interface includes ipc", "platform/standin/framework/CrossProcessInterface.h",
             '#include "framework/StreamCore.h"\n#include "ipc/transport/Connection.h"\n',
             "CrossProcessInterface.h:2", "cross-process part"),
            ("a public header includes ipc", "platform/standin/include/StandIn/Faults.h",
             '#include "ipc/transport/Connection.h"\n', "Faults.h:1", "cross-process part"),
            ("ipc includes an internal header", "platform/standin/ipc/publish/Publisher.cpp",
             '#include "framework/CrossProcessInterface.h"\n#include "framework/StreamCore.h"\n',
             "Publisher.cpp:2", "in-process header"),
            ("ipc includes one with brackets", "platform/standin/ipc/publish/Publisher.cpp",
             "#include <framework/StreamCore.h>\n", "Publisher.cpp:1", "in-process header"),
            ("ipc header includes an internal header", "platform/standin/ipc/transport/Connection.h",
             '#pragma once\n#  include "framework/StreamCore.h"\n', "Connection.h:2", "in-process header"),
            ("a climb in the stand-in", "platform/standin/hardware/DeviceRegistry.cpp",
             '#include "../framework/CrossProcessInterface.h"\n', "DeviceRegistry.cpp:1", "climbs"),
            ("a climb in the macOS build", "platform/macos/framework/Stream.mm",
             '#import "../shared/Objects.h"\n', "Stream.mm:1", "climbs"),
            ("a climb midway", "platform/interface/mac/CMIOExtension.h",
             '#include "mac/../mac/Other.h"\n', "CMIOExtension.h:1", "climbs"),
        ]
        for name, path, text, where, expected in cases:
            with self.subTest(name):
                problems = self.problems({path: text})
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(where, problems[0])
                self.assertIn(expected, problems[0])


if __name__ == "__main__":
    unittest.main()
