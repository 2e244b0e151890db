// The findings of the client atlas: what a client developer should know,
// each shown by a case. Every finding is checked against the recorded
// observations when the document is printed (atlas_doc.mjs): a finding that
// no longer holds stops the document check, so the text never outlives what
// the clients do.
//
// A finding: `cases`, the keys of the cases that show it (caseKey), and
// `holds(atlas)`, which tests it, with atlas.step(client, case, index),
// atlas.reports(client, case), atlas.processes(client, case),
// atlas.check(client, case, id) (the status of a client check of the
// journal, undefined where not exercised) and atlas.observation(client, case).

const STALL = 'tools/call:stall';
const BASELINE = '(no fault)';
const OTHERS = ['ai-sdk', 'langchain', 'mastra'];
const OFFICIAL = ['sdk-v1', 'sdk-v2', 'sdk-v2-auto'];
const PROBING = ['sdk-v2-auto', 'langchain', 'mastra'];
const JAVASCRIPT = [...OFFICIAL, ...OTHERS];
const PYTHON = ['python-sdk', 'fastmcp'];
const FOREIGN = [...PYTHON, 'rust-rmcp'];
const RACE = '--era modern server/discover:delay:3000';
const LEGACY_LISTED = '--era modern server/discover:supported:2025-06-18';
const GO = ['go-sdk', 'mcp-go'];
const NOISE = ['start:noise', 'tools/call:noise:not json', 'start:noise:{"log":"booting"}'];
const DUAL_LEGACY_ONLY = '--era dual server/discover:supported:2025-06-18';

