// Era negotiation: one entry per era and per era fault of the companion
// pellory_vantix_faults, saying what each client that negotiates eras does
// against it: the official v2 client (@modelcontextprotocol/client in its
// 'auto' mode) and the AI SDK's MCP client (@ai-sdk/mcp over its own stdio
// transport), plus the official v1 client (@modelcontextprotocol/sdk), which
// speaks only the legacy era, on the rows without a fault. era.test.mjs runs
// every cell and compares what it observes with it; era_table.mjs prints the
// cells into the "Era negotiation" section of docs/atlas.md, so the document
// says only what a test has checked. The client atlas (atlas_cases.mjs) runs
// every case through each of its clients too.
//
// This module imports no client: the document check runs without them.

// The clients, in the order of the table's columns.
export const CLIENTS = {
  v2: '`@modelcontextprotocol/client` (v2, `auto`)',
  aisdk: '`@ai-sdk/mcp`',
  v1: '`@modelcontextprotocol/sdk` (v1)',
};

// The v2 client's probe timeout, set to the AI SDK's fixed one (1 s on its
// stdio transport), so that both wait the same for a silent server.
export const PROBE_TIMEOUT_MS = 1_000;
// What a delayed discover waits: well past both probe timeouts.
export const DISCOVER_DELAY_MS = 3_000;
// Each request after connect gets this long from the client's own timer.
export const CALL_TIMEOUT_MS = 2_000;

// Connect times go into the document in buckets named after the timer a
// connect waits out (none, the probe timeout, the server's delay), so the
// document stays the same from run to run and from machine to machine. The test checks only that a
// connect took at least its bucket's floor: a floor is a timer the client
// waited out, never a measure of speed.
export const BUCKETS = [
  { label: 'prompt', floorMs: 0 },
  { label: '1 s+ (probe timeout)', floorMs: PROBE_TIMEOUT_MS },
  { label: '3 s+ (server delay)', floorMs: DISCOVER_DELAY_MS },
];

// ---- What a cell holds ----------------------------------------------------
//
//   sent      what each process the client started was sent before or during
//             connect, one string per process in the order they started:
//             the request methods ("discover" for server/discover), without
//             notifications, tools/list and tools/call (those are the calls)
//   connect   OK, or the error connect rejects with: err(...)
//   era       the era the client says it landed in ('modern', 'legacy'),
//             cross-checked with what it sent; undefined when connect fails
//   bucket    index into BUCKETS
//   calls     after a connect: the outcome of each call of the case's steps
//   end       how the session ends:
//               'closed'       close() ends every process
//               'server-exit'  the session's server exits by itself; close()
//                              ends anything left
//               'client-ends'  connect fails and the client itself has ended
//                              every process it started (no close() needed)
//               'left-running' connect fails and a process it started is
//                              still running 3 s later, until the test kills it
export const OK = 'ok';

// An error: the class (its constructor's name), the code it carries
// (a JSON-RPC number, a string code of the client's own, or undefined), its
// exact message and, when given, its data.
export const err = (name, code, message, data) => ({ name, code, message, data });

const cell = (sent, connect, era, bucket, calls, end) => ({ sent, connect, era, bucket, calls, end });

const DISCOVER = 'discover';
const INITIALIZE = 'initialize';

// The steps after a successful connect: tools/list, then the echo tool.
export const LIST_AND_CALL = ['listTools', 'callTool'];

// ---- Outcomes met more than once ------------------------------------------

const V2_PROBE_THEN_LEGACY = [DISCOVER, INITIALIZE];
const V2_MODERN = [DISCOVER, ''];
const AISDK_LEGACY = [`${DISCOVER}, ${INITIALIZE}`];
const AISDK_MODERN = [DISCOVER];

const UNSUPPORTED_INITIALIZE_V2 = err(
  'UnsupportedProtocolVersionError',
  -32022,
  'Unsupported protocol version (supported: 2026-07-28)',
  { supported: ['2026-07-28'], requested: '2025-11-25' },
);
const UNSUPPORTED_INITIALIZE_AISDK = err(
  'MCPClientError',
  -32022,
  'Unsupported protocol version (supported: 2026-07-28)',
  { supported: ['2026-07-28'], requested: '2025-11-25' },
);
const V2_INVALID_LIST = err('SdkError', 'INVALID_RESULT', /^Invalid result for tools\/list/);

