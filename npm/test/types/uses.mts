// Compiled by .ci/npm in a project with the package installed: its types as
// an ES module sees them.
import {
  assertClientChecks,
  clientChecks,
  faultsServerPath,
  JournalError,
  readJournal,
  reportPath,
  serverPath,
} from 'pellory-vantix';
import type { Check, CheckStatus, JournalEvent, JournalSession, SessionChecks } from 'pellory-vantix';

export const server: string = serverPath();
export const faults: string = faultsServerPath();
export const report: string = reportPath();
// @ts-expect-error: the exports are functions that return paths, not paths.
export const notAPath: string = serverPath;

// Every event narrows on `event` to its own members.
export function describe(event: JournalEvent): string {
  switch (event.event) {
    case 'start':
      return `${event.program} ${event.version} ${event.era} ${event.args.join(' ')}`;
    case 'read':
      return `${event.n} ${'line' in event ? event.line : event.base64} ${event.crlf ?? ''}`;
    case 'write':
      return `${event.line ?? event.base64} ${(event.faults ?? []).join()} ${event.bytes ?? ''}`;
    case 'fault':
      return `${event.fault} ${event.action} ${event.message ?? event.at}`;
    case 'stderr':
      return String(event.bytes);
    case 'eof':
      return event.cause ?? '';
    case 'signal':
      return `${event.signal} ${event.ignored === true}`;
    case 'exit':
      return String(event.status);
    case 'lost':
      return String(event.events);
    case 'check':
      return `${event.check.id} ${event.check.status}`;
    default: {
      const never: never = event;
      return never;
    }
  }
}

export const sessions: JournalSession[] = readJournal('journal.ndjson');
export const pids: number[] = sessions.map((s) => s.pid);
export const killed: boolean = sessions[0].end === null;
export const checks: SessionChecks[] = clientChecks('journal.ndjson', { report: '/usr/bin/pellory_vantix_report' });
export const first: Check = checks[0].checks[0];
export const status: CheckStatus = first.status;
export const reason: string | undefined = first.details.reason;
assertClientChecks('journal.ndjson', { allow: ['answers-ping', 'a-check-of-a-later-release'], strict: true });
// @ts-expect-error: a status is one of five words.
export const badStatus: CheckStatus = 'PASSED';
// @ts-expect-error: allow is a list of ids.
assertClientChecks('journal.ndjson', { allow: 'answers-ping' });
export const isJournalError = (error: unknown): number | undefined =>
  error instanceof JournalError ? error.line : undefined;
