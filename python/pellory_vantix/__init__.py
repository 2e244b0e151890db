"""pellory-vantix: a stub MCP server over stdio for testing MCP clients.

The executables' paths, for test suites that start the server themselves, and
the reading of the journals that ``pellory_vantix_faults --journal`` writes.
Installing the package also installs its pytest plugin (the ``vantix_server``
fixture and the ``vantix`` marker) and the console scripts ``pellory-vantix``,
``pellory-vantix-faults`` and ``pellory-vantix-report``.
"""

from __future__ import annotations

from ._checks import SessionChecks, assert_client_checks, client_checks
from ._executables import ExecutableNotFoundError, executable_path
from ._journal import JournalError, Session, read_journal

__all__ = [
    "ExecutableNotFoundError",
    "JournalError",
    "Session",
    "SessionChecks",
    "assert_client_checks",
    "client_checks",
    "conform_path",
    "faults_server_path",
    "read_journal",
    "report_path",
    "server_path",
]


def server_path() -> str:
    """Absolute path of the pellory_vantix executable (or of $VANTIX_SERVER, when set)."""
    return executable_path("pellory_vantix")


def faults_server_path() -> str:
    """Absolute path of the pellory_vantix_faults executable (or of $VANTIX_FAULTS_SERVER)."""
    return executable_path("pellory_vantix_faults")


def report_path() -> str:
    """Absolute path of the pellory_vantix_report executable (or of $VANTIX_REPORT)."""
    return executable_path("pellory_vantix_report")


def conform_path() -> str:
    """Absolute path of the pellory_vantix_conform executable (or of $VANTIX_CONFORM).

    Raises ExecutableNotFoundError when the release holds no conformance runner.
    """
    return executable_path("pellory_vantix_conform")
