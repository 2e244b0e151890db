#!/usr/bin/env python3
"""The client atlas's driver of the official Python SDK (the `mcp` package, 2.x).

Drives the SDK through its public API as its documentation shows it: a
`Client` over `stdio_client(StdioServerParameters(...))`, entered with
`async with`, with the client's defaults (`mode="auto"`: a `server/discover`
probe first, the `initialize` handshake when the server is of the older era;
the response cache on). The atlas's lines are read and answered by
atlas_lines.py, which fastmcp_client.py shares.

Timeouts: the atlas's short wait goes to `call_tool()`'s per-call
`read_timeout_seconds`, the only call that takes one. Connecting takes none
from the caller (the SDK bounds its own `server/discover` probe at 10 s) and
`list_tools()` takes none per call; the client's `read_timeout_seconds` is
left unset, as by most users, so the atlas's case bounds those waits.
"""

from mcp import Client, StdioServerParameters
from mcp.client.stdio import stdio_client
from mcp.shared.exceptions import MCPError

from atlas_lines import ECHO_ARGUMENTS, Session, main, report


class PythonSdkSession(Session):
    def open(self):
        return Client(
            stdio_client(StdioServerParameters(command=self.command, args=self.args)),
            message_handler=self.on_message,
            logging_callback=self.on_log,
        )

    async def connected_value(self, client):
        return {"revision": client.protocol_version}

    async def call_tool(self, client, timeout_ms):
        result = await client.call_tool("echo", ECHO_ARGUMENTS, read_timeout_seconds=timeout_ms / 1000)
        return result.model_dump(mode="json", by_alias=True, exclude_none=True)

    async def list_tools(self, client, _timeout_ms):
        result = await client.list_tools()
        return result.model_dump(mode="json", by_alias=True, exclude_none=True)

    @staticmethod
    def code_of(error):
        return error.code if isinstance(error, MCPError) else None

    # What the SDK hands its user on the side.
    async def on_message(self, message):
        if isinstance(message, Exception):
            report("message_handler", f"{type(message).__name__}: {message}")

    async def on_log(self, params):
        report("logging_callback", f"{params.level}: {params.data}")


if __name__ == "__main__":
    main(PythonSdkSession)
