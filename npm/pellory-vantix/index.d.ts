/**
 * Absolute path of the `pellory_vantix` executable for the platform node runs
 * on, from the optional dependency `@pellory-vantix/<platform>-<arch>`. Pass it
 * to your transport as the command to start the server without the launcher.
 *
 * @throws Error when the platform has no package, or its package is not
 *   installed (optional dependencies omitted); the message says which.
 */
export declare function serverPath(): string;

/**
 * Absolute path of the `pellory_vantix_faults` executable for the platform
 * node runs on, from the same package as {@link serverPath}.
 *
 * @throws Error as {@link serverPath}, and when the installed release holds
 *   no such executable.
 */
export declare function faultsServerPath(): string;

/**
 * Absolute path of the `pellory_vantix_report` executable for the platform
 * node runs on, from the same package as {@link serverPath}: the program
 * that {@link clientChecks} runs.
 *
 * @throws Error as {@link faultsServerPath}.
 */
export declare function reportPath(): string;

/**
 * Absolute path of the `pellory_vantix_conform` executable for the platform
 * node runs on: the runner that takes a client program through every
 * scenario (`npx pellory-vantix-conform -- node my-client.mjs`).
 *
 * @throws Error as {@link faultsServerPath}.
 */
export declare function conformPath(): string;

// ---- The journal ------------------------------------------------------------
// What `pellory_vantix_faults --journal PATH` writes: one event per line, in
// the order things happened (man pellory_vantix_faults, JOURNAL).

/** The members every event has. */
export interface JournalEventBase {
  /** Milliseconds since the process started (fractional). */
  t: number;
  /** The process that wrote the event. */
  pid: number;
}

/** A line as it was read or written: as text when it is valid UTF-8, else as base64. */
export type JournalLineText = { line: string; base64?: never } | { base64: string; line?: never };

/** The protocol era the companion speaks (`--era`). */
export type Era = 'legacy' | 'modern' | 'dual';

/** The first event of a session. */
export interface StartEvent extends JournalEventBase {
  event: 'start';
  program: string;
  version: string;
  era: Era;
  /** The command-line arguments after the program's name ("(not UTF-8)" for one that is not). */
  args: string[];
}

/** A line the client wrote, without its line end. */
export type ReadEvent = JournalEventBase &
  JournalLineText & {
    event: 'read';
    /** The line's number, from 1. */
    n: number;
    /** The line ended with CR LF. */
    crlf?: true;
    /** The last line, cut off by the end of input (no line feed). */
    unterminated?: true;
    /** Its bytes had arrived before the stub wrote the initialize reply. */
    beforeInitializeReply?: true;
  };

/** A line the stub wrote, without its line end. */
export type WriteEvent = JournalEventBase &
  JournalLineText & {
    event: 'write';
    crlf?: true;
    /** A reply cut short (no line feed). */
    unterminated?: true;
    /** A line over 16 MiB is recorded cut: its full length in bytes. */
    bytes?: number;
    cut?: true;
    /** The faults (as given on the command line) that shaped the line. */
    faults?: string[];
  };

/** A fault struck: at a message (its line number), or at the start or the end of input. */
export type FaultEvent = JournalEventBase & {
  event: 'fault';
  /** The fault's argument, such as `tools/call:ping`. */
  fault: string;
  /** Its action, such as `ping`. */
  action: string;
} & ({ message: number; at?: never } | { at: 'start' | 'eof'; message?: never });

/** Bytes about to be written on standard error. */
export interface StderrEvent extends JournalEventBase {
  event: 'stderr';
  bytes: number;
}

/** The input ended; `cause` when the stub ended it (a line that is not UTF-8). */
export interface EofEvent extends JournalEventBase {
  event: 'eof';
  cause?: string;
}

/** A termination signal arrived; the process then ends by it, unless it was ignored. */
export interface SignalEvent extends JournalEventBase {
  event: 'signal';
  /** `SIGTERM`, `SIGINT` or `SIGHUP`. */
  signal: string;
  /** Under the fault `start:ignore-sigterm`. */
  ignored?: true;
}

/** The process exits: nothing is recorded after it. */
export interface ExitEvent extends JournalEventBase {
  event: 'exit';
  status: number;
}

/** Events that could not be written (a full disk) before this one. */
export interface LostEvent extends JournalEventBase {
  event: 'lost';
  events: number;
}

/** One client check, decided. */
export interface CheckEvent extends JournalEventBase {
  event: 'check';
  check: Check;
}

export type JournalEvent =
  | StartEvent
  | ReadEvent
  | WriteEvent
  | FaultEvent
  | StderrEvent
  | EofEvent
  | SignalEvent
  | ExitEvent
  | LostEvent
  | CheckEvent;

// ---- The client checks ------------------------------------------------------

/**
 * The client checks (man pellory_vantix_faults, Client checks), 27 in all:
 * the 23 every session reports (the last three judge the server/discover
 * probe of a client that speaks both eras), and the four that only a session
 * with --era modern or dual reports.
 */
