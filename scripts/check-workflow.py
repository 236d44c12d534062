#!/usr/bin/env python3
"""Checks GitHub Actions workflows here, where none can run.

  check-workflow.py [WORKFLOW ...]      default: .github/workflows/*.yml

Each file must be valid YAML with what a workflow needs: `on`, `jobs`, and for
each job `runs-on` and a list of steps, each step either a `run` command or a
`uses` action (owner/name@ref, or ./path in this repository). Every command
the steps run must name only what exists:
  - repository paths (scripts/..., packaging/..., a folder of this checkout);
  - npm scripts (`npm run NAME`) of package.json;
  - build outputs under a build folder the workflow configures (`-B DIR`): a
    target the CMake project defines, the rendered packaging files, or the
    extension bundle of the stream contract;
  - in a step with a `working-directory` (a folder of the checkout), the npm
    scripts of that folder's package.json, and paths taken from that folder;
  - under a folder's node_modules/, only packages its package.json depends on;
  - under the output folder of a folder that the workflow packages with
    electron-builder (`directories.output`, default dist/), only the
    application its package.json names (`<productName>.app`), and in it only
    the extension bundle of the stream contract.
Every problem found is printed; the exit status is 1 when there is any.
"""
import argparse
import fnmatch
import json
import posixpath
import re
import shlex
import sys
from pathlib import Path

import yaml

ROOT = Path(__file__).resolve().parent.parent
ACTION = re.compile(r"^[A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+(/[A-Za-z0-9_./-]+)?@[A-Za-z0-9_.-]+$")
TARGET = re.compile(r"\b(?:add_executable|add_library|add_custom_target|kestro_macos_test|kestro_add_gtest)\(\s*([A-Za-z0-9_]+)")
RENDERED = re.compile(r'"\$\{KESTRO_PACKAGING_DIR\}/([^"]+)"')


class Package:
    """A folder's package.json: its scripts, dependencies and, for an Electron
    application, what electron-builder names and where it puts it."""

    def __init__(self, folder):
        path = Path(folder) / "package.json"
        manifest = json.loads(path.read_text(encoding="utf-8")) if path.exists() else {}
        build = manifest.get("build") if isinstance(manifest.get("build"), dict) else {}
        self.scripts = set(manifest.get("scripts", {}))
        self.dependencies = {name for key in ("dependencies", "devDependencies", "optionalDependencies")
                             for name in manifest.get(key, {})}
        self.product = build.get("productName") or manifest.get("productName") or manifest.get("name")
        self.output = ((build.get("directories") or {}).get("output") or "dist").strip("/")


class Repository:
    """What the checkout defines, for the commands to be held against."""

    def __init__(self, root):
        self.root = Path(root)
        self.folders = {p.name for p in self.root.iterdir() if p.is_dir() and not p.name.startswith(".")
                        and p.name != "node_modules"}
        self.packages = {}
        self.scripts = self.package(".").scripts
        self.targets = set()
        for path in [*self.root.rglob("CMakeLists.txt"), *self.root.rglob("*.cmake")]:
            if any(part.startswith(".") or part == "node_modules" or part.startswith("build") for part in
                   path.relative_to(self.root).parts[:-1]):
                continue
            self.targets.update(TARGET.findall(path.read_text(encoding="utf-8", errors="replace")))
        decisions = self.root / "tests" / "macos" / "decision-tests.txt"
        if decisions.exists():
            for line in decisions.read_text(encoding="utf-8").splitlines():
                if line.strip() and not line.startswith("#"):
                    self.targets.add(line.split()[0])
        packaging = self.root / "packaging" / "Packaging.cmake"
        self.rendered = set(RENDERED.findall(packaging.read_text(encoding="utf-8"))) if packaging.exists() else set()
        contract = self.root / "extension" / "KestroStreamContract.h"
        camera = re.search(r'#define KESTRO_CAMERA_IDENTIFIER "([^"]+)"',
                           contract.read_text(encoding="utf-8")) if contract.exists() else None
        self.bundle = f"{camera.group(1)}-extension.systemextension" if camera else None

    def package(self, folder):
        if folder not in self.packages:
            self.packages[folder] = Package(self.root / folder)
        return self.packages[folder]

    def has_path(self, text):
        matches = list(self.root.glob(text)) if any(c in text for c in "*?[") else [self.root / text]
        return any(m.exists() for m in matches)

    def has_output(self, relative):
        """A path inside the build folder, as the CMake project makes it."""
        parts = [p for p in relative.split("/") if p]
        if not parts:
            return True
        if parts[0] == "packaging":
            return len(parts) == 1 or any(fnmatch.fnmatch(name, parts[1]) for name in self.rendered)
        if parts[0].endswith(".systemextension"):
            if parts[0] != self.bundle:
                return False
            inside = parts[1:]
            return inside in ([], ["Contents"], ["Contents", "Info.plist"], ["Contents", "MacOS"]) or (
                len(inside) == 3 and inside[:2] == ["Contents", "MacOS"] and inside[2] in self.targets)
        name = re.sub(r"\.(node|dylib|a)$", "", parts[-1])
        return name in self.targets

    def packaged_problem(self, folder, relative):
        """What is wrong with a path inside electron-builder's output of
        `folder` (None when nothing is)."""
        product = self.package(folder).product
        parts = [p for p in relative.split("/") if p]
        app = next((p for p in parts if p.endswith(".app")), None)
        if app is None:
            return None
        if app != f"{product}.app":
            return f"{folder}/package.json names the application {product!r}, not {app[:-4]!r}"
        inside = parts[parts.index(app) + 1:]
        if inside[:3] == ["Contents", "Library", "SystemExtensions"] and len(inside) > 3 and inside[3] != self.bundle:
            return f"the extension bundle is {self.bundle}, not {inside[3]}"
        return None


