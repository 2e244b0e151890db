// The client atlas: the official SDK client against every fault of
// pellory_vantix_faults, one case of atlas_cases.mjs per test. Each test
// makes the calls its case names, records what the client reports (each
// call's outcome, onerror, notifications, the close) and how the server
// process ended, and compares all of it with the case.
//
// Cases run side by side: most of their time is spent waiting on the
// client's own timers (request timeouts, the 2 s steps of its close).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { describe, test } from 'node:test';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import {
  CASES,
  ECHO_TEXT,
  HANG_MS,
  SETTLE_MS,
  caseTitle,
  classifyTransportError,
} from './atlas_cases.mjs';
import { serverEnvironment } from './harness.mjs';

// Set by ctest to the built companion; see CMakeLists.txt beside this file.
const FAULTS_SERVER = process.env.VANTIX_FAULTS_SERVER;

// Set by .ci/emulated_suites when FAULTS_SERVER is a script that starts a
// companion built for another platform through a launcher (an emulator): the
// companion itself, so that cases which cannot apply to it skip, saying why.
const FAULTS_PROGRAM = process.env.VANTIX_FAULTS_UNDER_TEST ?? FAULTS_SERVER ?? '';
const FAULTS_IS_WINDOWS_PROGRAM = FAULTS_PROGRAM.endsWith('.exe');

// Why a case cannot apply to the companion under test, or undefined.
function reasonToSkip(testCase) {
  if (FAULTS_IS_WINDOWS_PROGRAM && testCase.args.includes('start:ignore-sigterm') &&
      testCase.end.signal === 'SIGKILL') {
    return 'the companion is a Windows program: SIGTERM cannot be ignored there (a Windows ' +
      'client ends it with TerminateProcess, and Wine ends it on SIGTERM whatever the C ' +
      "runtime's signal() was told)";
  }
  return undefined;
}

// Bounds each wait that is not a request: for an expected onerror or
// notification to come, and for the server process to end once the client
// has closed (its close() may take 4 s before SIGKILL).
const WAIT_MS = 8_000;

// How long a server that has exited is given to have its close reported
// while its stderr is left unread.
const STDERR_GRACE_MS = 500;

function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: still pending after ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Resolves once `ready()` holds, or after `ms` in any case: the caller's
// assertions say what was missing. The session calls `changed()` on every
// report from the client, which checks again.
function waitUntil(session, ready, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(finish, ms);
    function finish() {
      clearTimeout(timer);
      session.changed = () => {};
      resolve();
    }
    session.changed = () => ready() && finish();
    session.changed();
  });
}

// The stdio transport with a view on its child: how it ended, and who first
// asked the transport to close. The child is held by the transport in a
// private member; the pinned SDK version makes that stable enough for a test.
class ObservedTransport extends StdioClientTransport {
  revision = undefined;
  closeAskedBy = undefined;
  closingByTest = false;
  answers = [];

  start() {
    const started = super.start();
    this.child = this._process;
    this.exited = new Promise((resolve) => {
      this.child.once('exit', (code, signal) => resolve(signal === null ? { code } : { signal }));
    });
    return started;
  }

  close() {
    this.closeAskedBy ??= this.closingByTest ? 'test' : 'client';
    return super.close();
  }

  // Keeps the client's answers to requests from the server.
  send(message, options) {
    if (message.method === undefined) this.answers.push(message);
    return super.send(message, options);
  }

  // Called by the client with the revision it settled on.
  setProtocolVersion(version) {
    this.revision = version;
  }
}

function openSession(testCase) {
  const transport = new ObservedTransport({
    command: FAULTS_SERVER,
    args: testCase.args,
    env: serverEnvironment(),
    stderr: 'pipe',
  });
  const client = new Client({ name: 'pellory-vantix-atlas', version: '0.0.0' });
  const session = {
    client,
    transport,
    errors: [],
    notifications: [],
    closedBy: undefined,
    changed: () => {},
    stderrBytes: 0,
    stderrText: '',
    get revision() {
      return transport.revision;
    },
  };
  if (testCase.stderr === 'drain') {
    transport.stderr.on('data', (chunk) => {
      session.stderrBytes += chunk.length;
      // The start is enough to check a line of exit reason; a flood is counted.
      if (session.stderrText.length < 4096) session.stderrText += chunk.toString('utf8');
    });
  }
  client.onerror = (error) => {
    session.errors.push(error);
    session.changed();
  };
  client.fallbackNotificationHandler = async (notification) => {
    session.notifications.push(notification.method);
    session.changed();
  };
  session.closed = new Promise((resolve) => {
    client.onclose = () => {
      session.closedBy = transport.closeAskedBy ?? 'server';
      session.changed();
      resolve();
    };
  });
  return session;
}

const ECHO_CALL = { name: 'echo', arguments: { text: ECHO_TEXT } };

function makeCall(session, step) {
  const options = { timeout: step.expect.hangs ? HANG_MS : SETTLE_MS };
  const { client, transport } = session;
  switch (step.call) {
    case 'connect':
      return client.connect(transport, options);
    case 'callTool':
      return client.callTool(ECHO_CALL, undefined, options);
    case 'listTools':
      return client.listTools(undefined, options);
    default:
      throw new Error(`no such call: ${step.call}`);
  }
}

