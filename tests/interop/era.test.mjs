// Era negotiation: every case of era_cases.mjs through every client it names.
// Each run starts the companion through a small recording script, so that
// what the client sent to each process it started, and how many it started,
// are seen from outside the client; connects, calls and the close are made
// through the client's own API, as its users make them. What is observed is
// compared with the case's cell.
//
// Runs go side by side: most of their time is spent on the clients' timers
// (the probe timeout, the server's delay).
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import {
  BUCKETS,
  CALL_TIMEOUT_MS,
  CASES,
  LIST_AND_CALL,
  OK,
  PROBE_TIMEOUT_MS,
} from './era_cases.mjs';
import { serverEnvironment } from './harness.mjs';

// Set by ctest to the built companion; see CMakeLists.txt beside this file.
const FAULTS_SERVER = process.env.VANTIX_FAULTS_SERVER;

// The v2 client needs Node.js 20 (its engines say so, and it calls
// AbortSignal.any); the rest of the interop suite runs on 18. The clients are
// loaded only where they can run, so that an older node skips this suite
// with the reason instead of failing on load.
// .ci/emulated_suites sets VANTIX_FAULTS_UNDER_TEST when FAULTS_SERVER starts
// a companion built for another platform through an emulator: its start-up
// alone can outlast the 1 s probe timeout that the cells' outcomes turn on.
const NODE_MAJOR = Number(process.versions.node.split('.')[0]);
const EMULATED = process.env.VANTIX_FAULTS_UNDER_TEST !== undefined &&
  process.env.VANTIX_FAULTS_UNDER_TEST !== FAULTS_SERVER;
const SKIP_REASON = !FAULTS_SERVER
  ? 'VANTIX_FAULTS_SERVER is not set'
  : EMULATED
    ? 'the companion runs under an emulator, whose start-up can outlast the 1 s probe timeout'
    : NODE_MAJOR < 20
    ? `node ${process.version} is older than v20, which @modelcontextprotocol/client needs`
    : false;
const load = async (name) => (SKIP_REASON ? {} : import(name));
const { createMCPClient } = await load('@ai-sdk/mcp');
const { StdioMCPTransport } = await load('@ai-sdk/mcp/mcp-stdio');
const { Client: V2Client } = await load('@modelcontextprotocol/client');
const { StdioClientTransport: V2Transport } = await load('@modelcontextprotocol/client/stdio');
const { Client: V1Client } = await load('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport: V1Transport } = await load('@modelcontextprotocol/sdk/client/stdio.js');

// Bounds on every wait: a connect (the slowest waits out a 3 s delay), a
// call, a close, the end of the processes.
const CONNECT_BOUND_MS = 8_000;
const CALL_BOUND_MS = CALL_TIMEOUT_MS + 2_000;
const CLOSE_BOUND_MS = 6_000;
// How long a client whose connect failed is given to end its processes.
const FAILED_CONNECT_GRACE_MS = 3_000;

const ECHO_TEXT = 'hello';

function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: still pending after ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- The recording script ---------------------------------------------------
//
// Each run gets a directory and a script in it that the client starts in
// place of the companion. The script notes its start, hands its standard input
// through tee into a log (so the log holds every line the client wrote to
// that process), sends the companion's stderr to a file, and then becomes the
// companion (exec): the pid the client holds, the signals it sends and the
// exit it sees are the companion's own.
function recorder() {
  const dir = mkdtempSync(join(tmpdir(), 'vantix-era-'));
  const script = join(dir, 'companion');
  writeFileSync(
    script,
    [
      '#!/usr/bin/env bash',
      `log='${dir}'/$$`,
      'printf \'%s\\n\' "$EPOCHREALTIME" > "$log.start"',
      'exec < <(exec tee -- "$log.in" 2>/dev/null)',
      'echo $! > "$log.tee"',
      `exec '${FAULTS_SERVER}' "$@" 2>"$log.err"`,
      '',
    ].join('\n'),
  );
  chmodSync(script, 0o755);
  return { dir, script };
}

// The processes a run started, in the order they started: the companion's pid,
// its tee's, and the lines the client wrote to it.
function processesOf(dir) {
  return readdirSync(dir)
    .filter((name) => name.endsWith('.start'))
    .map((name) => {
      const pid = Number(name.slice(0, -'.start'.length));
      const read = (suffix) => {
        try {
          return readFileSync(join(dir, `${pid}${suffix}`), 'utf8');
        } catch {
          return '';
        }
      };
      return {
        pid,
        started: Number(read('.start').trim()),
        tee: Number(read('.tee').trim()) || undefined,
        lines: read('.in').split('\n').filter((line) => line !== ''),
      };
    })
    .sort((a, b) => a.started - b.started);
}

// A zombie counts as gone: an orphaned tee may wait for a reaper that a
// container's init never is.
function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^\d+ \(.*\) Z/.test(stat);
  } catch {
    try {
      process.kill(pid, 0);
      return true;
    } catch {
      return false;
    }
  }
}

const companionsRunning = (dir) => processesOf(dir).filter(({ pid }) => isRunning(pid));