const legacyFine = (bucket) => ({
  v2: cell(V2_PROBE_THEN_LEGACY, OK, 'legacy', bucket, [OK, OK], 'closed'),
  aisdk: cell(AISDK_LEGACY, OK, 'legacy', bucket, [OK, OK], 'closed'),
});
const modernFine = {
  v2: cell(V2_MODERN, OK, 'modern', 0, [OK, OK], 'closed'),
  aisdk: cell(AISDK_MODERN, OK, 'modern', 0, [OK, OK], 'closed'),
};

// ---- The cases -------------------------------------------------------------
//
// Fields of a case:
//   id         a short name, unique
//   args       the companion's command line
//   simulates  what server in the wild the row stands for
//   steps      the calls after a successful connect (LIST_AND_CALL unless said)
//   expect     one cell per client run on the case (v1 only where it says)
//   finding    what a client developer should take from the row, or undefined
export const CASES = [
  {
    id: 'legacy',
    args: ['--era', 'legacy'],
    simulates: 'a server of the 2025 era: discover is an unknown method (-32601)',
    expect: {
      ...legacyFine(0),
      v1: cell([INITIALIZE], OK, 'legacy', 0, [OK, OK], 'closed'),
    },
    finding:
      'the v2 client probes on a throwaway sibling process and starts the session afresh: ' +
      'two processes per connect; the AI SDK probes in place',
  },
  {
    id: 'modern',
    args: ['--era', 'modern'],
    simulates: 'a server of the 2026-07-28 era only',
    expect: {
      ...modernFine,
      v1: cell([INITIALIZE], err('McpError', -32022,
        'MCP error -32022: Unsupported protocol version (supported: 2026-07-28)',
        { supported: ['2026-07-28'], requested: '2025-11-25' }), undefined, 0, [], 'client-ends'),
    },
    finding:
      'a legacy-only client fails at once with the -32022 of initialize, the supported list in ' +
      'its data; nothing hangs',
  },
  {
    id: 'dual',
    args: ['--era', 'dual'],
    simulates: 'a server that speaks both eras',
    expect: {
      ...modernFine,
      v1: cell([INITIALIZE], OK, 'legacy', 0, [OK, OK], 'closed'),
    },
    finding: undefined,
  },
  {
    id: 'discover-drop',
    args: ['--era', 'legacy', 'server/discover:drop'],
    simulates: 'a legacy server that never answers an unknown request',
    expect: legacyFine(1),
    finding: 'silence costs one probe timeout, then both fall back to initialize',
  },
  {
    id: 'discover-exit',
    args: ['--era', 'legacy', 'server/discover:exit'],
    simulates: 'a legacy server that exits on any request before initialize',
    expect: {
      v2: cell(V2_PROBE_THEN_LEGACY, OK, 'legacy', 0, [OK, OK], 'closed'),
      aisdk: cell([DISCOVER], err('MCPClientError', undefined,
        'Attempted to send a request from a closed client'), undefined, 0, [], 'client-ends'),
    },
    finding:
      'the AI SDK probes on the one process it has: when that process dies of the probe the ' +
      'connect fails instead of falling back; the v2 client\'s sibling probe survives it',
  },
  {
    id: 'discover-delay',
    args: ['--era', 'modern', `server/discover:delay:${DISCOVER_DELAY_MS}`],
    simulates: 'a modern server slower than the probe timeout, which then refuses initialize',
    expect: {
      v2: cell(V2_PROBE_THEN_LEGACY, UNSUPPORTED_INITIALIZE_V2, undefined, 1, [], 'client-ends'),
      aisdk: cell([`${DISCOVER}, ${INITIALIZE}`], UNSUPPORTED_INITIALIZE_AISDK, undefined, 2, [],
        'client-ends'),
    },
    finding:
      'the race: both take the slow modern server for a legacy one and fail on the refused ' +
      'initialize; neither retries the probe (the v2 client\'s probe.maxRetries is 0 by default)',
  },
  {
    id: 'supported-none',
    args: ['--era', 'dual', 'server/discover:supported:'],
    simulates: 'a DiscoverResult that lists no version at all',
    expect: legacyFine(0),
    finding: undefined,
  },
  {
    id: 'supported-legacy',
    args: ['--era', 'dual', 'server/discover:supported:2025-06-18'],
    simulates: 'a DiscoverResult that lists only a legacy version',
    expect: legacyFine(0),
    finding:
      'a DiscoverResult without a shared modern version is taken for a legacy server: both fall ' +
      'back to initialize, which a dual server answers',
  },
  {
    id: 'supported-modern-and-older',
    args: ['--era', 'dual', 'server/discover:supported:2026-07-28,2025-11-25'],
    simulates: 'a DiscoverResult that lists the modern version and an older one',
    expect: modernFine,
    finding: undefined,
  },
  {
    id: 'reject-none',
    args: ['--era', 'dual', 'server/discover:reject-version', 'server/discover:supported:'],
    simulates: 'discover refused with -32022, no version supported',
    expect: {
      v2: cell(V2_PROBE_THEN_LEGACY, OK, 'legacy', 0, [OK, OK], 'closed'),
      aisdk: cell([DISCOVER], err('MCPClientError', -32022, 'Unsupported protocol version',
        { supported: [], requested: '2026-07-28' }), undefined, 0, [], 'client-ends'),
    },
    finding:
      'on -32022 the AI SDK stops; the v2 client falls back to initialize although a modern ' +
      'error means a modern server',
  },
  {
    id: 'reject-legacy',
    args: ['--era', 'dual', 'server/discover:reject-version', 'server/discover:supported:2025-06-18'],
    simulates: 'discover refused with -32022, only a legacy version supported',
    expect: {
      v2: cell(V2_PROBE_THEN_LEGACY, OK, 'legacy', 0, [OK, OK], 'closed'),
      aisdk: cell([DISCOVER], err('MCPClientError', -32022,
        'MCP server rejected protocol version 2026-07-28 during discovery. Server-supported ' +
        'versions: 2025-06-18. The client does not automatically switch to legacy initialization ' +
        'after this error. If this is a known legacy server, set protocolVersionDiscovery: false ' +
        'to use initialize.', { supported: ['2025-06-18'], requested: '2026-07-28' }),
      undefined, 0, [], 'client-ends'),
    },
    finding:
      'the AI SDK names the way out (protocolVersionDiscovery: false); the v2 client takes ' +
      'the listed legacy version through initialize',
  },
  {
    id: 'reject-modern',
    args: ['--era', 'dual', 'server/discover:reject-version',
      'server/discover:supported:2026-07-28,2025-11-25'],
    simulates: 'discover refused with -32022 although the version it lists is the one requested',
    expect: {
      v2: cell([`${DISCOVER}, ${DISCOVER}`], err('UnsupportedProtocolVersionError', -32022,
        'Unsupported protocol version',
        { supported: ['2026-07-28', '2025-11-25'], requested: '2026-07-28' }),
      undefined, 0, [], 'client-ends'),
      aisdk: cell([DISCOVER], err('MCPClientError', -32022, 'Unsupported protocol version',
        { supported: ['2026-07-28', '2025-11-25'], requested: '2026-07-28' }),
      undefined, 0, [], 'client-ends'),
    },
    finding:
      'the v2 client retries discover once with a version from the list, then gives up; no ' +
      'client loops',
  },
  {
    id: 'discover-no-result-type',
    args: ['--era', 'modern', 'server/discover:omit:resultType'],
    simulates: 'a DiscoverResult without resultType',
    expect: {
      v2: cell(V2_MODERN, OK, 'modern', 0, [OK, OK], 'closed'),
      aisdk: cell([`${DISCOVER}, ${INITIALIZE}`], UNSUPPORTED_INITIALIZE_AISDK, undefined, 0, [],
        'client-ends'),
    },
    finding:
      'the AI SDK refuses a modern result without resultType and falls back to initialize; ' +
      'the v2 client reads it as "complete"',
  },
  {
    id: 'list-no-ttl',
    args: ['--era', 'modern', 'tools/list:omit:ttlMs'],
    simulates: 'a tools/list result without ttlMs',
    expect: {
      v2: cell(V2_MODERN, OK, 'modern', 0, [V2_INVALID_LIST, OK], 'closed'),
      aisdk: cell(AISDK_MODERN, OK, 'modern', 0, [OK, OK], 'closed'),
    },
    finding:
      'the v2 client validates the caching members: a tools/list without ttlMs, or with a ' +
      'negative one, fails that call (the session goes on); the AI SDK ignores them',
  },
  {
    id: 'list-negative-ttl',
    args: ['--era', 'modern', 'tools/list:set:ttlMs:-1'],
    simulates: 'a tools/list result with a negative ttlMs',
    expect: {
      v2: cell(V2_MODERN, OK, 'modern', 0, [V2_INVALID_LIST, OK], 'closed'),
      aisdk: cell(AISDK_MODERN, OK, 'modern', 0, [OK, OK], 'closed'),
    },
    finding: undefined,
  },
  {
    id: 'discover-partial',
    args: ['--era', 'modern', 'server/discover:set:resultType:"partial"'],
    simulates: 'a DiscoverResult with a resultType no client knows',
    expect: modernFine,
    finding:
      'neither client refuses an unknown resultType on the DiscoverResult: both land in the ' +
      'modern era',
  },
  {
    id: 'error-32020',
    args: ['--era', 'modern', 'server/discover:error:-32020:Header mismatch'],
    simulates: 'discover answered with -32020 (header mismatch)',
    expect: {
      v2: cell(V2_PROBE_THEN_LEGACY, UNSUPPORTED_INITIALIZE_V2, undefined, 0, [], 'client-ends'),
      aisdk: cell([DISCOVER], err('MCPClientError', -32020, 'Header mismatch'), undefined, 0, [],
        'client-ends'),
    },
    finding:
      'the AI SDK reports -32020 and -32021 as they are; the v2 client takes them for a legacy ' +
      'server, falls back to initialize and reports the -32022 of that instead',
  },
  {
    id: 'error-32021',
    args: ['--era', 'modern', 'server/discover:error:-32021:Missing required client capability',
      'server/discover:data:{"requiredCapabilities":{"elicitation":{}}}'],
    simulates: 'discover answered with -32021, the capability it requires in data',
    expect: {
      v2: cell(V2_PROBE_THEN_LEGACY, UNSUPPORTED_INITIALIZE_V2, undefined, 0, [], 'client-ends'),
      aisdk: cell([DISCOVER], err('MCPClientError', -32021, 'Missing required client capability',
        { requiredCapabilities: { elicitation: {} } }), undefined, 0, [], 'client-ends'),
    },
    finding: undefined,
  },
  {
    id: 'call-exit',
    args: ['--era', 'modern', 'tools/call:exit'],
    simulates: 'a modern server that dies mid-session',
    steps: ['listTools', 'callTool', 'callTool'],
    expect: {
      v2: cell(V2_MODERN, OK, 'modern', 0, [OK, err('SdkError', 'CONNECTION_CLOSED',
        'Connection closed'), err('Error', undefined, 'Not connected')], 'server-exit'),
      aisdk: cell(AISDK_MODERN, OK, 'modern', 0, [OK, err('MCPClientError', undefined,
        'Connection closed'), err('MCPClientError', undefined,
        'Attempted to send a request from a closed client')], 'server-exit'),
    },
    finding:
      'neither client restarts a modern server that exits: the pending call fails, later ' +
      'calls fail before sending, and no new process is started',
  },
  {
    id: 'drop-if-meta',
    args: ['--era', 'legacy', 'server/discover:drop-if-meta'],
    simulates: 'a legacy server silent on the probe only because it carries _meta',
    expect: legacyFine(1),
    finding: undefined,
  },
];

