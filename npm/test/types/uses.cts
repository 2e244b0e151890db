// Compiled by .ci/npm in a project with the package installed: its types as
// a CommonJS module sees them.
import pelloryVantix = require('pellory-vantix');

export const server: string = pelloryVantix.serverPath();
export const faults: string = pelloryVantix.faultsServerPath();
export const report: string = pelloryVantix.reportPath();
// @ts-expect-error: the exports are functions that return paths, not paths.
export const notAPath: string = pelloryVantix.serverPath;

export const sessions: pelloryVantix.JournalSession[] = pelloryVantix.readJournal('journal.ndjson');
export const era: pelloryVantix.Era | undefined = sessions[0].era;
export const end: 'exit' | 'signal' | undefined = sessions[0].end?.event;
export const checks: pelloryVantix.SessionChecks[] = pelloryVantix.clientChecks('journal.ndjson');
export const ids: pelloryVantix.CheckId[] = checks.flatMap((s) => s.checks.map((c) => c.id));
pelloryVantix.assertClientChecks('journal.ndjson', { allow: ['answers-ping'] });
// @ts-expect-error: strict is a boolean.
pelloryVantix.assertClientChecks('journal.ndjson', { strict: 'yes' });