async function untilNoneRunning(dir, ms) {
  const deadline = performance.now() + ms;
  while (companionsRunning(dir).length > 0 && performance.now() < deadline) await sleep(50);
  return companionsRunning(dir).length === 0;
}

// Whatever happened, nothing a run started outlives it: its companions and
// their tees (which end on their own only once the client closes their input).
function killAll(dir) {
  for (const { pid, tee } of processesOf(dir)) {
    for (const target of [pid, tee]) {
      if (target !== undefined && isRunning(target)) {
        try {
          process.kill(target, 'SIGKILL');
        } catch {
          // Gone in between.
        }
      }
    }
  }
}

// What a process was sent, as the cases write it: its requests other than
// the calls, server/discover shortened to "discover".
function sentBy(lines) {
  return lines
    .map((line) => {
      try {
        return JSON.parse(line);
      } catch {
        return {};
      }
    })
    .filter((message) => message.id !== undefined && typeof message.method === 'string')
    .map((message) => message.method)
    .filter((method) => method !== 'tools/list' && method !== 'tools/call')
    .map((method) => (method === 'server/discover' ? 'discover' : method))
    .join(', ');
}

// The era of the session as its requests show it: modern when the calls carry
// the protocol version in _meta, legacy when the process got initialize.
function eraSent(lines) {
  const messages = lines.map((line) => {
    try {
      return JSON.parse(line);
    } catch {
      return {};
    }
  });
  const calls = messages.filter((m) => m.method === 'tools/list' || m.method === 'tools/call');
  if (calls.length > 0 && calls.every((m) => typeof m.params?._meta?.['io.modelcontextprotocol/protocolVersion'] === 'string')) {
    return 'modern';
  }
  if (messages.some((m) => m.method === 'initialize')) return 'legacy';
  return undefined;
}

// ---- The clients ------------------------------------------------------------
//
// Each driver connects to `script` with the case's arguments and returns the
// client, and what it needs to list, call and close, through the client's API.

const CLIENT_INFO = { name: 'pellory-vantix-era', version: '0.0.0' };
const ECHO_CALL = { name: 'echo', arguments: { text: ECHO_TEXT } };

const DRIVERS = {
  async v2(script, args) {
    const client = new V2Client(CLIENT_INFO, {
      versionNegotiation: { mode: 'auto', probe: { timeoutMs: PROBE_TIMEOUT_MS } },
    });
    const transport = new V2Transport({ command: script, args, env: serverEnvironment() });
    const session = {
      era: () => client.getProtocolEra(),
      listTools: () => client.listTools(undefined, { timeout: CALL_TIMEOUT_MS }),
      callTool: () => client.callTool(ECHO_CALL, { timeout: CALL_TIMEOUT_MS }),
      close: () => client.close(),
    };
    return { session, connected: client.connect(transport, { timeout: CONNECT_BOUND_MS }) };
  },

  async aisdk(script, args) {
    const errors = [];
    const connected = createMCPClient({
      transport: new StdioMCPTransport({ command: script, args, env: serverEnvironment() }),
      name: CLIENT_INFO.name,
      version: CLIENT_INFO.version,
      onUncaughtError: (error) => errors.push(error),
      initializationOptions: { timeout: CONNECT_BOUND_MS },
    });
    const session = {
      client: undefined,
      era: () => session.client.protocolEra,
      listTools: () => session.client.listTools({ options: { timeout: CALL_TIMEOUT_MS } }),
      callTool: () => session.client.callTool({ ...ECHO_CALL, options: { timeout: CALL_TIMEOUT_MS } }),
      close: () => session.client?.close(),
    };
    return {
      session,
      connected: connected.then((client) => {
        session.client = client;
      }),
    };
  },

  async v1(script, args) {
    const client = new V1Client(CLIENT_INFO);
    const transport = new V1Transport({ command: script, args, env: serverEnvironment() });
    const session = {
      era: () => 'legacy',
      listTools: () => client.listTools(undefined, { timeout: CALL_TIMEOUT_MS }),
      callTool: () => client.callTool(ECHO_CALL, undefined, { timeout: CALL_TIMEOUT_MS }),
      close: () => client.close(),
    };
    return { session, connected: client.connect(transport, { timeout: CONNECT_BOUND_MS }) };
  },
};

const errorOf = (error) => ({
  name: error?.constructor?.name,
  code: error?.code,
  message: error?.message,
  data: error?.data,
});

function checkError(actual, expected, what) {
  const { message, ...rest } = expected;
  if (message instanceof RegExp) assert.match(actual.message, message, what);
  else assert.equal(actual.message, message, what);
  const shown = { name: actual.name, code: actual.code };
  if (rest.data !== undefined) shown.data = actual.data;
  const wanted = { name: rest.name, code: rest.code };
  if (rest.data !== undefined) wanted.data = rest.data;
  assert.deepEqual(shown, wanted, `${what}: ${actual.message}`);
}

function callWorked(step, value) {
  if (step === 'listTools') return value?.tools?.[0]?.name === 'echo';
  return value?.content?.[0]?.text === ECHO_TEXT;
}

