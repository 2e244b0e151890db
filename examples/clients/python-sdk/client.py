#!/usr/bin/env python3
"""A client of the conformance runner written with the official Python SDK.

The runner starts it with the server's command line as its last argument
(also in MCP_SERVER_COMMAND) and says what to do in the environment:

    MCP_CONFORMANCE_SCENARIO          the scenario's name
    MCP_CONFORMANCE_PROTOCOL_VERSION  the revision the scenario is about
    MCP_CONFORMANCE_CONTEXT           JSON: {"name": ..., "text": ...}

It connects with the SDK's `Client` and its defaults (a `server/discover`
probe first, the `initialize` handshake for a server of the older era),
lists the tools, calls `echo` with the context's text, and closes: exit 0
when all of that worked, 1 when anything failed, 77 when the scenario asks
for a revision the SDK does not speak.
"""

import json
import os
import shlex
import sys
import anyio
from mcp import Client, StdioServerParameters
from mcp.client.stdio import stdio_client
from mcp_types.version import HANDSHAKE_PROTOCOL_VERSIONS, MODERN_PROTOCOL_VERSIONS

SKIP = 77
# Every wait is bounded: a server that never answers fails the scenario.
TIMEOUT_SECONDS = 10.0


def server_command():
    if len(sys.argv) > 1:
        return sys.argv[-1], []
    words = shlex.split(os.environ.get("MCP_SERVER_COMMAND", ""))
    if not words:
        raise SystemExit("no server: pass its path as the last argument or set MCP_SERVER_COMMAND")
    return words[0], words[1:]


async def run():
    context = json.loads(os.environ.get("MCP_CONFORMANCE_CONTEXT") or "{}")
    text = context.get("text", "hello")
    command, args = server_command()
    server = stdio_client(StdioServerParameters(command=command, args=args))
    async with Client(server, read_timeout_seconds=TIMEOUT_SECONDS) as client:
        tools = await client.list_tools()
        if "echo" not in [tool.name for tool in tools.tools]:
            raise RuntimeError("the server lists no echo tool")
        result = await client.call_tool("echo", {"text": text})
        if result.is_error:
            raise RuntimeError(f"echo answered with an error: {result.content}")


def describe(error):
    """The errors an exception group holds (anyio's task groups raise them), one a line."""
    if isinstance(error, BaseExceptionGroup):
        return "\n".join(describe(inner) for inner in error.exceptions)
    return f"{type(error).__name__}: {error}"


def main():
    wanted = os.environ.get("MCP_CONFORMANCE_PROTOCOL_VERSION")
    if wanted and wanted not in (*HANDSHAKE_PROTOCOL_VERSIONS, *MODERN_PROTOCOL_VERSIONS):
        print(f"the Python SDK does not speak {wanted}", file=sys.stderr)
        return SKIP
    try:
        anyio.run(run)
    except Exception as error:  # pylint: disable=broad-except
        print(f"{os.environ.get('MCP_CONFORMANCE_SCENARIO', 'scenario')}: {describe(error)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
