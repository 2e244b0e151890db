#!/usr/bin/env python3
"""Checks wheels of pellory-vantix as installable archives.

    python3 python/check_wheel.py --version X.Y.Z WHEEL...

For each wheel: the file name's parts; a sound zip whose every member is
listed in RECORD with its size and SHA-256 (RECORD itself unhashed); WHEEL's
fields, its Tag lines exactly the tags of the file name; METADATA's name and
version; a console script and a run bit for each executable; the pytest
plugin and py.typed. Each executable must fit every tag of the wheel: for
the Linux tags a static ELF program of the tag's machine, with no
interpreter and no shared library needed, whose ABI note asks for a kernel
that manylinux2014 systems have (3.10 at most); for win_amd64 a PE console
program for x86-64. Prints what it checked, and every fault it finds; exits
1 when it finds one.
"""

from __future__ import annotations

import argparse
import base64
import csv
import email.parser
import hashlib
import io
import re
import struct
import sys
import zipfile
from pathlib import PurePosixPath
from typing import Dict, List, Optional, Tuple

NAME = "pellory_vantix"
DIST_NAME = "pellory-vantix"
SCRIPTS = {
    "pellory_vantix": "pellory-vantix",
    "pellory_vantix_faults": "pellory-vantix-faults",
    "pellory_vantix_report": "pellory-vantix-report",
    "pellory_vantix_conform": "pellory-vantix-conform",
}
# ELF e_machine of each Linux tag's architecture.
ELF_MACHINES = {"x86_64": 62, "aarch64": 183}
# The newest kernel a manylinux2014 (CentOS 7) system may have to be older than.
MANYLINUX2014_KERNEL = (3, 10, 0)
PT_INTERP, PT_DYNAMIC, PT_NOTE = 3, 2, 4
DT_NEEDED = 1
NT_GNU_ABI_TAG = 1
PE_MACHINE_AMD64 = 0x8664
PE_SUBSYSTEM_CONSOLE = 3


class Faults:
    def __init__(self, wheel: str) -> None:
        self.wheel = wheel
        self.found: List[str] = []

    def __call__(self, message: str) -> None:
        self.found.append(message)
        print(f"  FAULT {message}")


def elf_faults(data: bytes, tag: str) -> List[str]:
    """What keeps this ELF program from running on every system of Linux tag `tag`."""
    arch = next((a for a in ELF_MACHINES if tag.endswith("_" + a)), None)
    if arch is None:
        return [f"no known architecture in tag {tag}"]
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        return ["not a 64-bit little-endian ELF file"]
    (e_type, e_machine) = struct.unpack_from("<HH", data, 16)
    faults = []
    if e_machine != ELF_MACHINES[arch]:
        faults.append(f"ELF machine {e_machine}, not {arch} ({ELF_MACHINES[arch]})")
    if e_type not in (2, 3):  # an executable, or a static position-independent one
        faults.append(f"ELF type {e_type} is not an executable")
    (e_phoff,) = struct.unpack_from("<Q", data, 32)
    (e_phentsize, e_phnum) = struct.unpack_from("<HH", data, 54)
    kernel: Optional[Tuple[int, int, int]] = None
    for index in range(e_phnum):
        p_type, _, p_offset, _, _, p_filesz = struct.unpack_from("<IIQQQQ", data, e_phoff + index * e_phentsize)
        segment = data[p_offset : p_offset + p_filesz]
        if p_type == PT_INTERP:
            interpreter = segment.rstrip(b"\0").decode(errors="replace")
            faults.append(f"dynamically linked (interpreter {interpreter})")
        elif p_type == PT_DYNAMIC:
            for at in range(0, len(segment) - 15, 16):
                d_tag, _ = struct.unpack_from("<qQ", segment, at)
                if d_tag == DT_NEEDED:
                    faults.append("needs shared libraries (DT_NEEDED)")
                    break
        elif p_type == PT_NOTE:
            kernel = kernel or abi_tag_kernel(segment)
    if tag.startswith("manylinux"):
        if kernel is None:
            faults.append("no GNU ABI note: the kernel it needs is unknown")
        elif kernel > MANYLINUX2014_KERNEL:
            faults.append(f"needs Linux {'.'.join(map(str, kernel))}, newer than manylinux2014's")
    return faults


def abi_tag_kernel(notes: bytes) -> Optional[Tuple[int, int, int]]:
    """The Linux version an NT_GNU_ABI_TAG note asks for, if the notes hold one."""
    at = 0
    while at + 12 <= len(notes):
        namesz, descsz, kind = struct.unpack_from("<III", notes, at)
        name_end = at + 12 + ((namesz + 3) & ~3)
        desc = notes[name_end : name_end + descsz]
        if kind == NT_GNU_ABI_TAG and notes[at + 12 : at + 12 + namesz] == b"GNU\0" and len(desc) >= 16:
            os_kind, major, minor, patch = struct.unpack_from("<IIII", desc)
            if os_kind == 0:
                return (major, minor, patch)
        at = name_end + ((descsz + 3) & ~3)
    return None


def pe_faults(data: bytes) -> List[str]:
    if data[:2] != b"MZ":
        return ["not a PE file"]
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_offset : pe_offset + 4] != b"PE\0\0":
        return ["no PE header"]
    (machine,) = struct.unpack_from("<H", data, pe_offset + 4)
    (subsystem,) = struct.unpack_from("<H", data, pe_offset + 24 + 68)
    faults = []
    if machine != PE_MACHINE_AMD64:
        faults.append(f"PE machine {machine:#x}, not x86-64")
    if subsystem != PE_SUBSYSTEM_CONSOLE:
        faults.append(f"PE subsystem {subsystem}, not a console program")
    return faults