def commands(text):
    """The shell words of a run script, line by line (continuations joined)."""
    text = re.sub(r"\\\n", " ", text)
    for line in text.splitlines():
        try:
            words = shlex.split(line, comments=True)
        except ValueError:
            yield None
            continue
        if words:
            yield words


def check_words(words, repository, build_folders, where, problems, folder=".", packaged=frozenset()):
    for index, word in enumerate(words):
        if index >= 2 and words[index - 2] == "npm" and words[index - 1] == "run":
            if word not in repository.package(folder).scripts:
                manifest = "package.json" if folder == "." else f"{folder}/package.json"
                problems.append(f"{where}: `npm run {word}`: {manifest} has no script {word!r}")
            continue
        value = word.split("=", 1)[1] if re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", word) else word
        if "$" in value or "://" in value or value.startswith("-"):
            continue
        if "/" not in value:
            continue
        # As seen from the checkout's top; outside it, nothing to hold.
        value = posixpath.normpath(posixpath.join(folder, value))
        if value.startswith("../") or value.startswith("/"):
            continue
        first = value.split("/", 1)[0]
        if "/" not in value:
            continue
        owner = next((f for f in packaged if value.startswith(f"{f}/{repository.package(f).output}/")), None)
        modules = re.match(r"^(?:(.+)/)?node_modules/((?:@[^/]+/)?[^/]+)", value)
        if owner is not None:
            problem = repository.packaged_problem(owner, value[len(f"{owner}/{repository.package(owner).output}/"):])
            if problem:
                problems.append(f"{where}: {value}: {problem}")
        elif modules:
            home, name = modules.group(1) or ".", modules.group(2)
            if name not in repository.package(home).dependencies:
                problems.append(f"{where}: {value}: {home}/package.json does not depend on {name}")
        elif first in build_folders:
            if not repository.has_output(value.split("/", 1)[1]):
                problems.append(f"{where}: {value}: the build makes nothing of that name")
        elif first in repository.folders and not repository.has_path(value):
            problems.append(f"{where}: {value}: no such file in the repository")


def step_folder(job, step):
    """The folder a run step runs in, relative to the checkout."""
    defaults = ((job.get("defaults") or {}).get("run") or {}) if isinstance(job, dict) else {}
    folder = step.get("working-directory") or defaults.get("working-directory") or "."
    return posixpath.normpath(folder) if isinstance(folder, str) else "."


