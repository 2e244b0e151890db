// The client atlas: every case of atlas_cases.mjs through every client of
// CLIENTS, each through its own API (atlas_clients.mjs, run by
// atlas_run.mjs). What a client does in a case is compared with what
// atlas_observed/<client>.json says it does, from which docs/atlas.md is
// printed: a client that changes its behaviour, or a companion that changes
// what it provokes, fails here and names the case.
//
//   VANTIX_FAULTS_SERVER    the companion to run (set by ctest)
//   VANTIX_ATLAS_CLIENTS    the ids of the clients to run, comma-separated
//                           (default: all)
//   VANTIX_ATLAS_OBSERVED   the folder of the observation files (default:
//                           atlas_observed/ beside this file)
//   VANTIX_ATLAS_RECORD=1   write what is seen into the observation files
//                           instead of comparing
//   VANTIX_ATLAS_CASES      a regular expression: only the cases whose key
//                           it matches run (a recording keeps the others)
//   VANTIX_ATLAS_FOREIGN_REQUIRED=1
//                           a client of another language whose driver is
//                           missing fails instead of skipping (the build sets
//                           it with VANTIX_ATLAS_SDKS)
//
// Cases run side by side: most of their time is spent waiting on timers
// (request timeouts, the cases' own bounds, the clients' close escalation).
// A case whose observation differs from the recording only in its timing (a
// duration's time class, or a call still pending at its bound that the
// recording saw settle) runs again alone (no other case of its client beside
// it), and fails only if it differs again; the run's output names every such
// case.
import './atlas_watch.mjs';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { BUCKETS, CASES, CLIENTS, boundOf, caseKey, notRunFor, stepOf } from './atlas_cases.mjs';

// After the watch: every spawn of the clients goes through it.
const { DRIVERS } = await import('./atlas_clients.mjs');
const { JOURNALS, runCase } = await import('./atlas_run.mjs');
const { FOREIGN_DRIVERS, foreignUnavailable } = await import('./atlas_foreign.mjs');

const FAULTS_SERVER = process.env.VANTIX_FAULTS_SERVER;

// Set by .ci/emulated_suites when FAULTS_SERVER is a script that starts a
// companion built for another platform through a launcher (an emulator): the
// companion itself, so that cases which cannot apply to it skip, saying why.
const FAULTS_PROGRAM = process.env.VANTIX_FAULTS_UNDER_TEST ?? FAULTS_SERVER ?? '';
const FAULTS_IS_WINDOWS_PROGRAM = FAULTS_PROGRAM.endsWith('.exe');
// Under an emulator every start and every reply is slower: durations are
// not compared there.
const EMULATED = process.env.VANTIX_SERVER_LAUNCHER !== undefined;

const OBSERVED_DIR =
  process.env.VANTIX_ATLAS_OBSERVED ?? fileURLToPath(new URL('./atlas_observed/', import.meta.url));
const RECORD = process.env.VANTIX_ATLAS_RECORD === '1';
const CASE_FILTER = process.env.VANTIX_ATLAS_CASES ? new RegExp(process.env.VANTIX_ATLAS_CASES) : undefined;
// Set by the build where the SDKs of other languages are to run
// (VANTIX_ATLAS_SDKS): a foreign column that cannot run fails.
const FOREIGN_REQUIRED = process.env.VANTIX_ATLAS_FOREIGN_REQUIRED === '1';
const SELECTED = process.env.VANTIX_ATLAS_CLIENTS?.split(',').filter(Boolean) ?? CLIENTS.map(({ id }) => id);

// How many cases of one client run at once: enough to overlap their waits,
// few enough that two clients at once leave a two-core machine responsive,
// so that no answer turns into a timeout.
const CONCURRENCY = 4;

// Why a case cannot apply to the companion under test, or undefined.
function reasonToSkip(testCase) {
  if (EMULATED && testCase.section === 'eras') {
    return 'the companion runs under an emulator, whose start-up can outlast the 1 s era probe ' +
      'that these cases turn on (era.test.mjs skips them there too)';
  }
  if (FAULTS_IS_WINDOWS_PROGRAM && testCase.args.includes('start:ignore-sigterm')) {
    return 'the companion is a Windows program: SIGTERM cannot be ignored there (a Windows ' +
      'client ends it with TerminateProcess, and Wine ends it on SIGTERM whatever the C ' +
      "runtime's signal() was told)";
  }
  return undefined;
}

