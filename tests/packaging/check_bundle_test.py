"""The bundle check passes the rendered templates and fails each kind of fault."""
import importlib.util
import plistlib
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
spec = importlib.util.spec_from_file_location("check_bundle", ROOT / "scripts" / "check-bundle.py")
check_bundle = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_bundle)

TEAM = "ABCDE12345"
CAMERA = check_bundle.read_contract(ROOT / "extension" / "KestroStreamContract.h")["camera"]
APP = "com.example.live"
VALUES = {
    "KESTRO_TEAM_ID": TEAM,
    "KESTRO_APP_BUNDLE_ID": APP,
    "KESTRO_CAMERA_NAME": "Kestro Camera",
    "KESTRO_EXTENSION_EXECUTABLE": "KestroLiveCameraExtension",
    "KESTRO_EXTENSION_BUNDLE_ID": CAMERA + "-extension",
    "KESTRO_VERSION": "1.2.3",
    "KESTRO_USAGE_DESCRIPTION": "Shows the application's video as a camera.",
    "KESTRO_APP_GROUP": f"{TEAM}.{CAMERA}",
    "KESTRO_MACH_SERVICE_NAME": f"{TEAM}.{CAMERA}.service",
}
FILES = {"Info.plist": "Info.plist.in", "KestroLiveCameraExtension.entitlements": "Extension.entitlements.in",
         "KestroLive.entitlements": "Application.entitlements.in"}


def render(directory):
    for name, template in FILES.items():
        text = (ROOT / "packaging" / template).read_text(encoding="utf-8")
        for key, value in VALUES.items():
            text = text.replace(f"@{key}@", value)
        (directory / name).write_text(text, encoding="utf-8")


def edit(name, change):
    def apply(directory):
        path = directory / name
        with open(path, "rb") as file:
            plist = plistlib.load(file)
        change(plist)
        with open(path, "wb") as file:
            plistlib.dump(plist, file)
    return apply


def set_key(key, value):
    return lambda plist: plist.__setitem__(key, value)


def drop_key(key):
    return lambda plist: plist.pop(key)


class CheckBundleTest(unittest.TestCase):
    def problems(self, fault=None):
        with tempfile.TemporaryDirectory() as folder:
            directory = Path(folder)
            render(directory)
            if fault:
                fault(directory)
            return check_bundle.check(directory, ROOT / "extension" / "KestroStreamContract.h", TEAM, APP)

    def test_the_rendered_templates_pass(self):
        self.assertEqual(self.problems(), [])

    def test_each_fault_fails_with_its_reason(self):
        info, extension, application = FILES
        cases = [
            ("malformed XML", lambda d: (d / info).write_text("<plist><dict><key>x</key>"), "not a property list"),
            ("missing file", lambda d: (d / application).unlink(), "missing"),
            ("not a dictionary", lambda d: (d / extension).write_bytes(plistlib.dumps(["x"])), "not a dictionary"),
            ("identifier", edit(info, set_key("CFBundleIdentifier", "com.example.other")), "the contract says"),
            ("package type", edit(info, set_key("CFBundlePackageType", "APPL")), "CFBundlePackageType"),
            ("executable", edit(info, set_key("CFBundleExecutable", "Other")), "CFBundleExecutable"),
            ("no version", edit(info, drop_key("CFBundleVersion")), "CFBundleVersion is missing"),
            ("non-numeric version", edit(info, set_key("CFBundleShortVersionString", "1.0-beta")),
             "CFBundleShortVersionString"),
            ("minimum system", edit(info, set_key("LSMinimumSystemVersion", "12.0")), "LSMinimumSystemVersion"),
            ("usage description", edit(info, set_key("NSSystemExtensionUsageDescription", " ")),
             "NSSystemExtensionUsageDescription"),
            ("no CMIOExtension", edit(info, drop_key("CMIOExtension")), "CMIOExtension dictionary"),
            ("service outside the group", edit(info, set_key("CMIOExtension", {
                "CMIOExtensionMachServiceName": f"OTHERTEAM.{CAMERA}.service"})), "not under an application group"),
            ("service equal to a group prefix only", edit(info, set_key("CMIOExtension", {
                "CMIOExtensionMachServiceName": f"{TEAM}.{CAMERA}service"})), "not under an application group"),
            ("sandbox off", edit(extension, set_key("com.apple.security.app-sandbox", False)), "app-sandbox"),
            ("another team's group", edit(extension, set_key("com.apple.security.application-groups",
                                                              [f"OTHERTEAM.{CAMERA}"])), "team prefix"),
            ("no install entitlement", edit(application, drop_key("com.apple.developer.system-extension.install")),
             "system-extension.install"),
            ("no JIT for Electron", edit(application, drop_key("com.apple.security.cs.allow-jit")), "allow-jit"),
            ("no application identifier", edit(application, drop_key("com.apple.application-identifier")),
             "com.apple.application-identifier is None"),
            ("application identifier of another application", edit(application, set_key(
                "com.apple.application-identifier", f"{TEAM}.com.example.other")), "application-identifier"),
            ("application identifier of another team", edit(application, set_key(
                "com.apple.application-identifier", f"OTHERTEAM1.{APP}")), "application-identifier"),
            ("team identifier of another team", edit(application, set_key(
                "com.apple.developer.team-identifier", "OTHERTEAM1")), "team-identifier"),
        ]
        for name, fault, expected in cases:
            with self.subTest(name):
                problems = self.problems(fault)
                self.assertTrue(any(expected in problem for problem in problems), problems)

    def test_the_script_exits_non_zero_on_a_problem(self):
        with tempfile.TemporaryDirectory() as folder:
            render(Path(folder))
            self.assertEqual(check_bundle.main([folder, "--team", TEAM, "--app-id", APP]), 0)
            (Path(folder) / "Info.plist").write_text("not xml")
            self.assertEqual(check_bundle.main([folder, "--team", TEAM, "--app-id", APP]), 1)


if __name__ == "__main__":
    unittest.main()
