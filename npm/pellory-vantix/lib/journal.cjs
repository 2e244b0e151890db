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
// line feed at its end.
//
// The last line of a journal may have no line feed. If it is a whole event
// (it passes exactly the checks every other line passes), it is read as one.
// Otherwise it is what a process killed in the middle of writing its events
// leaves (Linux stops a write to a regular file between pages, and a client
// may send SIGKILL right after closing the companion's input): that event
// is lost. The line is dropped, and when its start reads
// `{"t":<anything without a comma>,"pid":<digits>,` the session that pid
// currently has is marked incomplete, as a `lost` event marks it; when the
// pid cannot be read so, every session without a recorded end (no exit
// event, no ending signal event) is.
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

// Calls `onLine(bytes, number)` for every line of `file` that ends with a
// line feed, without it, numbered from 1, then `onCutLine(bytes, number)`
// for a last line without one. Throws a JournalError when the file cannot
// be read.
function forEachLine(file, onLine, onCutLine) {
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
    if (carried.length > 0) onCutLine(Buffer.concat(carried), number + 1);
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

// The start of a cut last line that still names its process: the pid's
// digits followed by a comma, so that a pid cut in its middle is not taken
// for a shorter one. Past 19 digits it is no pid, as pellory_vantix_report
// reads it. Matched on the bytes read as Latin-1, one character a byte.
const CUT_LINE_PID = /^\{"t":[^,]*,"pid":([0-9]{1,19}),/;

// The sessions of `file` in the order they started. With `keepEvents`
// false, each session's `events` stays empty: what clientChecks() needs is
// how each session ended, not its traffic.
function readSessions(file, { keepEvents }) {
  const sessions = [];
  const open = new Map();  // pid -> its current session
  const record = (event) => {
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
  };
  const cutShort = (bytes, number) => {
    let event;
    try {
      event = parseEvent(file, bytes, number);
    } catch (error) {
      if (!(error instanceof JournalError)) throw error;
    }
    if (event !== undefined) {
      record(event);
      return;
    }
    // The process was killed while writing this event: it is lost.
    const named = CUT_LINE_PID.exec(bytes.toString('latin1'));
    if (named !== null) {
      const session = open.get(Number(named[1]));
      if (session !== undefined) session.incomplete = true;
    } else {
      for (const session of sessions) if (session.end === null) session.incomplete = true;
    }
  };
  forEachLine(file, (bytes, number) => record(parseEvent(file, bytes, number)), cutShort);
  return sessions;
}

/**
 * The sessions of a journal, in the order they started, each with its
 * events in the order they were written. Throws a JournalError that names
 * the file and the line when a line is not an event; a last line cut short
 * by the writer's death is dropped and its session marked incomplete.
 */
function readJournal(file) {
  return readSessions(file, { keepEvents: true });
}

module.exports = { JournalError, readJournal, readSessions };
