// Small journals, written by the tests themselves, in the format
// pellory_vantix_faults --journal writes (man pellory_vantix_faults, JOURNAL),
// and the built executables the tests that need them are given.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// The built pellory_vantix_report and pellory_vantix_faults, as ctest and
// .ci/npm name them; the tests that run them are skipped without.
export const REPORT = process.env.VANTIX_REPORT;
export const FAULTS_SERVER = process.env.VANTIX_FAULTS_SERVER;
export const needsReport = REPORT ? false : 'VANTIX_REPORT does not name a built pellory_vantix_report';

// Every wait on a child is bounded: a hang fails its test in seconds.
export const DEADLINE_MS = 10_000;

const INITIALIZE =
  '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"c","version":"1"}}}';

// One event as the journal writes it.
export function event(pid, t, name, members = {}) {
  return { t, pid, event: name, ...members };
}

// A check event's check object.
export function check(id, status, { details = {}, errorMessage } = {}) {
  return {
    id,
    name: id,
    description: `the rule ${id}`,
    status,
    timestamp: '2026-01-01T00:00:00.000Z',
    specReferences: [{ id: 'lifecycle', url: 'https://example.invalid/lifecycle' }],
    details,
    ...(errorMessage === undefined ? {} : { errorMessage }),
  };
}

// The events of one session of process `pid`: its start, one line read,
// its checks, then how it ended:
//   'exit'      end of input, then exit status 0
//   'SIGTERM'   a SIGTERM while input was open, which ends it
//   'killed'    nothing after the checks (SIGKILL)
//   'eof-killed' end of input, an ignored SIGTERM, then nothing (SIGKILL)
export function session(pid, { checks = [], end = 'exit', era = 'legacy' } = {}) {
  const events = [
    event(pid, 0.05, 'start', { program: 'pellory_vantix_faults', version: '0.1.0', era, args: [] }),
    event(pid, 0.4, 'read', { n: 1, line: INITIALIZE }),
  ];
  let t = 0.5;
  for (const c of checks) events.push(event(pid, (t += 0.1), 'check', { check: c }));
  if (end === 'exit') {
    events.push(event(pid, (t += 0.1), 'eof'), event(pid, (t += 0.1), 'exit', { status: 0 }));
  } else if (end === 'SIGTERM') {
    events.push(event(pid, (t += 0.1), 'signal', { signal: 'SIGTERM' }));
  } else if (end === 'eof-killed') {
    events.push(event(pid, (t += 0.1), 'eof'), event(pid, (t += 0.1), 'signal', { signal: 'SIGTERM', ignored: true }));
  }
  return events;
}

// NDJSON text of events: one per line, each ended by a line feed.
export function ndjson(events) {
  return events.map((e) => `${JSON.stringify(e)}\n`).join('');
}

// A temporary directory for a test's journals; `remove()` deletes it.
export function scratch() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'pellory-vantix-journal-test-'));
  return {
    root,
    // Writes `content` (events, text or bytes) to NAME in it; returns its path.
    write(name, content) {
      const file = path.join(root, name);
      fs.writeFileSync(file, Array.isArray(content) ? ndjson(content) : content);
      return file;
    },
    remove: () => fs.rmSync(root, { recursive: true, force: true }),
  };
}
