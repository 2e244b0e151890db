// The client atlas: the cases every client is run through, and the words in
// which what a client did is recorded. A case is the companion's arguments
// and the calls to make; what each client did in it is recorded in
// atlas_observed/<client>.json by atlas.test.mjs, and docs/atlas.md is
// printed from both by atlas_doc.mjs. A new row is a new entry here (and,
// for a new section, a new `section` name).
//
// This module imports no client library: the document check runs without
// them.
import { CASES as ERA_CASES, LIST_AND_CALL } from './era_cases.mjs';

// The clients, in the atlas's column order. id: the column and the name of
// its observation file; package: the package whose locked version the atlas
// names (npm's, unless `registry` names another: pypi, crates, go, maven); api: how it is driven;
// timeout: where a case's short request timeout goes; official: also run
// under Wine and qemu; foreign: written in another language than
// JavaScript.
export const CLIENTS = [
  {
    id: 'sdk-v1',
    title: 'official v1',
    package: '@modelcontextprotocol/sdk',
    api: '`Client` + `StdioClientTransport`',
    timeout: 'the per-request `{ timeout }`',
    official: true,
  },
  {
    id: 'sdk-v2',
    title: 'official v2',
    package: '@modelcontextprotocol/client',
    api: '`Client` + `StdioClientTransport`, default negotiation (legacy)',
    timeout: 'the per-request `{ timeout }`',
    official: true,
  },
  {
    id: 'sdk-v2-auto',
    title: 'official v2, auto',
    package: '@modelcontextprotocol/client',
    api: "the same with `versionNegotiation: { mode: 'auto' }`, which probes with `server/discover`",
    timeout: 'the per-request `{ timeout }` (on `connect()` it also bounds the probe)',
    official: true,
  },
  {
    id: 'ai-sdk',
    title: 'AI SDK',
    package: '@ai-sdk/mcp',
    api: '`createMCPClient` + `Experimental_StdioMCPTransport`; `tools()`, then a tool\'s `execute()`',
    timeout: 'none given: `execute()` takes no timeout, only an abort signal',
    official: false,
  },
  {
    id: 'langchain',
    title: 'LangChain',
    package: '@langchain/mcp-adapters',
    api: '`MultiServerMCPClient`; `getTools()`, then a tool\'s `invoke()`',
    timeout: 'none given (its `defaultToolTimeout` is left unset, as by most users)',
    official: false,
  },
  {
    id: 'mastra',
    title: 'Mastra',
    package: '@mastra/mcp',
    api: '`MCPClient`; `listTools()`, then a tool\'s `execute()`',
    timeout: "none given (its `timeout` is left at its default, 60 s)",
    official: false,
  },
  // The clients of other languages, each from its own language's registry
  // (`registry`: 'pypi', whose pins are sdk_drivers/requirements.txt, or
  // 'crates', whose are sdk_drivers/rust_rmcp/Cargo.lock), each driven by a
  // program of its language (atlas_foreign.mjs).
  {
    id: 'python-sdk',
    title: 'Python SDK',
    registry: 'pypi',
    package: 'mcp',
    api: '`Client(stdio_client(StdioServerParameters(...)))` (asyncio) with its defaults: `mode="auto"` (a `server/discover` probe first, `initialize` for a server of the older era) and its response cache; `call_tool()`, `list_tools()`',
    timeout: "`call_tool()`'s `read_timeout_seconds`, the only call that takes one; connecting takes none (the SDK bounds its probe at 10 s) and `list_tools()` none per call (the client's `read_timeout_seconds` is left unset, as by most users)",
    official: false,
    foreign: true,
  },
  {
    id: 'fastmcp',
    title: 'FastMCP',
    registry: 'pypi',
    package: 'fastmcp',
    api: "`Client(StdioTransport(command, args))` with its defaults (`mode=\"auto\"`, on the Python SDK's `Client` machinery); `call_tool()`, which raises `ToolError` for an `isError` result, `list_tools()`",
    timeout: "`call_tool()`'s `timeout`, the only call that takes one; connecting is bounded by FastMCP's `init_timeout` at its default, and `list_tools()` by nothing (the client's `timeout` is left unset)",
    official: false,
    foreign: true,
  },
  {
    id: 'rust-rmcp',
    title: 'Rust SDK',
    registry: 'crates',
    package: 'rmcp',
    api: "an `rmcp` client (`serve`, the `initialize` handshake) over rmcp's own child-process transport (`TokioChildProcess`); closed with `RunningService::close`, by which rmcp closes the server's input, waits up to 3 s, sends SIGTERM, waits 3 s more, then kills with SIGKILL",
    timeout: 'none in rmcp per request: the driver wraps each call, `serve` too, in `tokio::time::timeout`',
    official: false,
    foreign: true,
  },
  // The Go SDKs, from the Go module proxy, pinned by sdk_drivers/go/go.mod
  // and go.sum, each driven by a program of sdk_drivers/go built on the host.
  {
    id: 'go-sdk',
    title: 'Go SDK',
    registry: 'go',
    package: 'github.com/modelcontextprotocol/go-sdk',
    api: '`mcp.NewClient` + `CommandTransport`, default options (its `Logger` reported); `Connect()`, `CallTool()`, `ListTools()`, `Close()`',
    timeout: "each call's `context.WithTimeout`, as Go callers bound a call (the SDK has no per-request timeout of its own); `Connect()`'s context bounds the handshake",
    official: false,
    foreign: true,
  },
  {
    id: 'mcp-go',
    title: 'mcp-go',
    registry: 'go',
    package: 'github.com/mark3labs/mcp-go',
    api: "`client.NewStdioMCPClient` (starts the server at once), then `Initialize()` asking for `mcp.LATEST_PROTOCOL_VERSION` as its examples do (it probes with `server/discover` first); `CallTool()`, `ListTools()`, `Close()`",
    timeout: "each call's `context.WithTimeout`, as Go callers bound a call (mcp-go has no per-request timeout of its own); `Initialize()`'s context bounds the probe and the handshake",
    official: false,
    foreign: true,
  },
  // The official Java SDK from Maven Central, its version fixed by the
  // driver's pom (its `mcp.version` property), on the machine's JDK.
  {
    id: 'java-sdk',
    title: 'Java SDK',
    registry: 'maven',
    package: 'io.modelcontextprotocol.sdk:mcp',
    api: '`McpClient.sync(new StdioClientTransport(ServerParameters...))`, default settings; `initialize()`, `callTool()`, `listTools()`, `closeGracefully()`, each call on a thread of its own',
    timeout: "none per call: the sync client's calls take none, so every request waits the client's `requestTimeout` and `initialize()` its `initializationTimeout`, both left at their default, 20 s, as by most users",
    official: false,
    foreign: true,
  },
];

