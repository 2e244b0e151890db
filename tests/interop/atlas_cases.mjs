// The client atlas: one entry per fault the companion pellory_vantix_faults
// can provoke, saying what the official TypeScript SDK client is made to do
// against it and what it is seen to do. atlas.test.mjs runs every entry and
// checks what it observes against the entry; atlas_table.mjs prints the
// README's table from the same entries, so the table says only what a test
// has checked.
//
// This module imports nothing from the SDK: the README check runs without it.

// The per-request timeout a step gets when it is expected to hang: short, so
// that a hang costs the suite little. Steps expected to settle get
// SETTLE_MS, far longer than any reply can take, so a slow machine never
// turns an answer into a timeout: the SDK reassembles a long line by copying
// it once per chunk read, which makes a 10 MiB reply cost it seconds.
export const HANG_MS = 400;
export const SETTLE_MS = 30_000;

// The names the SDK's ErrorCode gives the codes met here.
const CODE_NAMES = new Map([
  [-32000, 'ConnectionClosed'],
  [-32001, 'RequestTimeout'],
  [-32700, 'ParseError'],
  [-32600, 'InvalidRequest'],
  [-32601, 'MethodNotFound'],
  [-32602, 'InvalidParams'],
  [-32603, 'InternalError'],
]);

// ---- What one call is expected to do ----------------------------------------

// The call settles with a result; `check`, when given, must hold for it and
// `what` says in words what it checks.
export function resolves(what, check) {
  return { kind: 'resolves', what, check };
}

// The call rejects with an error of class `name` (its constructor's name),
// JSON-RPC `code` (McpError only) and exactly this `message`; `data`, when
// given, must equal the error's data.
export function rejects(name, code, message, data) {
  return { kind: 'rejects', name, code, message, data };
}

export const mcpError = (code, message, data) =>
  rejects('McpError', code, `MCP error ${code}: ${message}`, data);

// The client's own timeout fired: nothing it accepted as the reply came.
export const TIMES_OUT = { ...mcpError(-32001, 'Request timed out'), hangs: true };
// The server process ended while the request was pending.
export const CONNECTION_CLOSED = mcpError(-32000, 'Connection closed');
// A request made after the connection ended fails before anything is sent.
export const NOT_CONNECTED = rejects('Error', undefined, 'Not connected');

// ---- What the transport reports through onerror -----------------------------

// Each observed error is sorted into the first kind it matches; an error that
// matches none is reported as itself and fails the case.
export const TRANSPORT_ERRORS = {
  notJson: {
    label: 'SyntaxError (a line is not JSON)',
    matches: (error) => error instanceof SyntaxError,
  },
  notJsonRpc: {
    label: 'ZodError (a line is JSON but no JSON-RPC message)',
    matches: (error) => error?.name === 'ZodError',
  },
  unknownId: {
    label: '"Received a response for an unknown message ID"',
    matches: (error) => /^Received a response for an unknown message ID/.test(error?.message),
  },
  bufferFull: {
    label: '"ReadBuffer exceeded maximum size of 10485760 bytes"',
    matches: (error) => /^ReadBuffer exceeded maximum size of 10485760 bytes$/.test(error?.message),
  },
};

export function classifyTransportError(error) {
  for (const [kind, { matches }] of Object.entries(TRANSPORT_ERRORS)) {
    if (matches(error)) return kind;
  }
  return `unexpected: ${error?.name}: ${error?.message}`;
}

// ---- Steps -----------------------------------------------------------------

const ECHO_TEXT = 'hello';

const connect = (expect, extra = {}) => ({ call: 'connect', expect, ...extra });
const callTool = (expect, extra = {}) => ({ call: 'callTool', expect, ...extra });
const listTools = (expect, extra = {}) => ({ call: 'listTools', expect, ...extra });

const CONNECTS = connect(resolves());
const ECHOES = callTool(
  resolves(`text "${ECHO_TEXT}"`, (result) => result.content?.[0]?.text === ECHO_TEXT),
);
const LISTS = listTools(resolves('the echo tool', (result) => result.tools?.[0]?.name === 'echo'));

export { ECHO_TEXT };

// A reply line padded to `lineBytes`, line feed included, holds the echoed
// text grown by the padding; the rest of the line is under 128 bytes.
const paddedText = (lineBytes) =>
  resolves(`the padded text (line of ${lineBytes} bytes)`, (result) => {
    const text = result.content?.[0]?.text ?? '';
    return text.startsWith(ECHO_TEXT) && text.length > lineBytes - 128;
  });

