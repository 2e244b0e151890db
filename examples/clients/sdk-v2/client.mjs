#!/usr/bin/env node
// An MCP client on the official TypeScript SDK v2 (@modelcontextprotocol/client),
// written the way its users write one, for pellory_vantix_conform:
//
//   npm ci && pellory_vantix_conform -- node client.mjs
//   node client.mjs SERVER          # or MCP_SERVER_COMMAND=SERVER node client.mjs
//
// It connects to the server (the last argument, else MCP_SERVER_COMMAND),
// lists the tools, calls `echo` with the `text` of MCP_CONFORMANCE_CONTEXT
// and closes. Exit status: 0 when all of that worked, 1 when an error
// reached it, 2 when started wrongly, 77 when asked to speak a revision it
// does not know (the runner reports SKIPPED).
//
// MCP_CONFORMANCE_PROTOCOL_VERSION says which revision to speak first: a
// legacy one (2025-11-25, 2025-06-18, ...) connects with the SDK's plain
// `initialize` handshake, 2026-07-28 with its automatic era negotiation
// (`versionNegotiation: { mode: 'auto' }`), which probes with
// `server/discover` and falls back to `initialize` on a legacy server.
import { Client } from '@modelcontextprotocol/client';
import { StdioClientTransport } from '@modelcontextprotocol/client/stdio';

// The revisions the SDK speaks through `initialize`, and the modern one.
const LEGACY = ['2025-11-25', '2025-06-18', '2025-03-26', '2024-11-05'];
const MODERN = '2026-07-28';
const CLIENT_INFO = { name: 'pellory-vantix-example-sdk-v2', version: '0.0.0' };
// Every request is bounded, so that a server that stalls ends the session as
// an error well inside the runner's bound: ample for a server on the same
// machine, even a busy one.
const REQUEST_TIMEOUT_MS = 10_000;
// How long a legacy server may keep silent on the era probe before the client
// falls back to `initialize` (the SDK's default is its request timeout, 60 s).
const PROBE_TIMEOUT_MS = 1_000;
// How long the server process may take to be gone once the transport closed
// (the transport itself waits 2 s after closing its input, then 2 s after
// SIGTERM, then sends SIGKILL).
const REAP_WAIT_MS = 2_000;
// What is kept of the server's standard error, read as it comes so that a
// chatty server never blocks on a full pipe.
const STDERR_TAIL_BYTES = 4_096;

const EXIT = { ok: 0, error: 1, usage: 2, skipped: 77 };

const log = (text) => process.stderr.write(`client: ${text}\n`);

function serverCommand() {
  if (process.argv.length > 2) return process.argv.at(-1);
  return process.env.MCP_SERVER_COMMAND;
}

function echoText() {
  try {
    const context = JSON.parse(process.env.MCP_CONFORMANCE_CONTEXT ?? '{}');
    if (typeof context?.text === 'string') return context.text;
  } catch {
    // No context, or not JSON: the default text will do.
  }
  return 'hello';
}

function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

// Waits until the server process is gone (node reaps it as soon as it ends),
// so that the client never exits before the server it started.
async function waitGone(pid) {
  const deadline = Date.now() + REAP_WAIT_MS;
  while (pid !== undefined && pid !== null && isAlive(pid) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

function textOf(result) {
  return (result?.content ?? [])
    .filter((item) => item?.type === 'text' && typeof item.text === 'string')
    .map((item) => item.text)
    .join('');
}

async function session(client, transport, text) {
  await client.connect(transport, { timeout: REQUEST_TIMEOUT_MS });
  log(`connected: revision ${client.getNegotiatedProtocolVersion()}`);
  const { tools } = await client.listTools(undefined, { timeout: REQUEST_TIMEOUT_MS });
  const names = tools.map((tool) => tool.name);
  log(`tools: ${JSON.stringify(names)}`);
  if (!names.includes('echo')) throw new Error('no echo tool was listed');
  const result = await client.callTool(
    { name: 'echo', arguments: { text } },
    { timeout: REQUEST_TIMEOUT_MS },
  );
  const echoed = textOf(result);
  if (result.isError === true) throw new Error(`the tool failed: ${JSON.stringify(echoed.slice(0, 200))}`);
  if (!echoed.includes(text)) throw new Error(`the echo ${JSON.stringify(echoed.slice(0, 200))} lacks the text sent`);
  log(`echo: ${JSON.stringify(echoed.slice(0, 200))}`);
}

async function main() {
  const command = serverCommand();
  if (!command) {
    process.stderr.write('usage: node client.mjs SERVER (or MCP_SERVER_COMMAND=SERVER node client.mjs)\n');
    return EXIT.usage;
  }
  const revision = process.env.MCP_CONFORMANCE_PROTOCOL_VERSION || LEGACY[0];
  if (!LEGACY.includes(revision) && revision !== MODERN) {
    log(`revision ${revision} is not one this client speaks first: not taking part`);
    return EXIT.skipped;
  }
  log(`scenario ${process.env.MCP_CONFORMANCE_SCENARIO ?? '(none)'}, speaking ${revision} first`);

  const transport = new StdioClientTransport({ command, args: [], stderr: 'pipe' });
  // The server's process id, kept as it starts: the SDK drops its handle when
  // the connection fails, and the client must still outlast the server.
  const servers = [];
  const start = transport.start.bind(transport);
  transport.start = async () => {
    await start();
    servers.push(transport.pid);
  };
  let stderrTail = '';
  transport.stderr?.on('data', (chunk) => {
    stderrTail = (stderrTail + chunk.toString()).slice(-STDERR_TAIL_BYTES);
  });
  const client = new Client(CLIENT_INFO, {
    versionNegotiation: {
      mode: revision === MODERN ? 'auto' : 'legacy',
      probe: { timeoutMs: PROBE_TIMEOUT_MS },
    },
    // The SDK's diagnostics go to standard error, where the runner keeps them.
    logger: { warn: (...args) => log(`sdk: ${args.join(' ')}`), error: (...args) => log(`sdk: ${args.join(' ')}`) },
  });
  client.onerror = (error) => log(`onerror: ${error?.message ?? error}`);

  let status = EXIT.ok;
  try {
    await session(client, transport, echoText());
  } catch (error) {
    log(`error: ${error?.constructor?.name ?? 'Error'}: ${error?.message ?? error}`);
    status = EXIT.error;
  } finally {
    await client.close().catch((error) => log(`close: ${error?.message ?? error}`));
    for (const pid of servers) await waitGone(pid);
    if (stderrTail) log(`the server's last words on stderr: ${JSON.stringify(stderrTail.slice(-200).trim())}`);
  }
  return status;
}

// The exit is explicit: a request timer the SDK left behind must not keep the
// client alive once the session is over.
process.exit(await main());
