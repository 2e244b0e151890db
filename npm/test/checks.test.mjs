// clientChecks() and assertClientChecks() over small journals: the checks of
// each session as the built pellory_vantix_report decides them (a killed
// session's included), what the assertion lists and what `allow` and
// `strict` accept; and, with stand-in reports, what happens when the report
// cannot do its part.
import assert from 'node:assert/strict';
import { AssertionError } from 'node:assert';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { after, before, describe, test } from 'node:test';
import { assertClientChecks, clientChecks } from '../pellory-vantix/index.mjs';
import { PLATFORMS, fakeInstall } from './fake_install.mjs';
import { DEADLINE_MS, REPORT, check, ndjson, needsReport, scratch, session } from './journal_fixtures.mjs';

let files;
before(() => {
  files = scratch();
});
after(() => files.remove());

const KEPT = [
  check('initialize-first', 'SUCCESS', { details: { line: 1 } }),
  check('cancel-on-timeout', 'SKIPPED', { details: { reason: 'add the fault tools/call:drop or tools/call:stall' } }),
  check('tools-refreshed', 'INFO', { details: { listChangedAtMs: 3.5 } }),
];
const PING_FAILED = check('answers-ping', 'FAILURE', {
  details: { id: 'vantix-ping-1', sentAtMs: 0.816 },
  errorMessage: 'the ping "vantix-ping-1" was never answered',
});
const ID_REUSED = check('request-id-unique', 'FAILURE', {
  details: { id: 1, lines: [1, 3] },
  errorMessage: 'line 3: id 1 was used by line 1',
});
const CRLF = check('framing', 'WARNING', { details: { line: 2 }, errorMessage: 'line 2 ends with CR LF' });

const NOT_DECIDED = 'not decided: the stub was killed before the session ended';

// The check objects the report writes with --json for `file`.
function reportJson(file) {
  const out = path.join(files.root, `${path.basename(file)}.json`);
  const run = spawnSync(REPORT, ['--json', out, file], { timeout: DEADLINE_MS });
  assert.ok(run.status === 0 || run.status === 1, run.stderr.toString());
  return JSON.parse(fs.readFileSync(out, 'utf8'));
}

// What a killed session's checks must be past those it recorded: each rule
// it never decided once, SKIPPED as not decided, and the shutdown check.
function assertReadBack(recorded, all) {
  assert.deepEqual(all.slice(0, recorded.length), recorded);
  const added = all.slice(recorded.length);
  const ids = added.map((c) => c.id);
  assert.equal(new Set(ids).size, ids.length, `a check twice: ${ids}`);
  for (const c of recorded) assert.ok(!ids.includes(c.id), `${c.id} recorded and added`);
  assert.ok(ids.includes('shutdown') || recorded.some((c) => c.id === 'shutdown'));
  for (const c of added.filter((c) => c.id !== 'shutdown')) {
    assert.equal(c.status, 'SKIPPED', c.id);
    assert.equal(c.details.reason, NOT_DECIDED);
  }
  return added.find((c) => c.id === 'shutdown');
}

