"""What the client atlas's Python drivers share: the atlas's lines and a session held open.

The atlas (Node, atlas_foreign.mjs) starts a driver and tells it what to do,
one JSON object per line on standard input:

    {"id": 1, "call": "connect", "timeout": 800}
    {"id": 2, "call": "callTool", "timeout": 800}
    {"id": 3, "call": "listTools", "timeout": 20000}
    {"id": 4, "call": "close"}

and the driver answers each, as it settles, on standard output:

    {"id": 1, "status": "fulfilled", "value": {...}}
    {"id": 2, "status": "rejected", "error": {"name": ..., "code": ..., "message": ...}}

with what the library says on the side, as it says it:

    {"report": "logging.error", "detail": "..."}

Calls run side by side: the atlas starts the next while one it gave up on is
still pending. The server's command line follows `--`.

A driver (python_sdk.py, fastmcp_client.py) gives `serve()` a class of
`Session`: how to open its library's client (an async context manager) and
how to make each call with it.
"""

import asyncio
import json
import logging
import sys
from contextlib import AsyncExitStack

import anyio

ECHO_ARGUMENTS = {"text": "hello"}


def emit(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def report(channel, detail=None):
    emit({"report": channel} if detail is None else {"report": channel, "detail": str(detail)})


def innermost(error):
    """An exception group of one (anyio's task groups wrap what they raise) is its member."""
    while isinstance(error, BaseExceptionGroup) and len(error.exceptions) == 1:
        error = error.exceptions[0]
    return error


def describe_error(error, code_of=lambda error: None):
    """An error as the atlas describes it: its class, its JSON-RPC code when it has one, its message."""
    error = innermost(error)
    described = {"name": type(error).__name__, "message": str(error)}
    code = code_of(error)
    if isinstance(code, int):
        described["code"] = code
    return described


class ReportingHandler(logging.Handler):
    """What the library logs (through `logging`, as its users see it)."""

    def emit(self, record):
        report(f"logging.{record.levelname.lower()}", record.getMessage())


class NotMade(Exception):
    """A call that needs the client when connect made none."""


class Session:
    """A library's client held open from connect to close.

    A subclass says how to open it (`open`: an async context manager whose
    value is the client) and what each call is (`connected`, `call_tool`,
    `list_tools`), and how its errors carry a JSON-RPC code (`code_of`).
    """

    def __init__(self, command, args):
        self.command = command
        self.args = args
        self.client = None
        self.connected = anyio.Event()
        self.closing = anyio.Event()
        self.closed = anyio.Event()
        self.scope = anyio.CancelScope()
        self.answered = False
        self.close_error = None

    # ---- what a driver gives -------------------------------------------------

    def open(self):
        raise NotImplementedError

    async def connected_value(self, client):
        """What connect answers once the client is open."""
        raise NotImplementedError

    async def call_tool(self, client, timeout_ms):
        raise NotImplementedError

    async def list_tools(self, client, timeout_ms):
        raise NotImplementedError

    @staticmethod
    def code_of(error):
        return None

    # ---- the session ---------------------------------------------------------

    def describe(self, error):
        return describe_error(error, self.code_of)

    async def own(self, answer):
        """Enters the library's context, keeps it until close, then leaves it:
        anyio wants a context left by the task that entered it."""

        def answer_once(outcome):
            self.answered = True
            answer(outcome)

        try:
            with self.scope:
                await self.hold(answer_once)
        finally:
            self.connected.set()
            self.closed.set()

    async def hold(self, answer):
        try:
            async with AsyncExitStack() as stack:
                try:
                    client = await stack.enter_async_context(self.open())
                    value = await self.connected_value(client)
                    self.client = client
                    answer({"status": "fulfilled", "value": value})
                except Exception as error:  # pylint: disable=broad-except
                    answer({"status": "rejected", "error": self.describe(error)})
                self.connected.set()
                await self.closing.wait()
        except Exception as error:  # pylint: disable=broad-except
            # What leaving the context raised.
            self.close_error = self.describe(error)

    def made(self):
        if self.client is None:
            raise NotMade("no client came out of connect")
        return self.client


async def run(make_session):
    """Reads the atlas's lines and answers them, with the session `make_session(command, args)` makes."""
    separator = sys.argv.index("--")
    command, *args = sys.argv[separator + 1:]
    session = make_session(command, args)
    # The atlas's lines, read by the event loop itself (asyncio, under anyio).
    loop = asyncio.get_running_loop()
    stdin = asyncio.StreamReader(limit=1 << 20)
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(stdin), sys.stdin)
    emit({"ready": True})

    async with anyio.create_task_group() as tasks:

        async def one(request):
            call, ident = request["call"], request["id"]

            def answer(outcome):
                emit({"id": ident, **outcome})

            try:
                if call == "connect":
                    tasks.start_soon(session.own, answer)
                    return
                if call == "close":
                    # A connect still pending is given up, as a caller does:
                    # its task cancelled, which leaves the library's context.
                    if not session.answered:
                        session.scope.cancel()
                    session.closing.set()
                    await session.closed.wait()
                    if session.close_error is None:
                        answer({"status": "fulfilled", "value": None})
                    else:
                        answer({"status": "rejected", "error": session.close_error})
                    return
                method = {"callTool": session.call_tool, "listTools": session.list_tools}[call]
                answer({"status": "fulfilled", "value": await method(session.made(), request.get("timeout"))})
            except NotMade as error:
                answer({"status": "rejected", "error": {"name": "NotMade", "message": str(error)}})
            except Exception as error:  # pylint: disable=broad-except
                answer({"status": "rejected", "error": session.describe(error)})

        while line := await stdin.readline():
            if line.strip():
                tasks.start_soon(one, json.loads(line))
        # The atlas is done with this client: whatever is still pending is dropped.
        tasks.cancel_scope.cancel()


def main(make_session):
    handler = ReportingHandler()
    logging.getLogger().addHandler(handler)
    logging.getLogger().setLevel(logging.WARNING)
    anyio.run(run, make_session)
