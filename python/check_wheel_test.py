"""check_wheel.py finds each fault it is there for, in a wheel made faulty one way.

    python3 -m pytest python/check_wheel_test.py --wheel WHEEL   (a Linux x86-64 wheel that passes)
"""

from __future__ import annotations

import base64
import hashlib
import shutil
import zipfile
from pathlib import Path

import pytest

import check_wheel

SERVER = "pellory_vantix/bin/pellory_vantix"


def built_version(wheel: Path) -> str:
    """The version the wheel was built as, from its file name (the project's)."""
    return wheel.name.split("-")[1]


def rewritten(source: Path, target: Path, change=None, mode=None, record_ok=True) -> str:
    """A copy of the wheel with one member's bytes or mode changed, RECORD made anew unless told."""
    with zipfile.ZipFile(source) as original, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as copy:
        rows = []
        record = None
        for info in original.infolist():
            data = original.read(info)
            if info.filename.endswith(".dist-info/RECORD"):
                record = info
                old_rows = data
                continue
            if change and info.filename in change:
                data = change[info.filename](data)
            if mode and info.filename in mode:
                info.external_attr = mode[info.filename] << 16
            copy.writestr(info, data)
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            rows.append(f"{info.filename},sha256={digest},{len(data)}")
        rows.append(f"{record.filename},,")
        copy.writestr(record, "\n".join(rows) + "\n" if record_ok else old_rows)
    return str(target)


@pytest.fixture
def wheel(request, tmp_path) -> Path:
    given = Path(request.config.getoption("--wheel"))
    return Path(shutil.copy(given, tmp_path / given.name))


def test_the_wheel_as_built_passes(wheel):
    assert check_wheel.check(str(wheel), built_version(wheel)) == []


@pytest.mark.parametrize(
    ("how", "expected"),
    [
        ("tagged for arm64", "ELF machine 62, not aarch64"),
        ("a dynamically linked program", "dynamically linked (interpreter"),
        ("no run bit", "gives it no run bit"),
        ("a stale RECORD", "RECORD says"),
        ("another version", "in the file name, not 9.9.9"),
    ],
)
def test_each_fault_is_found(wheel, tmp_path, how, expected):
    version = built_version(wheel)
    (tmp_path / "faulty").mkdir()
    target = tmp_path / "faulty" / wheel.name
    if how == "tagged for arm64":
        wheel_file = f"pellory_vantix-{version}.dist-info/WHEEL"
        target = target.with_name(wheel.name.replace("x86_64", "aarch64"))
        wheel = rewritten(wheel, target, change={wheel_file: lambda d: d.replace(b"x86_64", b"aarch64")})
    elif how == "a dynamically linked program":
        dynamic = Path(shutil.which("true")).read_bytes()
        wheel = rewritten(wheel, target, change={SERVER: lambda _: dynamic})
    elif how == "no run bit":
        wheel = rewritten(wheel, target, mode={SERVER: 0o100644})
    elif how == "a stale RECORD":
        wheel = rewritten(wheel, target, change={SERVER: lambda d: d + b"\0"}, record_ok=False)
    else:
        version = "9.9.9"
    faults = check_wheel.check(str(wheel), version)
    assert any(expected in fault for fault in faults), faults