function checkOutcome(step, outcome, session) {
  const { expect } = step;
  const what = `${step.call}()`;
  if (expect.kind === 'resolves') {
    assert.equal(outcome.status, 'fulfilled', `${what} rejected: ${outcome.reason}`);
    if (expect.check) assert.ok(expect.check(outcome.value, session), `${what}: not ${expect.what}`);
    return;
  }
  assert.equal(outcome.status, 'rejected', `${what} resolved, expected it to reject`);
  const error = outcome.reason;
  assert.equal(error?.constructor?.name, expect.name, `${what} rejected with ${error}`);
  assert.equal(error.message, expect.message, `${what} rejected with ${error}`);
  if (expect.code !== undefined) assert.equal(error.code, expect.code);
  if (expect.data !== undefined) assert.deepEqual(error.data, expect.data);
}

async function runSteps(session, testCase) {
  for (const step of testCase.steps) {
    const started = performance.now();
    const [outcome] = await Promise.allSettled([
      within(makeCall(session, step), SETTLE_MS + 2_000, `${step.call}()`),
    ]);
    checkOutcome(step, outcome, session);
    if (step.minMs !== undefined) {
      const took = performance.now() - started;
      assert.ok(took >= step.minMs, `${step.call}() settled after ${took} ms`);
    }
  }
}

const observedKinds = (session) =>
  [...new Set(session.errors.map(classifyTransportError))].sort();

// What comes after the last call (a late reply, a notification, the close of
// a server that exits by itself) is waited for before the client is closed.
async function settle(session, testCase) {
  const expectedKinds = [...testCase.onerror].sort();
  await waitUntil(
    session,
    () =>
      expectedKinds.every((kind) => observedKinds(session).includes(kind)) &&
      session.notifications.length >= testCase.notifications.length &&
      (testCase.closedBy !== 'server' || session.closedBy !== undefined),
    WAIT_MS,
  );
}

async function closeAndCheck(session, testCase) {
  const { client, transport } = session;
  transport.closingByTest = true;
  await within(client.close(), WAIT_MS, 'client.close()');
  const end = await within(transport.exited, WAIT_MS, 'the server process to end');
  if (testCase.oncloseWaitsForStderr) {
    // The child's 'close', which the transport turns into onclose, waits for
    // its stderr to end; a stderr piped and not read never does.
    await new Promise((resolve) => setTimeout(resolve, STDERR_GRACE_MS));
    assert.equal(session.closedBy, undefined, 'onclose came although stderr was never read');
    transport.stderr.resume();
  }
  await within(session.closed, WAIT_MS, 'onclose');
  assert.deepEqual(
    { closedBy: session.closedBy, end },
    { closedBy: testCase.closedBy, end: testCase.end },
    'who closed the connection, how the server ended',
  );
}

function checkObservations(session, testCase) {
  assert.deepEqual(observedKinds(session), [...testCase.onerror].sort(), 'onerror');
  assert.deepEqual(session.notifications, testCase.notifications, 'notifications');
  assert.deepEqual(
    session.transport.answers.map(({ id, result, error }) => (error ? { id, error } : { id, result })),
    testCase.answers,
    'answers to requests from the server',
  );
  const { stderrText } = testCase;
  if (stderrText === 'empty') assert.equal(session.stderrText, '', 'stderr');
  if (stderrText === 'one line') assert.match(session.stderrText, /^[^\n]+\n$/, 'stderr');
  if (stderrText.atLeast !== undefined) {
    assert.ok(session.stderrBytes >= stderrText.atLeast, `${session.stderrBytes} bytes on stderr`);
  }
}

describe('client atlas: the SDK client against each fault', { concurrency: 6 }, () => {
  for (const testCase of CASES) {
    test(caseTitle(testCase), { skip: reasonToSkip(testCase) }, async (t) => {
      assert.ok(FAULTS_SERVER, 'VANTIX_FAULTS_SERVER must name the pellory_vantix_faults binary');
      const session = openSession(testCase);
      // Whatever fails, no server process outlives its test.
      t.after(() => session.transport.child?.kill('SIGKILL'));
      await runSteps(session, testCase);
      await settle(session, testCase);
      await closeAndCheck(session, testCase);
      checkObservations(session, testCase);
    });
  }
});

// The catalogue as the companion's --help prints it: a group name alone on a
// line, then its actions, each on a line indented by two spaces, with their
// values in capitals ("exit[:STATUS]", "split:K:MS", "version:echo").
function catalogueRows(helpText) {
  const rows = [];
  let group;
  for (const line of helpText.split('\n')) {
    if (/^[a-z-]+$/.test(line)) group = line;
    else if (/^[A-Z]/.test(line)) group = undefined;
    const entry = /^  (\S+)/.exec(line);
    if (group !== undefined && entry !== null) {
      const action = entry[1].replace(/\[.*\]/, '').replace(/(:[A-Z]+)+$/, '');
      rows.push(`${group}: ${action}`);
    }
  }
  return rows;
}

test('every fault of the catalogue has a case in the atlas', () => {
  assert.ok(FAULTS_SERVER, 'VANTIX_FAULTS_SERVER must name the pellory_vantix_faults binary');
  const help = spawnSync(FAULTS_SERVER, ['--help'], { encoding: 'utf8', timeout: 5_000 });
  assert.equal(help.status, 0, `--help: ${help.error ?? help.stderr}`);
  const catalogue = catalogueRows(help.stdout);
  assert.ok(catalogue.length > 20, `no catalogue found in --help:\n${help.stdout}`);
  const covered = new Set(CASES.map(({ group, action }) => `${group}: ${action}`));
  assert.deepEqual(
    catalogue.filter((row) => !covered.has(row)),
    [],
    'catalogue rows without a case',
  );
  assert.deepEqual(
    [...covered].filter((row) => !catalogue.includes(row)),
    [],
    'cases for no catalogue row',
  );
});
