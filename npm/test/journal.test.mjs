// readJournal(): the sessions of a journal and their events, the lines it
// refuses, each with the file and the line, as pellory_vantix_report refuses
// them, and a last line cut short by the writer's death, read as the report
// reads it (both checked against the built report when VANTIX_REPORT is set).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { JournalError, readJournal } from '../pellory-vantix/index.mjs';
import { DEADLINE_MS, REPORT, check, event, ndjson, needsReport, scratch, session } from './journal_fixtures.mjs';

let files;
before(() => {
  files = scratch();
});
after(() => files.remove());

const GOOD = ndjson(session(7, { checks: [check('initialize-first', 'SUCCESS')] }));

// Journals refused, one way each: the line named and why.
const REFUSED = [
  { name: 'not JSON', content: `${GOOD}{"t":9,"pid":7,"event":"eof"\n`, line: 6, why: 'not a journal event' },
  { name: 'an empty line', content: `\n${GOOD}`, line: 1, why: 'not a journal event' },
  { name: 'an array', content: `[${JSON.stringify(event(7, 1, 'eof'))}]\n`, line: 1, why: 'not a journal event' },
  { name: 'no event', content: '{"t":1,"pid":7}\n', line: 1, why: 'not a journal event' },
  { name: 'an event that is not a string', content: '{"t":1,"pid":7,"event":3}\n', line: 1, why: 'not a journal event' },
  { name: 'no pid', content: '{"t":1,"event":"eof"}\n', line: 1, why: 'not a journal event' },
  { name: 'a negative pid', content: '{"t":1,"pid":-7,"event":"eof"}\n', line: 1, why: 'not a journal event' },
  { name: 'a fractional pid', content: '{"t":1,"pid":7.5,"event":"eof"}\n', line: 1, why: 'not a journal event' },
  { name: 'a pid in a string', content: '{"t":1,"pid":"7","event":"eof"}\n', line: 1, why: 'not a journal event' },
  { name: 'no t', content: '{"pid":7,"event":"eof"}\n', line: 1, why: 'not a journal event' },
  { name: 'a t in a string', content: '{"t":"1","pid":7,"event":"eof"}\n', line: 1, why: 'not a journal event' },
  {
    name: 'bytes that are not UTF-8',
    content: Buffer.concat([Buffer.from(GOOD), Buffer.from('{"t":1,"pid":7,"event":"eof","x":"'), Buffer.from([0xc3, 0x28]), Buffer.from('"}\n')]),
    line: 6,
    why: 'not a journal event',
  },
  { name: 'a byte order mark', content: `\u{feff}${GOOD}`, line: 1, why: 'not a journal event' },
  { name: 'a check event without its check', content: '{"t":1,"pid":7,"event":"check"}\n', line: 1, why: 'a check event without a check object (id, status)' },
  {
    name: 'a check without a status',
    content: ndjson([event(7, 1, 'check', { check: { id: 'utf8', name: 'utf8' } })]),
    line: 1,
    why: 'a check event without a check object (id, status)',
  },
];

describe('a journal that is not one', () => {
  for (const { name, content, line, why } of REFUSED) {
    test(`${name}: line ${line}`, () => {
      const file = files.write(`${name}.ndjson`, content);
      assert.throws(() => readJournal(file), (error) => {
        assert.ok(error instanceof JournalError, error.stack);
        assert.equal(error.message, `${file}:${line}: ${why}`);
        assert.equal(error.file, file);
        assert.equal(error.line, line);
        return true;
      });
    });

    test(`${name}: the report refuses it at the same line`, { skip: needsReport }, () => {
      const file = files.write(`${name}.ndjson`, content);
      const run = spawnSync(REPORT, [file], { timeout: DEADLINE_MS });
      assert.equal(run.status, 2, run.stdout.toString());
      assert.equal(run.stderr.toString(), `pellory_vantix_report: ${file}:${line}: ${why}\n`);
    });
  }

  test('a file that does not exist', () => {
    const file = `${files.root}/absent.ndjson`;
    assert.throws(() => readJournal(file), {
      name: 'JournalError',
      message: `${file}: cannot be read (ENOENT)`,
      file,
      line: undefined,
    });
  });
});

