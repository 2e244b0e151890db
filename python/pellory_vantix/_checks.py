"""The client checks of a journal, as pellory_vantix_report decides them.

This module runs the report executable on the journal and hands back its
check objects, grouped by session. The report is the one reader of checks:
it decides what a session killed without an exit event leaves undecided, and
its --json array is what these sessions hold, in the same order.
"""

from __future__ import annotations

import json
import os
import re
import subprocess
import tempfile
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union

from ._executables import executable_path
from ._journal import Event, Session, read_sessions

StrPath = Union[str, "os.PathLike[str]"]
Check = Dict[str, Any]

# The report reads a file and ends; this bound only keeps a stuck run (a
# journal path that names a pipe nobody writes to) from hanging a test.
_REPORT_DEADLINE_SECONDS = 60
# Its exit statuses: 0 nothing failed, 1 a check failed, 2 usage or an unreadable journal.
_REPORT_CHECK_FAILED = 1
_REPORT_UNREADABLE = 2

_SUITE = re.compile(r'<testsuite name="[^"]* pid (\d+)" tests="(\d+)"')


@dataclass
class SessionChecks:
    """One session of a journal and the checks the report decided for it."""

    journal: str
    pid: int
    era: Optional[str] = None
    end: Optional[Event] = None
    incomplete: bool = False
    checks: List[Check] = field(default_factory=list)


def _run_report(program: str, journal: str) -> Tuple[Any, str]:
    """Runs the report on `journal` (absolute, so never taken for an option): --json and JUnit XML."""
    with tempfile.TemporaryDirectory(prefix="pellory-vantix-report-") as directory:
        json_file = os.path.join(directory, "checks.json")
        junit_file = os.path.join(directory, "checks.xml")
        try:
            run = subprocess.run(
                [program, "--json", json_file, "--junit", junit_file, journal],
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE,
                timeout=_REPORT_DEADLINE_SECONDS,
                check=False,
            )
        except (OSError, subprocess.TimeoutExpired) as error:
            raise RuntimeError(f"pellory-vantix: cannot run {program}: {error}") from error
        stderr = run.stderr.decode("utf-8", "replace").strip()
        if run.returncode == _REPORT_UNREADABLE:
            # The lines were read here first, so the report refusing the file
            # means the two readers disagree; its own words say where.
            raise RuntimeError(f"pellory-vantix: {program} cannot read {journal}: {stderr}")
        if run.returncode not in (0, _REPORT_CHECK_FAILED):
            end = (
                f"was ended by signal {-run.returncode}"
                if run.returncode < 0
                else f"ended with status {run.returncode}"
            )
            raise RuntimeError(
                f"pellory-vantix: {program} {end} on {journal}" + (f": {stderr}" if stderr else "")
            )
        with open(json_file, encoding="utf-8") as stream:
            checks = json.load(stream)
        with open(junit_file, encoding="utf-8") as stream:
            junit = stream.read()
    return checks, junit


def client_checks(journal: StrPath, *, report: Optional[StrPath] = None) -> List[SessionChecks]:
    """The check results of every session in `journal`, in the order the sessions started.

    The checks are the objects ``pellory_vantix_report --json`` writes for the
    same file. `report` is the report executable to run, report_path() by default.
    """
    name = os.fspath(journal)
    # Reading the file here first gives the sessions' ends, and a journal
    # this package cannot read fails with the same FILE:LINE as the report.
    sessions: List[Session] = read_sessions(name, keep_events=False)
    program = os.fspath(report) if report is not None else executable_path("pellory_vantix_report")
    checks, junit = _run_report(program, os.path.abspath(name))
    suites = [(int(pid), int(count)) for pid, count in _SUITE.findall(junit)]
    agree = (
        isinstance(checks, list)
        and sum(count for _, count in suites) == len(checks)
        and len(suites) == len(sessions)
        and all(pid == session.pid for (pid, _), session in zip(suites, sessions))
    )
    if not agree:
        found = ", ".join(str(pid) for pid, _ in suites) or "none"
        read = ", ".join(str(session.pid) for session in sessions) or "none"
        raise RuntimeError(
            f"pellory-vantix: {program} found sessions {found} in {name}, this package {read}; "
            "is the report from the same release as the package?"
        )
    result = []
    start = 0
    for session, (_, count) in zip(sessions, suites):
        result.append(
            SessionChecks(
                journal=session.journal,
                pid=session.pid,
                era=session.era,
                end=session.end,
                incomplete=session.incomplete,
                checks=checks[start : start + count],
            )
        )
        start += count
    return result


def _evidence(check: Check) -> str:
    """A check's evidence in one line, as the report prints it."""
    details = check.get("details")
    if not isinstance(details, dict):
        details = {}
    message = check.get("errorMessage")
    if message is None:
        message = details.get("reason")
    if message is None:
        message = _compact(details)
    return str(message).replace("\n", " ")


def _compact(value: Any) -> str:
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def _how_ended(session: SessionChecks) -> str:
    if session.end is None:
        return "killed: no exit recorded"
    if session.end.get("event") == "exit":
        return f"exit {session.end.get('status')}"
    return str(session.end.get("signal"))


def _failed_check_text(session: SessionChecks, check: Check) -> str:
    references = check.get("specReferences")
    rule = None
    if isinstance(references, list) and references and isinstance(references[0], dict):
        rule = references[0].get("url")
    details = check.get("details")
    return "\n".join(
        [
            f"  {check['status']} {check['id']} (pid {session.pid}, {_how_ended(session)}): "
            f"{_evidence(check)}",
            f"    details: {_compact(details if details is not None else {})}",
            f"    rule: {check.get('description')}" + (f" ({rule})" if rule else ""),
        ]
    )


def assert_client_checks(
    journal: StrPath,
    *,
    allow: Iterable[str] = (),
    strict: bool = False,
    report: Optional[StrPath] = None,
) -> None:
    """Raises an AssertionError that lists every failed check of `journal`, with its evidence.

    A check whose id is in `allow` is accepted; with `strict`, a WARNING counts
    as a failure, as under the report's --strict. A journal that holds no
    session fails too: the companion was not started with it.
    """
    if isinstance(allow, (str, bytes)):
        raise TypeError("pellory-vantix: allow must be a list of check ids (strings), not one string")
    allowed = set(allow)
    if not all(isinstance(check_id, str) for check_id in allowed):
        raise TypeError("pellory-vantix: allow must be a list of check ids (strings)")
    name = os.fspath(journal)
    sessions = client_checks(name, report=report)
    if not sessions:
        raise AssertionError(
            f"pellory-vantix: {name} holds no session: "
            f"was pellory_vantix_faults started with --journal {name}?"
        )
    failed = [
        (session, check)
        for session in sessions
        for check in session.checks
        if (check.get("status") == "FAILURE" or (strict and check.get("status") == "WARNING"))
        and check.get("id") not in allowed
    ]
    if failed:
        count = "1 client check" if len(failed) == 1 else f"{len(failed)} client checks"
        lines = "\n".join(_failed_check_text(session, check) for session, check in failed)
        raise AssertionError(f"pellory-vantix: {count} failed in {name}:\n{lines}")