// ---- The cases -------------------------------------------------------------
//
// Fields of a case:
//   group, action   the catalogue row it covers, as --help names it
//   args            the companion's command line
//   steps           the calls made in order, each with what it must do;
//                   `minMs` is a lower bound on the time the call took
//   stderr          'drain' (read as it comes, the default) or 'undrained'
//                   (piped, never read, as a client that forgets it does)
//   onerror         kinds of TRANSPORT_ERRORS seen, in any order ([]: none)
//   notifications   methods reaching the client's fallback handler, in order
//   answers         results the client sent for requests from the server
//   closedBy        who ended the connection: 'server' (its process exited
//                   with no close asked for), 'client' (the SDK closed the
//                   transport itself) or 'test' (the test's close())
//   end             how the server process ended: { code } or { signal }
//   stderrText      'empty', 'one line', { atLeast: BYTES } or 'unread'
//   oncloseWaitsForStderr  onclose does not come after the server has
//                   exited, only once its stderr is read to the end
//   note            what a client developer should take from the row
const STUB = 'notifications/stub';
const LIST_CHANGED = 'notifications/tools/list_changed';
const EXITS_AT_EOF = { code: 0 };
// The SDK's close() ends the child's stdin, waits 2 s, sends SIGTERM, waits
// 2 s more, then sends SIGKILL.
const TERMINATED = { signal: 'SIGTERM' };
const KILLED = { signal: 'SIGKILL' };

const base = {
  stderr: 'drain',
  onerror: [],
  notifications: [STUB],
  answers: [],
  closedBy: 'test',
  end: EXITS_AT_EOF,
  stderrText: 'empty',
  oncloseWaitsForStderr: false,
};

const row = (fields) => ({ ...base, ...fields });

