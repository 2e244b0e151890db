"""The pytest plugin: the vantix_server fixture, its marker and parameters, the
client checks asserted after the test, and --vantix-bin; run in a pytest of
their own (pytester) with the plugin as installed."""

from __future__ import annotations

import shutil
import sys
import sysconfig
from pathlib import Path

import pytest

INNER_DEADLINE_SECONDS = 60
INSTALLED = Path(sysconfig.get_paths()["platlib"]) / "pellory_vantix" / "bin"

# The client the inner tests drive the server with: this suite's own.
CLIENT = Path(__file__).with_name("conftest.py").read_text(encoding="utf-8").split("@pytest.fixture")[0]
CLIENT = CLIENT.replace('pytest_plugins = ["pytester"]', "")
CLIENT = CLIENT.split("def pytest_sessionstart")[0] + "def event" + CLIENT.split("def event", 1)[1]


@pytest.fixture
def inner(pytester):
    pytester.makepyfile(client=CLIENT)
    return pytester


def outcome(inner, source, *args):
    inner.makepyfile(test_inner=source)
    # Bounded: an inner run that hangs fails here instead of hanging the suite.
    return inner.runpytest_subprocess("-p", "no:cacheprovider", *args, timeout=INNER_DEADLINE_SECONDS)


SESSION = "from client import well_behaved_session, LineClient, INITIALIZE\nimport pytest\n"


@pytest.mark.parametrize(
    ("test", "passed", "failed", "said"),
    [
        pytest.param("""
@pytest.mark.vantix("initialize:ping")
def test_it(vantix_server):
    well_behaved_session(vantix_server.argv)
""", 1, 0, [], id="a client that keeps the rules passes"),
        pytest.param("""
@pytest.mark.vantix("initialize:ping")
def test_it(vantix_server):
    well_behaved_session(vantix_server.argv, answer_ping=False)
""", 0, 1, ["*pellory-vantix: 1 client check failed in *vantix-journal.ndjson:",
            "*FAILURE answers-ping (pid *, exit 0): *"], id="a failed check fails the test, named with its evidence"),
        pytest.param("""
@pytest.mark.vantix("initialize:ping", allow=["answers-ping"])
def test_it(vantix_server):
    well_behaved_session(vantix_server.argv, answer_ping=False)
""", 1, 0, [], id="allow accepts it"),
        pytest.param("""
@pytest.mark.parametrize("vantix_server", ["initialize:ping", {"faults": ["initialize:ping"], "allow": ["answers-ping"]}],
                         indirect=True)
def test_it(vantix_server):
    well_behaved_session(vantix_server.argv, answer_ping=False)
""", 1, 1, ["*test_it?initialize:ping? FAILED*"], id="faults by parameters"),
        pytest.param("""
def test_it(vantix_server):
    pass
""", 0, 1, ["*the test never started vantix_server (no journal at *"], id="a server never started"),
        pytest.param("""
@pytest.mark.vantix(checks=False)
def test_it(vantix_server):
    pass
""", 1, 0, [], id="checks=False"),
        pytest.param("""
@pytest.mark.vantix("initialize:ping")
def test_it(vantix_server):
    well_behaved_session(vantix_server.argv, answer_ping=False)
    assert False, "the test's own failure"
""", 0, 1, ["*the test's own failure*"], id="a test that failed is reported for its own failure"),
        pytest.param("""
@pytest.mark.vantix(era="modern")
@pytest.mark.vantix("tools/call:cut", era="dual", prefix="[p] ")
def test_it(vantix_server):
    assert vantix_server.args[2:] == ["--era", "dual", "tools/call:cut"]
    assert dict(**vantix_server) == {"command": vantix_server.command, "args": vantix_server.args,
                                     "env": {"STUB_PREFIX": "[p] "}}
    assert vantix_server.args[:2] == ["--journal", str(vantix_server.journal)]
    vantix_server.checks = False
""", 1, 0, [], id="the closest marker wins"),
        pytest.param("""
@pytest.mark.vantix(era="ancient")
def test_it(vantix_server):
    pass
""", 0, 0, ["*era must be one of legacy, modern, dual, not 'ancient'*"], id="a bad era"),
    ],
)
def test_the_fixture(inner, test, passed, failed, said):
    result = outcome(inner, SESSION + test, "-v")
    if passed or failed:
        result.assert_outcomes(passed=passed, failed=failed)
    result.stdout.fnmatch_lines(said or ["*"])
    # A failed check is shown alone, not chained to the error it was read from.
    result.stdout.no_fnmatch_line("*During handling of the above exception*")


ASYNC = SESSION + """
import asyncio

async def session(argv):
    # The client's own work happens in the event loop; the fixture is plain.
    await asyncio.get_running_loop().run_in_executor(None, well_behaved_session, argv)

@pytest.mark.vantix("initialize:ping")
@pytest.mark.{marker}
async def test_it(vantix_server):
    await session(vantix_server.argv)
"""


@pytest.mark.parametrize("marker", ["anyio", "asyncio"])
def test_async_tests(inner, marker):
    pytest.importorskip("anyio" if marker == "anyio" else "pytest_asyncio")
    result = outcome(inner, ASYNC.replace("{marker}", marker), "-v")
    result.assert_outcomes(passed=1)


def test_vantix_bin_takes_the_executables_from_a_directory(inner, tmp_path):
    directory = tmp_path / "bin"
    directory.mkdir()
    for name in ("pellory_vantix_faults", "pellory_vantix_report"):
        suffix = ".exe" if sys.platform == "win32" else ""
        shutil.copy(INSTALLED / (name + suffix), directory / (name + suffix))
    result = outcome(inner, SESSION + f"""
def test_it(vantix_server):
    assert vantix_server.command.startswith({str(directory)!r})
    well_behaved_session(vantix_server.argv)
""", "--vantix-bin", str(directory))
    result.assert_outcomes(passed=1)


def test_the_option_and_marker_are_documented(pytester):
    assert any("--vantix-bin=DIR" in line for line in pytester.runpytest("--help").outlines)
    pytester.runpytest("--markers").stdout.fnmatch_lines(["@pytest.mark.vantix(*faults, era=None*"])
