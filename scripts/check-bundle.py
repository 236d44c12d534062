#!/usr/bin/env python3
"""Checks the extension's rendered bundle files against the stream contract.

  check-bundle.py PACKAGING_DIR [--team TEAMID] [--app-id BUNDLEID] [--contract extension/KestroStreamContract.h]

PACKAGING_DIR holds Info.plist, KestroLiveCameraExtension.entitlements and
KestroLive.entitlements as the build renders them. Every problem found is
printed; the exit status is 1 when there is any, 0 otherwise.
"""
import argparse
import plistlib
import re
import sys
from xml.parsers.expat import ExpatError
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
EXECUTABLE = "KestroLiveCameraExtension"
VERSION = re.compile(r"^[0-9]+(\.[0-9]+){0,2}$")


def read_contract(path):
    text = Path(path).read_text(encoding="utf-8")
    camera = re.search(r'#define KESTRO_CAMERA_IDENTIFIER "([^"]+)"', text)
    if not camera:
        raise ValueError(f"{path}: KESTRO_CAMERA_IDENTIFIER not found")
    team = re.search(r'#define KESTRO_TEAM_ID "([^"]+)"', text)
    application = re.search(r'#define KESTRO_APP_BUNDLE_ID "([^"]+)"', text)
    return {"camera": camera.group(1), "extension": camera.group(1) + "-extension",
            "team": team.group(1) if team else None,
            "application": application.group(1) if application else None}


def load(path, problems):
    try:
        with open(path, "rb") as file:
            value = plistlib.load(file)
    except FileNotFoundError:
        problems.append(f"{path.name}: missing")
        return None
    except (plistlib.InvalidFileException, ExpatError, ValueError, OSError) as error:
        problems.append(f"{path.name}: not a property list ({error})")
        return None
    if not isinstance(value, dict):
        problems.append(f"{path.name}: the top level is not a dictionary")
        return None
    return value


def text(plist, key, name, problems):
    value = plist.get(key)
    if not isinstance(value, str) or not value.strip():
        problems.append(f"{name}: {key} is missing or not a non-empty string")
        return None
    return value


def groups(plist, name, problems):
    value = plist.get("com.apple.security.application-groups")
    if not isinstance(value, list) or not value or not all(isinstance(g, str) and g for g in value):
        problems.append(f"{name}: com.apple.security.application-groups is not a list of groups")
        return []
    return value


def check_info(info, contract, problems):
    name = "Info.plist"
    identifier = text(info, "CFBundleIdentifier", name, problems)
    if identifier is not None and identifier != contract["extension"]:
        problems.append(f"{name}: CFBundleIdentifier is {identifier!r}, the contract says {contract['extension']!r}")
    if info.get("CFBundlePackageType") != "SYSX":
        problems.append(f"{name}: CFBundlePackageType is {info.get('CFBundlePackageType')!r}, not 'SYSX'")
    if text(info, "CFBundleExecutable", name, problems) not in (None, EXECUTABLE):
        problems.append(f"{name}: CFBundleExecutable is not {EXECUTABLE!r}")
    for key in ("CFBundleVersion", "CFBundleShortVersionString"):
        version = text(info, key, name, problems)
        if version is not None and not VERSION.match(version):
            problems.append(f"{name}: {key} {version!r} is not one to three numbers separated by dots")
    minimum = text(info, "LSMinimumSystemVersion", name, problems)
    if minimum is not None and minimum != "13.0":
        problems.append(f"{name}: LSMinimumSystemVersion is {minimum!r}, not '13.0'")
    text(info, "NSSystemExtensionUsageDescription", name, problems)
    extension = info.get("CMIOExtension")
    if not isinstance(extension, dict):
        problems.append(f"{name}: the CMIOExtension dictionary is missing")
        return None
    return text(extension, "CMIOExtensionMachServiceName", name, problems)


def check(directory, contract_path, team=None, app_id=None):
    directory = Path(directory)
    problems = []
    contract = read_contract(contract_path)
    team = team or contract["team"]
    app_id = app_id or contract["application"]
    expected_group = f"{team}.{contract['camera']}"
    info = load(directory / "Info.plist", problems)
    extension = load(directory / "KestroLiveCameraExtension.entitlements", problems)
    application = load(directory / "KestroLive.entitlements", problems)

    service = check_info(info, contract, problems) if info is not None else None
    if extension is not None:
        name = "KestroLiveCameraExtension.entitlements"
        if extension.get("com.apple.security.app-sandbox") is not True:
            problems.append(f"{name}: com.apple.security.app-sandbox is not true")
        extension_groups = groups(extension, name, problems)
        if extension_groups and expected_group not in extension_groups:
            problems.append(f"{name}: the application group {expected_group!r} (team prefix and camera "
                            f"identifier) is not among {extension_groups}")
        if service is not None and extension_groups and not any(
                service.startswith(group + ".") for group in extension_groups):
            problems.append(f"Info.plist: CMIOExtensionMachServiceName {service!r} is not under an application "
                            f"group of the extension ({', '.join(extension_groups)})")
    if application is not None:
        name = "KestroLive.entitlements"
        if application.get("com.apple.developer.system-extension.install") is not True:
            problems.append(f"{name}: com.apple.developer.system-extension.install is not true")
        # Electron's JavaScript engine under the hardened runtime on Apple Silicon.
        if application.get("com.apple.security.cs.allow-jit") is not True:
            problems.append(f"{name}: com.apple.security.cs.allow-jit is not true")
        # What ties the signature to the Developer ID provisioning profile.
        for key, expected in (("com.apple.application-identifier", f"{team}.{app_id}"),
                              ("com.apple.developer.team-identifier", team)):
            value = application.get(key)
            if value != expected:
                problems.append(f"{name}: {key} is {value!r}, not {expected!r} (team and application identifier)")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory")
    parser.add_argument("--team", help="the signing team (KESTRO_TEAM_ID); the contract's default otherwise")
    parser.add_argument("--app-id", help="the application's bundle identifier (KESTRO_APP_BUNDLE_ID); "
                        "the contract's default otherwise")
    parser.add_argument("--contract", default=str(ROOT / "extension" / "KestroStreamContract.h"))
    arguments = parser.parse_args(argv)
    problems = check(arguments.directory, arguments.contract, arguments.team, arguments.app_id)
    for problem in problems:
        print(f"check-bundle: {problem}", file=sys.stderr)
    if not problems:
        print(f"check-bundle: {arguments.directory}: Info.plist and both entitlements files agree with the contract")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
