#!/usr/bin/env python3
"""The client atlas's driver of FastMCP's client (the `fastmcp` package).

Drives FastMCP's public `Client` as its documentation shows it, with its
defaults: `Client(StdioTransport(command, args))` entered with `async with`,
then `call_tool()` and `list_tools()`. Nothing is passed but the server:
FastMCP's default log handler logs what the server sends through `logging`,
which the driver reports (atlas_lines.py, shared with python_sdk.py, reads
and answers the atlas's lines).

FastMCP's defaults, as they matter here: `mode="auto"` (a `server/discover`
probe first, as the official SDK's `Client`, which FastMCP's wraps);
`call_tool()` raises `ToolError` for a result flagged `isError`
(`raise_on_error=True`).

Timeouts: the atlas's short wait goes to `call_tool()`'s per-call `timeout`,
the only call that takes one. Connecting is bounded by FastMCP's own
`init_timeout` (its setting `client_init_timeout`), left at its default;
the client's `timeout` is left unset, so `list_tools()` waits as long as the
atlas's case does.
"""

from fastmcp import Client
from fastmcp.client.transports import StdioTransport
from mcp.shared.exceptions import MCPError

from atlas_lines import ECHO_ARGUMENTS, Session, main


def dumped(model):
    return model.model_dump(mode="json", by_alias=True, exclude_none=True)


class FastMcpSession(Session):
    def open(self):
        return Client(StdioTransport(command=self.command, args=self.args))

    async def connected_value(self, client):
        return {"revision": client.protocol_version}

    async def call_tool(self, client, timeout_ms):
        result = await client.call_tool("echo", ECHO_ARGUMENTS, timeout=timeout_ms / 1000)
        # FastMCP's CallToolResult (a dataclass), as the protocol's members.
        value = {"content": [dumped(block) for block in result.content], "isError": result.is_error}
        if result.structured_content is not None:
            value["structuredContent"] = result.structured_content
        if result.meta is not None:
            value["_meta"] = result.meta
        return value

    async def list_tools(self, client, _timeout_ms):
        return [dumped(tool) for tool in await client.list_tools()]

    @staticmethod
    def code_of(error):
        return error.code if isinstance(error, MCPError) else None


if __name__ == "__main__":
    main(FastMcpSession)