// Journals whose last line has no line feed, as a process killed in the
// middle of writing its events leaves them: each session's pid, whether its
// end was recorded and whether it is marked incomplete.
const KILLED_7 = session(7, { checks: [check('initialize-first', 'SUCCESS')], end: 'killed' });
const CUT = [
  {
    name: 'a whole last event without a line feed',
    content: GOOD.slice(0, -1),
    sessions: [[7, 'ended', 'whole']],
  },
  {
    name: 'a fragment naming its pid: the session that pid has now',
    content: `${ndjson([...session(7), ...KILLED_7, ...session(9, { end: 'killed' })])}{"t":9,"pid":7,"ev`,
    sessions: [[7, 'ended', 'whole'], [7, 'killed', 'incomplete'], [9, 'killed', 'whole']],
  },
  {
    name: 'a whole object that is not an event (a check without its check)',
    content: `${ndjson([...KILLED_7, ...session(9, { end: 'killed' })])}{"t":9,"pid":9,"event":"check"}`,
    sessions: [[7, 'killed', 'whole'], [9, 'killed', 'incomplete']],
  },
  {
    name: 'a fragment cut inside the pid: every session without an end',
    content: `${ndjson([
      ...KILLED_7,
      ...session(8),
      ...session(9, { end: 'SIGTERM' }),
      ...session(10, { end: 'eof-killed' }),
    ])}{"t":9,"pid":7`,
    sessions: [[7, 'killed', 'incomplete'], [8, 'ended', 'whole'], [9, 'ended', 'whole'], [10, 'killed', 'incomplete']],
  },
  {
    name: 'a fragment cut before the pid: every session without an end',
    content: `${ndjson([...KILLED_7, ...session(8)])}{"t":9.1`,
    sessions: [[7, 'killed', 'incomplete'], [8, 'ended', 'whole']],
  },
  {
    name: 'a fragment naming a pid no session has',
    content: `${ndjson([...KILLED_7, ...session(8)])}{"t":9,"pid":77,"event":"read","n":3,"line":"{\\"jsonrpc`,
    sessions: [[7, 'killed', 'whole'], [8, 'ended', 'whole']],
  },
  { name: 'nothing but a fragment', content: '{"t":0.05,"pid":7,"event":"start","program":"pellory_v', sessions: [] },
];

// A session as a CUT row states it.
const stated = (s) => [s.pid, s.end === null ? 'killed' : 'ended', s.incomplete ? 'incomplete' : 'whole'];

describe('a last line without a line feed', () => {
  for (const [i, { name, content, sessions }] of CUT.entries()) {
    test(name, () => {
      const file = files.write(`cut-${i}.ndjson`, content);
      assert.deepEqual(readJournal(file).map(stated), sessions);
    });

    test(`${name}: the report reads the same sessions`, { skip: needsReport }, () => {
      const file = files.write(`cut-${i}.ndjson`, content);
      const run = spawnSync(REPORT, [file], { timeout: DEADLINE_MS });
      assert.ok(run.status === 0 || run.status === 1, run.stderr.toString());
      // One line per session: "FILE pid N: how it ended[; the journal is incomplete ...]".
      const read = run.stdout
        .toString()
        .split('\n')
        .filter((line) => line.startsWith(`${file} pid `))
        .map((line) => {
          const [pid, how] = line.slice(`${file} pid `.length).split(': ');
          const ended = how.startsWith('no exit recorded') ? 'killed' : 'ended';
          return [Number(pid), ended, how.includes('; the journal is incomplete') ? 'incomplete' : 'whole'];
        });
      assert.deepEqual(read, sessions);
    });
  }
});