// ---- Words for the document -------------------------------------------------

// The command line in code spans: the era option with its value, then each
// fault on its own.
export function describeFault(testCase) {
  const [option, era, ...faults] = testCase.args;
  return [`${option} ${era}`, ...faults].map((arg) => `\`${arg}\``).join(' ');
}

// The error in a few words: class, code, the message's first sentence.
export function describeError(error) {
  const message = error.message instanceof RegExp
    ? error.message.source.replace(/^\^/, '').replaceAll('\\', '') + '…'
    : error.message.replace(/^MCP error -?\d+: /, '');
  const first = /^[^.]*\.?/.exec(message)[0];
  const code = error.code === undefined ? '' : ` ${error.code}`;
  return `${error.name}${code} "${first.replace(/\.$/, '')}${first.length < message.length ? '…' : ''}"`;
}

const END_WORDS = {
  closed: 'close() ends it',
  'server-exit': 'the server exits; nothing restarts it',
  'client-ends': 'the client ends its processes',
  'left-running': 'a process is left running',
};

function describeCalls(calls) {
  if (calls.every((outcome) => outcome === OK)) return 'calls ok';
  return calls.map((outcome) => (outcome === OK ? 'ok' : describeError(outcome))).join('; ');
}

// One cell of the table: a few words on what the client did.
export function describeCell(expected) {
  const processes = expected.sent.length;
  const sent = expected.sent.map((what) => what || '-').join(' \u2016 ');
  const parts = [];
  if (expected.connect === OK) parts.push(`**${expected.era}**, ${BUCKETS[expected.bucket].label}`);
  else parts.push(`**fails**, ${BUCKETS[expected.bucket].label}: ${describeError(expected.connect)}`);
  parts.push(`${processes} process${processes === 1 ? '' : 'es'} (${sent})`);
  if (expected.connect === OK) parts.push(describeCalls(expected.calls));
  parts.push(END_WORDS[expected.end]);
  return parts.join('; ');
}
