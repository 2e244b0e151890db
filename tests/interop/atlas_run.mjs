// Runs one atlas case through one client and returns what was seen, in
// words that stay the same from run to run (atlas_cases.mjs says which).
//
// A case starts its server from a link of its own to the companion, so the
// spawn watch can tell its processes from the other cases' that run at the
// same time. Every wait is bounded: a call the client does not settle is
// left pending after the case's bound and recorded so; a server process
// still alive when the case is done is killed and recorded as left running.
import { mkdtempSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { NotMade } from './atlas_clients.mjs';
import { journalEnd, killLeft, watchJournals } from './atlas_foreign.mjs';
import { caseContext, watchSpawns } from './atlas_watch.mjs';
import { serverEnvironment } from './harness.mjs';
import {
  AMPLE_MS,
  HANG_MS,
  boundOf,
  bucket,
  describeError,
  describeReport,
  describeResult,
  pendingFor,
  stepOf,
} from './atlas_cases.mjs';

// How long close() may take, and the server processes to end once it was
// called, before the case stops waiting and kills them: beyond the 4 s
// that the official clients' close() takes to escalate to SIGKILL.
const CLOSE_BOUND_MS = 6_000;
// Before it closes the client, a case waits for the session to be quiet:
// nothing reported, spawned or ended for QUIET_MS, and no server still
// going that the client has begun to end (its input closed, a signal sent).
// So a client that ends a server by itself after a failed call is seen to,
// however busy the machine. SETTLE_BOUND_MS bounds the wait.
const QUIET_MS = 300;
const SETTLE_BOUND_MS = 4_000;
// How long a call left pending gets to settle once the case is over.
const LATE_GRACE_MS = 500;

// When a server process ended, by the case's phase at the time.
// 'killed': as the case ended, after its bounds (a client of another language:
// when the case dropped the client's driver).
const ENDED_IN = {
  steps: 'during the calls',
  close: 'during close()',
  after: 'after close()',
  killed: 'as the case ended',
};

// What the client sent, as the companion judged it: each server process of a
// case keeps a journal (--journal) in the case's directory, whose client
// checks the npm package's clientChecks() reads through the report program.
// VANTIX_REPORT names the report, VANTIX_NPM_PACKAGE the package's folder;
// without both (an emulated companion, whose journal the report cannot
// follow) the case keeps no journal and records no checks.
const REPORT = process.env.VANTIX_REPORT;
const NPM_PACKAGE = process.env.VANTIX_NPM_PACKAGE;
export const JOURNALS = REPORT !== undefined && NPM_PACKAGE !== undefined;
const { clientChecks } = JOURNALS ? createRequire(import.meta.url)(join(NPM_PACKAGE, 'index.cjs')) : {};

// The order of the statuses, worst first: a check of several processes (a
// client that probes on a sibling, or starts the server again) takes the
// worst of them.
const STATUS_ORDER = ['FAILURE', 'WARNING', 'INFO', 'SUCCESS', 'SKIPPED'];

// The checks of every journal in `directory`, as { status: 'id id ...' }
// for every status but SKIPPED (a check the case did not exercise).
//
// A process the client closed and signalled at once is judged `shutdown`
// WARNING (the client did not wait for it to exit) whichever it met first.
function checksOf(directory, processes) {
  const worst = new Map();
  const atOnce = new Set(processes.filter(({ atOnce }) => atOnce).map(({ child }) => child.pid));
  for (const name of readdirSync(directory).filter((file) => file.endsWith('.ndjson')).sort()) {
    for (const session of clientChecks(join(directory, name), { report: REPORT })) {
      for (const check of session.checks) {
        const { id } = check;
        const status = id === 'shutdown' && atOnce.has(session.pid) ? 'WARNING' : check.status;
        const known = worst.get(id);
        if (known === undefined || STATUS_ORDER.indexOf(status) < STATUS_ORDER.indexOf(known)) worst.set(id, status);
      }
    }
  }
  const byStatus = {};
  for (const status of STATUS_ORDER.slice(0, -1)) {
    const ids = [...worst].filter(([, seen]) => seen === status).map(([id]) => id).sort();
    if (ids.length) byStatus[status] = ids.join(' ');
  }
  return byStatus;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Settles with { status, value | reason } or { status: 'pending' } after ms.
function boundedSettle(promise, ms) {
  let timer;
  const pending = new Promise((resolve) => {
    timer = setTimeout(() => resolve({ status: 'pending' }), ms);
  });
  const settled = promise.then(
    (value) => ({ status: 'fulfilled', value }),
    (reason) => ({ status: 'rejected', reason }),
  );
  return Promise.race([settled, pending]).finally(() => clearTimeout(timer));
}

function describeOutcome(call, outcome, command) {
  if (outcome.status === 'fulfilled') return `ok${describeResult(call, outcome.value)}`;
  if (outcome.reason instanceof NotMade) return `not made: ${outcome.reason.message}`;
  return `throws ${describeError(outcome.reason, command)}`;
}

const processAlive = (child) => child.exitCode === null && child.signalCode === null;

// A client that sends SIGTERM within this long of closing the server's input
// leaves it to the scheduler whether the server reads the end of its input
// first (and exits 0) or the signal ends it.
const AT_ONCE_MS = 100;
export const AT_ONCE = 'input closed, SIGTERM at once';

// One server process as the case saw it: when it ended, and how.
function watchProcess(child, phase) {
  const record = { child, end: undefined, endedIn: undefined, written: '', inputClosedAt: undefined, atOnce: false };
  // When the client closes the input: end() is seen as it is called, before
  // a signal that follows it in the same tick.
  const end = child.stdin.end.bind(child.stdin);
  child.stdin.end = (...args) => {
    record.inputClosedAt ??= performance.now();
    return end(...args);
  };
  child.stdin.once('finish', () => (record.inputClosedAt ??= performance.now()));
  const kill = child.kill.bind(child);
  child.kill = (signal = 'SIGTERM', ...rest) => {
    const closed = record.inputClosedAt;
    if (signal === 'SIGTERM' && closed !== undefined && performance.now() - closed < AT_ONCE_MS) record.atOnce = true;
    return kill(signal, ...rest);
  };
  record.exited = new Promise((resolve) => {
    child.once('exit', (code, signal) => {
      // Which of the two came first is a race the client started: the same
      // words either way.
      const raced = record.atOnce && (signal === 'SIGTERM' || code === 0);
      record.end = raced ? AT_ONCE : signal === null ? `exit ${code}` : signal;
      record.endedIn = phase();
      resolve();
    });
  });
  // What the client writes to the server, to see its answers to the
  // server's requests and which methods it sends.
  const write = child.stdin.write.bind(child.stdin);
  child.stdin.write = (chunk, ...rest) => {
    record.written += typeof chunk === 'string' ? chunk : Buffer.from(chunk).toString('utf8');
    return write(chunk, ...rest);
  };
  return record;
}

function linesWritten(records) {
  const messages = [];
  for (const { written } of records) {
    for (const line of written.split('\n')) {
      try {
        if (line.trim() !== '') messages.push(JSON.parse(line));
      } catch {
        messages.push({ unparsable: line.slice(0, 40) });
      }
    }
  }
  return messages;
}

// A client of another language (atlas_foreign.mjs) starts the server out of
// the atlas's sight: its processes are followed through their journals.
export async function runCase(client, testCase, faultsServer) {
  const foreign = client.foreign === true;
  const directory = mkdtempSync(join(tmpdir(), 'vantix-atlas-'));
  const command = join(directory, 'pellory_vantix_faults');
  symlinkSync(faultsServer, command);

  let phase = 'steps';
  const processes = [];
  const reports = [];
  let driver;
  let lastActivity = performance.now();
  const active = () => (lastActivity = performance.now());
  const journals = foreign ? watchJournals(directory, () => phase, active) : undefined;
  const stopWatching = foreign ? journals.stop : watchSpawns(command, (child) => {
    active();
    const record = watchProcess(child, () => phase);
    record.exited.then(active);
    child.stdin.once('finish', active);
    processes.push(record);
  });
  const ending = () => !foreign && processes.some(({ child }) => processAlive(child) && (child.stdin.writableEnded || child.killed));
  // Every server process has ended (bounded by the caller).
  async function allExited() {
    if (!foreign) return Promise.all(processes.map((p) => p.exited));
    while (journals.alive()) await sleep(20);
  }
  async function quiet() {
    const deadline = performance.now() + SETTLE_BOUND_MS;
    for (;;) {
      const now = performance.now();
      if (now >= deadline) return;
      if (now - lastActivity >= QUIET_MS && !ending()) return;
      await sleep(50);
    }
  }
  const session = {
    console: (level, text) => {
      active();
      reports.push(describeReport(`console.${level}`, text, command));
    },
  };
  const report = (channel, detail) => {
    active();
    reports.push(describeReport(channel, detail, command));
  };
  const server = {
    command,
    args: JOURNALS ? ['--journal', join(directory, '%p.ndjson'), ...testCase.args] : testCase.args,
    env: serverEnvironment(),
    ...(testCase.stderr === 'undrained' ? { stderr: 'pipe' } : {}),
  };

  const observation = { steps: [], connect: undefined, close: undefined };
  const late = [];
  try {
    await caseContext.run(session, async () => {
      driver = client.open(server, { report });
      await driver.ready?.();
      // The official clients pipe stderr and hand the stream over; read, it
      // never fills.
      if (testCase.stderr !== 'undrained') driver.stderr?.resume();
      for (const step of testCase.steps.map(stepOf)) {
        const { call, hangs } = step;
        const bound = boundOf(step);
        const started = performance.now();
        const promise = Promise.resolve().then(() => driver[call](hangs ? HANG_MS : AMPLE_MS));
        const outcome = await boundedSettle(promise, bound);
        const took = performance.now() - started;
        // A connect the case gave up on took the case's bound, not the client's time.
        if (call === 'connect') observation.connect = outcome.status === 'pending' ? 'still pending' : bucket(took);
        if (outcome.status === 'pending') {
          const step = { call, outcome: pendingFor(bound) };
          observation.steps.push(step);
          late.push({ step, promise });
        } else {
          observation.steps.push({ call, outcome: describeOutcome(call, outcome, command) });
        }
      }
      await sleep(testCase.settleMs ?? 0);
      await quiet();

      // A process seen through its journal: what has ended by now ended in
      // the phase that is ending.
      journals?.poll();
      phase = 'close';
      const closing = performance.now();
      const closed = await boundedSettle(Promise.resolve().then(() => driver.close()), CLOSE_BOUND_MS);
      const took = bucket(performance.now() - closing);
      observation.close =
        closed.status === 'pending'
          ? pendingFor(CLOSE_BOUND_MS)
          : closed.status === 'fulfilled'
            ? took
            : `${describeOutcome('close', closed, command)}, ${took}`;
      journals?.poll();
      phase = 'after';
      const closeLeft = CLOSE_BOUND_MS - (performance.now() - closing);
      await Promise.race([allExited(), sleep(Math.max(0, closeLeft))]);
      // What the client reports of the end (onclose) comes after the exit.
      await quiet();
    });

    for (const { step, promise } of late) {
      const outcome = await boundedSettle(promise, LATE_GRACE_MS);
      step.outcome +=
        outcome.status === 'pending' ? ', never settles' : `, then ${describeOutcome(step.call, outcome, command)}`;
    }
  } finally {
    phase = 'killed';
    if (foreign) {
      journals.poll();
      killLeft(journals.list());
      await driver?.dispose?.();
      processes.push(...journals.list());
    }
    for (const record of foreign ? [] : processes) {
      if (processAlive(record.child)) {
        record.leftRunning = true;
        record.child.kill('SIGKILL');
      }
    }
    await Promise.race([allExited(), sleep(2_000)]);
    stopWatching();
    if (foreign) {
      for (const record of processes) record.end = journalEnd(record, AT_ONCE_MS, AT_ONCE);
    }
    try {
      if (JOURNALS) observation.checks = checksOf(directory, processes);
    } finally {
      rmSync(directory, { recursive: true, force: true });
    }
  }

  const messages = linesWritten(processes);
  // A process seen through its journal is polled, not watched: when it
  // ended, against the case's phases, is a race of the polling and is left out.
  observation.processes = processes.map((record) =>
    record.leftRunning ? 'left running' : foreign ? record.end : `${record.end} ${ENDED_IN[record.endedIn]}`,
  );
  observation.gone = foreign ? processes.every(({ leftRunning, endedIn }) => leftRunning || endedIn !== undefined)
    : processes.every((record) => !processAlive(record.child));
  observation.reports = [...new Set(reports)].sort();
  observation.sent = [...new Set(messages.map((m) => m.method ?? (m.id !== undefined ? `answer to ${JSON.stringify(m.id)}` : 'unparsable')))].sort();
  observation.answers = messages
    .filter((m) => m.method === undefined && m.id !== undefined)
    .map(({ id, result, error }) => JSON.stringify(error ? { id, error } : { id, result }));
  return observation;
}