// The cases where the Python SDK tears its session down by cancellation (a
// connect given up on) or after its reader failed: it closes the server's
// input and kills it at once, so whether the server exits 0 first or dies
// by SIGKILL (and so what its journal's checks judge) is a race. What the
// calls did is compared; how the process ended is not.
// rmcp's close escalation (input closed, 3 s, SIGTERM, 3 s, SIGKILL) ends
// a server that ignores SIGTERM at 6 s, the moment the case stops waiting for
// close(): whether rmcp's SIGKILL or the case's comes first is a race too.
// And when rmcp's handshake fails (ENDS_RACED_WHEN_CONNECT_FAILS), it drops
// its transport, which closes the server's input and spawns its kill at
// once: the server exits 0 first or dies by SIGKILL.
const ENDS_RACED = {
  'python-sdk': ['initialize:drop', 'tools/call:bad-utf8'],
  'rust-rmcp': ['start:ignore-sigterm eof:linger'],
  'java-sdk': ['start:noise', 'start:noise:{"log":"booting"}'],
};
const ENDS_RACED_WHEN_CONNECT_FAILS = ['rust-rmcp'];
const connectFailed = (observation) =>
  observation?.steps?.[0]?.call === 'connect' && /^(throws|still pending)/.test(observation.steps[0].outcome);
const endRaced = (clientId, key, expected) =>
  (ENDS_RACED[clientId]?.includes(key) ?? false) ||
  (ENDS_RACED_WHEN_CONNECT_FAILS.includes(clientId) && connectFailed(expected));

// The cases where the official Go SDK gives up on its connect (the context
// ends during the server/discover probe or the handshake): it sends
// notifications/cancelled for the request off the caller's path, and the
// close that follows races it, so whether the server reads it (and what the
// checks make of it) changes from run to run. What the calls did and how the
// process ended are compared; what was sent and judged is not.
const SENT_RACED = {
  'go-sdk': [
    'initialize:drop',
    'server/discover:drop',
    '--era dual server/discover:drop-if-meta',
    '--era legacy server/discover:drop',
    '--era legacy server/discover:drop-if-meta',
  ],
  // The Java SDK's reader fails on a line of noise at start and tears the
  // transport down, before or after its writer has sent `initialize`: what
  // the server read, its checks and its end (ENDS_RACED) are not compared.
  'java-sdk': ['start:noise', 'start:noise:{"log":"booting"}'],
};

// Clients whose close races with the server's own end in every case. The
// Java SDK's closeGracefully() completes the transport's output and sends
// SIGTERM 100 ms later: whether the server reads the end of its input and
// exits 0 first or the signal ends it (and so the journal's shutdown check)
// is a race, compared as one end. What it logs while it tears down (the
// late reply to a re-initialization, its sinks' errors, a flooded stderr)
// is logged or not before the driver's JVM exits: its reports are recorded,
// not compared.
const CLOSE_RACED = {
  'java-sdk': { ends: ['exit 0', 'SIGTERM', 'input closed, SIGTERM at once'], checks: ['shutdown'], reports: true },
};
function withoutCloseRace(seen, clientId) {
  const raced = CLOSE_RACED[clientId];
  if (raced === undefined) return seen;
  const kept = { ...seen };
  if (kept.processes !== undefined) {
    kept.processes = kept.processes.map((end) => (raced.ends.includes(end) ? raced.ends.join(' or ') : end));
  }
  if (kept.checks !== undefined) {
    kept.checks = Object.fromEntries(
      Object.entries(kept.checks)
        .map(([status, ids]) => [status, ids.split(' ').filter((id) => !raced.checks.includes(id)).join(' ')])
        .filter(([, ids]) => ids !== ''),
    );
  }
  if (raced.reports) delete kept.reports;
  return kept;
}
const sentRaced = (clientId, key) => SENT_RACED[clientId]?.includes(key) ?? false;

// Checks whose outcome in a case depends on timing, per client and case: not
// compared there (the other checks are). rmcp answers the companion's JSON
// log line at start with an error message; no-requests-before-init-reply
// judges a client only when some of its bytes had arrived before the
// initialize reply was written, so it is SUCCESS when that error message
// beats the reply and SKIPPED (left out of the observation) when it does
// not.
const CHECKS_RACED = {
  'rust-rmcp': { 'start:noise:{"log":"booting"}': ['no-requests-before-init-reply'] },
};
// `checks` ({ status: 'id id ...' }) without the ids raced in this case.
function withoutRacedChecks(checks, clientId, key) {
  const raced = CHECKS_RACED[clientId]?.[key];
  if (raced === undefined) return checks;
  const kept = {};
  for (const [status, ids] of Object.entries(checks)) {
    const left = ids.split(' ').filter((id) => !raced.includes(id));
    if (left.length) kept[status] = left.join(' ');
  }
  return kept;
}

