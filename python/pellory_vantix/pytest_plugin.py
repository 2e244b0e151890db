"""The pytest plugin of pellory-vantix (registered through the ``pytest11`` entry point).

The fixture ``vantix_server`` gives a test the command that starts the stub
server with its faults, ready for a client's stdio transport::

    @pytest.mark.vantix("initialize:ping", era="legacy", allow=["answers-ping"])
    async def test_my_client(vantix_server):
        async with stdio_client(StdioServerParameters(**vantix_server)) as (read, write):
            ...

The server is ``pellory_vantix_faults`` writing its journal to the test's
temporary directory; when the test has passed, the client checks of that
journal are asserted (with the marker's ``allow`` and ``strict``) and a
failed one fails the test, each failed check named with its evidence. The
fixture is synchronous, so asyncio and anyio tests use it alike.

Faults and options come from the ``vantix`` marker or from the fixture's
parameters (``indirect=True``), the parameters winning::

    @pytest.mark.parametrize("vantix_server", ["tools/call:cut", {"faults": ["tools/call:stall"]}], indirect=True)
"""

from __future__ import annotations

import os
from collections.abc import Mapping
from pathlib import Path
from typing import Any, Callable, Dict, Iterator, List, Optional, Sequence, Tuple, TypeVar

import pytest

from ._checks import assert_client_checks
from ._executables import executable_path

_ERAS = ("legacy", "modern", "dual")
_OPTIONS = ("faults", "era", "allow", "strict", "checks", "prefix")
_JOURNAL_NAME = "vantix-journal.ndjson"


class VantixServer(Mapping[str, Any]):
    """How to start the stub server for one test, and where its journal goes.

    As a mapping it holds ``command``, ``args`` and ``env``, the keyword
    arguments of the Python SDK's ``StdioServerParameters``:
    ``StdioServerParameters(**vantix_server)``.
    """

    __slots__ = ("command", "args", "env", "journal", "allow", "strict", "checks")

    def __init__(
        self,
        command: str,
        args: List[str],
        env: Optional[Dict[str, str]],
        journal: Path,
        allow: Tuple[str, ...],
        strict: bool,
        checks: bool,
    ) -> None:
        self.command = command
        self.args = args
        # Only what the test asked for (STUB_PREFIX); the SDK adds its default environment.
        self.env = env
        self.journal = journal
        self.allow = allow
        self.strict = strict
        self.checks = checks

    @property
    def argv(self) -> List[str]:
        """The command and its arguments as one list, for subprocess and asyncio."""
        return [self.command, *self.args]

    def __getitem__(self, key: str) -> Any:
        if key in ("command", "args", "env"):
            return getattr(self, key)
        raise KeyError(key)

    def __iter__(self) -> Iterator[str]:
        return iter(("command", "args", "env"))

    def __len__(self) -> int:
        return 3

    def __repr__(self) -> str:
        return f"VantixServer(command={self.command!r}, args={self.args!r}, env={self.env!r})"


# The test's server, kept on its item for the checks after the test.
_SERVER_KEY = pytest.StashKey[VantixServer]()


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("pellory-vantix", "pellory-vantix stub MCP server")
    group.addoption(
        "--vantix-bin",
        metavar="DIR",
        default=None,
        help="take the pellory-vantix executables from DIR (or from a CMake build "
        "directory's src/bin/NAME/) instead of the installed package",
    )


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line(
        "markers",
        "vantix(*faults, era=None, allow=(), strict=False, checks=True, prefix=None): "
        "the faults and era of the vantix_server fixture, and how its client checks are asserted",
    )


def _as_faults(value: Any, where: str) -> List[str]:
    if isinstance(value, str):
        return [value]
    if isinstance(value, Sequence) and all(isinstance(fault, str) for fault in value):
        return list(value)
    raise pytest.UsageError(f"{where}: faults must be strings, not {value!r}")


def _options(request: pytest.FixtureRequest) -> Dict[str, Any]:
    """The marker's options, then the fixture parameter's over them."""
    options: Dict[str, Any] = {}
    for marker in reversed(list(request.node.iter_markers("vantix"))):
        unknown = set(marker.kwargs) - set(_OPTIONS[1:])
        if unknown:
            raise pytest.UsageError(f"@pytest.mark.vantix: unknown options {sorted(unknown)}")
        if marker.args:
            options["faults"] = _as_faults(list(marker.args), "@pytest.mark.vantix")
        options.update(marker.kwargs)
    param = getattr(request, "param", None)
    if param is not None:
        if isinstance(param, Mapping):
            unknown = set(param) - set(_OPTIONS)
            if unknown:
                raise pytest.UsageError(f"vantix_server parameter: unknown options {sorted(unknown)}")
            options.update(param)
        else:
            options["faults"] = _as_faults(param, "vantix_server parameter")
    options["faults"] = _as_faults(options.get("faults", []), "vantix_server")
    era = options.get("era")
    if era is not None and era not in _ERAS:
        raise pytest.UsageError(f"vantix_server: era must be one of {', '.join(_ERAS)}, not {era!r}")
    allow = options.get("allow", ())
    if isinstance(allow, str) or not all(isinstance(check, str) for check in allow):
        raise pytest.UsageError("vantix_server: allow must be a list of check ids")
    options["allow"] = tuple(allow)
    return options


@pytest.fixture
def vantix_server(request: pytest.FixtureRequest, tmp_path: Path) -> VantixServer:
    """The stub server with its faults, its journal in tmp_path; its client checks asserted after the test."""
    options = _options(request)
    directory = request.config.getoption("--vantix-bin")
    command = executable_path("pellory_vantix_faults", directory)
    journal = tmp_path / _JOURNAL_NAME
    args = ["--journal", str(journal)]
    if options.get("era") is not None:
        args += ["--era", options["era"]]
    args += options["faults"]
    prefix = options.get("prefix")
    server = VantixServer(
        command=command,
        args=args,
        env=None if prefix is None else {"STUB_PREFIX": str(prefix)},
        journal=journal,
        allow=options["allow"],
        strict=bool(options.get("strict", False)),
        checks=bool(options.get("checks", True)),
    )
    request.node.stash[_SERVER_KEY] = server
    return server


def _report_program(config: pytest.Config) -> Optional[str]:
    directory = config.getoption("--vantix-bin")
    return None if directory is None else executable_path("pellory_vantix_report", directory)


_Hook = TypeVar("_Hook", bound=Callable[..., Any])


def _after_pytests_own(hook: _Hook) -> _Hook:
    """Marks a hook to run after pytest's own implementation (trylast), keeping its type."""
    # Annotated rather than cast: newer pytest types hookimpl's result,
    # older ones leave it Any, and either fits.
    marked: _Hook = pytest.hookimpl(trylast=True)(hook)
    return marked


@_after_pytests_own
def pytest_runtest_call(item: pytest.Item) -> None:
    """After a test that passed (pytest's own runner goes first), its client checks.

    A test that failed never gets here: its own failure is what is reported.
    """
    server = item.stash.get(_SERVER_KEY, None)
    if server is None or not server.checks:
        return
    if not os.path.exists(server.journal):
        pytest.fail(
            f"pellory-vantix: the test never started vantix_server (no journal at {server.journal}); "
            "start it, or mark the test @pytest.mark.vantix(checks=False)",
            pytrace=False,
        )
    try:
        assert_client_checks(
            server.journal,
            allow=server.allow,
            strict=server.strict,
            report=_report_program(item.config),
        )
        return
    except AssertionError as error:
        failure = str(error)
    # Outside the except clause, so that the report shows the checks alone,
    # not the AssertionError as well.
    pytest.fail(failure, pytrace=False)
