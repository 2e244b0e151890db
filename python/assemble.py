#!/usr/bin/env python3
"""Builds the wheels of pellory-vantix, one per platform, from built executables.

    python3 python/assemble.py --out DIR --build linux-x64=build/release [--build win32-x64=build/windows-x64 ...]

For every --build, lays out a tree in DIR/stage/<platform> (the package, the
executables the CMake binary directory holds in src/bin/X/X, or X.exe on
Windows, the project's LICENSE, the version from CMakeLists.txt) and builds
its wheel into DIR/wheels with pip and the installed setuptools, without
build isolation and so without the network. Every platform must hold the
same executables, the server among them.

Prints one line per wheel: its platform, its file and the executables it holds.
"""

from __future__ import annotations

import argparse
import json
import re
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Dict, List, NoReturn

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent

sys.path.insert(0, str(HERE))
from pellory_vantix._executables import EXECUTABLES  # noqa: E402 - the one list of them

SERVER = EXECUTABLES["server_path"]

# The wheel tag of each platform. The Linux executables are static: they need
# no C library of the system, only a kernel at least as new as the one their
# ELF note names (3.2 for x86-64, 3.7 for arm64), which every manylinux2014
# (CentOS 7, kernel 3.10) and musllinux system has; check_wheel.py checks it.
PLATFORMS: Dict[str, Dict[str, str]] = {
    "linux-x64": {
        "tag": "manylinux_2_17_x86_64.manylinux2014_x86_64.musllinux_1_1_x86_64",
        "suffix": "",
    },
    "linux-arm64": {
        "tag": "manylinux_2_17_aarch64.manylinux2014_aarch64.musllinux_1_1_aarch64",
        "suffix": "",
    },
    "win32-x64": {"tag": "win_amd64", "suffix": ".exe"},
}

PACKAGE_FILES = ["__init__.py", "_checks.py", "_executables.py", "_journal.py", "_launch.py",
                 "pytest_plugin.py", "py.typed"]


def die(message: str) -> NoReturn:
    sys.stderr.write(f"assemble: {message}\n")
    sys.exit(2)


def project_version() -> str:
    """The VERSION of the project() call in the top CMakeLists.txt: the one place it is written."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"^project\(\s*pellory_vantix\b[^)]*?\bVERSION\s+(\d+\.\d+\.\d+)\b", text, re.M)
    if match is None:
        die("no project(pellory_vantix VERSION x.y.z ...) in CMakeLists.txt")
    return match.group(1)


def stage(platform: str, build: Path, directory: Path, version: str) -> List[str]:
    """Lays out the tree of one platform's wheel; returns the executables it holds."""
    suffix = PLATFORMS[platform]["suffix"]
    package = directory / "pellory_vantix"
    (package / "bin").mkdir(parents=True)
    for name in PACKAGE_FILES:
        shutil.copyfile(HERE / "pellory_vantix" / name, package / name)
    for name in ["setup.py", "pyproject.toml", "README.md"]:
        shutil.copyfile(HERE / name, directory / name)
    shutil.copyfile(ROOT / "LICENSE", directory / "LICENSE")
    held = []
    for name in EXECUTABLES.values():
        built = build / "src" / "bin" / name / (name + suffix)
        if not built.is_file():
            continue
        packed = package / "bin" / (name + suffix)
        shutil.copyfile(built, packed)
        packed.chmod(0o755)
        held.append(name)
    if SERVER not in held:
        die(f"{build} has no src/bin/{SERVER}/{SERVER}{suffix}: build it first")
    build_json = {"version": version, "platform_tag": PLATFORMS[platform]["tag"], "executables": held}
    (directory / "build.json").write_text(json.dumps(build_json, indent=2) + "\n", encoding="utf-8")
    return held


def build_wheel(directory: Path, wheels: Path) -> Path:
    before = set(wheels.glob("*.whl"))
    run = subprocess.run(
        [sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "--no-index",
         "--disable-pip-version-check", "--quiet", "--wheel-dir", str(wheels), str(directory)],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False,
    )
    if run.returncode != 0:
        die(f"pip wheel {directory} failed:\n{run.stdout}{run.stderr}")
    made = set(wheels.glob("*.whl")) - before
    if len(made) != 1:
        die(f"pip wheel {directory} made {sorted(map(str, made))}, not one wheel")
    return made.pop()


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True, type=Path)
    parser.add_argument("--build", action="append", default=[], metavar="PLATFORM=DIRECTORY")
    arguments = parser.parse_args()
    builds: Dict[str, Path] = {}
    for value in arguments.build:
        platform, _, directory = value.partition("=")
        if platform not in PLATFORMS:
            die(f"--build {value}: no platform {platform} (known: {', '.join(PLATFORMS)})")
        if not directory:
            die(f"--build {value}: give PLATFORM=BUILD_DIRECTORY")
        builds[platform] = Path(directory).resolve()
    if not builds:
        die("give at least one --build PLATFORM=BUILD_DIRECTORY")
    if not (ROOT / "LICENSE").is_file():
        die(f"no {ROOT / 'LICENSE'}")

    version = project_version()
    out = arguments.out.resolve()
    shutil.rmtree(out, ignore_errors=True)
    wheels = out / "wheels"
    wheels.mkdir(parents=True)
    executables = None
    for platform, build in builds.items():
        held = stage(platform, build, out / "stage" / platform, version)
        if executables is not None and held != executables:
            die(f"{platform} holds {', '.join(held)}, but another platform holds {', '.join(executables)}")
        executables = held
        wheel = build_wheel(out / "stage" / platform, wheels)
        print(f"{platform}\t{wheel}\t{' '.join(held)}")


if __name__ == "__main__":
    main()