export const FINDINGS = [
  {
    title: 'Only the official clients bound a call by default',
    text:
      'A server that never answers a tool call leaves the call of the AI SDK, LangChain and Mastra ' +
      'pending: the AI SDK has no request timeout at all, LangChain and Mastra wait out the official ' +
      "SDK's 60 s default, which neither sets shorter. The official clients fail it when the " +
      'timeout passed to the call runs out. Pass a timeout (or, to the AI SDK, an abort signal) ' +
      'yourself.',
    cases: [STALL, 'tools/call:drop'],
    holds: (atlas) =>
      OTHERS.every((client) => atlas.step(client, STALL, 1).startsWith('still pending')) &&
      OFFICIAL.every((client) => /timed out/.test(atlas.step(client, STALL, 1))),
  },
  {
    title: 'A handshake that never comes back: three clients never give up, and leave the server running',
    text:
      'When the server does not answer `initialize`, the connect of the AI SDK, LangChain and Mastra ' +
      'never settles; the AI SDK gives the caller no client to close, and the server process outlives ' +
      'the session unless the caller kills it. The official clients time out and end the process.',
    cases: ['initialize:drop'],
    holds: (atlas) =>
      OTHERS.every(
        (client) =>
          atlas.step(client, 'initialize:drop', 0).includes('never settles') &&
          atlas.processes(client, 'initialize:drop').includes('left running'),
      ) && OFFICIAL.every((client) => !atlas.processes(client, 'initialize:drop').includes('left running')),
  },
  {
    title: 'Era probing spawns the server twice, and hangs on a server that ignores the probe',
    text:
      'The official v2 client in `auto` mode, and LangChain and Mastra, which use that mode, send ' +
      '`server/discover` to a sibling process first: every connect starts two processes. A server ' +
      'that leaves the probe unanswered holds the connect of LangChain and Mastra for the whole ' +
      'default request timeout (60 s), and their `close()` does not end the server. The AI SDK probes on ' +
      'the session itself and falls back after 1 s; it fails to connect to a server that exits on ' +
      'the unknown request, where the others, probing a sibling, carry on.',
    cases: [BASELINE, 'server/discover:drop', 'server/discover:exit'],
    holds: (atlas) =>
      PROBING.every((client) => atlas.processes(client, BASELINE).length === 2) &&
      ['langchain', 'mastra'].every(
        (client) =>
          atlas.step(client, 'server/discover:drop', 0).startsWith('still pending') &&
          atlas.processes(client, 'server/discover:drop').includes('left running'),
      ) &&
      atlas.step('ai-sdk', 'server/discover:drop', 0).startsWith('ok') &&
      atlas.step('ai-sdk', 'server/discover:exit', 0).startsWith('throws') &&
      PROBING.every((client) => atlas.step(client, 'server/discover:exit', 0).startsWith('ok')),
  },
  {
    title: 'The AI SDK reports every server notification as an uncaught error',
    text:
      'It handles no notification from the server: each one, even the harmless one after `initialize`, ' +
      'reaches `onUncaughtError` as "Unsupported message type". An application that logs those ' +
      'errors logs one per notification.',
    cases: [BASELINE],
    holds: (atlas) =>
      atlas.reports('ai-sdk', BASELINE).some((report) => report.includes('Unsupported message type')),
  },
  {
    title: 'The AI SDK ends the server with SIGTERM at once, and does not wait',
    text:
      'Its `close()` sends SIGTERM without closing standard input first, and returns before the ' +
      'process has gone. A server that ignores SIGTERM is left running; the other clients close ' +
      'its input, and the official ones escalate to SIGKILL.',
    cases: ['start:ignore-sigterm', 'start:ignore-sigterm eof:linger'],
    holds: (atlas) =>
      atlas.processes('ai-sdk', BASELINE).join() === 'SIGTERM after close()' &&
      atlas.processes('ai-sdk', 'start:ignore-sigterm').includes('left running') &&
      OFFICIAL.every((client) => atlas.processes(client, 'start:ignore-sigterm eof:linger').includes('SIGKILL after close()')),
  },
  {
    title: 'A reply line over 10 MiB ends the connection, except in the AI SDK',
    text:
      'The official transports (and so LangChain and Mastra) hold at most 10 MiB of a line: a longer ' +
      'reply ends the connection and fails the call. The AI SDK takes lines of any length.',
    cases: ['tools/call:pad:10485761'],
    holds: (atlas) =>
      atlas.step('ai-sdk', 'tools/call:pad:10485761', 1).startsWith('ok') &&
      ['sdk-v1', 'sdk-v2', 'sdk-v2-auto', 'langchain', 'mastra'].every((client) =>
        atlas.step(client, 'tools/call:pad:10485761', 1).startsWith('throws'),
      ),
  },
  {
    title: 'A tool result with `isError` throws in LangChain and Mastra',
    text:
      'The official clients and the AI SDK return it as a result; LangChain throws a ToolException ' +
      'and Mastra a MastraError carrying the text.',
    cases: ['tools/call:tool-error'],
    holds: (atlas) =>
      ['sdk-v1', 'sdk-v2', 'ai-sdk'].every((client) => atlas.step(client, 'tools/call:tool-error', 1).startsWith('ok, isError')) &&
      ['langchain', 'mastra'].every((client) => atlas.step(client, 'tools/call:tool-error', 1).startsWith('throws')),
  },
  {
    title: 'Mastra does not fail a connect: it lists no tools',
    text:
      'When the server dies on the handshake, refuses it or speaks a revision Mastra does not know, ' +
      '`listTools()` resolves with no tools and the error goes to `console.error`. Check for the ' +
      "tools you need instead of relying on an exception. After a tool call's connection is lost it " +
      'starts the server again and retries the call.',
    cases: ['initialize:exit', 'initialize:reject-version', 'initialize:delay:200 tools/call#2:cut'],
    holds: (atlas) =>
      ['initialize:exit', 'initialize:reject-version'].every((key) => atlas.step('mastra', key, 0) === 'ok, no tools') &&
      atlas.step('mastra', 'initialize:delay:200 tools/call#2:cut', 2).startsWith('ok') &&
      atlas.processes('mastra', 'initialize:delay:200 tools/call#2:cut').length === 3,
  },
  {
    title: 'A reply with an id nobody asked for is reported by some, lost without a word by others',
    text:
      'The official clients report it through `onerror` and the AI SDK through `onUncaughtError`; ' +
      'LangChain and Mastra say nothing of it. The call it answered waits on: until its timeout in ' +
      'the official clients, until the client is closed in the others.',
    cases: ['tools/call:wrong-id'],
    holds: (atlas) => {
      const tellsOfIt = (client) => atlas.reports(client, 'tools/call:wrong-id').some((r) => r.includes('unknown message ID'));
      return (
        ['sdk-v1', 'sdk-v2', 'ai-sdk'].every(tellsOfIt) &&
        !['langchain', 'mastra'].some(tellsOfIt) &&
        OTHERS.every((client) => atlas.step(client, 'tools/call:wrong-id', 1).startsWith('still pending'))
      );
    },
  },
  {
    title: 'A line that is not JSON: reported by v1 and the AI SDK, skipped silently by v2',
    text:
      'The v1 client reports a banner or stray line through `onerror`; the v2 client, and LangChain ' +
      'and Mastra above it, skip it without a report. Every client still takes the reply after it.',
    cases: ['start:noise'],
    holds: (atlas) =>
      atlas.reports('sdk-v1', 'start:noise').some((r) => r.startsWith('onerror: SyntaxError')) &&
      ['sdk-v2', 'langchain', 'mastra'].every((client) => atlas.reports(client, 'start:noise').length === atlas.reports(client, BASELINE).length) &&
      atlas.reports('ai-sdk', 'start:noise').some((r) => r.includes('JSONParseError')),
  },
  {
    title: 'The official v1 client cancels the handshake it gave up on',
    text:
      'When `initialize` times out, v1 sends `notifications/cancelled` for it, which a client must ' +
      'never do for `initialize` (`cancel-valid`); v2 gives up without it.',
    cases: ['initialize:drop'],
    holds: (atlas) =>
      atlas.check('sdk-v1', 'initialize:drop', 'cancel-valid') === 'FAILURE' &&
      ['sdk-v2', 'sdk-v2-auto'].every((client) => atlas.check(client, 'initialize:drop', 'cancel-valid') !== 'FAILURE'),
  },
  {
    title: 'Only the official clients cancel a request they gave up on',
    text:
      'A call the server never answers is cancelled by the official clients when their timeout ' +
      'passes; the AI SDK, LangChain and Mastra leave it open to the end of the session without a ' +
      '`notifications/cancelled` (`cancel-on-timeout`).',
    cases: [STALL, 'tools/call:drop'],
    holds: (atlas) =>
      OFFICIAL.every((client) => atlas.check(client, STALL, 'cancel-on-timeout') === 'SUCCESS') &&
      OTHERS.every((client) => [STALL, 'tools/call:drop'].every((key) => atlas.check(client, key, 'cancel-on-timeout') === 'WARNING')),
  },
  {
    title: 'The AI SDK keeps talking to a server whose revision it cannot speak',
    text:
      'After an `initialize` reply with a revision it does not know, the AI SDK sends further ' +
      'requests instead of closing (`version-disconnect`); the other JavaScript clients stop there.',
    cases: ['initialize:version:1999-01-01'],
    holds: (atlas) =>
      atlas.check('ai-sdk', 'initialize:version:1999-01-01', 'version-disconnect') === 'WARNING' &&
      JAVASCRIPT.filter((client) => client !== 'ai-sdk').every(
        (client) => atlas.check(client, 'initialize:version:1999-01-01', 'version-disconnect') === 'SUCCESS',
      ),
  },
  {
    title: 'The AI SDK falls back to `initialize` on a server that has shown it is of the newer era',
    text:
      'When the discover answer comes after its 1 s probe, the AI SDK sends `initialize` on the same ' +
      'process, which a server of the newer era refuses (`no-initialize-after-modern`); the clients ' +
      'that probe on a sibling process start the session afresh instead. A discover answer that lists ' +
      'only an older revision is another matter: `initialize` is then the way on, on the same process ' +
      'or another.',
    cases: [RACE, LEGACY_LISTED],
    holds: (atlas) =>
      atlas.check('ai-sdk', RACE, 'no-initialize-after-modern') === 'FAILURE' &&
      atlas.check('ai-sdk', LEGACY_LISTED, 'no-initialize-after-modern') === 'SUCCESS' &&
      PROBING.every((client) => atlas.check(client, RACE, 'no-initialize-after-modern') === 'SUCCESS'),
  },
  {
    title: 'Only the official clients in their default mode end every session with its input closed first',
    text:
      'With a well-behaved server, v1 and v2 close standard input and let the server exit; the ' +
      'clients that probe the era end a process with a signal while its input is still open, and ' +
      'the AI SDK sends SIGTERM at once (`shutdown`).',
    cases: [BASELINE],
    holds: (atlas) =>
      ['sdk-v1', 'sdk-v2'].every((client) => atlas.check(client, BASELINE, 'shutdown') === 'SUCCESS') &&
      ['sdk-v2-auto', ...OTHERS].every((client) => atlas.check(client, BASELINE, 'shutdown') === 'WARNING'),
  },
  {
    title: 'Invalid UTF-8 becomes U+FFFD in every JavaScript client, silently',
    text: 'No JavaScript client reports the byte 0xFF in a reply; each hands the replacement character on as text.',
    cases: ['tools/call:bad-utf8'],
    holds: (atlas) =>
      JAVASCRIPT.every((client) => atlas.step(client, 'tools/call:bad-utf8', 1) === 'ok, text "hello\ufffd"'),
  },
  {
    title: 'A reply that is not valid UTF-8 breaks the Python SDK and is lost silently by the Rust SDK',
    text:
      "The Python SDK's reader fails on the byte 0xFF: the call waits out its timeout, and leaving " +
      '`stdio_client` raises the `UnicodeDecodeError`. rmcp drops the line ' +
      'without a word and the call waits until the caller gives up.',
    cases: ['tools/call:bad-utf8'],
    holds: (atlas) =>
      /timed out/i.test(atlas.step('python-sdk', 'tools/call:bad-utf8', 1)) &&
      atlas.observation('python-sdk', 'tools/call:bad-utf8').close.startsWith('throws UnicodeDecodeError') &&
      atlas.step('rust-rmcp', 'tools/call:bad-utf8', 1).startsWith('throws Elapsed') &&
      atlas.reports('rust-rmcp', 'tools/call:bad-utf8').length === atlas.reports('rust-rmcp', BASELINE).length,
  },
  {
    title: "The Python SDK and FastMCP drop a server's own notification without a word",
    text:
      "The stub's `notifications/stub` reaches no callback of the Python SDK's `Client` (its 1.x " +
      "`ClientSession` logged it as a validation failure) nor of FastMCP's; rmcp hands it to " +
      '`on_custom_notification`.',
    cases: [BASELINE],
    holds: (atlas) =>
      PYTHON.every((client) => atlas.reports(client, BASELINE).length === 0) &&
      atlas.reports('rust-rmcp', BASELINE).join() === 'notification: notifications/stub',
  },
  {
    title: 'The Python SDK and FastMCP bound `call_tool()` only: a `list_tools()` or a handshake the server ignores hangs',
    text:
      '`call_tool()` takes a timeout (`read_timeout_seconds`; FastMCP\'s `timeout`) and fails with ' +
      '`MCPError` -32001 when it passes; connecting and `list_tools()` take none per call and wait for ' +
      "good unless the client was given one. rmcp's calls take none at all: its users wrap them in " +
      '`tokio::time::timeout`.',
    cases: [STALL, 'initialize:drop'],
    holds: (atlas) =>
      PYTHON.every(
        (client) =>
          atlas.step(client, STALL, 1).startsWith('throws MCPError -32001') &&
          atlas.step(client, STALL, 2).startsWith('still pending') &&
          atlas.step(client, 'initialize:drop', 0).startsWith('still pending'),
      ),
  },
  {
    title: 'rmcp and FastMCP cancel a request they gave up on; the Python SDK leaves one uncancelled',
    text:
      'When a call is given up, rmcp (which did not in 3.3) and FastMCP send ' +
      '`notifications/cancelled`. The Python SDK sends one too, yet in `tools/call:stall` it leaves ' +
      'a request neither answered nor cancelled (`cancel-on-timeout` warns).',
    cases: [STALL],
    holds: (atlas) =>
      ['fastmcp', 'rust-rmcp'].every((client) => atlas.check(client, STALL, 'cancel-on-timeout') === 'SUCCESS') &&
      atlas.check('python-sdk', STALL, 'cancel-on-timeout') === 'WARNING' &&
      FOREIGN.every((client) => atlas.observation(client, STALL).sent.includes('notifications/cancelled')),
  },
  {
    title: 'A handshake that fails: rmcp closes the server\'s input and kills it at once',
    text:
      'A revision no client knows in the `initialize` reply (1999-01-01) is refused by all three: the ' +
      'Python SDK and FastMCP raise from connecting and then close the session as usual (input ' +
      'closed, the server exits). rmcp fails `serve` and drops its transport, which closes the ' +
      "server's input and sends SIGKILL in the same moment, as it does for a connect the caller gave " +
      'up on (`initialize:drop`): whether the server exits first or dies by the signal (and ' +
      '`shutdown` warns) is a race, which CI does not compare.',
    cases: ['initialize:version:1999-01-01', 'initialize:drop'],
    holds: (atlas) =>
      PYTHON.every((client) => atlas.step(client, 'initialize:version:1999-01-01', 0).startsWith('throws RuntimeError')) &&
      PYTHON.every((client) => atlas.processes(client, 'initialize:version:1999-01-01').join() === 'exit 0') &&
      atlas.step('rust-rmcp', 'initialize:version:1999-01-01', 0).startsWith('throws ClientInitializeError') &&
      ['initialize:version:1999-01-01', 'initialize:drop'].every((key) =>
        ['SIGKILL', 'exit 0'].includes(atlas.processes('rust-rmcp', key).join()),
      ),
  },
  {
    title: 'A reply line with a byte order mark, or pretty-printed over several lines, is lost by the Python SDK and FastMCP',
    text:
      'The call times out (`MCPError` -32001) although the server answered it, and the SDK logs that ' +
      'it failed to parse the line; rmcp takes the BOM and loses only the pretty-printed reply.',
    cases: ['tools/call:bom', 'tools/call:pretty'],
    holds: (atlas) =>
      ['tools/call:bom', 'tools/call:pretty'].every((key) =>
        PYTHON.every((client) => atlas.step(client, key, 1).startsWith('throws MCPError -32001')),
      ) &&
      atlas.step('rust-rmcp', 'tools/call:bom', 1).startsWith('ok') &&
      atlas.step('rust-rmcp', 'tools/call:pretty', 1).startsWith('throws Elapsed'),
  },
  {
    title: 'How the Python SDK and rmcp end the server: input closed, then SIGTERM, then SIGKILL',
    text:
      "Leaving the Python SDK's client closes the server's input and waits; a server still running " +
      "2 s later gets SIGTERM, and one that ignores it SIGKILL 2 s after. rmcp's `close` does the same " +
      "after 3 s and 3 s more. FastMCP, on the Python SDK's transport, ends the server the same way, " +
      'but leaving its `async with` returns before the server has ended.',
    cases: ['eof:linger', 'start:ignore-sigterm eof:linger'],
    holds: (atlas) =>
      FOREIGN.every((client) => atlas.processes(client, BASELINE).join() === 'exit 0') &&
      FOREIGN.every((client) => atlas.processes(client, 'eof:linger').join() === 'SIGTERM') &&
      PYTHON.every((client) => atlas.processes(client, 'start:ignore-sigterm eof:linger').join() === 'SIGKILL') &&
      atlas.observation('python-sdk', 'eof:linger').close === '1 to 3 s' &&
      atlas.observation('fastmcp', 'eof:linger').close === 'under 1 s',
  },
  {
    title: 'rmcp answers a line that is JSON but not JSON-RPC with an error that has no id',
    text:
      'A server that logs JSON on standard output (`{"log":"booting"}`), or pretty-prints a reply over ' +
      'several lines, gets `{"jsonrpc":"2.0","error":{"code":-32600,...}}` back from rmcp, a response ' +
      'without its `id` (`jsonrpc-envelope`); the Python SDK sends nothing back for them.',
    cases: ['start:noise:{"log":"booting"}', 'tools/call:pretty'],
    holds: (atlas) =>
      ['start:noise:{"log":"booting"}', 'tools/call:pretty'].every(
        (key) =>
          atlas.check('rust-rmcp', key, 'jsonrpc-envelope') === 'FAILURE' &&
          atlas.check('python-sdk', key, 'jsonrpc-envelope') === 'SUCCESS',
      ),
  },
  {
    title: 'The Go SDKs give up on a call when its context ends, and tell the server',
    text:
      'Neither Go SDK has a request timeout of its own: a call waits as long as the context it is ' +
      'given, so a caller without a deadline waits for good. When the deadline passes the call fails ' +
      'with `context.DeadlineExceeded` and both send `notifications/cancelled` for it ' +
      "(`cancel-on-timeout`); go-sdk sends it off the caller's path, so a `Close()` right after " +
      'the call can lose it.',
    cases: [STALL, 'tools/call:drop'],
    holds: (atlas) =>
      GO.every(
        (client) =>
          atlas.step(client, STALL, 1).startsWith('throws DeadlineExceeded') &&
          atlas.check(client, STALL, 'cancel-on-timeout') === 'SUCCESS' &&
          atlas.observation(client, STALL).sent.includes('notifications/cancelled'),
      ),
  },
  {
    title: 'The official Go SDK ends the session on the first line of standard output that is not JSON-RPC',
    text:
      'A server that prints a banner, a JSON log line or a byte order mark on standard output loses ' +
      'its session with the official Go SDK: the pending call, or `Connect()`, fails with ' +
      '`ErrConnectionClosed` ("invalid character ..."), and every later call with it. mcp-go skips ' +
      'such lines and goes on.',
    cases: [...NOISE, 'tools/call:bom'],
    holds: (atlas) =>
      [...NOISE, 'tools/call:bom'].every((key) =>
        atlas.observation('go-sdk', key).steps.some(({ outcome }) => outcome.startsWith('throws ErrConnectionClosed'))) &&
      NOISE.every((key) => atlas.observation('mcp-go', key).steps.every(({ outcome }) => outcome.startsWith('ok'))),
  },
  {
    title: 'mcp-go loses a reply with a byte order mark, or pretty-printed over several lines',
    text:
      'It skips a line it cannot parse without a word, so the call waits until its context ends; the ' +
      'official Go SDK reads the pretty-printed reply.',
    cases: ['tools/call:bom', 'tools/call:pretty'],
    holds: (atlas) =>
      ['tools/call:bom', 'tools/call:pretty'].every((key) =>
        atlas.step('mcp-go', key, 1).startsWith('throws DeadlineExceeded')) &&
      atlas.step('go-sdk', 'tools/call:pretty', 1).startsWith('ok'),
  },
  {
    title: "mcp-go's `NewStdioMCPClient` answers no request of the server and hears no notification",
    text:
      'The client it returns was never `Start()`ed (it starts the transport only), so the handlers ' +
      "that `Start()` wires are missing: a server's `ping` gets -32601 \"No request handler " +
      'configured" (`answers-ping`), and what `OnNotification` registers hears nothing. Build the ' +
      'client with `transport.NewStdio`, `client.NewClient` and `Start()` to have them. The ' +
      'official Go SDK answers the ping.',
    cases: ['initialize:ping', 'tools/call:ping'],
    holds: (atlas) =>
      ['initialize:ping', 'tools/call:ping'].every(
        (key) =>
          atlas.check('mcp-go', key, 'answers-ping') === 'FAILURE' &&
          atlas.observation('mcp-go', key).answers.some((answer) => answer.includes('No request handler configured')) &&
          atlas.check('go-sdk', key, 'answers-ping') === 'SUCCESS',
      ) && atlas.reports('mcp-go', BASELINE).length === 0,
  },
  {
    title: 'How the Go SDKs end the server: input closed, then SIGTERM, then SIGKILL, go-sdk after 5 s each',
    text:
      "`Close()` closes the server's input and waits: go-sdk 5 s before SIGTERM and 5 s more before " +
      'SIGKILL, so a server that ignores both holds `Close()` for 10 s (longer than the case waits); ' +
      'mcp-go 2 s, then 3 s.',
    cases: ['eof:linger', 'start:ignore-sigterm eof:linger'],
    holds: (atlas) =>
      GO.every((client) => atlas.processes(client, 'eof:linger').join() === 'SIGTERM') &&
      atlas.observation('go-sdk', 'start:ignore-sigterm eof:linger').close.startsWith('still pending') &&
      atlas.processes('mcp-go', 'start:ignore-sigterm eof:linger').join() === 'SIGKILL',
  },
  {
    title: 'When its probe finds no revision of the newer era it speaks, the official Go SDK goes on with `initialize` in the same process; mcp-go gives up',
    text:
      'Both Go SDKs probe with `server/discover` first. When the answer lists only revisions of the ' +
      '`initialize` era, go-sdk sends `initialize` on the same process and its session works, as a ' +
      "dual-era server allows; mcp-go's `Initialize()` fails (\"lists no modern version this client " +
      'supports") and its session is over. When the probe is refused (-32022) with such a list, go-sdk ' +
      'falls back the same way, but its `initialize` asks for a revision the error did not list ' +
      '(`no-initialize-after-modern` warns).',
    cases: [DUAL_LEGACY_ONLY, '--era dual server/discover:reject-version server/discover:supported:2025-06-18'],
    holds: (atlas) => {
      const rejected = '--era dual server/discover:reject-version server/discover:supported:2025-06-18';
      return (
        [DUAL_LEGACY_ONLY, rejected].every(
          (key) => atlas.step('go-sdk', key, 0).startsWith('ok') && atlas.step('mcp-go', key, 0).startsWith('throws'),
        ) &&
        atlas.check('go-sdk', DUAL_LEGACY_ONLY, 'no-initialize-after-modern') === 'SUCCESS' &&
        atlas.check('go-sdk', rejected, 'no-initialize-after-modern') === 'WARNING'
      );
    },
  },
  {
    title: 'The Java SDK retries a failed connect on every later call, each time in a new server process',
    text:
      'When `initialize()` fails (an error, a revision it does not speak, a server of the newer era ' +
      'only), the client stays uninitialized, and every later call (`callTool()`, `listTools()`) ' +
      'initializes again first: the transport starts the server once more, but cannot talk to the new ' +
      'process (its message sinks take one subscriber: "Sinks.many().unicast() sinks only allow a ' +
      'single Subscriber" is logged), so the call fails with "Client failed to initialize", and one more ' +
      'server runs until `closeGracefully()`. Do not call a client whose `initialize()` threw: close it.',
    cases: ['initialize:version:1999-01-01', 'initialize:error:-32600:go away', '--era modern'],
    holds: (atlas) =>
      ['initialize:version:1999-01-01', 'initialize:error:-32600:go away'].every(
        (key) =>
          atlas.step('java-sdk', key, 1).includes('failed to initialize calling tool') &&
          atlas.processes('java-sdk', key).length === 2,
      ) &&
      atlas.processes('java-sdk', '--era modern').length === 3 &&
      atlas.reports('java-sdk', '--era modern').some((report) => report.includes('single Subscriber')),
  },
  {
    title: 'In the Java SDK, a line that is not a JSON-RPC message ends the reading: every later reply is lost',
    text:
      'A line of noise on standard output (text, or a JSON log line such as `{"log":"booting"}`) is ' +
      'logged ("Error processing inbound message") and the transport reads nothing more: a connect ' +
      'after noise at start fails when `initialize()` times out (20 s), a call after noise mid-session ' +
      'waits out its request timeout (20 s). The other clients skip such a line and carry on.',
    cases: ['start:noise', 'start:noise:{"log":"booting"}', 'tools/call:noise:not json'],
    holds: (atlas) =>
      ['start:noise', 'start:noise:{"log":"booting"}'].every(
        (key) => atlas.step('java-sdk', key, 0).startsWith('throws') && atlas.step('sdk-v1', key, 0).startsWith('ok'),
      ) &&
      atlas.step('java-sdk', 'tools/call:noise:not json', 1).startsWith('throws TimeoutException') &&
      atlas.step('sdk-v1', 'tools/call:noise:not json', 1).startsWith('ok'),
  },
  {
    title: 'The Java SDK does not notice a server that exits: its calls wait out the request timeout',
    text:
      "A server that exits during a call (or whose reply is cut off with its output) fails the other " +
      "clients' calls at once (\"Connection closed\"); the Java SDK logs the exit status (\"MCP server " +
      'process failed with code 3") and the call, and every call after it, waits its whole ' +
      '`requestTimeout` (20 s by default) before a TimeoutException.',
    cases: ['tools/call:exit:3', 'tools/call:cut'],
    holds: (atlas) =>
      [1, 2].every((index) => atlas.step('java-sdk', 'tools/call:exit:3', index).includes('within 20000ms')) &&
      atlas.step('java-sdk', 'tools/call:cut', 1).startsWith('throws TimeoutException') &&
      ['sdk-v1', 'python-sdk'].every((client) => atlas.step(client, 'tools/call:exit:3', 1).includes('Connection closed')),
  },
  {
    title: "The Java SDK's `closeGracefully()` sends SIGTERM once and never SIGKILL: a server that ignores it is left running",
    text:
      '`closeGracefully()` ends the input, sends SIGTERM 100 ms later and waits for the exit, up to ' +
      '10 s, then returns `false` with the process still running; `close()` does the same without ' +
      'waiting. The official TypeScript and Python SDKs escalate to SIGKILL. Kill a server that ' +
      'outlives `closeGracefully()` yourself.',
    cases: ['start:ignore-sigterm eof:linger'],
    holds: (atlas) =>
      atlas.processes('java-sdk', 'start:ignore-sigterm eof:linger').includes('left running') &&
      atlas.processes('python-sdk', 'start:ignore-sigterm eof:linger').join() === 'SIGKILL',
  },
];