// Why a case cannot be compared for a client, or undefined. A recording
// runs it all the same: the document shows what the recording machine saw.
function reasonToSkipFor(clientId, testCase) {
  return notRunFor(CLIENTS.find(({ id }) => id === clientId), testCase);
}

const observationFile = (clientId) => join(OBSERVED_DIR, `${clientId}.json`);

function readObserved(clientId) {
  try {
    return JSON.parse(readFileSync(observationFile(clientId), 'utf8'));
  } catch (error) {
    if (error.code === 'ENOENT') return {};
    throw error;
  }
}

// A duration may come out a bucket faster or two slower than recorded, on a
// machine idler or busier than the one that recorded it; further off is a
// change. (What makes a close() slow, a signal it had to send, is compared
// exactly in the processes' ends.)
// `text` is a bucket, or ends with one after a comma ("throws ..., under
// 1 s").
// A connect still pending at the case's bound (BOUND_MS, 3 s, or more) took at least
// as long as the '3 to 6 s' bucket says: a connect that settles just before
// the bound on one machine is still pending on a busier one.
const PENDING_CONNECT = 'still pending';
function splitBucket(text) {
  if (text === PENDING_CONNECT) return ['', BUCKETS.indexOf('3 to 6 s')];
  const bucket = BUCKETS.find((label) => text === label || text.endsWith(`, ${label}`));
  return bucket === undefined ? [text, -1] : [text.slice(0, text.length - bucket.length), BUCKETS.indexOf(bucket)];
}
function sameDuration(expected, observed) {
  const [expectedText, expectedIndex] = splitBucket(expected ?? '');
  const [observedText, observedIndex] = splitBucket(observed ?? '');
  if (expectedText !== observedText) return false;
  if (EMULATED) return true;
  return observedIndex - expectedIndex >= -1 && observedIndex - expectedIndex <= 2;
}

// What a recording keeps: the observation, with each duration the faster
// of the one seen and the one already recorded when nothing else changed,
// so that recording again on a busy machine does not slow the document.
function recorded(previous, observed) {
  if (previous === undefined) return observed;
  const { connect, close, ...rest } = observed;
  const { connect: previousConnect, close: previousClose, ...previousRest } = previous;
  if (JSON.stringify(rest) !== JSON.stringify(previousRest)) return observed;
  const faster = (a, b) => {
    const [textA, indexA] = splitBucket(a ?? '');
    const [textB, indexB] = splitBucket(b ?? '');
    return textA === textB && indexB >= 0 && indexB < indexA ? b : a;
  };
  return { ...observed, connect: faster(connect, previousConnect), close: faster(close, previousClose) };
}

// A connect that settles just after the case's bound on a busy machine
// ("still pending after 3000 ms, then throws ...") does what it does just
// before the bound on an idler one, as its duration's bucket allows:
// compared as the same outcome. One that never settles ("still pending
// after 3000 ms" and nothing more) stays a hang, and later calls are
// compared as recorded.
const LATE_PREFIX = /^still pending after \d+ ms, then /;
function settledLate(observation) {
  if (!Array.isArray(observation.steps)) return observation;
  const steps = observation.steps.map((step) =>
    step.call === 'connect' && typeof step.outcome === 'string'
      ? { ...step, outcome: step.outcome.replace(LATE_PREFIX, '') }
      : step);
  return { ...observation, steps };
}

// Thrown when an observation differs from the recording in its timing
// alone: a duration's time class, or a call still pending at its bound that
// settled in the recording (a call that a busy machine kept waiting past it):
// the case runs again, alone, before that counts.
class DiffersInTiming extends assert.AssertionError {}

// Whether `seen` has a call still pending at its bound where `recorded` has
// the same call settled.
function pendingWhereSettled(seen, recorded) {
  if (!Array.isArray(seen?.steps) || !Array.isArray(recorded?.steps)) return false;
  return seen.steps.some(
    (step, index) =>
      typeof step.outcome === 'string' &&
      step.outcome.startsWith('still pending') &&
      !String(recorded.steps[index]?.outcome ?? '').startsWith('still pending'),
  );
}