describe('sessions and their events', () => {
  test('an empty journal holds no session', () => {
    assert.deepEqual(readJournal(files.write('empty.ndjson', '')), []);
  });

  test('one session: its events in order, its era and its exit', () => {
    const events = session(7, { checks: [check('initialize-first', 'SUCCESS')], era: 'dual' });
    const [only, ...rest] = readJournal(files.write('one.ndjson', events));
    assert.deepEqual(rest, []);
    assert.deepEqual(only, {
      journal: `${files.root}/one.ndjson`,
      pid: 7,
      era: 'dual',
      events,
      end: events.at(-1),
      incomplete: false,
    });
  });

  test('two processes in one file (no %p), their lines interleaved, told apart by pid', () => {
    const first = session(11, { checks: [check('utf8', 'SUCCESS')] });
    const second = session(12, { end: 'SIGTERM', era: 'modern' });
    const interleaved = [];
    for (let i = 0; i < Math.max(first.length, second.length); ++i) {
      if (i < first.length) interleaved.push(first[i]);
      if (i < second.length) interleaved.push(second[i]);
    }
    const sessions = readJournal(files.write('two.ndjson', interleaved));
    assert.deepEqual(sessions.map((s) => [s.pid, s.era]), [[11, 'legacy'], [12, 'modern']]);
    assert.deepEqual(sessions[0].events, first);
    assert.deepEqual(sessions[1].events, second);
    assert.deepEqual(sessions[1].end, second.at(-1));
  });

  test('a pid used again: a start event begins a new session', () => {
    const again = [...session(5), ...session(5, { end: 'killed' })];
    const sessions = readJournal(files.write('again.ndjson', again));
    assert.equal(sessions.length, 2);
    assert.equal(sessions[0].end.event, 'exit');
    assert.equal(sessions[1].end, null);
    assert.deepEqual([...sessions[0].events, ...sessions[1].events], again);
  });

  // How each way of ending shows in `end`: the exit or signal event itself.
  const ENDS = [
    { end: 'exit', expected: 'exit 0' },
    { end: 'SIGTERM', expected: 'SIGTERM' },
    { end: 'killed', expected: null },
    { end: 'eof-killed', expected: null }, // the SIGTERM was ignored: it ended nothing
  ];
  for (const { end, expected } of ENDS) {
    test(`ended ${end}`, () => {
      const [{ end: got, events }] = readJournal(files.write(`${end}.ndjson`, session(3, { end })));
      if (expected === null) {
        assert.equal(got, null);
      } else {
        assert.equal(got, events.at(-1));
        assert.equal(got.event === 'exit' ? `exit ${got.status}` : got.signal, expected);
      }
    });
  }

  test('events of a pid with no start event make a session of their own, without an era', () => {
    const orphan = [event(9, 1, 'read', { n: 4, base64: '/w==' }), event(9, 2, 'eof', { cause: 'not UTF-8' })];
    const [only] = readJournal(files.write('orphan.ndjson', orphan));
    assert.equal(only.pid, 9);
    assert.equal(only.era, undefined);
    assert.deepEqual(only.events, orphan);
  });

  test('a lost event marks the session incomplete', () => {
    const events = session(4);
    events.splice(2, 0, event(4, 0.45, 'lost', { events: 3 }));
    const [only] = readJournal(files.write('lost.ndjson', events));
    assert.equal(only.incomplete, true);
  });

  test('lines longer than the pieces the file is read in, and lines across them', () => {
    // 1 MiB pieces: a 3 MiB line, then many short lines over the next edges.
    const long = event(8, 1, 'read', { n: 1, line: 'x'.repeat(3 << 20) });
    const many = Array.from({ length: 40_000 }, (_, i) => event(8, 2 + i, 'write', { line: `reply ${i} ${'é'.repeat(i % 50)}` }));
    const events = [event(8, 0, 'start', { program: 'p', version: '0', era: 'legacy', args: [] }), long, ...many];
    const [only] = readJournal(files.write('long.ndjson', events));
    assert.equal(only.events.length, events.length);
    assert.deepEqual(only.events, events);
  });
});