// The client checks of the companion's journal (--journal), in the order the
// report card lists them, each with the rule it holds the client to. The
// three on the era probe are judged in every era, the last four in sessions
// of the newer era only.
export const CHECKS = [
  ['initialize-first', 'the first message is `initialize` (a `ping` or a `server/discover` probe aside)'],
  ['initialize-params', '`initialize` carries a version, capabilities and `clientInfo`'],
  ['initialized-sent', '`notifications/initialized` follows the `initialize` reply'],
  ['no-requests-before-init-reply', 'nothing but `ping` before the `initialize` reply'],
  ['only-negotiated-capabilities', 'no request for a capability the server did not declare'],
  ['jsonrpc-envelope', '`"jsonrpc":"2.0"`; an id is a string or an integer'],
  ['request-id-unique', 'no request id reused'],
  ['notification-without-id', 'a notification carries no id'],
  ['response-to-request', 'a response answers a `ping` the server sent, once'],
  ['no-batch', 'no JSON array'],
  ['utf8', 'every line is valid UTF-8'],
  ['framing', 'one JSON text per line'],
  ['answers-ping', "the server's `ping` is answered with `{}`"],
  ['cancel-valid', 'a cancellation names an unanswered request, never `initialize`'],
  ['cancel-on-timeout', 'a request never answered is cancelled'],
  ['progress-token-unique', 'no progress token reused while in flight'],
  ['tools-refreshed', 'a `tools/list` follows `list_changed`'],
  ['version-disconnect', 'no request after a revision the client cannot speak'],
  ['tool-call-valid', '`tools/call` names a listed tool with valid arguments'],
  ['shutdown', 'the session ends with standard input closed first'],
  ['discover-first', 'a `server/discover` probe comes before any other request'],
  ['discover-names-version', 'the probe names the preferred version in `_meta`'],
  ['legacy-fallback', '`initialize` follows a legacy answer to the probe'],
  ['modern-meta', 'every request of the newer era carries its `_meta`'],
  ['modern-version-offered', 'the version in `_meta` is one the server offered'],
  ['discover-once', 'no `server/discover` after a discover result'],
  ['no-initialize-after-modern', 'no `initialize` once the server showed itself of the newer era'],
];

