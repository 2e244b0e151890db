"""The executables' paths: the installed ones, and each override."""

from __future__ import annotations

import os
import shutil
import sys
import sysconfig
from pathlib import Path

import pytest

import pellory_vantix
from pellory_vantix import ExecutableNotFoundError, executable_path

FUNCTIONS = {
    "server_path": ("pellory_vantix", "VANTIX_SERVER"),
    "faults_server_path": ("pellory_vantix_faults", "VANTIX_FAULTS_SERVER"),
    "report_path": ("pellory_vantix_report", "VANTIX_REPORT"),
    "conform_path": ("pellory_vantix_conform", "VANTIX_CONFORM"),
}
SUFFIX = ".exe" if sys.platform == "win32" else ""
INSTALLED = Path(sysconfig.get_paths()["platlib"]) / "pellory_vantix" / "bin"


def held(name):
    return (INSTALLED / (name + SUFFIX)).is_file()


@pytest.fixture(autouse=True)
def no_overrides(monkeypatch):
    for _, variable in FUNCTIONS.values():
        monkeypatch.delenv(variable, raising=False)


@pytest.mark.parametrize("function", FUNCTIONS)
def test_the_installed_executable(function):
    name, _ = FUNCTIONS[function]
    if not held(name):
        with pytest.raises(ExecutableNotFoundError, match=f"this release has no {name} executable"):
            getattr(pellory_vantix, function)()
        return
    path = getattr(pellory_vantix, function)()
    assert os.path.isabs(path)
    assert Path(path) == (INSTALLED / (name + SUFFIX)).resolve()
    assert os.access(path, os.X_OK), f"{path} lost its run bit"


@pytest.mark.parametrize("function", FUNCTIONS)
def test_an_environment_override(function, monkeypatch, tmp_path):
    name, variable = FUNCTIONS[function]
    other = tmp_path / "other"
    other.write_bytes(b"")
    monkeypatch.setenv(variable, str(other))
    assert getattr(pellory_vantix, function)() == str(other.resolve())
    monkeypatch.setenv(variable, str(tmp_path / "absent"))
    with pytest.raises(ExecutableNotFoundError, match=f"{variable} is .*absent', which is not a file"):
        getattr(pellory_vantix, function)()
    monkeypatch.setenv(variable, "")
    if held(name):
        assert getattr(pellory_vantix, function)() == str((INSTALLED / (name + SUFFIX)).resolve())


@pytest.mark.parametrize("layout", ["flat", "cmake"])
def test_a_directory_flat_or_a_cmake_build(layout, tmp_path, monkeypatch):
    monkeypatch.setenv("VANTIX_SERVER", str(tmp_path / "ignored when a directory is given"))
    name = "pellory_vantix" + SUFFIX
    where = tmp_path if layout == "flat" else tmp_path / "src" / "bin" / "pellory_vantix"
    where.mkdir(parents=True, exist_ok=True)
    shutil.copy(INSTALLED / name, where / name)
    assert executable_path("pellory_vantix", tmp_path) == str((where / name).resolve())
    with pytest.raises(ExecutableNotFoundError, match=r"no pellory_vantix_faults\S* in "):
        executable_path("pellory_vantix_faults", tmp_path)


def test_the_package_is_typed():
    assert (Path(pellory_vantix.__file__).parent / "py.typed").is_file()