export const CASES = [
  // ---- death ----
  row({
    group: 'death',
    action: 'exit',
    args: ['initialize:exit'],
    steps: [connect(CONNECTION_CLOSED), callTool(NOT_CONNECTED)],
    notifications: [],
    closedBy: 'server',
    end: { code: 1 },
    stderrText: 'one line',
    note: 'connect fails at once; no timeout is waited for',
  }),
  row({
    group: 'death',
    action: 'exit',
    args: ['tools/call:exit:3'],
    steps: [CONNECTS, callTool(CONNECTION_CLOSED), listTools(NOT_CONNECTED)],
    closedBy: 'server',
    end: { code: 3 },
    stderrText: 'one line',
    note: 'the pending call fails when the process ends; later calls fail before sending',
  }),
  row({
    group: 'death',
    action: 'cut',
    args: ['tools/call:cut'],
    steps: [CONNECTS, callTool(CONNECTION_CLOSED)],
    closedBy: 'server',
    note: 'the half line is dropped without any onerror',
  }),
  row({
    group: 'death',
    action: 'cut',
    args: ['initialize:delay:200', 'tools/call#2:cut'],
    steps: [connect(resolves(), { minMs: 200 }), ECHOES, callTool(CONNECTION_CLOSED)],
    closedBy: 'server',
    note: 'faults compose; #2 spares the first call',
  }),

  // ---- silence ----
  row({
    group: 'silence',
    action: 'drop',
    args: ['tools/call:drop'],
    steps: [CONNECTS, callTool(TIMES_OUT), LISTS],
    note: 'only the client timeout ends the call; the session goes on',
  }),
  row({
    group: 'silence',
    action: 'delay',
    args: ['tools/call:delay:300'],
    steps: [CONNECTS, { ...ECHOES, minMs: 300 }],
    note: 'the call waits for the late reply',
  }),
  row({
    group: 'silence',
    action: 'delay',
    args: ['tools/call:delay:2000'],
    steps: [CONNECTS, callTool(TIMES_OUT), LISTS],
    onerror: ['unknownId'],
    note: `with a ${HANG_MS} ms timeout the call fails; the reply that comes later is reported through onerror`,
  }),
  row({
    group: 'silence',
    action: 'stall',
    args: ['tools/call:stall'],
    steps: [CONNECTS, callTool(TIMES_OUT), listTools(TIMES_OUT)],
    end: TERMINATED,
    note: 'every call times out; close() needs SIGTERM',
  }),
  row({
    group: 'silence',
    action: 'eof:linger',
    args: ['eof:linger'],
    steps: [CONNECTS, ECHOES],
    end: TERMINATED,
    note: 'close() ends stdin, waits 2 s, then sends SIGTERM',
  }),
  row({
    group: 'silence',
    action: 'eof:linger',
    args: ['eof:linger:300'],
    steps: [CONNECTS, ECHOES],
    note: 'close() waits for the server to leave by itself',
  }),
  row({
    group: 'silence',
    action: 'start:ignore-sigterm',
    args: ['start:ignore-sigterm'],
    steps: [CONNECTS, ECHOES],
    note: 'harmless while the server exits at end of input',
  }),
  row({
    group: 'silence',
    action: 'start:ignore-sigterm',
    args: ['start:ignore-sigterm', 'eof:linger'],
    steps: [CONNECTS, ECHOES],
    end: KILLED,
    note: 'close() escalates to SIGKILL after 4 s; no process is left behind',
  }),

  // ---- framing ----
  row({
    group: 'framing',
    action: 'noise',
    args: ['start:noise'],
    steps: [CONNECTS, ECHOES],
    onerror: ['notJson'],
    note: 'a banner costs one onerror, nothing else',
  }),
  row({
    group: 'framing',
    action: 'noise',
    args: ['tools/call:noise:not json'],
    steps: [CONNECTS, ECHOES],
    onerror: ['notJson'],
    note: 'the reply after the noise is still taken',
  }),
  row({
    group: 'framing',
    action: 'noise',
    args: ['start:noise:{"log":"booting"}'],
    steps: [CONNECTS, ECHOES],
    onerror: ['notJsonRpc'],
    note: 'a JSON log line on stdout is refused by the message schema instead',
  }),
  row({
    group: 'framing',
    action: 'crlf',
    args: ['*:crlf'],
    steps: [CONNECTS, ECHOES, LISTS],
    note: 'the transport strips a trailing "\\r"',
  }),
  row({
    group: 'framing',
    action: 'bom',
    args: ['tools/call:bom'],
    steps: [CONNECTS, callTool(TIMES_OUT), LISTS],
    onerror: ['notJson'],
    note: 'JSON.parse refuses the BOM: the reply is lost',
  }),
  row({
    group: 'framing',
    action: 'pretty',
    args: ['tools/call:pretty'],
    steps: [CONNECTS, callTool(TIMES_OUT), LISTS],
    onerror: ['notJson'],
    note: 'every line of the reply is refused on its own',
  }),
  row({
    group: 'framing',
    action: 'split',
    args: ['tools/call:split:4:50'],
    steps: [CONNECTS, { ...ECHOES, minMs: 150 }],
    note: 'pieces are joined up to the line feed',
  }),
  row({
    group: 'framing',
    action: 'bad-utf8',
    args: ['tools/call:bad-utf8'],
    steps: [
      CONNECTS,
      callTool(
        resolves(
          `text "${ECHO_TEXT}\\ufffd"`,
          (result) => result.content?.[0]?.text === `${ECHO_TEXT}\ufffd`,
        ),
      ),
    ],
    note: 'the bad byte silently becomes U+FFFD; no error anywhere',
  }),

  // ---- size ----
  row({
    group: 'size',
    action: 'pad',
    args: ['tools/call:pad:65536'],
    steps: [CONNECTS, callTool(paddedText(65536))],
    note: 'a 64 KiB line is taken whole',
  }),
  row({
    group: 'size',
    action: 'pad',
    args: ['tools/list:pad:1048576'],
    steps: [
      CONNECTS,
      listTools(
        resolves(
          'the echo tool, `_meta.padding` kept',
          (result) => result.tools?.[0]?.name === 'echo' && result._meta?.padding?.length > 1048576 - 512,
        ),
      ),
    ],
    note: 'an unknown `_meta` member is passed through',
  }),
  row({
    group: 'size',
    action: 'pad',
    args: ['tools/call:pad:10485761'],
    steps: [CONNECTS, callTool(CONNECTION_CLOSED), callTool(NOT_CONNECTED)],
    onerror: ['bufferFull'],
    closedBy: 'client',
    note: 'a line over the 10485760 bytes the SDK buffers (line feed included) ends the connection',
  }),

  // ---- server-initiated ----
  row({
    group: 'server-initiated',
    action: 'notify-first',
    args: ['initialize:notify-first'],
    steps: [CONNECTS, ECHOES],
    note: 'the early notification is delivered; connect succeeds',
  }),
  row({
    group: 'server-initiated',
    action: 'ping',
    args: ['initialize:ping'],
    steps: [CONNECTS, ECHOES],
    answers: [{ id: 'vantix-ping-1', result: {} }],
    note: 'the client answers a ping even before the handshake is done',
  }),
  row({
    group: 'server-initiated',
    action: 'ping',
    args: ['tools/call:ping'],
    steps: [CONNECTS, ECHOES],
    answers: [{ id: 'vantix-ping-1', result: {} }],
    note: 'the client answers the ping by itself',
  }),
  row({
    group: 'server-initiated',
    action: 'list-changed',
    args: ['tools/call:list-changed'],
    steps: [CONNECTS, ECHOES],
    notifications: [STUB, LIST_CHANGED],
    note: 'without a listChanged handler it reaches the fallback handler',
  }),

  // ---- version ----
  row({
    group: 'version',
    action: 'version',
    args: ['initialize:version:2024-11-05'],
    steps: [connect(resolves('revision 2024-11-05', (_, session) => session.revision === '2024-11-05')), ECHOES],
    note: 'an older revision the SDK knows is accepted',
  }),
  row({
    group: 'version',
    action: 'version',
    args: ['initialize:version:1999-01-01'],
    steps: [
      connect(rejects('Error', undefined, "Server's protocol version is not supported: 1999-01-01")),
      callTool(NOT_CONNECTED),
    ],
    closedBy: 'client',
    note: 'the SDK closes the connection itself',
  }),
  row({
    group: 'version',
    action: 'version:echo',
    args: ['initialize:version:echo'],
    steps: [connect(resolves('revision 2025-11-25', (_, session) => session.revision === '2025-11-25')), ECHOES],
    note: 'the SDK asks for 2025-11-25',
  }),
  row({
    group: 'version',
    action: 'reject-version',
    args: ['initialize:reject-version'],
    steps: [
      connect(
        mcpError(-32602, 'Unsupported protocol version', {
          supported: ['2025-06-18'],
          requested: '2025-11-25',
        }),
      ),
      callTool(NOT_CONNECTED),
    ],
    closedBy: 'client',
    note: 'the SDK does not retry with a revision from `data.supported`',
  }),

  // ---- errors ----
  row({
    group: 'errors',
    action: 'error',
    args: ['tools/call#1:error:-32603:boom'],
    steps: [CONNECTS, callTool(mcpError(-32603, 'boom')), ECHOES],
    note: 'an error reply fails only its own call',
  }),
  row({
    group: 'errors',
    action: 'error',
    args: ['initialize:error:-32600:go away'],
    steps: [connect(mcpError(-32600, 'go away')), callTool(NOT_CONNECTED)],
    closedBy: 'client',
    note: 'the SDK closes the connection itself',
  }),
  row({
    group: 'errors',
    action: 'tool-error',
    args: ['tools/call:tool-error'],
    steps: [
      CONNECTS,
      callTool(
        resolves(
          `isError with text "${ECHO_TEXT}"`,
          (result) => result.isError === true && result.content?.[0]?.text === ECHO_TEXT,
        ),
      ),
    ],
    note: 'a tool error is a result: nothing throws',
  }),

  // ---- stderr ----
  row({
    group: 'stderr',
    action: 'stderr',
    args: ['start:stderr:1048576'],
    steps: [CONNECTS, ECHOES],
    stderrText: { atLeast: 1048576 },
    note: 'stderr read as it comes',
  }),
  row({
    group: 'stderr',
    action: 'stderr',
    args: ['start:stderr:1048576'],
    stderr: 'undrained',
    steps: [connect(TIMES_OUT)],
    notifications: [],
    closedBy: 'client',
    end: TERMINATED,
    stderrText: 'unread',
    oncloseWaitsForStderr: true,
    note: 'stderr piped and never read: the server blocks on it before reading',
  }),
  row({
    group: 'stderr',
    action: 'stderr',
    args: ['tools/call:stderr:1048576'],
    stderr: 'undrained',
    steps: [CONNECTS, callTool(TIMES_OUT), listTools(TIMES_OUT)],
    end: TERMINATED,
    stderrText: 'unread',
    oncloseWaitsForStderr: true,
    note: 'the same, met only once the session is under way',
  }),

  row({
    group: 'stderr',
    action: 'stderr',
    args: ['eof:stderr:1048576'],
    stderr: 'undrained',
    steps: [CONNECTS, ECHOES],
    end: TERMINATED,
    stderrText: 'unread',
    oncloseWaitsForStderr: true,
    note: 'a server that logs on its way out blocks there; close() needs SIGTERM',
  }),

  // ---- ids ----
  row({
    group: 'ids',
    action: 'wrong-id',
    args: ['tools/call:wrong-id'],
    steps: [CONNECTS, callTool(TIMES_OUT), LISTS],
    onerror: ['unknownId'],
    note: 'the stray reply is only reported; the call waits for its timeout',
  }),
  row({
    group: 'ids',
    action: 'id-type',
    args: ['tools/call:id-type'],
    steps: [CONNECTS, ECHOES],
    note: 'the SDK matches ids with Number(): "1" is taken for 1',
  }),
  row({
    group: 'ids',
    action: 'twice',
    args: ['tools/call:twice'],
    steps: [CONNECTS, ECHOES, LISTS],
    onerror: ['unknownId'],
    note: 'the first copy is taken, the second reported',
  }),
];