export type KnownCheckId =
  | 'initialize-first'
  | 'initialize-params'
  | 'initialized-sent'
  | 'no-requests-before-init-reply'
  | 'only-negotiated-capabilities'
  | 'jsonrpc-envelope'
  | 'request-id-unique'
  | 'notification-without-id'
  | 'response-to-request'
  | 'no-batch'
  | 'utf8'
  | 'framing'
  | 'answers-ping'
  | 'cancel-valid'
  | 'cancel-on-timeout'
  | 'progress-token-unique'
  | 'tools-refreshed'
  | 'version-disconnect'
  | 'tool-call-valid'
  | 'shutdown'
  | 'discover-first'
  | 'discover-names-version'
  | 'legacy-fallback'
  | 'modern-meta'
  | 'modern-version-offered'
  | 'discover-once'
  | 'no-initialize-after-modern';

/** A check's id: one of {@link KnownCheckId}, or one a later release adds. */
export type CheckId = KnownCheckId | (string & {});

export type CheckStatus = 'SUCCESS' | 'FAILURE' | 'WARNING' | 'SKIPPED' | 'INFO';

/** Where the rule a check decides is written down. */
export interface SpecReference {
  id: string;
  url: string;
}

/** A client check result, shaped as a conformance check object. */
export interface Check {
  id: CheckId;
  /** The same as `id`. */
  name: string;
  /** The rule, in one sentence. */
  description: string;
  status: CheckStatus;
  /** When it was decided, ISO 8601 in UTC. */
  timestamp: string;
  /** Where the rule is written down; a second entry where a later revision states it again. */
  specReferences: SpecReference[];
  /** The evidence: message numbers, ids, times; `reason` says why a check was SKIPPED. */
  details: { reason?: string; [member: string]: unknown };
  /** Why it failed or warned. */
  errorMessage?: string;
}

// ---- Reading journals -------------------------------------------------------

/** One process's run, as a journal holds it. */
export interface JournalSession {
  /** The journal's path, as given. */
  journal: string;
  pid: number;
  /** From the start event; undefined when the session has none. */
  era: Era | undefined;
  /** Its events, in the order they were written. */
  events: JournalEvent[];
  /**
   * The exit event, or the signal event by which the process ended; null when
   * neither was recorded: the process was killed (SIGKILL).
   */
  end: ExitEvent | SignalEvent | null;
  /**
   * Events of this session are missing: a lost event says some could not be
   * written, or the journal ends in a line cut short (no line feed, not a
   * whole event) that was this session's, or that names no pid while this
   * session has no recorded end.
   */
  incomplete: boolean;
}

/** One session's check results. */
export interface SessionChecks extends Omit<JournalSession, 'events'> {
  /** As `pellory_vantix_report --json` writes them, in the same order. */
  checks: Check[];
}

/** A journal that cannot be read, or a line of it that is not an event. */
export declare class JournalError extends Error {
  name: 'JournalError';
  /** The journal, as given. */
  file: string;
  /** The line, from 1; undefined when the file cannot be read at all. */
  line: number | undefined;
}

/**
 * The sessions of a journal that `pellory_vantix_faults --journal` wrote, in
 * the order they started, each with its events in order. A file written
 * without `%p` in its path may hold several processes' sessions.
 *
 * A last line without a line feed is read when it is a whole event. Otherwise
 * it is what a process killed while writing leaves: it is dropped, and the
 * session of the pid its start names (`{"t":...,"pid":N,`) is marked
 * `incomplete`, or every session without a recorded end when it names none.
 *
 * @throws JournalError (message `FILE:LINE: why`) when a line is not an
 *   event, as `pellory_vantix_report` refuses it.
 */
export declare function readJournal(path: string): JournalSession[];

export interface ClientChecksOptions {
  /** The `pellory_vantix_report` executable to run; {@link reportPath} by default. */
  report?: string;
}

/**
 * The client checks of every session in a journal, as `pellory_vantix_report`
 * decides them: the checks a session recorded, and for a session killed
 * without an exit event, those read back from the journal.
 *
 * @throws JournalError as {@link readJournal}; Error when the report cannot run.
 */
export declare function clientChecks(path: string, options?: ClientChecksOptions): SessionChecks[];

export interface AssertClientChecksOptions extends ClientChecksOptions {
  /** Check ids whose FAILURE (or WARNING, with `strict`) is accepted. */
  allow?: readonly CheckId[];
  /** Count a WARNING as a failure. */
  strict?: boolean;
}

/**
 * Asserts that no client check failed in the journal, nor any WARNING with
 * `strict`, but those whose id is in `allow`.
 *
 * @throws AssertionError (node:assert's) listing every failed check with its
 *   evidence, or saying that the journal holds no session.
 */
export declare function assertClientChecks(path: string, options?: AssertClientChecksOptions): void;
