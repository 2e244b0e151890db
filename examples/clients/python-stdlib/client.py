#!/usr/bin/env python3
"""A small MCP client over stdio, written with Python's standard library only.

It starts the server, connects, lists the tools, calls `echo` once and
closes, the session every pellory_vantix_conform scenario asks of a client:

    python3 client.py SERVER                  # or MCP_SERVER_COMMAND=SERVER
    pellory_vantix_conform -- python3 client.py

It exits 0 when the session worked, 1 when an error reached it (the server
died, refused the revision, never answered, answered nonsense), 2 when it
was started wrongly, and 77 when it was asked to speak a revision it does
not know (the runner reports that scenario as SKIPPED).

Two eras of MCP are spoken (https://modelcontextprotocol.io/specification):

- legacy (2025-11-25, 2025-06-18 and earlier): the `initialize` request,
  then `notifications/initialized`, then the requests.
- modern (2026-07-28): no handshake; every request carries its revision and
  the client's capabilities in `params._meta`. A dual-era client probes with
  `server/discover` first and falls back to `initialize` when the answer is
  an error that is not a modern one, when none comes in time, or when the
  server dies on the probe (basic/transports/stdio, "Backward
  Compatibility").

MCP_CONFORMANCE_PROTOCOL_VERSION says which revision to speak first: a
legacy one is asked for in `initialize`, 2026-07-28 starts with the probe;
without it the client speaks 2025-11-25. MCP_CONFORMANCE_CONTEXT (a JSON
object) gives the `text` to echo.

Every request has a timeout; a request that times out is cancelled with
`notifications/cancelled` and ends the session as an error. Shutdown is the
one stdio asks for: close the server's input, wait for it to exit, then
SIGTERM, then SIGKILL.
"""

from __future__ import annotations

import itertools
import json
import os
import queue
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from typing import Any

MODERN = "2026-07-28"
# The legacy revisions whose initialize, tools/list and tools/call are the
# ones this client sends and reads, latest first: the first is the one asked
# for when falling back from the probe.
LEGACY_REVISIONS = ("2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05")
LEGACY = LEGACY_REVISIONS[0]
MODERN_REVISIONS = (MODERN,)
# Errors only a modern server sends: header mismatch, missing client
# capability, unsupported protocol version. Any other answer to the probe
# means a legacy server.
UNSUPPORTED_VERSION = -32022
MODERN_ERRORS = (-32020, -32021, UNSUPPORTED_VERSION)

CLIENT_INFO = {"name": "pellory-vantix-example-python", "version": "0.0.0"}
# Ample for a server on the same machine, even a busy one; short enough that a
# stalled server ends the session well inside the runner's bound.
REQUEST_TIMEOUT_S = 10.0
# A legacy server may never answer the probe: this long is given to it.
PROBE_TIMEOUT_S = 1.0
# How long the server has to leave after its input is closed, and then after
# SIGTERM.
EXIT_GRACE_S = 1.0
# The longest line read from the server; a longer one is dropped.
MAX_LINE_BYTES = 64 * 1024 * 1024
# What is kept of the server's standard error, which is drained as it comes so
# that a chatty server never blocks on it.
STDERR_TAIL_BYTES = 4096

EXIT_OK = 0
EXIT_ERROR = 1
EXIT_USAGE = 2
EXIT_SKIPPED = 77


def log(text: str) -> None:
    print(f"client: {text}", file=sys.stderr, flush=True)


class SessionError(Exception):
    """An error that reached the client: the session did not work."""


class RpcError(SessionError):
    """A JSON-RPC error reply."""

    def __init__(self, method: str, error: Any) -> None:
        error = error if isinstance(error, dict) else {}
        code = error.get("code")
        self.code = code if is_integer(code) else None
        self.data = error.get("data")
        super().__init__(f"{method}: error {code}: {error.get('message')!r}")


class RequestTimeout(SessionError):
    pass


class ServerGone(SessionError):
    """The server closed its output or its input: it has ended."""


def is_integer(value: Any) -> bool:
    return isinstance(value, int) and not isinstance(value, bool)