// ---- Words for the README table --------------------------------------------

function describeExpectation(expect) {
  if (expect.hangs) return 'times out: McpError -32001 (RequestTimeout)';
  if (expect.kind === 'resolves') return expect.what ? `ok, ${expect.what}` : 'ok';
  const data = expect.data === undefined ? '' : `, data \`${JSON.stringify(expect.data)}\``;
  if (expect.name !== 'McpError') return `rejects: ${expect.name} "${expect.message}"${data}`;
  const message = expect.message.replace(/^MCP error -?\d+: /, '');
  const name = CODE_NAMES.has(expect.code) ? ` (${CODE_NAMES.get(expect.code)})` : '';
  return `rejects: McpError ${expect.code}${name} "${message}"${data}`;
}

function describeStep(step) {
  const bound = step.minMs === undefined ? '' : ` after ${step.minMs} ms or more`;
  return `\`${step.call}()\` ${describeExpectation(step.expect)}${bound}`;
}

// The calls made, in order, each with what it did.
export function describeCalls(testCase) {
  return testCase.steps.map(describeStep).join('; ');
}

// What the client reported besides the calls' outcomes.
export function describeEvents(testCase) {
  const parts = testCase.onerror.map((kind) => `\`onerror\`: ${TRANSPORT_ERRORS[kind].label}`);
  const [first] = testCase.steps;
  const connectFails = first.call === 'connect' && first.expect.kind === 'rejects';
  if (connectFails && testCase.notifications.includes(STUB)) {
    parts.push('`notifications/stub`, sent after the reply, still reaches the client');
  }
  const extra = testCase.notifications.filter((method) => method !== STUB);
  if (extra.length > 0) parts.push(`notification \`${extra.join('`, `')}\``);
  for (const { id, result } of testCase.answers) {
    parts.push(`the client answers request \`${JSON.stringify(id)}\` with result \`${JSON.stringify(result)}\``);
  }
  const { stderrText } = testCase;
  if (stderrText === 'one line') parts.push('one line on stderr');
  if (stderrText.atLeast !== undefined) parts.push(`${stderrText.atLeast} bytes or more on stderr`);
  return parts.join('; ') || '-';
}

// Who ended the connection, how the server process ended, and when onclose came.
export function describeEnd({ closedBy, end, oncloseWaitsForStderr }) {
  const how = end.signal === undefined ? `exits ${end.code}` : `killed by ${end.signal}`;
  const who = closedBy === 'client' ? 'the SDK closes' : '`close()`';
  let text;
  if (closedBy === 'server') text = `the server ${how} by itself, \`onclose\` fires`;
  else if (end.signal === 'SIGTERM') text = `${who}: stdin ends, SIGTERM 2 s later`;
  else if (end.signal === 'SIGKILL') text = `${who}: stdin ends, SIGTERM after 2 s, SIGKILL after 4 s`;
  else text = `${who}: the server ${how} at end of input`;
  if (oncloseWaitsForStderr) text += '; `onclose` waits until stderr is read';
  return text;
}

export function describeFault(testCase) {
  const mode = testCase.stderr === 'undrained' ? ' (stderr piped, never read)' : '';
  return testCase.args.map((arg) => `\`${arg}\``).join(' ') + mode;
}

export function caseTitle(testCase) {
  const mode = testCase.stderr === 'undrained' ? ' (stderr undrained)' : '';
  return `${testCase.group}: ${testCase.args.join(' ')}${mode}`;
}
