#!/usr/bin/env python3
"""The client atlas's driver of the official Python SDK (the `mcp` package).

Drives the SDK through its public API as its users do: `stdio_client` starts
the server and `ClientSession` talks to it, under asyncio. The atlas (Node)
starts this program and tells it what to do, one JSON object per line on
standard input:

    {"id": 1, "call": "connect", "timeout": 800}
    {"id": 2, "call": "callTool", "timeout": 800}
    {"id": 3, "call": "listTools", "timeout": 20000}
    {"id": 4, "call": "close"}

and this program answers each, as it settles, on standard output:

    {"id": 1, "status": "fulfilled", "value": {...}}
    {"id": 2, "status": "rejected", "error": {"name": ..., "code": ..., "message": ...}}

with what the SDK says on the side, as it says it:

    {"report": "logging.error", "detail": "..."}

Calls run side by side: the atlas starts the next while one it gave up on is
still pending. The server's command line follows `--`.

Where the timeout goes: `call_tool` takes a per-call `read_timeout_seconds`;
`initialize` and `list_tools` take none, so the atlas's case bounds their
wait (the session's own `read_timeout_seconds` is left unset, as by most
users).
"""

import asyncio
import json
import logging
import sys
from contextlib import AsyncExitStack
from datetime import timedelta

import anyio
from mcp import ClientSession, StdioServerParameters
from mcp.client.stdio import stdio_client
from mcp.shared.exceptions import McpError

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


def describe_error(error):
    error = innermost(error)
    described = {"name": type(error).__name__, "message": str(error)}
    if isinstance(error, McpError):
        described["code"] = error.error.code
    return described


class ReportingHandler(logging.Handler):
    """What the SDK logs (through `logging`, as its users see it)."""

    def emit(self, record):
        report(f"logging.{record.levelname.lower()}", record.getMessage())


class Driver:
    def __init__(self, server):
        self.server = server
        self.session = None
        self.connected = anyio.Event()
        self.closing = anyio.Event()
        self.closed = anyio.Event()
        self.scope = anyio.CancelScope()
        self.answered = False

    async def own_session(self, timeout_ms, answer):
        """Enters the SDK's contexts, keeps them until close, then leaves them:
        anyio wants a context left by the task that entered it."""
        def answer_once(outcome):
            self.answered = True
            answer(outcome)

        try:
            with self.scope:
                await self.hold_session(answer_once)
        finally:
            self.connected.set()
            self.closed.set()

    async def hold_session(self, answer):
        try:
            async with AsyncExitStack() as stack:
                try:
                    read, write = await stack.enter_async_context(stdio_client(self.server))
                    self.session = await stack.enter_async_context(
                        ClientSession(read, write, message_handler=self.on_message,
                                      logging_callback=self.on_log))
                    result = await self.session.initialize()
                    answer({"status": "fulfilled", "value": {"revision": result.protocolVersion}})
                except Exception as error:  # pylint: disable=broad-except
                    answer({"status": "rejected", "error": describe_error(error)})
                self.connected.set()
                await self.closing.wait()
        except Exception as error:  # pylint: disable=broad-except
            # What leaving the contexts raised.
            self.close_error = describe_error(error)

    async def on_message(self, message):
        if isinstance(message, Exception):
            report("message_handler", f"{type(message).__name__}: {message}")

    async def on_log(self, params):
        report("logging_callback", f"{params.level}: {params.data}")

    def made(self):
        if self.session is None:
            raise NotMade("no session came out of connect")
        return self.session

    async def call_tool(self, timeout_ms):
        result = await self.made().call_tool(
            "echo", ECHO_ARGUMENTS, read_timeout_seconds=timedelta(milliseconds=timeout_ms))
        return result.model_dump(mode="json", by_alias=True, exclude_none=True)

    async def list_tools(self, _timeout_ms):
        result = await self.made().list_tools()
        return result.model_dump(mode="json", by_alias=True, exclude_none=True)


class NotMade(Exception):
    pass


async def main():
    separator = sys.argv.index("--")
    command, *args = sys.argv[separator + 1:]
    driver = Driver(StdioServerParameters(command=command, args=args))
    driver.close_error = None
    # The atlas's lines, read by the event loop itself (asyncio, under anyio).
    loop = asyncio.get_running_loop()
    stdin = asyncio.StreamReader(limit=1 << 20)
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(stdin), sys.stdin)
    emit({"ready": True})

    async with anyio.create_task_group() as tasks:

        async def run(request):
            call, ident = request["call"], request["id"]

            def answer(outcome):
                emit({"id": ident, **outcome})

            try:
                if call == "connect":
                    tasks.start_soon(driver.own_session, request.get("timeout"), answer)
                    return
                if call == "close":
                    # A connect still pending is given up, as a caller does:
                    # its task cancelled, which leaves the SDK's contexts.
                    if not driver.answered:
                        driver.scope.cancel()
                    driver.closing.set()
                    await driver.closed.wait()
                    if driver.close_error is None:
                        answer({"status": "fulfilled", "value": None})
                    else:
                        answer({"status": "rejected", "error": driver.close_error})
                    return
                method = {"callTool": driver.call_tool, "listTools": driver.list_tools}[call]
                answer({"status": "fulfilled", "value": await method(request.get("timeout"))})
            except NotMade as error:
                answer({"status": "rejected", "error": {"name": "NotMade", "message": str(error)}})
            except Exception as error:  # pylint: disable=broad-except
                answer({"status": "rejected", "error": describe_error(error)})

        while line := await stdin.readline():
            if line.strip():
                tasks.start_soon(run, json.loads(line))
        # The atlas is done with this client: whatever is still pending is dropped.
        tasks.cancel_scope.cancel()


if __name__ == "__main__":
    handler = ReportingHandler()
    logging.getLogger().addHandler(handler)
    logging.getLogger().setLevel(logging.WARNING)
    anyio.run(main)
