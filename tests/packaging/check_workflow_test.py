"""The workflow check passes a sound workflow and names each kind of fault."""
import importlib.util
import json
import tempfile
import textwrap
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
spec = importlib.util.spec_from_file_location("check_workflow", ROOT / "scripts" / "check-workflow.py")
check_workflow = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_workflow)

SOUND = textwrap.dedent("""\
    name: mac
    on: [push]
    jobs:
      build:
        runs-on: macos-14
        env:
          BUNDLE: out/com.example.cam-extension.systemextension
        steps:
          - uses: actions/checkout@v4
          - name: Build
            run: |
              cmake -S . -B out -G Ninja \\
                    -DKESTRO_WERROR=ON
              cmake --build out
          - run: |
              out/tools/kestro_tool --flag   # a comment naming missing/file.sh is no command
              python3 scripts/check.py out/packaging
              plutil -lint out/packaging/*.entitlements "$BUNDLE/Contents/Info.plist"
              test -x out/com.example.cam-extension.systemextension/Contents/MacOS/CamExtension
              npm run prebuild
          - working-directory: example
            run: |
              npm run typecheck
              npx electron-builder --mac --dir
              ls ../scripts/check.py node_modules/dep/lib/x.js "out/mac-arm64/Cam App.app/Contents/MacOS"
              ls "out/mac-arm64/Cam App.app/Contents/Library/SystemExtensions/com.example.cam-extension.systemextension"
    """)


def repository(folder):
    (folder / "scripts").mkdir()
    (folder / "scripts" / "check.py").write_text("")
    (folder / "tools").mkdir()
    (folder / "tools" / "CMakeLists.txt").write_text("add_executable(kestro_tool main.cpp)\nadd_executable(CamExtension x.cpp)\n")
    (folder / "packaging").mkdir()
    (folder / "packaging" / "Packaging.cmake").write_text(
        'configure_file(a "${KESTRO_PACKAGING_DIR}/App.entitlements" @ONLY)\n')
    (folder / "extension").mkdir()
    (folder / "extension" / "KestroStreamContract.h").write_text('#define KESTRO_CAMERA_IDENTIFIER "com.example.cam"\n')
    (folder / "package.json").write_text(json.dumps({"scripts": {"prebuild": "node x.js"}}))
    (folder / "example").mkdir()
    (folder / "example" / "package.json").write_text(json.dumps({
        "scripts": {"typecheck": "tsc"}, "dependencies": {"dep": "1"},
        "build": {"productName": "Cam App", "directories": {"output": "out"}}}))
    return check_workflow.Repository(folder)


class CheckWorkflowTest(unittest.TestCase):
    def problems(self, text):
        with tempfile.TemporaryDirectory() as name:
            folder = Path(name)
            repo = repository(folder)
            path = folder / "workflow.yml"
            path.write_text(text)
            return check_workflow.check_workflow(path, repo)

    def test_a_sound_workflow_passes(self):
        self.assertEqual(self.problems(SOUND), [])

    def test_each_fault_is_named(self):
        cases = [
            ("not YAML", "jobs: [unclosed", "not valid YAML"),
            ("no trigger", SOUND.replace("on: [push]\n", ""), "no `on`"),
            ("no jobs", "on: push\n", "no jobs"),
            ("no runner", SOUND.replace("    runs-on: macos-14\n", ""), "no runs-on"),
            ("step with both", SOUND.replace("      - uses: actions/checkout@v4\n",
                                             "      - uses: actions/checkout@v4\n        run: ls\n"),
             "exactly one of run and uses"),
            ("action without a ref", SOUND.replace("actions/checkout@v4", "actions/checkout"), "owner/name@ref"),
            ("missing script", SOUND.replace("scripts/check.py", "scripts/gone.py"), "scripts/gone.py: no such file"),
            ("missing npm script", SOUND.replace("npm run prebuild", "npm run package"), "no script 'package'"),
            ("unknown target", SOUND.replace("out/tools/kestro_tool", "out/tools/kestro_gone"),
             "the build makes nothing"),
            ("unrendered file", SOUND.replace("out/packaging/*.entitlements", "out/packaging/Other.plist"),
             "out/packaging/Other.plist"),
            ("another bundle", SOUND.replace("out/com.example.cam-extension.systemextension/",
                                             "out/com.example.other.systemextension/"), "the build makes nothing"),
            ("env naming a missing bundle", SOUND.replace("BUNDLE: out/com.example.cam-extension",
                                                          "BUNDLE: out/com.example.dog-extension"), "env BUNDLE"),
            ("unbalanced quotes", SOUND.replace("cmake --build out", "cmake --build 'out"), "cannot split"),
            ("missing working directory", SOUND.replace("working-directory: example", "working-directory: gone"),
             "working-directory gone: no such folder"),
            ("npm script of the top, not of the working directory", SOUND.replace("run typecheck", "run prebuild"),
             "example/package.json has no script 'prebuild'"),
            ("path relative to the working directory", SOUND.replace("../scripts/check.py", "scripts/check.py"),
             "example/scripts/check.py: no such file"),
            ("undeclared package", SOUND.replace("node_modules/dep/", "node_modules/other/"), "does not depend on other"),
            ("another application", SOUND.replace("Cam App.app/Contents/MacOS", "Dog.app/Contents/MacOS"),
             "names the application 'Cam App', not 'Dog'"),
            ("another extension in the application", SOUND.replace(
                "SystemExtensions/com.example.cam-extension", "SystemExtensions/com.example.dog-extension"),
             "the extension bundle is com.example.cam-extension.systemextension"),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                problems = self.problems(text)
                self.assertTrue(any(expected in problem for problem in problems), problems)


if __name__ == "__main__":
    unittest.main()
