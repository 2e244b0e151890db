'use strict';
// Reading a journal that `pellory_vantix_faults --journal PATH` wrote: one
// JSON object per line, each with `t`, `pid` and `event`. A file written
// without %p in its path may hold the sessions of several processes, their
// lines interleaved; a session starts at its process's `start` event (or at
// the first event of a pid not seen before) and its events are told apart
// by `pid`.
//
// A line is accepted as pellory_vantix_report accepts it, and refused with
// the same words and the same FILE:LINE, so that a journal this module reads
// is one the report reads, and the other way round: valid UTF-8 and JSON, an
// object with a string `event`, an integer `pid` of at least 0 and a number
// `t`, a `check` event with a check object (string `id` and `status`), and a
// line feed at the end of every line, the last one included (a journal cut
// in the middle of a write ends without one).
const fs = require('node:fs');

// Read in pieces of this size, so a large journal is never one string.
const CHUNK_BYTES = 1 << 20;
const LINE_FEED = 0x0a;

/** A journal that cannot be read, or a line of it that is not an event. */
class JournalError extends Error {
  constructor(file, line, reason, options) {
    super(line === undefined ? `${file}: ${reason}` : `${file}:${line}: ${reason}`, options);
    this.name = 'JournalError';
    this.file = file;
    this.line = line;
  }
}

// Calls `onLine(bytes, number)` for every line of `file`, without its line
// feed, numbered from 1. Throws a JournalError when the file cannot be read
// or its last line has no line feed.
function forEachLine(file, onLine) {
  let fd;
  try {
    fd = fs.openSync(file, 'r');
  } catch (error) {
    throw new JournalError(file, undefined, `cannot be read (${error.code ?? error.message})`, { cause: error });
  }
  try {
    const chunk = Buffer.allocUnsafe(CHUNK_BYTES);
    let carried = [];  // the start of a line that goes on in the next chunk
    let number = 0;
    for (;;) {
      let size;
      try {
        size = fs.readSync(fd, chunk, 0, CHUNK_BYTES, null);
      } catch (error) {
        throw new JournalError(file, undefined, `cannot be read (${error.code ?? error.message})`, { cause: error });
      }
      if (size === 0) break;
      const data = chunk.subarray(0, size);
      let from = 0;
      for (let feed = data.indexOf(LINE_FEED); feed !== -1; feed = data.indexOf(LINE_FEED, from)) {
        const piece = data.subarray(from, feed);
        const line = carried.length === 0 ? piece : Buffer.concat([...carried, piece]);
        carried = [];
        onLine(line, ++number);
        from = feed + 1;
      }
      // The chunk is read into again: what is carried over is a copy.
      if (from < size) carried.push(Buffer.from(data.subarray(from)));
    }
    if (carried.length > 0) {
      throw new JournalError(file, number + 1, 'the last line is cut short (no line feed)');
    }
  } finally {
    fs.closeSync(fd);
  }
}

const UTF8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

// The event on one line, or a JournalError naming the line.
function parseEvent(file, bytes, number) {
  let event;
  try {
    event = JSON.parse(UTF8.decode(bytes));
  } catch {
    event = undefined;
  }
  const isObject = typeof event === 'object' && event !== null && !Array.isArray(event);
  if (
    !isObject ||
    typeof event.event !== 'string' ||
    !Number.isSafeInteger(event.pid) ||
    event.pid < 0 ||
    typeof event.t !== 'number'
  ) {
    throw new JournalError(file, number, 'not a journal event');
  }
  if (event.event === 'check') {
    const { check } = event;
    if (
      typeof check !== 'object' ||
      check === null ||
      Array.isArray(check) ||
      typeof check.id !== 'string' ||
      typeof check.status !== 'string'
    ) {
      throw new JournalError(file, number, 'a check event without a check object (id, status)');
    }
  }
  return event;
}

// The sessions of `file` in the order they started. With `keepEvents`
// false, each session's `events` stays empty: what clientChecks() needs is
// how each session ended, not its traffic.
function readSessions(file, { keepEvents }) {
  const sessions = [];
  const open = new Map();  // pid -> its current session
  forEachLine(file, (bytes, number) => {
    const event = parseEvent(file, bytes, number);
    let session = open.get(event.pid);
    if (event.event === 'start' || session === undefined) {
      session = { journal: file, pid: event.pid, era: undefined, events: [], end: null, incomplete: false };
      open.set(event.pid, session);
      sessions.push(session);
    }
    if (keepEvents) session.events.push(event);
    switch (event.event) {
      case 'start':
        if (typeof event.era === 'string') session.era = event.era;
        break;
      case 'exit':
        session.end = event;
        break;
      case 'signal':
        // An ignored signal (start:ignore-sigterm) does not end the process.
        if (event.ignored !== true) session.end = event;
        break;
      case 'lost':
        session.incomplete = true;
        break;
      default:
        break;
    }
  });
  return sessions;
}

/**
 * The sessions of a journal, in the order they started, each with its
 * events in the order they were written. Throws a JournalError that names
 * the file and the line when a line is not an event.
 */
function readJournal(file) {
  return readSessions(file, { keepEvents: true });
}

module.exports = { JournalError, readJournal, readSessions };
