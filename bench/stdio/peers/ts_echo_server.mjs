#!/usr/bin/env node
// The echo server a user of the official MCP TypeScript SDK would write:
// McpServer over StdioServerTransport with one tool, `echo`, which answers
// with (STUB_PREFIX ?? '') + text, as pellory_vantix does. Its packages come
// from the package-lock.json beside it (`npm ci` in bench/stdio).
//
// The one departure from the defaults: the transport refuses (and closes on)
// any message over 10 MiB unless told otherwise, and the big-line workload
// sends 16 MiB, so the limit is raised as a user with such messages would.
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { z } from 'zod';

const server = new McpServer({ name: 'ts-echo', version: '0.0.0' });

server.registerTool(
  'echo',
  { description: 'Echoes the text back.', inputSchema: { text: z.string() } },
  async ({ text }) => ({
    content: [{ type: 'text', text: (process.env.STUB_PREFIX ?? '') + text }],
  }),
);

const kMaxMessageBytes = 256 * 1024 * 1024;
await server.connect(
  new StdioServerTransport(process.stdin, process.stdout, { maxBufferSize: kMaxMessageBytes }),
);
