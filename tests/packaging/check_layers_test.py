"""The layer check passes a sound tree and names each kind of fault."""
import importlib.util
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
spec = importlib.util.spec_from_file_location("check_layers", ROOT / "scripts" / "check-layers.py")
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

# A small stand-in and extension: each area reaches only its own or one below
# it, and the cross-process part the rest only through the facade.
SOUND = {
    "platform/standin/include/StandIn/Faults.h": "#pragma once\n",
    "platform/standin/support/CrossProcessHooks.h": "#include <StandIn/CaptureDevicesControl.h>\n",
    "platform/standin/support/CrossProcessHooks.cpp": '#include "CrossProcessHooks.h"\n#include "Fatal.h"\n',
    "platform/standin/support/Fatal.h": "#pragma once\n",
    "platform/standin/dispatch/SerialQueue.cpp": '#include <dispatch/dispatch.h>\n#include "support/Fatal.h"\n',
    "platform/standin/media/coremedia/SampleBuffer.h": '#include "support/Fatal.h"\n',
    "platform/standin/hardware/DeviceRegistry.h": '#include "media/coremedia/SampleBuffer.h"\n',
    "platform/standin/hardware/DeviceRegistry.cpp":
        '#include "DeviceRegistry.h"\n#include "support/CrossProcessHooks.h"\n#include <StandIn/Faults.h>\n'
        '#include "NeverDestroyed.h"\n',
    "platform/standin/foundation/NSFileManager.cpp": '#include "support/CrossProcessHooks.h"\n',
    "platform/standin/avfoundation/CaptureDeviceRegistry.h": "#pragma once\n",
    "platform/standin/systemextensions/RequestLedger.h": "#pragma once\n",
    "platform/standin/framework/CrossProcessInterface.h":
        '#include "support/CrossProcessHooks.h"\n#include "framework/StreamCore.h"\n'
        '#include "hardware/DeviceRegistry.h"\n#include "systemextensions/RequestLedger.h"\n',
    "platform/standin/framework/StreamCore.h": "#pragma once\n",
    "platform/standin/framework/StreamCore.cpp": '#include "StreamCore.h"\n#include "CrossProcessInterface.h"\n',
    "platform/standin/ipc/transport/Connection.h": "#pragma once\n",
    "platform/standin/ipc/publish/Publisher.cpp":
        '#include "Publisher.h"\n#include "framework/CrossProcessInterface.h"\n'
        '#include "ipc/transport/Connection.h"\n#include <StandIn/Faults.h>\n#include <vector>\n',
    "platform/standin/ipc/publish/Publisher.h": "#pragma once\n",
    "platform/standin/testcontrol/FaultFunctions.cpp": "#include <StandIn/Faults.h>\n",
    "platform/macos/framework/Stream.mm": '#import "framework/StreamImpl.h"\n',
    "platform/interface/mac/CMIOExtension.h": "#include <memory>\n",
    "extension/KestroStreamContract.h": "#pragma once\n",
    # The fatal path beside the contract is as low as the contract.
    "extension/FatalStop.h": "#pragma once\n",
    "extension/decisions/PropertyAnswers.cpp": '#include "decisions/PropertyAnswers.h"\n#include "KestroStreamContract.h"\n',
    "extension/decisions/PropertyAnswers.h": '#include "CFReference.h"\n',
    "extension/streams/StreamFormat.cpp":
        '#include "streams/StreamFormat.h"\n#include "FatalStop.h"\n#include "decisions/PropertyAnswers.h"\n',
    "extension/streams/StreamFormat.h": "#pragma once\n",
    "extension/startup/DeviceSource.h": '#include "streams/StreamFormat.h"\n',
    "extension/ZovaVavoRiveCameraProvider.h": '#include "startup/DeviceSource.h"\n#include "streams/StreamFormat.h"\n',
    "extension/startup/main.cpp": '#include "ZovaVavoRiveCameraProvider.h"\n',
    "common/CFReference.h": "#pragma once\n",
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
            ("ipc includes a lower area's header", "platform/standin/ipc/publish/Publisher.cpp",
             '#include "support/CrossProcessHooks.h"\n', "Publisher.cpp:1", "in-process header"),
            ("an area includes one above it", "platform/standin/hardware/DeviceRegistry.cpp",
             '#include "framework/CrossProcessInterface.h"\n', "DeviceRegistry.cpp:1", "above hardware/"),
            ("the bottom includes an area", "platform/standin/include/StandIn/Faults.h",
             '#include "support/Fatal.h"\n', "Faults.h:1", "above include/"),
            ("one peer includes another", "platform/standin/foundation/NSFileManager.cpp",
             '#include "avfoundation/CaptureDeviceRegistry.h"\n', "NSFileManager.cpp:1", "a peer of foundation/"),
            ("the test-control addon includes an internal header", "platform/standin/testcontrol/FaultFunctions.cpp",
             '#include "support/Fatal.h"\n', "FaultFunctions.cpp:1", "exported headers"),
            ("an area the order does not place", "platform/standin/camera/Camera.cpp",
             '#include "support/Fatal.h"\n', "Camera.cpp", "not placed"),
            ("streams include the start-up", "extension/streams/StreamFormat.cpp",
             '#include "startup/DeviceSource.h"\n', "StreamFormat.cpp:1", "above streams/"),
            ("decisions include a stream", "extension/decisions/PropertyAnswers.cpp",
             '#include "streams/StreamFormat.h"\n', "PropertyAnswers.cpp:1", "above decisions/"),
            ("the contract includes a decision", "extension/KestroStreamContract.h",
             '#include "decisions/PropertyAnswers.h"\n', "KestroStreamContract.h:1", "above the contract"),
            ("a stream includes the one-include header", "extension/streams/StreamFormat.h",
             '#include "ZovaVavoRiveCameraProvider.h"\n', "StreamFormat.h:1", "startup/, above streams/"),
            ("a climb in the stand-in", "platform/standin/hardware/DeviceRegistry.cpp",
             '#include "../framework/CrossProcessInterface.h"\n', "DeviceRegistry.cpp:1", "climbs"),
            ("a climb in the extension", "extension/streams/StreamFormat.cpp",
             '#include "../startup/DeviceSource.h"\n', "StreamFormat.cpp:1", "climbs"),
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