def file_name_parts(wheel: str, fault: Faults) -> Optional[Tuple[str, List[str]]]:
    match = re.fullmatch(r"([A-Za-z0-9_.]+)-([^-]+)-(py3)-(none)-([A-Za-z0-9_.]+)\.whl", PurePosixPath(wheel).name)
    if match is None:
        fault(f"the file name is not NAME-VERSION-py3-none-PLATFORM.whl: {wheel}")
        return None
    if match.group(1) != NAME:
        fault(f"the distribution in the file name is {match.group(1)}, not {NAME}")
    return match.group(2), [f"py3-none-{platform}" for platform in match.group(5).split(".")]


def record_faults(archive: zipfile.ZipFile, dist_info: str, fault: Faults) -> None:
    record_name = f"{dist_info}/RECORD"
    rows = list(csv.reader(io.StringIO(archive.read(record_name).decode("utf-8"))))
    listed: Dict[str, Tuple[str, str]] = {}
    for row in rows:
        if len(row) != 3:
            fault(f"RECORD row {row} has not three fields")
            continue
        listed[row[0]] = (row[1], row[2])
    members = [info.filename for info in archive.infolist() if not info.is_dir()]
    if len(set(members)) != len(members):
        fault("the archive holds a member twice")
    for member in members:
        if member.startswith("/") or ".." in PurePosixPath(member).parts:
            fault(f"member {member} points outside the install directory")
        if member not in listed:
            fault(f"{member} is not in RECORD")
            continue
        digest, size = listed.pop(member)
        if member == record_name:
            if digest or size:
                fault("RECORD lists a hash of itself")
            continue
        data = archive.read(member)
        expected = "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        if digest != expected or size != str(len(data)):
            fault(f"{member}: RECORD says {digest} {size}, the file is {expected} {len(data)}")
    for member in listed:
        fault(f"RECORD lists {member}, which the archive does not hold")


def check(wheel: str, version: str) -> List[str]:
    fault = Faults(wheel)
    print(f"== {wheel}")
    parts = file_name_parts(wheel, fault)
    if parts is None:
        return fault.found
    file_version, tags = parts
    if file_version != version:
        fault(f"version {file_version} in the file name, not {version}")
    dist_info = f"{NAME}-{file_version}.dist-info"
    with zipfile.ZipFile(wheel) as archive:
        broken = archive.testzip()
        if broken is not None:
            fault(f"{broken}: its CRC does not match")
        record_faults(archive, dist_info, fault)
        names = set(archive.namelist())
        header = email.parser.Parser().parsestr(archive.read(f"{dist_info}/WHEEL").decode("utf-8"))
        if header["Wheel-Version"] != "1.0":
            fault(f"Wheel-Version {header['Wheel-Version']}")
        if header["Root-Is-Purelib"] != "false":
            fault("Root-Is-Purelib is not false: the executables are for one platform")
        if sorted(header.get_all("Tag") or []) != sorted(tags):
            fault(f"WHEEL's tags {header.get_all('Tag')} are not the file name's {tags}")
        metadata = email.parser.Parser().parsestr(archive.read(f"{dist_info}/METADATA").decode("utf-8"))
        for field, expected in (("Name", DIST_NAME), ("Version", version)):
            if metadata[field] != expected:
                fault(f"METADATA {field} is {metadata[field]!r}, not {expected!r}")
        for field in ("Metadata-Version", "Summary", "License", "Requires-Python"):
            if not metadata[field]:
                fault(f"METADATA has no {field}")
        for required in (f"{NAME}/py.typed", f"{NAME}/pytest_plugin.py", f"{NAME}/__init__.py"):
            if required not in names:
                fault(f"{required} is missing")
        entry_points = archive.read(f"{dist_info}/entry_points.txt").decode("utf-8")
        if not re.search(rf"^\[pytest11\]\n{NAME} = {NAME}\.pytest_plugin$", entry_points, re.M):
            fault("no pytest11 entry point for pellory_vantix.pytest_plugin")

        windows = any(tag.endswith("win_amd64") for tag in tags)
        if windows and len(tags) != 1:
            fault(f"a Windows wheel with other tags: {tags}")
        suffix = ".exe" if windows else ""
        executables = sorted(n for n in names if n.startswith(f"{NAME}/bin/"))
        if f"{NAME}/bin/pellory_vantix{suffix}" not in executables:
            fault(f"{NAME}/bin/pellory_vantix{suffix} is missing")
        for member in executables:
            program = PurePosixPath(member).name
            stem = program[: -len(suffix)] if suffix and program.endswith(suffix) else program
            if stem not in SCRIPTS or not program.endswith(suffix):
                fault(f"{member} is not one of the project's executables")
                continue
            if not re.search(rf"^{SCRIPTS[stem]} = {NAME}\._launch:", entry_points, re.M):
                fault(f"no console script {SCRIPTS[stem]} for {member}")
            info = archive.getinfo(member)
            mode = info.external_attr >> 16
            if mode & 0o111 != 0o111:
                fault(f"{member} has mode {mode:o}: pip gives it no run bit")
            data = archive.read(member)
            found = []
            for tag in tags:
                platform = tag.split("-", 2)[2]
                found += pe_faults(data) if windows else elf_faults(data, platform)
            for message in dict.fromkeys(found):
                fault(f"{member}: {message}")
            if not found:
                print(f"  {member}: fits {', '.join(tag.split('-', 2)[2] for tag in tags)}")
    print(f"  {'no faults' if not fault.found else f'{len(fault.found)} faults'}")
    return fault.found


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("wheels", nargs="+")
    arguments = parser.parse_args()
    faults = [f for wheel in arguments.wheels for f in check(wheel, arguments.version)]
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