describe('the checks of each session, as the report decides them', { skip: needsReport }, () => {
  test('a session that exited: the checks it recorded, in order', () => {
    const checks = [...KEPT, PING_FAILED];
    const events = session(21, { checks });
    const file = files.write('exited.ndjson', events);
    assert.deepEqual(clientChecks(file, { report: REPORT }), [
      { journal: file, pid: 21, era: 'legacy', end: events.at(-1), incomplete: false, checks },
    ]);
  });

  test('a session killed with its input open: the undecided checks read back, the shutdown a WARNING', () => {
    const file = files.write('killed.ndjson', session(22, { checks: KEPT, end: 'killed' }));
    const [only] = clientChecks(file, { report: REPORT });
    assert.equal(only.end, null);
    const shutdown = assertReadBack(KEPT, only.checks);
    assert.equal(shutdown.status, 'WARNING');
    assert.match(shutdown.errorMessage, /^killed while standard input was still open/);
  });

  test('a session killed after the end of input and an ignored SIGTERM: the shutdown kept', () => {
    const file = files.write('escalated.ndjson', session(23, { checks: KEPT, end: 'eof-killed' }));
    const [only] = clientChecks(file, { report: REPORT });
    assert.equal(only.end, null);
    assert.equal(assertReadBack(KEPT, only.checks).status, 'SUCCESS');
  });

  test('three sessions in one file, one killed: grouped by session, together the report\'s --json array', () => {
    const sessions = [
      session(31, { checks: [PING_FAILED] }),
      session(32, { checks: KEPT, end: 'killed' }),
      session(33, { checks: [CRLF], end: 'SIGTERM' }),
    ];
    // Interleaved, as processes appending to one file write it.
    const events = sessions.flatMap((s, i) => s.map((e, j) => ({ e, order: j * 3 + i }))).sort((a, b) => a.order - b.order).map(({ e }) => e);
    const file = files.write('three.ndjson', events);
    const grouped = clientChecks(file, { report: REPORT });
    assert.deepEqual(grouped.map((s) => s.pid), [31, 32, 33]);
    assert.deepEqual(grouped[0].checks, [PING_FAILED]);
    assertReadBack(KEPT, grouped[1].checks);
    assert.deepEqual(grouped[2].checks, [CRLF]);
    // The read-back checks carry the time they were read back: all else is the report's.
    const untimed = (checks) => checks.map(({ timestamp, ...rest }) => rest);
    assert.deepEqual(untimed(grouped.flatMap((s) => s.checks)), untimed(reportJson(file)));
  });

  // assertClientChecks: the journal's sessions, the options, and the checks
  // the AssertionError must list (null: it passes).
  const ASSERTIONS = [
    { name: 'every check kept', sessions: [session(41, { checks: KEPT })], options: {}, listed: null },
    { name: 'a failure', sessions: [session(42, { checks: [...KEPT, PING_FAILED] })], options: {}, listed: [[42, PING_FAILED]] },
    { name: 'a failure allowed', sessions: [session(43, { checks: [PING_FAILED] })], options: { allow: ['answers-ping'] }, listed: null },
    {
      name: 'two failures, one allowed',
      sessions: [session(44, { checks: [PING_FAILED, ID_REUSED] })],
      options: { allow: ['answers-ping'] },
      listed: [[44, ID_REUSED]],
    },
    {
      name: 'failures in two sessions of one file',
      sessions: [session(45, { checks: [ID_REUSED] }), session(46, { checks: [KEPT[0], PING_FAILED] })],
      options: {},
      listed: [[45, ID_REUSED], [46, PING_FAILED]],
    },
    { name: 'a warning', sessions: [session(47, { checks: [CRLF] })], options: {}, listed: null },
    { name: 'a warning under strict', sessions: [session(48, { checks: [CRLF] })], options: { strict: true }, listed: [[48, CRLF]] },
    { name: 'a warning under strict, allowed', sessions: [session(49, { checks: [CRLF] })], options: { strict: true, allow: ['framing'] }, listed: null },
    { name: 'killed with its input open', sessions: [session(50, { checks: KEPT, end: 'killed' })], options: {}, listed: null },
    { name: 'killed with its input open, under strict', sessions: [session(51, { checks: KEPT, end: 'killed' })], options: { strict: true }, listed: [[51, 'shutdown']] },
    { name: 'killed after the end of input, under strict', sessions: [session(52, { checks: KEPT, end: 'eof-killed' })], options: { strict: true }, listed: null },
  ];
  for (const { name, sessions, options, listed } of ASSERTIONS) {
    test(`assertClientChecks: ${name}`, () => {
      const file = files.write(`assert-${name}.ndjson`, sessions.flat());
      const run = () => assertClientChecks(file, { ...options, report: REPORT });
      if (listed === null) {
        run();
        return;
      }
      assert.throws(run, (error) => {
        assert.ok(error instanceof AssertionError, error.stack);
        const rows = error.message.split('\n').filter((line) => /^ {2}\S/.test(line));
        assert.deepEqual(
          rows.map((row) => /^ {2}\S+ (\S+) \(pid (\d+),/.exec(row).slice(1)),
          listed.map(([pid, c]) => [typeof c === 'string' ? c : c.id, String(pid)]),
        );
        assert.match(error.message, new RegExp(`^pellory-vantix: ${listed.length} client checks? failed in ${file}:\n`));
        // The evidence: the error message and the details of each.
        for (const [, c] of listed.filter(([, c]) => typeof c !== 'string')) {
          assert.ok(error.message.includes(`: ${c.errorMessage}\n    details: ${JSON.stringify(c.details)}\n`), error.message);
        }
        assert.deepEqual(error.actual.map((c) => [c.pid, c.id]), listed.map(([pid, c]) => [pid, typeof c === 'string' ? c : c.id]));
        return true;
      });
    });
  }

  test('assertClientChecks: a journal with no session fails, naming the file', () => {
    const file = files.write('no-session.ndjson', '');
    assert.throws(() => assertClientChecks(file, { report: REPORT }), {
      name: 'AssertionError',
      message: `pellory-vantix: ${file} holds no session: was pellory_vantix_faults started with --journal ${file}?`,
    });
  });

  // A journal that cannot be read is an Error with its line, not an assertion.
  test('assertClientChecks: a corrupt journal', () => {
    const file = files.write('corrupt.ndjson', `${ndjson(session(53))}not json\n`);
    assert.throws(() => assertClientChecks(file, { report: REPORT }), {
      name: 'JournalError',
      message: `${file}:5: not a journal event`,
    });
  });

  test('a journal whose exit event was cut short: the session killed, incomplete, its checks decided', () => {
    // The companion killed while writing its exit event, after the end of input.
    const file = files.write('cut.ndjson', ndjson(session(54, { checks: KEPT })).slice(0, -20));
    const [only] = clientChecks(file, { report: REPORT });
    assert.deepEqual([only.pid, only.end, only.incomplete], [54, null, true]);
    const shutdown = assertReadBack(KEPT, only.checks);
    assert.equal(shutdown.status, 'WARNING');
    assert.match(shutdown.errorMessage, /^killed after the end of input/);
    assertClientChecks(file, { report: REPORT });
  });
});

describe('allow is a list of check ids', () => {
  for (const allow of ['answers-ping', [3], null, { 'answers-ping': true }]) {
    test(`not ${JSON.stringify(allow)}`, () => {
      assert.throws(() => assertClientChecks(files.write('any.ndjson', ''), { allow }), TypeError);
    });
  }
});

// Stand-ins for the report: shell scripts, so POSIX only.
const posix = process.platform === 'win32' ? 'the stand-in reports are POSIX shell scripts' : false;

describe('when the report cannot do its part', { skip: posix }, () => {
  let journal;
  before(() => {
    journal = files.write('for-stand-ins.ndjson', [...session(61), ...session(62)]);
  });
  // A stand-in report from a shell script's body; $2 is the --json file and
  // $4 the --junit file, as clientChecks() passes them.
  function standIn(name, body) {
    const file = path.join(files.root, name);
    fs.writeFileSync(file, `#!/bin/sh\n${body}\n`, { mode: 0o755 });
    return file;
  }
  const JUNIT_ONE_SESSION = `printf '<testsuites>\\n<testsuite name="x pid 61" tests="0" failures="0" skipped="0">\\n</testsuite>\\n</testsuites>\\n' >"$4"`;

  const FAILURES = [
    {
      name: 'it refuses the journal (status 2)',
      body: 'echo "pellory_vantix_report: somewhere:3: not a journal event" >&2; exit 2',
      message: /cannot read .*for-stand-ins\.ndjson: pellory_vantix_report: somewhere:3: not a journal event$/,
    },
    { name: 'it ends with another status', body: 'echo "out of memory" >&2; exit 3', message: /ended with status 3 on .*: out of memory$/ },
    { name: 'it is killed', body: 'kill -KILL $$', message: /was ended by SIGKILL on / },
    {
      name: 'it finds other sessions than the package reads',
      body: `echo '[]' >"$2"; ${JUNIT_ONE_SESSION}`,
      message: /found sessions 61 in .*, this package 61, 62; is the report from the same release as the package\?$/,
    },
    { name: 'its --json is not an array', body: `echo '{}' >"$2"; ${JUNIT_ONE_SESSION}`, message: /found sessions 61 in / },
  ];
  for (const { name, body, message } of FAILURES) {
    test(name, () => {
      const report = standIn(`${name}.sh`, body);
      assert.throws(() => clientChecks(journal, { report }), { message });
    });
  }

  test('it cannot be started', () => {
    const report = path.join(files.root, 'no-such-report');
    assert.throws(() => clientChecks(journal, { report }), { message: new RegExp(`^pellory-vantix: cannot run ${report}: .*ENOENT`) });
  });

  test('it is given the journal by its absolute path, after the options', () => {
    const report = standIn(
      'arguments.sh',
      `printf '%s\\n' "$@" >"${files.root}/arguments"; echo '[]' >"$2"; printf '<testsuite name="a pid 61" tests="0"><testsuite name="a pid 62" tests="0">' >"$4"`,
    );
    const relative = path.relative(process.cwd(), journal);
    assert.deepEqual(clientChecks(relative, { report }).map((s) => [s.pid, s.checks]), [[61, []], [62, []]]);
    const [, json, , junit, given, ...rest] = fs.readFileSync(path.join(files.root, 'arguments'), 'utf8').split('\n');
    assert.deepEqual([given, rest], [journal, ['']]);
    // The files it was to write are gone afterwards.
    assert.ok(!fs.existsSync(json) && !fs.existsSync(junit));
  });

  const host = `${process.platform}-${process.arch}`;
  const hostless = Object.hasOwn(PLATFORMS, host) ? false : `${host} has no platform package`;
  test('without a report given, the platform package\'s, and what is missing when it has none', { skip: hostless }, () => {
    const install = fakeInstall({ [host]: { pellory_vantix: '', pellory_vantix_faults: '' } });
    try {
      const installed = createRequire(path.join(install.root, 'test.js'))('pellory-vantix');
      assert.throws(() => installed.clientChecks(journal), { message: /^pellory-vantix: this release has no pellory_vantix_report executable/ });
    } finally {
      install.remove();
    }
  });
});