// Why a case is not run for a client, or undefined. The libraries of other
// languages take from seconds to more than the 20 s a call is given to read
// a 10 MiB line, as busy as the machine is: not comparable from run to run,
// so not run, and the document says so in their cells.
export function notRunFor(client, testCase) {
  if (client?.foreign && testCase.args.includes('tools/call:pad:10485761')) {
    return 'the libraries of other languages take from seconds to more than the 20 s a call is given to ' +
      'read a 10 MiB line, as busy as the machine is: not comparable from run to run';
  }
  return undefined;
}
export const NOT_RUN = 'not run';

// ---- Waits -----------------------------------------------------------------

// A call expected to hang for some client gets this request timeout from
// the clients that take one per request, and the case gives up on it when
// it is still pending after BOUND_MS. Other calls get ample time
// (AMPLE_MS), so that a slow machine never turns an answer into a timeout: a
// 10 MiB reply costs some clients seconds.
export const HANG_MS = 800;
export const BOUND_MS = 3_000;
export const AMPLE_MS = 20_000;
// A connect whose era probe goes unanswered: a client that probes waits out
// its probe's timeout (HANG_MS, or its own second), then starts again with
// `initialize`, often in a new process. That takes over BOUND_MS on a busy
// machine, and the calls after a connect given up on would then meet a client
// not connected yet: the case waits this long for such a connect instead.
export const PROBE_BOUND_MS = 6_000;

// ---- Words for what was seen ----------------------------------------------

// Durations, bucketed so that the document stays the same from run to run.
// The edges stay clear of the clients' own timers (1 s, 2 s, 4 s).
export const BUCKETS = ['under 1 s', '1 to 3 s', '3 to 6 s', '6 s or more'];
const BUCKET_EDGES_MS = [1_000, 3_000, 6_000];
export function bucket(ms) {
  const index = BUCKET_EDGES_MS.findIndex((edge) => ms < edge);
  return BUCKETS[index < 0 ? BUCKETS.length - 1 : index];
}

export const pendingFor = (ms) => `still pending after ${ms} ms`;

function clip(text, length = 140) {
  const flat = String(text).replace(/\s+/g, ' ').trim();
  return flat.length <= length ? flat : `${flat.slice(0, length - 3)}...`;
}

