"""Where the native executables of pellory-vantix are.

A wheel is built for one platform and carries that platform's executables in
the package's ``bin/`` directory. Each executable can be taken from elsewhere
instead: an environment variable naming it (a build from source, a Debian
install), or a directory given by the caller (the pytest option
``--vantix-bin``).
"""

from __future__ import annotations

import os
import sys
from pathlib import Path
from typing import Dict, Optional, Union

# The executables a wheel may hold, by the function that returns its path.
# Which of them a release holds is decided when the wheels are built (only
# built executables are packed).
EXECUTABLES: Dict[str, str] = {
    "server_path": "pellory_vantix",
    "faults_server_path": "pellory_vantix_faults",
    "report_path": "pellory_vantix_report",
    "conform_path": "pellory_vantix_conform",
}

# The environment variable that overrides each executable's path: the names
# the project's own test suites use for the executables under test.
OVERRIDES: Dict[str, str] = {
    "pellory_vantix": "VANTIX_SERVER",
    "pellory_vantix_faults": "VANTIX_FAULTS_SERVER",
    "pellory_vantix_report": "VANTIX_REPORT",
    "pellory_vantix_conform": "VANTIX_CONFORM",
}

PACKAGED_DIRECTORY = Path(__file__).resolve().parent / "bin"

StrPath = Union[str, "os.PathLike[str]"]


class ExecutableNotFoundError(FileNotFoundError):
    """An executable this installation does not have, or an override that names nothing."""


def _suffix() -> str:
    return ".exe" if sys.platform == "win32" else ""


def _in_directory(name: str, directory: Path) -> Optional[Path]:
    """The executable in `directory` itself, or in a CMake build directory's src/bin/NAME/."""
    file = name + _suffix()
    for candidate in (directory / file, directory / "src" / "bin" / name / file):
        if candidate.is_file():
            return candidate
    return None


def executable_path(name: str, directory: Optional[StrPath] = None) -> str:
    """The absolute path of executable `name`.

    `directory`, when given, is searched first (the executables in it, or a
    CMake build directory); then the environment variable of OVERRIDES,
    when set and not empty; then the executables the wheel installed.
    Raises ExecutableNotFoundError saying what was looked for.
    """
    if directory is not None:
        found = _in_directory(name, Path(directory))
        if found is None:
            raise ExecutableNotFoundError(
                f"pellory-vantix: no {name}{_suffix()} in {directory} (nor in its src/bin/{name}/)"
            )
        return str(found.resolve())

    variable = OVERRIDES[name]
    override = os.environ.get(variable, "")
    if override:
        path = Path(override)
        if not path.is_file():
            raise ExecutableNotFoundError(
                f"pellory-vantix: {variable} is {override!r}, which is not a file; "
                f"unset it to use the {name} this package installed"
            )
        return str(path.resolve())

    packaged = PACKAGED_DIRECTORY / (name + _suffix())
    if not packaged.is_file() and PACKAGED_DIRECTORY.is_dir():
        raise ExecutableNotFoundError(
            f"pellory-vantix: this release has no {name} executable (looked for {packaged})"
        )
    if not packaged.is_file():
        raise ExecutableNotFoundError(
            f"pellory-vantix: this installation has no {name} executable (looked for {packaged}). "
            "Wheels carry the executables for Linux x86-64, Linux arm64 and Windows x86-64; "
            'elsewhere build them from source (see docs/install.md in the project) '
            f"and set {variable} to the built {name}."
        )
    return str(packaged)