function assertSameObservation(expected, observed, clientId, key) {
  const hint =
    `what ${clientId} does differs from ${observationFile(clientId)}; when the change is meant, ` +
    'record it (see CONTRIBUTING.md, "Adding a test case") and regenerate docs/atlas.md';
  assert.ok(expected !== undefined, `no observation recorded for this case; ${hint}`);
  const { connect, close, ...rest } = observed;
  const { connect: expectedConnect, close: expectedClose, ...expectedRest } = expected;
  // Without journals (an emulated companion) what the client sent is not judged.
  if (!JOURNALS) delete expectedRest.checks;
  for (const seen of [rest, expectedRest]) {
    if (seen.checks !== undefined) seen.checks = withoutRacedChecks(seen.checks, clientId, key);
  }
  if (sentRaced(clientId, key)) {
    for (const seen of [rest, expectedRest]) {
      delete seen.checks;
      delete seen.sent;
    }
  }
  if (endRaced(clientId, key, expected)) {
    for (const seen of [rest, expectedRest]) {
      delete seen.checks;
      delete seen.processes;
      if (sentRaced(clientId, key)) delete seen.sent;
    }
  }
  try {
    assert.deepEqual(
      settledLate(withoutCloseRace(rest, clientId)),
      settledLate(withoutCloseRace(expectedRest, clientId)),
      hint,
    );
  } catch (error) {
    if (!pendingWhereSettled(rest, expectedRest)) throw error;
    throw new DiffersInTiming({ message: `a call was still pending at its bound; ${error.message}` });
  }
  for (const [what, seen, recordedAs] of [['connect', connect, expectedConnect], ['close()', close, expectedClose]]) {
    if (!sameDuration(recordedAs, seen)) {
      throw new DiffersInTiming({ message: `${what} took ${seen}, recorded: ${recordedAs}; ${hint}` });
    }
  }
}