def same_id(a: Any, b: Any) -> bool:
    # JSON-RPC ids compare by type and value: 1 is not "1", and Python's
    # True == 1 must not make a boolean an id.
    return type(a) is type(b) and a == b


class ServerProcess:
    """One launch of the server: its pipes, a thread reading each output."""

    def __init__(self, command: str) -> None:
        self.process = subprocess.Popen(
            [command],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        self.inbox: queue.Queue[tuple[str, Any]] = queue.Queue()
        self.stderr_tail = b""
        self.threads = [
            threading.Thread(target=self._read_stdout, daemon=True),
            threading.Thread(target=self._read_stderr, daemon=True),
        ]
        for thread in self.threads:
            thread.start()

    def _read_stdout(self) -> None:
        stream = self.process.stdout
        assert stream is not None
        while True:
            line = stream.readline(MAX_LINE_BYTES)
            if not line:
                break
            if not line.endswith(b"\n") and len(line) == MAX_LINE_BYTES:
                self._skip_rest_of_line(stream)
                self.inbox.put(("noise", f"a line over {MAX_LINE_BYTES} bytes"))
                continue
            self.inbox.put(parse_line(line))
        self.inbox.put(("eof", None))

    @staticmethod
    def _skip_rest_of_line(stream: Any) -> None:
        while True:
            piece = stream.readline(MAX_LINE_BYTES)
            if not piece or piece.endswith(b"\n"):
                return

    def _read_stderr(self) -> None:
        stream = self.process.stderr
        assert stream is not None
        while True:
            chunk = stream.read1(65536)
            if not chunk:
                return
            self.stderr_tail = (self.stderr_tail + chunk)[-STDERR_TAIL_BYTES:]

    def write(self, message: dict[str, Any]) -> None:
        data = (json.dumps(message, ensure_ascii=False, separators=(",", ":")) + "\n").encode()
        stdin = self.process.stdin
        assert stdin is not None
        try:
            stdin.write(data)
            stdin.flush()
        except (BrokenPipeError, ValueError, OSError) as error:
            raise ServerGone(f"the server's input is closed ({error})") from error

    def close(self) -> int | None:
        """Closes the server's input, waits, then SIGTERM, then SIGKILL."""
        stdin = self.process.stdin
        try:
            if stdin is not None:
                stdin.close()
        except OSError:
            pass
        status = self._wait(EXIT_GRACE_S)
        if status is None:
            log("the server is still running after its input closed: SIGTERM")
            self.process.terminate()
            status = self._wait(EXIT_GRACE_S)
        if status is None:
            log("the server is still running after SIGTERM: SIGKILL")
            self.process.kill()
            status = self.process.wait()
        for thread in self.threads:
            thread.join(timeout=EXIT_GRACE_S)
        return status

    def _wait(self, seconds: float) -> int | None:
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None


def parse_line(line: bytes) -> tuple[str, Any]:
    # Bytes that are not UTF-8 become U+FFFD, as in most clients' decoders: a
    # reply is still a reply, and its text will show what was lost.
    text = line.rstrip(b"\r\n")
    try:
        message = json.loads(text.decode("utf-8", "replace"))
    except (ValueError, RecursionError):  # not JSON, or nested past Python's stack
        return ("noise", text[:80].decode("utf-8", "replace"))
    if not isinstance(message, dict):
        return ("noise", text[:80].decode("utf-8", "replace"))
    return ("message", message)


class Connection:
    """JSON-RPC over one server process: requests with timeouts."""

    def __init__(self, server: ServerProcess) -> None:
        self.server = server
        self.ids = itertools.count(1)
        self.closed = False

    def write(self, message: dict[str, Any]) -> None:
        try:
            self.server.write(message)
        except ServerGone:
            self.closed = True
            raise

    def notify(self, method: str, params: dict[str, Any] | None = None) -> None:
        message: dict[str, Any] = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.write(message)

    def request(self, method: str, params: dict[str, Any], timeout: float,
                cancel_meta: dict[str, Any] | None = None) -> dict[str, Any]:
        """Sends a request and waits for its reply, answering the server's own
        requests meanwhile. A request that times out is cancelled, except
        initialize, which a client never cancels (2025-06-18
        basic/utilities/cancellation); cancel_meta goes with the
        cancellation of a modern request."""
        request_id = next(self.ids)
        self.write({"jsonrpc": "2.0", "id": request_id, "method": method, "params": params})
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                if method != "initialize":
                    self._cancel(request_id, method, cancel_meta)
                raise RequestTimeout(f"{method}: no answer within {timeout:g} s")
            try:
                kind, message = self.server.inbox.get(timeout=left)
            except queue.Empty:
                continue
            if kind == "eof":
                self.closed = True
                raise ServerGone(f"{method}: the server closed its output before answering")
            if kind == "noise":
                log(f"ignored a line that is not a JSON-RPC message: {message!r}")
                continue
            if "method" in message:
                self._answer_server_message(message)
                continue
            if same_id(message.get("id"), request_id):
                if "error" in message:
                    raise RpcError(method, message["error"])
                result = message.get("result")
                if not isinstance(result, dict):
                    raise SessionError(f"{method}: the reply has no result object")
                return result
            # A reply to a request given up on, or to none: ignored.
            log(f"ignored a reply to id {message.get('id')!r}")

    def _answer_server_message(self, message: dict[str, Any]) -> None:
        if "id" not in message:
            return  # a notification: nothing here needs one
        if message.get("method") == "ping":
            self.write({"jsonrpc": "2.0", "id": message["id"], "result": {}})
        else:
            self.write({"jsonrpc": "2.0", "id": message["id"],
                               "error": {"code": -32601, "message": "method not found"}})

    def _cancel(self, request_id: int, method: str, meta: dict[str, Any] | None) -> None:
        params: dict[str, Any] = {"requestId": request_id, "reason": f"{method} timed out"}
        if meta is not None:
            params["_meta"] = meta
        try:
            self.notify("notifications/cancelled", params)
        except ServerGone:
            pass


def modern_meta(revision: str) -> dict[str, Any]:
    return {
        "io.modelcontextprotocol/protocolVersion": revision,
        "io.modelcontextprotocol/clientInfo": CLIENT_INFO,
        "io.modelcontextprotocol/clientCapabilities": {},
    }


def check_result_type(method: str, result: dict[str, Any]) -> None:
    # An absent resultType means "complete"; this client knows no other.
    result_type = result.get("resultType", "complete")
    if result_type != "complete":
        raise SessionError(f"{method}: result type {result_type!r} is not one this client knows")


def offered(supported: Any, ours: tuple[str, ...]) -> str | None:
    """The first of our revisions that the server's list names."""
    if not isinstance(supported, list):
        return None
    return next((version for version in ours if version in supported), None)


def supported_of(error: RpcError) -> Any:
    """The versions an unsupported-version error lists."""
    return error.data.get("supported") if isinstance(error.data, dict) else None


@dataclass(frozen=True)
class Fallback:
    """How a dual-era client goes on after a probe that found no modern
    revision to speak: initialize with this revision, in place or on a
    fresh process."""

    fresh_process: bool
    revision: str


class Session:
    """The scenario's session: connect, list the tools, call echo, close."""

    def __init__(self, command: str, first_revision: str) -> None:
        self.command = command
        self.first_revision = first_revision
        self.server: ServerProcess | None = None
        self.connection: Connection | None = None
        self.revision: str | None = None  # the revision spoken, once known
        self.modern = False
        self.probed_modern = False  # the probe had a modern answer
        self.launches = 0

    # ---- processes ----

    def launch(self) -> Connection:
        if self.server is not None:
            self.shut_down()
        try:
            self.server = ServerProcess(self.command)
        except OSError as error:
            raise SessionError(f"cannot start {self.command}: {error}") from error
        self.launches += 1
        self.connection = Connection(self.server)
        return self.connection

    def shut_down(self) -> None:
        server, self.server, self.connection = self.server, None, None
        if server is None:
            return
        status = server.close()
        if server.stderr_tail:
            tail = server.stderr_tail[-200:].decode("utf-8", "replace").strip()
            log(f"the server's last words on stderr: {tail!r}")
        log(f"the server exited with status {status}")

    # ---- connecting ----

    def connect(self) -> None:
        connection = self.launch()
        if self.first_revision not in MODERN_REVISIONS:
            self.initialize(connection, self.first_revision)
            return
        fallback = self.probe(connection)
        if fallback is None:
            return
        if fallback.fresh_process:
            connection = self.launch()
        self.initialize(connection, fallback.revision)

    def probe(self, connection: Connection) -> Fallback | None:
        """server/discover: None when the server is modern and a revision is
        chosen, else how to fall back to initialize."""
        meta = modern_meta(self.first_revision)
        try:
            result = connection.request("server/discover", {"_meta": meta}, PROBE_TIMEOUT_S,
                                        cancel_meta=meta)
        except RpcError as error:
            if error.code not in MODERN_ERRORS:
                log(f"the probe failed ({error}): a legacy server, falling back to initialize")
                return Fallback(fresh_process=False, revision=LEGACY)
            if error.code != UNSUPPORTED_VERSION:
                raise
            self.choose_after_refusal(supported_of(error))
            return None
        except RequestTimeout:
            # The process that kept silent is left behind, so that a late answer
            # to the probe never meets the handshake.
            log("the probe was not answered in time: a legacy server, falling back to initialize")
            return Fallback(fresh_process=True, revision=LEGACY)
        except ServerGone:
            log("the server ended on the probe: a legacy server, falling back to initialize")
            return Fallback(fresh_process=True, revision=LEGACY)
        check_result_type("server/discover", result)
        return self.choose(result.get("supportedVersions"))

    def choose(self, supported: Any) -> Fallback | None:
        """A discover result: a modern revision of ours when it lists one. A
        result that lists none, or a legacy one of ours, is a server that will
        take initialize (a dual-era one), spoken on a fresh process: the
        process that answered as modern is kept to that era."""
        if self.choose_modern(supported):
            return None
        no_list = not isinstance(supported, list) or not supported
        revision = LEGACY if no_list else offered(supported, LEGACY_REVISIONS)
        if revision is None:
            raise SessionError(f"the server offers {supported!r}, no revision this client speaks")
        log(f"the server offers {supported!r}: revision {revision} through initialize")
        self.probed_modern = True
        return Fallback(fresh_process=True, revision=revision)

    def choose_after_refusal(self, supported: Any) -> None:
        """Error -32022 to the probe: a modern server that does not speak the
        revision asked for. One of the modern revisions it lists, else an
        error: a modern error never leads to initialize."""
        if not self.choose_modern(supported):
            raise SessionError(f"the server refused {self.first_revision} and offers "
                               f"{supported!r}, no modern revision this client speaks")

    def choose_modern(self, supported: Any) -> bool:
        revision = offered(supported, MODERN_REVISIONS)
        if revision is None:
            return False
        self.modern, self.revision = True, revision
        log(f"connected: modern era, revision {revision}")
        return True

    def initialize(self, connection: Connection, revision: str) -> None:
        params = {"protocolVersion": revision, "capabilities": {}, "clientInfo": CLIENT_INFO}
        try:
            result = connection.request("initialize", params, REQUEST_TIMEOUT_S)
        except RpcError as error:
            # A modern server refuses initialize with -32022 and its versions:
            # a dual-era client moves to a modern one of them, in place, unless
            # the probe had already had a modern answer (the server contradicts
            # itself: no going back and forth).
            modern = offered(supported_of(error), MODERN_REVISIONS)
            if error.code != UNSUPPORTED_VERSION or modern is None or self.probed_modern:
                raise
            self.modern, self.revision = True, modern
            log(f"initialize refused by a modern server: modern era, revision {modern}")
            return
        answered = result.get("protocolVersion")
        if answered not in LEGACY_REVISIONS:
            # A revision this client cannot speak: it disconnects, sending nothing more.
            raise SessionError(f"the server answered revision {answered!r}, "
                               f"not one of {list(LEGACY_REVISIONS)}")
        connection.notify("notifications/initialized")
        self.modern, self.revision = False, answered
        log(f"connected: legacy era, revision {answered}")

    # ---- requests ----

    def call(self, method: str, params: dict[str, Any]) -> dict[str, Any]:
        if not self.modern:
            assert self.connection is not None
            return self.connection.request(method, params, REQUEST_TIMEOUT_S)
        return self.modern_call(method, params)

    def modern_call(self, method: str, params: dict[str, Any]) -> dict[str, Any]:
        # Two chances each: a server that exits unexpectedly is started again
        # (the protocol is stateless, so the request is simply retried), and a
        # -32022 naming another version we speak is retried with that version.
        restarted = retried = False
        while True:
            assert self.revision is not None
            connection = self.connection or self.launch()
            meta = modern_meta(self.revision)
            try:
                result = connection.request(method, {**params, "_meta": meta}, REQUEST_TIMEOUT_S,
                                            cancel_meta=meta)
            except ServerGone:
                if restarted:
                    raise
                restarted = True
                log(f"the server ended during {method}: starting it again")
                self.launch()
                continue
            except RpcError as error:
                revision = offered(supported_of(error), MODERN_REVISIONS)
                if (error.code != UNSUPPORTED_VERSION or retried or revision is None
                        or revision == self.revision):
                    raise
                retried = True
                self.revision = revision
                continue
            check_result_type(method, result)
            return result

    def list_tools(self) -> list[Any]:
        tools: list[Any] = []
        params: dict[str, Any] = {}
        for _ in range(100):  # pages, bounded against a server that never ends them
            result = self.call("tools/list", params)
            page = result.get("tools")
            if not isinstance(page, list):
                raise SessionError("tools/list: the result has no tools array")
            tools.extend(page)
            cursor = result.get("nextCursor")
            if not isinstance(cursor, str):
                return tools
            params = {"cursor": cursor}
        raise SessionError("tools/list: more than 100 pages")

    def call_echo(self, text: str) -> str:
        result = self.call("tools/call", {"name": "echo", "arguments": {"text": text}})
        content = result.get("content")
        if not isinstance(content, list):
            raise SessionError("tools/call: the result has no content array")
        echoed = "".join(item.get("text", "") for item in content
                         if isinstance(item, dict) and item.get("type") == "text")
        if result.get("isError") is True:
            raise SessionError(f"tools/call: the tool failed: {echoed[:200]!r}")
        if text not in echoed:
            raise SessionError(f"tools/call: the echo {echoed[:200]!r} lacks the text sent")
        return echoed

    def run(self, text: str) -> None:
        try:
            self.connect()
            names = [tool.get("name") for tool in self.list_tools() if isinstance(tool, dict)]
            log(f"tools: {names}")
            if "echo" not in names:
                raise SessionError("no echo tool was listed")
            echoed = self.call_echo(text)
            log(f"echo: {echoed[:200]!r}")
        finally:
            self.shut_down()


def read_context() -> dict[str, Any]:
    raw = os.environ.get("MCP_CONFORMANCE_CONTEXT")
    if not raw:
        return {}
    try:
        context = json.loads(raw)
    except ValueError:
        return {}
    return context if isinstance(context, dict) else {}


def main(argv: list[str]) -> int:
    command = argv[-1] if len(argv) > 1 else os.environ.get("MCP_SERVER_COMMAND")
    if not command:
        print("usage: client.py SERVER (or MCP_SERVER_COMMAND=SERVER client.py)", file=sys.stderr)
        return EXIT_USAGE
    revision = os.environ.get("MCP_CONFORMANCE_PROTOCOL_VERSION") or LEGACY
    if revision not in LEGACY_REVISIONS + MODERN_REVISIONS:
        log(f"revision {revision} is not one this client speaks: not taking part")
        return EXIT_SKIPPED
    text = read_context().get("text")
    if not isinstance(text, str):
        text = "hello"
    scenario = os.environ.get("MCP_CONFORMANCE_SCENARIO", "(none)")
    log(f"scenario {scenario}, speaking {revision} first")
    session = Session(command, revision)
    try:
        session.run(text)
    except SessionError as error:
        log(f"error: {error}")
        return EXIT_ERROR
    log(f"done after {session.launches} launch(es)")
    return EXIT_OK


if __name__ == "__main__":
    sys.exit(main(sys.argv))
