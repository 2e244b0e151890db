// Shared set-up for the interop suite: starts pellory_vantix as the child of
// the official MCP TypeScript SDK client, exactly as a client developer would,
// and records what the client sees besides replies (notifications, transport
// errors, the close) and everything the server writes to standard error.
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import {
  StdioClientTransport,
  getDefaultEnvironment,
} from '@modelcontextprotocol/sdk/client/stdio.js';

// Set by ctest to the built server; see CMakeLists.txt beside this file.
export const SERVER_PATH = process.env.VANTIX_SERVER;

// Bounds every wait on the server so that a hang fails its test with a
// message instead of running into the suite's timeout. Generous on purpose:
// this catches hangs, it does not measure speed.
export const DEADLINE_MS = 30_000;

// The client tells the transport which protocol revision it settled on by
// calling setProtocolVersion when the transport has one. The stdio transport
// has none, so this subclass adds one that keeps the value.
class RevisionRecordingTransport extends StdioClientTransport {
  protocolVersion = undefined;

  setProtocolVersion(version) {
    this.protocolVersion = version;
  }
}

// The stdio transport hands the child only a few variables of its own
// (HOME, PATH, ...). STUB_PREFIX is passed explicitly when a test wants it,
// and sanitizer options are passed through so that an instrumented server
// runs with the options its developer chose.
export function serverEnvironment(prefix) {
  const env = getDefaultEnvironment();
  for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS']) {
    if (process.env[name] !== undefined) env[name] = process.env[name];
  }
  if (prefix !== undefined) env.STUB_PREFIX = prefix;
  return env;
}

// Rejects with a message naming `what` when `promise` has not settled within
// DEADLINE_MS.
export function withinDeadline(promise, what) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(
      () => reject(new Error(`${what}: still pending after ${DEADLINE_MS} ms`)),
      DEADLINE_MS,
    );
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// A client and a transport for one server process, not yet connected.
// `args` go on the server's command line; `prefix`, when given, becomes
// STUB_PREFIX.
export function createSession({ args = [], prefix } = {}) {
  assert.ok(SERVER_PATH, 'VANTIX_SERVER must name the pellory_vantix binary');
  const transport = new RevisionRecordingTransport({
    command: SERVER_PATH,
    args,
    env: serverEnvironment(prefix),
    stderr: 'pipe',
  });
  const client = new Client({ name: 'pellory-vantix-interop', version: '0.0.0' });

  // The piped stderr stream exists before the process starts, so nothing the
  // server writes there, even at start-up, is missed.
  let stderrText = '';
  transport.stderr.setEncoding('utf8');
  transport.stderr.on('data', (chunk) => {
    stderrText += chunk;
  });
  const stderrEnded = new Promise((resolve) => transport.stderr.once('end', resolve));

  const session = { client, transport, notifications: [], errors: [] };
  session.closed = new Promise((resolve) => {
    client.onclose = resolve;
  });
  session.firstNotification = new Promise((resolve) => {
    client.fallbackNotificationHandler = async (notification) => {
      session.notifications.push(notification);
      resolve(notification);
    };
  });
  client.onerror = (error) => session.errors.push(error);

  session.connect = () => withinDeadline(client.connect(transport), 'connect');

  // Closes the session, waits until the server process has gone and its
  // stderr has been read to the end, and returns all it wrote there.
  session.finish = async () => {
    await withinDeadline(client.close(), 'close');
    await withinDeadline(stderrEnded, 'end of server stderr');
    return stderrText;
  };
  return session;
}

// Starts a server and completes the handshake.
export async function connectedSession(options) {
  const session = createSession(options);
  await session.connect();
  return session;
}

// Checks a tools/call result against the one the echo tool must give. The
// text is compared separately so that a mismatch in a long text reports
// where it starts instead of printing megabytes.
export function assertEchoResult(result, expectedText) {
  const { content, ...rest } = result;
  assert.deepEqual(rest, {}, 'tools/call result has members besides content');
  assert.ok(Array.isArray(content) && content.length === 1, 'content holds one item');
  const { text, ...item } = content[0];
  assert.deepEqual(item, { type: 'text' });
  if (text === expectedText) return;
  let at = 0;
  while (at < text.length && text[at] === expectedText[at]) at += 1;
  assert.fail(
    `echoed text differs from index ${at} on (got length ${text.length}, ` +
      `expected ${expectedText.length}): got ${JSON.stringify(text.slice(at, at + 20))}, ` +
      `expected ${JSON.stringify(expectedText.slice(at, at + 20))}`,
  );
}