// One cell: runs the client on the case and checks all it observes.
async function runCell(t, testCase, clientName, expected) {
  const { dir, script } = recorder();
  try {
    const started = performance.now();
    const { session, connected } = await DRIVERS[clientName](script, testCase.args);
    const [outcome] = await Promise.allSettled([within(connected, CONNECT_BOUND_MS + 1_000, 'connect')]);
    const took = performance.now() - started;
    // Read at once: a client forgets its era when it closes.
    const era = outcome.status === 'fulfilled' ? session.era() : undefined;

    if (expected.connect === OK) {
      assert.equal(outcome.status, 'fulfilled', `connect rejected: ${outcome.reason?.stack}`);
    } else {
      assert.equal(outcome.status, 'rejected', 'connect resolved, expected it to fail');
      checkError(errorOf(outcome.reason), expected.connect, 'connect');
    }
    // A bucket's floor is a timer the client waited out before it settled.
    const { floorMs } = BUCKETS[expected.bucket];
    assert.ok(took >= floorMs, `connect settled after ${Math.round(took)} ms, before the ${floorMs} ms it waits for`);
    // Past the bucket the document gives: said, never failed (a busy machine).
    const next = BUCKETS[expected.bucket + 1];
    if (next !== undefined && took >= next.floorMs) {
      t.diagnostic(`connect took ${Math.round(took)} ms, past "${BUCKETS[expected.bucket].label}"`);
    }

    const calls = [];
    if (outcome.status === 'fulfilled') {
      for (const step of testCase.steps ?? LIST_AND_CALL) {
        const [result] = await Promise.allSettled([within(session[step](), CALL_BOUND_MS, step)]);
        calls.push(result);
      }
    }
    assert.equal(calls.length, expected.calls.length, 'calls made');
    calls.forEach((result, index) => {
      const step = (testCase.steps ?? LIST_AND_CALL)[index];
      const wanted = expected.calls[index];
      if (wanted === OK) {
        assert.equal(result.status, 'fulfilled', `${step} rejected: ${result.reason}`);
        assert.ok(callWorked(step, result.value), `${step}: ${JSON.stringify(result.value)}`);
      } else {
        assert.equal(result.status, 'rejected', `${step} resolved, expected it to fail`);
        checkError(errorOf(result.reason), wanted, step);
      }
    });

    // How it ends. After a connect, the test closes; the session's server may
    // have gone before. After a failed connect the client alone is watched.
    let end;
    if (outcome.status === 'fulfilled') {
      const sessionGone = companionsRunning(dir).length === 0;
      await within(Promise.resolve(session.close()), CLOSE_BOUND_MS, 'close()');
      const allGone = await untilNoneRunning(dir, CLOSE_BOUND_MS);
      end = !allGone ? 'left-running' : sessionGone ? 'server-exit' : 'closed';
    } else {
      const allGone = await untilNoneRunning(dir, FAILED_CONNECT_GRACE_MS);
      end = allGone ? 'client-ends' : 'left-running';
      await within(Promise.resolve(session.close()).catch(() => {}), CLOSE_BOUND_MS, 'close()');
    }

    const processes = processesOf(dir);
    const observed = {
      sent: processes.map(({ lines }) => sentBy(lines)),
      era,
      end,
    };
    assert.deepEqual(observed, { sent: expected.sent, era: expected.era, end: expected.end },
      'what each process was sent, the era, how it ended');
    if (outcome.status === 'fulfilled') {
      assert.equal(eraSent(processes.at(-1).lines), expected.era, 'the era the requests show');
    }
  } finally {
    killAll(dir);
    const pids = processesOf(dir).flatMap(({ pid, tee }) => (tee === undefined ? [pid] : [pid, tee]));
    const deadline = performance.now() + CLOSE_BOUND_MS;
    while (pids.some(isRunning) && performance.now() < deadline) await sleep(50);
    rmSync(dir, { recursive: true, force: true });
    assert.deepEqual(pids.filter(isRunning), [], 'processes left running after SIGKILL');
  }
}

describe('era negotiation: the negotiating clients against each era and era fault',
  { concurrency: 8, skip: SKIP_REASON }, () => {
    // Loads each client's code and JIT-warms one connect, so that the first
    // cases do not pay for it in their connect times.
    before(async () => {
      await Promise.all(Object.keys(DRIVERS).map(async (name) => {
        const { dir, script } = recorder();
        try {
          const { session, connected } = await DRIVERS[name](script, ['--era', 'dual']);
          await within(connected, CONNECT_BOUND_MS, `warm-up connect (${name})`);
          await within(Promise.resolve(session.close()), CLOSE_BOUND_MS, `warm-up close (${name})`);
        } finally {
          killAll(dir);
          rmSync(dir, { recursive: true, force: true });
        }
      }));
    });
    for (const testCase of CASES) {
      for (const [clientName, expected] of Object.entries(testCase.expect)) {
        test(`${testCase.args.join(' ')} :: ${clientName}`, (t) => runCell(t, testCase, clientName, expected));
      }
    }
  });