def check_workflow(path, repository):
    problems = []
    name = Path(path).name
    try:
        workflow = yaml.safe_load(Path(path).read_text(encoding="utf-8"))
    except yaml.YAMLError as error:
        return [f"{name}: not valid YAML ({error})"]
    except OSError as error:
        return [f"{name}: cannot be read ({error})"]
    if not isinstance(workflow, dict):
        return [f"{name}: the top level is not a mapping"]
    # YAML 1.1 reads a bare `on` key as true.
    if "on" not in workflow and True not in workflow:
        problems.append(f"{name}: no `on` (what starts the workflow)")
    jobs = workflow.get("jobs")
    if not isinstance(jobs, dict) or not jobs:
        return problems + [f"{name}: no jobs"]

    # Build folders the workflow configures, and the values its env names.
    texts = []
    for job in jobs.values():
        for step in (job.get("steps") or []) if isinstance(job, dict) else []:
            if isinstance(step, dict) and isinstance(step.get("run"), str):
                texts.append((step["run"], step_folder(job, step)))
    build_folders = set()
    for text, _ in texts:
        for words in commands(text):
            for i, word in enumerate(words or []):
                if word == "-B" and i + 1 < len(words):
                    build_folders.add(words[i + 1].rstrip("/"))
                elif word.startswith("-B") and len(word) > 2:
                    build_folders.add(word[2:].rstrip("/"))
    # The folders that electron-builder packages.
    packaged = frozenset(folder for text, folder in texts
                         if any("electron-builder" in (words or []) for words in commands(text)))

    def check_env(env, where):
        if isinstance(env, dict):
            for key, value in env.items():
                if isinstance(value, str):
                    check_words([value], repository, build_folders, f"{where} env {key}", problems)

    check_env(workflow.get("env"), name)
    for job_id, job in jobs.items():
        where = f"{name}: job {job_id}"
        if not isinstance(job, dict):
            problems.append(f"{where}: not a mapping")
            continue
        if "uses" in job:  # a reusable workflow call has no steps of its own
            continue
        if not job.get("runs-on"):
            problems.append(f"{where}: no runs-on")
        check_env(job.get("env"), where)
        steps = job.get("steps")
        if not isinstance(steps, list) or not steps:
            problems.append(f"{where}: no steps")
            continue
        for number, step in enumerate(steps, 1):
            label = f"{where} step {number}" + (f" ({step.get('name')})" if isinstance(step, dict) and
                                                 step.get("name") else "")
            if not isinstance(step, dict):
                problems.append(f"{label}: not a mapping")
                continue
            has_run, has_uses = "run" in step, "uses" in step
            if has_run == has_uses:
                problems.append(f"{label}: needs exactly one of run and uses")
                continue
            check_env(step.get("env"), label)
            if has_uses:
                action = step["uses"]
                if not isinstance(action, str):
                    problems.append(f"{label}: uses is not text")
                elif action.startswith("./"):
                    if not repository.has_path(action[2:]):
                        problems.append(f"{label}: {action}: no such action in the repository")
                elif not ACTION.match(action):
                    problems.append(f"{label}: uses {action!r} is not owner/name@ref")
                continue
            if not isinstance(step["run"], str) or not step["run"].strip():
                problems.append(f"{label}: run is empty")
                continue
            folder = step_folder(job, step)
            if folder != "." and ("$" in folder or not (repository.root / folder).is_dir()):
                problems.append(f"{label}: working-directory {folder}: no such folder in the repository")
                continue
            for words in commands(step["run"]):
                if words is None:
                    problems.append(f"{label}: a line that the shell cannot split (unbalanced quotes)")
                    continue
                check_words(words, repository, build_folders, label, problems, folder, packaged)
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("workflows", nargs="*")
    parser.add_argument("--root", default=str(ROOT), help="the checkout the commands must exist in")
    arguments = parser.parse_args(argv)
    repository = Repository(arguments.root)
    paths = arguments.workflows or sorted(str(p) for p in (Path(arguments.root) / ".github" / "workflows").glob("*.y*ml"))
    if not paths:
        print("check-workflow: no workflows found", file=sys.stderr)
        return 1
    problems = [problem for path in paths for problem in check_workflow(path, repository)]
    for problem in problems:
        print(f"check-workflow: {problem}", file=sys.stderr)
    if not problems:
        print(f"check-workflow: {', '.join(Path(p).name for p in paths)}: valid, every command it runs exists")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
