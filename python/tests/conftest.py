"""Fixtures of the package's own tests, which run against the installed wheel.

Small journals written by the tests themselves, in the format
pellory_vantix_faults --journal writes (man pellory_vantix_faults, JOURNAL),
and a client that speaks to the installed companion line by line.
"""

from __future__ import annotations

import json
import subprocess
import sysconfig
import threading
from pathlib import Path
from typing import Any, Dict, List, Optional

import pytest

import pellory_vantix

pytest_plugins = ["pytester"]

# Every wait on a child is bounded: a hang fails its test in seconds.
DEADLINE_SECONDS = 10

INITIALIZE = {
    "jsonrpc": "2.0",
    "id": 1,
    "method": "initialize",
    "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "c", "version": "1"}},
}


def pytest_sessionstart(session: pytest.Session) -> None:
    # The tests are of the installed package, never of the source tree beside them.
    installed = Path(sysconfig.get_paths()["platlib"]).resolve()
    here = Path(pellory_vantix.__file__).resolve()
    if installed not in here.parents:
        raise pytest.UsageError(f"pellory_vantix is imported from {here}, not from {installed}")


def event(pid: int, t: float, name: str, **members: Any) -> Dict[str, Any]:
    return {"t": t, "pid": pid, "event": name, **members}


def check(check_id: str, status: str, details: Optional[Dict[str, Any]] = None,
          error_message: Optional[str] = None) -> Dict[str, Any]:
    result: Dict[str, Any] = {
        "id": check_id,
        "name": check_id,
        "description": f"the rule {check_id}",
        "status": status,
        "timestamp": "2026-01-01T00:00:00.000Z",
        "specReferences": [{"id": "lifecycle", "url": "https://example.invalid/lifecycle"}],
        "details": details or {},
    }
    if error_message is not None:
        result["errorMessage"] = error_message
    return result


def session(pid: int, checks: Optional[List[Dict[str, Any]]] = None, end: str = "exit",
            era: str = "legacy") -> List[Dict[str, Any]]:
    """The events of one session: its start, one line read, its checks, then its end.

    end: "exit" (end of input, status 0), "SIGTERM" (ends it), "killed" (nothing).
    """
    events = [
        event(pid, 0.05, "start", program="pellory_vantix_faults", version="0.1.0", era=era, args=[]),
        event(pid, 0.4, "read", n=1, line=json.dumps(INITIALIZE, separators=(",", ":"))),
    ]
    t = 0.5
    for item in checks or []:
        t += 0.1
        events.append(event(pid, t, "check", check=item))
    if end == "exit":
        events += [event(pid, t + 0.1, "eof"), event(pid, t + 0.2, "exit", status=0)]
    elif end == "SIGTERM":
        events.append(event(pid, t + 0.1, "signal", signal="SIGTERM"))
    return events


def ndjson(events: List[Dict[str, Any]]) -> bytes:
    return "".join(json.dumps(item, ensure_ascii=False) + "\n" for item in events).encode("utf-8")


class LineClient:
    """A client that writes lines to a started companion and reads its replies."""

    def __init__(self, argv: List[str]) -> None:
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        # A server that hangs is killed: its output ends, and the read waiting on it fails.
        self.watchdog = threading.Timer(DEADLINE_SECONDS, self.process.kill)
        self.watchdog.start()

    def send(self, message: Dict[str, Any]) -> None:
        assert self.process.stdin is not None
        self.process.stdin.write(json.dumps(message).encode("utf-8") + b"\n")
        self.process.stdin.flush()

    def receive(self) -> Dict[str, Any]:
        assert self.process.stdout is not None
        line = self.process.stdout.readline()
        assert line.endswith(b"\n"), f"the server ended its output: {line!r}"
        return json.loads(line)

    def close(self) -> int:
        """Closes the server's input and waits for its end, as a client shutting down cleanly."""
        assert self.process.stdin is not None and self.process.stdout is not None
        self.process.stdin.close()
        self.process.stdout.read()
        self.process.stdout.close()
        status = self.process.wait(timeout=DEADLINE_SECONDS)
        self.watchdog.cancel()
        return status


def well_behaved_session(argv: List[str], answer_ping: bool = True) -> None:
    """initialize (answering a ping that comes first), initialized, one tool call, close."""
    client = LineClient(argv)
    client.send(INITIALIZE)
    while True:
        message = client.receive()
        if message.get("method") == "ping":
            if answer_ping:
                client.send({"jsonrpc": "2.0", "id": message["id"], "result": {}})
            continue
        if message.get("id") == 1:
            break
    client.send({"jsonrpc": "2.0", "method": "notifications/initialized"})
    client.send({"jsonrpc": "2.0", "id": 2, "method": "tools/call",
                 "params": {"name": "echo", "arguments": {"text": "hi"}}})
    while client.receive().get("id") != 2:
        pass
    assert client.close() == 0


@pytest.fixture
def journal_file(tmp_path: Path):
    """Writes events (or bytes) to a file in tmp_path and returns its path."""

    def write(name: str, content: Any) -> str:
        file = tmp_path / name
        file.write_bytes(content if isinstance(content, bytes) else ndjson(content))
        return str(file)

    return write