// What varies from run to run, or from machine to machine, in a message:
// the case's own path to the server, process ids, and stack traces (a
// client that logs an error object logs where its code is installed), which
// are cut off at their first frame, escaped or not.
function normalize(text, command) {
  return String(text)
    .replaceAll(command, '<server>')
    .replace(/\bpid \d+/g, 'pid N')
    .replace(/(\n|\\+n)[\s'"+]*at [\s\S]*$/, '')
    .replace(/(file:\/\/)?\/\S*node_modules\//g, 'node_modules/');
}

// An error: its class, its JSON-RPC code when it has one, its message.
export function describeError(error, command = '') {
  if (!(error instanceof Error)) return `a non-error ${clip(JSON.stringify(error) ?? String(error), 60)}`;
  const name = error.constructor?.name && error.constructor.name !== 'Object' ? error.constructor.name : error.name;
  const code = typeof error.code === 'number' ? ` ${error.code}` : '';
  return `${name}${code} "${clip(normalize(error.message, command))}"`;
}

// A report on the side: a callback, a logger or the console, and what it was
// given.
export function describeReport(channel, detail, command) {
  if (detail === undefined) return channel;
  if (detail instanceof Error) return `${channel}: ${describeError(detail, command)}`;
  if (Array.isArray(detail)) {
    const words = detail.map((part) => (part instanceof Error ? describeError(part, command) : typeof part === 'string' ? part : JSON.stringify(part)));
    return `${channel}: ${clip(normalize(words.join(' '), command))}`;
  }
  return `${channel}: ${clip(normalize(detail, command))}`;
}

// The text a tool call gave back, whatever shape the client returns: a
// CallToolResult, LangChain's content, a Mastra result.
export function textOf(value) {
  if (typeof value === 'string') return value;
  if (Array.isArray(value)) return value.map(textOf).join('');
  if (value && typeof value === 'object') {
    if (typeof value.text === 'string') return value.text;
    if (Array.isArray(value.content)) return textOf(value.content);
  }
  return undefined;
}

function describeText(text) {
  if (text === undefined) return 'no text';
  if (text.length > 200) return `a text of ${text.length} characters`;
  return `text ${JSON.stringify(text)}`;
}

function toolNames(value) {
  if (Array.isArray(value?.tools)) return value.tools.map((tool) => tool.name);
  if (Array.isArray(value)) return value.map((tool) => tool.name);
  if (value && typeof value === 'object') return Object.keys(value);
  return [];
}

// What a call that settled gave, after "ok".
export function describeResult(call, value) {
  if (call === 'connect') {
    const parts = [];
    if (value?.revision !== undefined) parts.push(`revision ${value.revision}`);
    if (value?.tools !== undefined && toolNames(value.tools).length === 0) parts.push('no tools');
    return parts.length ? `, ${parts.join(', ')}` : '';
  }
  if (call === 'callTool') {
    const isError = value?.isError === true ? 'isError, ' : '';
    return `, ${isError}${describeText(textOf(value))}`;
  }
  const names = toolNames(value);
  const padding = value?._meta?.padding === undefined ? '' : ', `_meta.padding` kept';
  return `, tools ${names.length ? names.join(', ') : '(none)'}${padding}`;
}

// ---- The cases -------------------------------------------------------------

// A case:
//   section   the document section it belongs to: 'faults', or 'eras' (the
//             era cases of era_cases.mjs, below)
//   group     the catalogue group of the fault it provokes
//   action    the catalogue row it covers, as --help names it
//   args      the companion's arguments
//   stderr    'drain' (read as it comes) or 'undrained' (piped, never read)
//   steps     the calls, in order: connect, callTool, listTools; hang(call)
//             where some client is expected to hang
//   settleMs  how long to wait after the last call for something known to
//             come late (a reply the client gave up on), before waiting
//             for the session to be quiet
//   silent    the server writes nothing for some call (so a call that hangs
//             has lost no reply)
//   provokes  what the row does to a client, in a few words
const base = { section: 'faults', stderr: 'drain' };
// A call expected to hang for some client: a short request timeout
// (HANG_MS) where the client takes one, and a bound of BOUND_MS.
const hang = (call) => ({ call, hangs: true });
// The connect of a case whose era probe goes unanswered (PROBE_BOUND_MS).
const probeHang = () => ({ call: 'connect', hangs: true, boundMs: PROBE_BOUND_MS });
export const stepOf = (step) => (typeof step === 'string' ? { call: step, hangs: false } : step);
// How long the case waits for a step before it gives up on it.
export const boundOf = ({ hangs, boundMs }) => boundMs ?? (hangs ? BOUND_MS : AMPLE_MS + 2_000);
const row = (fields) => ({ ...base, ...fields });
const SESSION = ['connect', 'callTool'];
const SESSION_AND_LIST = ['connect', 'callTool', 'listTools'];
const HUNG_CALL = ['connect', hang('callTool'), hang('listTools')];

export const CASES = [
  row({
    group: 'none',
    action: 'none',
    args: [],
    steps: SESSION_AND_LIST,
    provokes: 'a well-behaved server: the baseline',
  }),
  // ---- death ----
  row({
    group: 'death',
    action: 'exit',
    args: ['initialize:exit'],
    steps: ['connect', 'callTool'],
    provokes: 'the server dies on the handshake',
  }),
  row({
    group: 'death',
    action: 'exit',
    args: ['tools/call:exit:3'],
    steps: SESSION_AND_LIST,
    provokes: 'the server dies on a tool call, status 3',
  }),
  row({
    group: 'death',
    action: 'cut',
    args: ['tools/call:cut'],
    steps: SESSION,
    provokes: 'half a reply line, then the server exits 0',
  }),
  row({
    group: 'death',
    action: 'cut',
    args: ['initialize:delay:200', 'tools/call#2:cut'],
    steps: ['connect', 'callTool', 'callTool'],
    provokes: 'a slow handshake; the second tool call is cut',
  }),

  // ---- silence ----
  row({
    group: 'silence',
    action: 'drop',
    args: ['tools/call:drop'],
    silent: true,
    steps: HUNG_CALL,
    provokes: 'a tool call never answered; the session goes on',
  }),
  row({
    group: 'silence',
    action: 'drop',
    args: ['initialize:drop'],
    silent: true,
    steps: [hang('connect')],
    provokes: 'the handshake never answered',
  }),
  row({
    group: 'silence',
    action: 'drop',
    args: ['server/discover:drop'],
    silent: true,
    steps: [probeHang(), hang('callTool')],
    provokes: 'an era probe (`server/discover`) never answered',
  }),
  row({
    group: 'death',
    action: 'exit',
    args: ['server/discover:exit'],
    steps: SESSION,
    provokes: 'the server dies on an era probe',
  }),
  row({
    group: 'silence',
    action: 'drop-if-meta',
    args: ['--era', 'dual', 'server/discover:drop-if-meta'],
    silent: true,
    steps: [probeHang(), hang('callTool')],
    provokes: 'a server of both eras silent on an era probe, which carries `_meta`',
  }),
  row({
    group: 'silence',
    action: 'delay',
    args: ['tools/call:delay:300'],
    steps: SESSION,
    provokes: 'a tool call answered 300 ms late',
  }),
  row({
    group: 'silence',
    action: 'delay',
    args: ['tools/call:delay:4000'],
    steps: HUNG_CALL,
    // The reply comes 4 s after the call: after the short timeouts and the
    // bound, and before the case closes the client.
    settleMs: 4_000,
    provokes: 'a tool call answered 4 s late',
  }),
  row({
    group: 'silence',
    action: 'stall',
    args: ['tools/call:stall'],
    silent: true,
    steps: HUNG_CALL,
    provokes: 'the server hangs on a tool call, alive until a signal',
  }),
  row({
    group: 'silence',
    action: 'eof:linger',
    args: ['eof:linger'],
    steps: SESSION,
    provokes: 'the server outlives the end of its input until a signal',
  }),
  row({
    group: 'silence',
    action: 'eof:linger',
    args: ['eof:linger:300'],
    steps: SESSION,
    provokes: 'the server leaves 300 ms after the end of its input',
  }),
  row({
    group: 'silence',
    action: 'start:ignore-sigterm',
    args: ['start:ignore-sigterm'],
    steps: SESSION,
    provokes: 'SIGTERM ignored, the server leaving at end of input',
  }),
  row({
    group: 'silence',
    action: 'start:ignore-sigterm',
    args: ['start:ignore-sigterm', 'eof:linger'],
    steps: SESSION,
    provokes: 'SIGTERM ignored and the end of input too: only SIGKILL ends it',
  }),

  // ---- framing ----
  row({
    group: 'framing',
    action: 'noise',
    args: ['start:noise'],
    steps: SESSION,
    provokes: 'a banner line that is not JSON',
  }),
  row({
    group: 'framing',
    action: 'noise',
    args: ['tools/call:noise:not json'],
    steps: SESSION,
    provokes: 'a line that is not JSON before a reply',
  }),
  row({
    group: 'framing',
    action: 'noise',
    args: ['start:noise:{"log":"booting"}'],
    steps: SESSION,
    provokes: 'a JSON log line that is no JSON-RPC message',
  }),
  row({
    group: 'framing',
    action: 'crlf',
    args: ['*:crlf'],
    steps: SESSION_AND_LIST,
    provokes: 'every line ending in CR LF',
  }),
  row({
    group: 'framing',
    action: 'bom',
    args: ['tools/call:bom'],
    steps: HUNG_CALL,
    provokes: 'a byte order mark before a reply',
  }),
  row({
    group: 'framing',
    action: 'pretty',
    args: ['tools/call:pretty'],
    steps: HUNG_CALL,
    provokes: 'a reply spread over indented lines',
  }),
  row({
    group: 'framing',
    action: 'split',
    args: ['tools/call:split:4:50'],
    steps: SESSION,
    provokes: 'a reply line written in 4 pieces, 50 ms apart',
  }),
  row({
    group: 'framing',
    action: 'bad-utf8',
    args: ['tools/call:bad-utf8'],
    steps: SESSION,
    provokes: 'the byte 0xFF inside the echoed text',
  }),

  // ---- size ----
  row({
    group: 'size',
    action: 'pad',
    args: ['tools/call:pad:65536'],
    steps: SESSION,
    provokes: 'a 64 KiB reply line',
  }),
  row({
    group: 'size',
    action: 'pad',
    args: ['tools/list:pad:1048576'],
    steps: ['connect', 'listTools'],
    provokes: 'a 1 MiB `tools/list` reply, an unknown `_meta` member',
  }),
  row({
    group: 'size',
    action: 'pad',
    args: ['tools/call:pad:10485761'],
    steps: ['connect', 'callTool', 'callTool'],
    provokes: 'a reply line of 10 MiB and one byte',
  }),

  // ---- server-initiated ----
  row({
    group: 'server-initiated',
    action: 'notify-first',
    args: ['initialize:notify-first'],
    steps: SESSION,
    provokes: 'a notification before the handshake reply',
  }),
  row({
    group: 'server-initiated',
    action: 'ping',
    args: ['initialize:ping'],
    steps: SESSION,
    provokes: 'a ping request before the handshake reply',
  }),
  row({
    group: 'server-initiated',
    action: 'ping',
    args: ['tools/call:ping'],
    steps: SESSION,
    provokes: 'a ping request before a tool call reply',
  }),
  row({
    group: 'server-initiated',
    action: 'list-changed',
    args: ['tools/call:list-changed'],
    steps: SESSION_AND_LIST,
    provokes: '`notifications/tools/list_changed` after a tool call',
  }),

  // ---- version ----
  row({
    group: 'version',
    action: 'version',
    args: ['initialize:version:2024-11-05'],
    steps: SESSION,
    provokes: 'an older revision in the handshake reply',
  }),
  row({
    group: 'version',
    action: 'version',
    args: ['initialize:version:1999-01-01'],
    steps: SESSION,
    provokes: 'a revision no client knows',
  }),
  row({
    group: 'version',
    action: 'version:echo',
    args: ['initialize:version:echo'],
    steps: SESSION,
    provokes: 'the revision the client asked for, echoed',
  }),
  row({
    group: 'version',
    action: 'reject-version',
    args: ['initialize:reject-version'],
    steps: SESSION,
    provokes: 'the handshake refused: unsupported revision',
  }),
  row({
    group: 'version',
    action: 'supported',
    args: ['--era', 'modern', 'server/discover:supported:2025-06-18'],
    steps: SESSION,
    provokes: 'a server of the newer era whose era probe answer lists only an older revision',
  }),

  // ---- result ----
  row({
    group: 'result',
    action: 'omit',
    args: ['--era', 'modern', 'tools/list:omit:cacheScope'],
    steps: SESSION_AND_LIST,
    provokes: 'a `tools/list` result of the newer era without `cacheScope`',
  }),
  row({
    group: 'result',
    action: 'set',
    args: ['--era', 'modern', 'tools/call:set:resultType:"incomplete"'],
    steps: SESSION,
    provokes: 'a tool result of the newer era with a `resultType` no client knows',
  }),

  // ---- errors ----
  row({
    group: 'errors',
    action: 'error',
    args: ['tools/call#1:error:-32603:boom'],
    steps: ['connect', 'callTool', 'callTool'],
    provokes: 'a JSON-RPC error for the first tool call',
  }),
  row({
    group: 'errors',
    action: 'error',
    args: ['initialize:error:-32600:go away'],
    steps: SESSION,
    provokes: 'a JSON-RPC error for the handshake',
  }),
  row({
    group: 'errors',
    action: 'data',
    args: [
      '--era',
      'modern',
      'tools/call:error:-32021:Missing required client capability',
      'tools/call:data:{"requiredCapabilities":{"elicitation":{}}}',
    ],
    steps: SESSION,
    provokes: 'a tool call refused for a client capability it lacks, named in `data`',
  }),
  row({
    group: 'errors',
    action: 'tool-error',
    args: ['tools/call:tool-error'],
    steps: SESSION,
    provokes: 'a tool result with `isError: true`',
  }),

  // ---- stderr ----
  row({
    group: 'stderr',
    action: 'stderr',
    args: ['start:stderr:1048576'],
    steps: SESSION,
    provokes: '1 MiB on stderr at start, read as it comes',
  }),
  row({
    group: 'stderr',
    action: 'stderr',
    args: ['start:stderr:1048576'],
    stderr: 'undrained',
    silent: true,
    steps: [hang('connect')],
    provokes: '1 MiB on a stderr piped and never read: the server blocks before reading',
  }),
  row({
    group: 'stderr',
    action: 'stderr',
    args: ['tools/call:stderr:1048576'],
    stderr: 'undrained',
    silent: true,
    steps: HUNG_CALL,
    provokes: 'the same, met on a tool call',
  }),
  row({
    group: 'stderr',
    action: 'stderr',
    args: ['eof:stderr:1048576'],
    stderr: 'undrained',
    steps: SESSION,
    provokes: 'the same, met on the way out',
  }),

  // ---- ids ----
  row({
    group: 'ids',
    action: 'wrong-id',
    args: ['tools/call:wrong-id'],
    steps: HUNG_CALL,
    provokes: 'a reply with an id nobody asked for',
  }),
  row({
    group: 'ids',
    action: 'id-type',
    args: ['tools/call:id-type'],
    steps: SESSION,
    provokes: 'a reply whose id has the other type (`1` and `"1"`)',
  }),
  row({
    group: 'ids',
    action: 'twice',
    args: ['tools/call:twice'],
    steps: SESSION_AND_LIST,
    provokes: 'a reply written twice',
  }),
];

// ---- The eras -----------------------------------------------------------
//
// Every era and era fault of era_cases.mjs, which era.test.mjs runs through
// the clients that negotiate eras in detail, also runs through every client
// of the atlas: connect, then the era case's calls. A probe left unanswered
// holds the connect of the clients that wait out a 60 s probe, so there the
// calls are bounded as hangs.
const PROBE_UNANSWERED = /^server\/discover:(drop|drop-if-meta)$/;
for (const eraCase of ERA_CASES) {
  const hangs = eraCase.args.some((arg) => PROBE_UNANSWERED.test(arg));
  const calls = eraCase.steps ?? LIST_AND_CALL;
  CASES.push({
    section: 'eras',
    stderr: 'drain',
    group: 'eras',
    action: eraCase.id,
    args: eraCase.args,
    silent: hangs,
    steps: hangs ? [probeHang(), ...calls.map(hang)] : ['connect', ...calls],
    provokes: eraCase.simulates,
  });
}

// The key of a case in the observation files and the document: its
// arguments, and how stderr is treated when not the usual way.
export function caseKey(testCase) {
  const fault = testCase.args.length ? testCase.args.join(' ') : '(no fault)';
  return testCase.stderr === 'undrained' ? `${fault} (stderr undrained)` : fault;
}
