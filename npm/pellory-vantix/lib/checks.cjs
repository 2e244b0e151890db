'use strict';
// The client checks of a journal, as pellory_vantix_report decides them:
// this module runs the report executable of the platform package on the
// journal and hands back its check objects, grouped by session. The report
// is the one reader of checks: it decides what a session killed without an
// exit event leaves undecided, and its --json array is what these sessions
// hold, in the same order.
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { EXECUTABLES, executablePath } = require('./executables.cjs');
const { readSessions } = require('./journal.cjs');

// The report reads a file and ends; this bound only keeps a stuck run (a
// journal path that names a pipe nobody writes to) from hanging a test.
const REPORT_DEADLINE_MS = 60_000;
// Its exit statuses: 0 nothing failed, 1 a check failed, 2 usage or an unreadable journal.
const REPORT_CHECK_FAILED = 1;
const REPORT_UNREADABLE = 2;

// Runs the report on `journal` (an absolute path, so it cannot be taken for
// an option) and returns the --json array and the JUnit XML text.
function runReport(program, journal) {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'pellory-vantix-report-'));
  try {
    const jsonFile = path.join(directory, 'checks.json');
    const junitFile = path.join(directory, 'checks.xml');
    const run = spawnSync(program, ['--json', jsonFile, '--junit', junitFile, journal], {
      stdio: ['ignore', 'ignore', 'pipe'],
      timeout: REPORT_DEADLINE_MS,
      windowsHide: true,
    });
    const stderr = run.stderr ? run.stderr.toString('utf8').trim() : '';
    if (run.error) {
      throw new Error(`pellory-vantix: cannot run ${program}: ${run.error.message}`, { cause: run.error });
    }
    if (run.status === REPORT_UNREADABLE) {
      // The lines were read here first, so the report refusing the file
      // means the two readers disagree; its own words say where.
      throw new Error(`pellory-vantix: ${program} cannot read ${journal}: ${stderr}`);
    }
    if (run.status !== 0 && run.status !== REPORT_CHECK_FAILED) {
      const end = run.signal ? `was ended by ${run.signal}` : `ended with status ${run.status}`;
      throw new Error(`pellory-vantix: ${program} ${end} on ${journal}${stderr ? `: ${stderr}` : ''}`);
    }
    return {
      checks: JSON.parse(fs.readFileSync(jsonFile, 'utf8')),
      junit: fs.readFileSync(junitFile, 'utf8'),
    };
  } finally {
    fs.rmSync(directory, { recursive: true, force: true });
  }
}

// How many checks each session has in the report's --json array: the JUnit
// XML has one test suite per session ("JOURNAL pid PID"), in the same order,
// with its number of test cases.
function checksPerSession(junit) {
  const suites = [];
  for (const match of junit.matchAll(/<testsuite name="[^"]* pid (\d+)" tests="(\d+)"/g)) {
    suites.push({ pid: Number(match[1]), count: Number(match[2]) });
  }
  return suites;
}

/**
 * The check results of every session in journal `file`, in the order the
 * sessions started: { journal, pid, era, end, incomplete, checks }. The
 * checks are the objects `pellory_vantix_report --json` writes for the same
 * file. `report` is the report executable to run, reportPath() by default.
 */
function clientChecks(file, { report } = {}) {
  // Reading the file here first gives the sessions' ends, and a journal
  // this package cannot read fails with the same FILE:LINE as the report.
  const sessions = readSessions(file, { keepEvents: false });
  const program = report ?? executablePath(EXECUTABLES.reportPath);
  const { checks, junit } = runReport(program, path.resolve(file));
  const suites = checksPerSession(junit);
  const total = suites.reduce((sum, suite) => sum + suite.count, 0);
  const agree =
    Array.isArray(checks) &&
    total === checks.length &&
    suites.length === sessions.length &&
    suites.every((suite, i) => suite.pid === sessions[i].pid);
  if (!agree) {
    throw new Error(
      `pellory-vantix: ${program} found sessions ${suites.map((s) => s.pid).join(', ') || 'none'} ` +
        `in ${file}, this package ${sessions.map((s) => s.pid).join(', ') || 'none'}; ` +
        'is the report from the same release as the package?',
    );
  }
  let next = 0;
  return sessions.map(({ events, ...session }, i) => {
    const own = checks.slice(next, next + suites[i].count);
    next += suites[i].count;
    return { ...session, checks: own };
  });
}

// A check's evidence in one line, as the report prints it: its error
// message, else the reason it was skipped, else its details.
function evidence(check) {
  const details = check.details ?? {};
  const message = check.errorMessage ?? details.reason ?? JSON.stringify(details);
  return String(message).replaceAll('\n', ' ');
}

function howEnded(session) {
  if (session.end === null) return 'killed: no exit recorded';
  return session.end.event === 'exit' ? `exit ${session.end.status}` : session.end.signal;
}

function failedCheckText({ session, check }) {
  const rule = check.specReferences?.[0]?.url;
  return [
    `  ${check.status} ${check.id} (pid ${session.pid}, ${howEnded(session)}): ${evidence(check)}`,
    `    details: ${JSON.stringify(check.details ?? {})}`,
    `    rule: ${check.description}${rule ? ` (${rule})` : ''}`,
  ].join('\n');
}

/**
 * Throws an AssertionError (node:assert's) that lists every failed check of
 * journal `file`, with its evidence, unless its id is in `allow`; with
 * `strict`, a WARNING counts as a failure, as under the report's --strict.
 * A journal that holds no session fails too: the companion was not started
 * with it.
 */
function assertClientChecks(file, { allow = [], strict = false, report } = {}) {
  if (!Array.isArray(allow) || !allow.every((id) => typeof id === 'string')) {
    throw new TypeError('pellory-vantix: allow must be an array of check ids (strings)');
  }
  const sessions = clientChecks(file, { report });
  if (sessions.length === 0) {
    throw new assert.AssertionError({
      message: `pellory-vantix: ${file} holds no session: was pellory_vantix_faults started with --journal ${file}?`,
      actual: sessions,
      expected: 'at least one session',
      operator: 'assertClientChecks',
    });
  }
  const allowed = new Set(allow);
  const failed = [];
  for (const session of sessions) {
    for (const check of session.checks) {
      const bad = check.status === 'FAILURE' || (strict && check.status === 'WARNING');
      if (bad && !allowed.has(check.id)) failed.push({ session, check });
    }
  }
  if (failed.length > 0) {
    const count = failed.length === 1 ? '1 client check' : `${failed.length} client checks`;
    throw new assert.AssertionError({
      message: `pellory-vantix: ${count} failed in ${file}:\n${failed.map(failedCheckText).join('\n')}`,
      actual: failed.map(({ session, check }) => ({ pid: session.pid, ...check })),
      expected: [],
      operator: 'assertClientChecks',
    });
  }
}

module.exports = { clientChecks, assertClientChecks };
