"""The console scripts: each runs its executable in place of Python, with the
same arguments, streams, environment, process and end."""

from __future__ import annotations

import json
import os
import signal
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest
from conftest import DEADLINE_SECONDS, INITIALIZE, LineClient

SCRIPTS = Path(sysconfig.get_paths()["scripts"])
CALL = {"jsonrpc": "2.0", "id": 2, "method": "tools/call", "params": {"name": "echo", "arguments": {"text": "hé"}}}
CALL_REPLY = b'{"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"[\xc3\xbc] h\xc3\xa9"}]}}\n'


def script(name):
    return str(SCRIPTS / (name + (".exe" if sys.platform == "win32" else "")))


def run(name, *args, stdin=b"", **environment):
    env = {**os.environ, **environment}
    return subprocess.run([script(name), *args], input=stdin, capture_output=True, env=env,
                          timeout=DEADLINE_SECONDS, check=False)


@pytest.mark.parametrize("name", ["pellory-vantix", "pellory-vantix-faults"])
def test_a_session_through_the_script(name):
    request = (json.dumps(CALL) + "\n").encode()
    done = run(name, stdin=request, STUB_PREFIX="[ü] ")
    assert (done.returncode, done.stdout, done.stderr) == (0, CALL_REPLY, b"")


@pytest.mark.parametrize(
    ("name", "args", "status"),
    [
        ("pellory-vantix", ["--fail"], 1),
        ("pellory-vantix-faults", ["start:exit:7"], 7),
        ("pellory-vantix-faults", ["no-such-fault"], 2),
        ("pellory-vantix-report", ["--no-such-option"], 2),
    ],
)
def test_the_exit_status_is_passed_on(name, args, status):
    assert run(name, *args).returncode == status


def test_the_script_becomes_the_server_and_dies_of_its_signal(tmp_path):
    journal = tmp_path / "journal.ndjson"
    client = LineClient([script("pellory-vantix-faults"), "--journal", str(journal)])
    client.send(INITIALIZE)
    assert client.receive()["id"] == 1
    started = json.loads(journal.read_text().splitlines()[0])
    # exec: the server is the process the client started, not a child of it.
    assert started["pid"] == client.process.pid
    client.process.send_signal(signal.SIGTERM)
    assert client.process.wait(timeout=DEADLINE_SECONDS) == -signal.SIGTERM
    client.watchdog.cancel()


def test_an_executable_that_is_missing(tmp_path):
    done = run("pellory-vantix", VANTIX_SERVER=str(tmp_path / "absent"))
    assert done.returncode == 127
    assert b"VANTIX_SERVER is" in done.stderr