// A gate the cases of one client pass through: any number run side by side,
// except a case that runs again alone, which waits until the running ones
// have ended and holds back new ones while it runs. A duration measured
// while three other cases compete for two cores says more about the machine
// than about the client.
class AloneGate {
  #running = 0;
  #alone = 0; // waiting to run alone, or running alone
  #waiters = [];
  async #until(condition) {
    while (!condition()) await new Promise((resolve) => this.#waiters.push(resolve));
  }
  #wake() {
    for (const resolve of this.#waiters.splice(0)) resolve();
  }
  async shared(work) {
    await this.#until(() => this.#alone === 0);
    this.#running++;
    try {
      return await work();
    } finally {
      this.#running--;
      this.#wake();
    }
  }
  // Called from inside shared(): steps out of it while it waits and runs.
  async alone(work) {
    this.#running--;
    this.#alone++;
    // One case alone at a time: the first to ask goes first.
    const turn = (this.#turn ?? Promise.resolve())
      .catch(() => {}) // an earlier turn's failure is that case's own
      .then(async () => {
        await this.#until(() => this.#running === 0);
        return work();
      });
    this.#turn = turn;
    try {
      return await turn;
    } finally {
      this.#alone--;
      this.#running++;
      this.#wake();
    }
  }
  #turn;
}

// The cases in the order they start: the long ones first (those that wait
// out a bound, a late reply, a close escalation or a 10 MiB line), so that
// none of them starts last and stretches the run.
function expectedWait(testCase) {
  const hung = testCase.steps.map(stepOf).filter(({ hangs }) => hangs);
  const long = testCase.args.some((arg) => /linger|stderr|pad:\d{7}/.test(arg)) ? 4 : 0;
  return hung.reduce((sum, step) => sum + boundOf(step) / 1000, 0) + (testCase.settleMs ?? 0) / 1000 + long;
}
const RUN_ORDER = [...CASES].sort((a, b) => expectedWait(b) - expectedWait(a));

for (const clientId of SELECTED) {
  const client = CLIENTS.find(({ id }) => id === clientId);
  const driver = DRIVERS[clientId] ?? FOREIGN_DRIVERS[clientId];
  const foreign = client?.foreign === true;
  // The SDKs of other languages run from their drivers, and are followed
  // through the journals.
  let unavailable = foreign ? (foreignUnavailable(clientId) ?? (JOURNALS ? undefined : 'no journals')) : undefined;
  // Where the build runs the SDKs, a driver missing is a failure, not a skip.
  if (unavailable !== undefined && FOREIGN_REQUIRED) {
    test(`client atlas: ${clientId} can run here`, () => assert.fail(`the ${clientId} column cannot run: ${unavailable}`));
    continue;
  }
  const expected = readObserved(clientId);
  const seen = {};
  const gate = new AloneGate();
  const ranAgain = [];

  describe(`client atlas: ${clientId}`, { concurrency: CONCURRENCY }, () => {
    test('is a client of the atlas', () => assert.ok(client && driver, `no client ${clientId}`));
    for (const testCase of RUN_ORDER) {
      const key = caseKey(testCase);
      if (CASE_FILTER !== undefined && !CASE_FILTER.test(key)) continue;
      test(key, { skip: unavailable ?? reasonToSkip(testCase) ?? reasonToSkipFor(clientId, testCase) }, async () => {
        assert.ok(FAULTS_SERVER, 'VANTIX_FAULTS_SERVER must name the pellory_vantix_faults binary');
        const observe = async () => {
          const observed = await runCase({ open: driver, foreign }, testCase, FAULTS_SERVER);
          seen[key] = observed;
          assert.ok(observed.gone, 'a server process outlived the case');
          return observed;
        };
        await gate.shared(async () => {
          const observed = await observe();
          if (RECORD) return;
          try {
            assertSameObservation(expected[key], observed, clientId, key);
          } catch (error) {
            if (!(error instanceof DiffersInTiming)) throw error;
            // Only its timing differs: the case runs again alone, and fails
            // only if it differs again.
            ranAgain.push(`${key} (${error.message.split(';')[0]})`);
            const again = await gate.alone(observe);
            try {
              assertSameObservation(expected[key], again, clientId, key);
            } catch (againError) {
              againError.message = `run again alone, it differed again: ${againError.message}`;
              throw againError;
            }
          }
        });
      });
    }
    after(() => {
      if (ranAgain.length > 0) {
        console.log(`# ${clientId}: ${ranAgain.length} case(s) ran again alone, their timing having differed:`);
        for (const line of ranAgain) console.log(`#   ${line}`);
      }
      if (!RECORD) return;
      // In the order of CASES, so that the file's diffs read case by case.
      const ordered = Object.fromEntries(
        CASES.map(caseKey)
          .filter((key) => key in seen)
          .map((key) => [key, recorded(expected[key], seen[key])]),
      );
      mkdirSync(OBSERVED_DIR, { recursive: true });
      writeFileSync(observationFile(clientId), `${JSON.stringify({ ...expected, ...ordered }, null, 2)}\n`);
    });
  });
}

// The catalogue as the companion's --help prints it: a group name alone on a
// line (lower case), then its actions, each on a line indented by two spaces, with their
// values in capitals ("exit[:STATUS]", "split:K:MS", "version:echo").
function catalogueRows(helpText) {
  const rows = [];
  let group;
  for (const line of helpText.split('\n')) {
    // A group of more than one word ("result members") goes by its first.
    if (/^[a-z-]+( [a-z-]+)*$/.test(line)) group = line.split(' ')[0];
    else if (/^[A-Z]/.test(line)) group = undefined;
    const entry = /^  (\S+)/.exec(line);
    if (group !== undefined && entry !== null) {
      const action = entry[1].replace(/\[.*\]/, '').replace(/(:[A-Z]+)+$/, '');
      rows.push(`${group}: ${action}`);
    }
  }
  return rows;
}

test('every case has a key of its own', () => {
  const keys = CASES.map(caseKey);
  assert.deepEqual(keys.filter((key, index) => keys.indexOf(key) !== index), [], 'cases sharing a key');
});

test('every fault of the catalogue has a case in the atlas', () => {
  assert.ok(FAULTS_SERVER, 'VANTIX_FAULTS_SERVER must name the pellory_vantix_faults binary');
  const help = spawnSync(FAULTS_SERVER, ['--help'], { encoding: 'utf8', timeout: 5_000 });
  assert.equal(help.status, 0, `--help: ${help.error ?? help.stderr}`);
  const catalogue = catalogueRows(help.stdout);
  assert.ok(catalogue.length > 20, `no catalogue found in --help:\n${help.stdout}`);
  // The baseline case provokes nothing; cases of later sections probe other things.
  const covered = new Set(
    CASES.filter(({ section, args }) => section === 'faults' && args.length > 0).map(
      ({ group, action }) => `${group}: ${action}`,
    ),
  );
  assert.deepEqual(catalogue.filter((row) => !covered.has(row)), [], 'catalogue rows without a case');
  assert.deepEqual([...covered].filter((row) => !catalogue.includes(row)), [], 'cases for no catalogue row');
});
