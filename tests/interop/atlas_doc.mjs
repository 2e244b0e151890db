// Prints the client atlas, docs/atlas.md, and its summary in the README
// (between the atlas markers), from the cases (atlas_cases.mjs), what each
// client was seen to do in them (atlas_observed/<client>.json, which
// atlas.test.mjs checks on every run) and the findings (atlas_findings.mjs,
// each checked here against the observations).
//
//   node atlas_doc.mjs                   prints docs/atlas.md
//   node atlas_doc.mjs --check PROJECT   exits 1 unless PROJECT's docs/atlas.md
//                                        and README summary are what it prints
//   node atlas_doc.mjs --write PROJECT   writes them
//
// VANTIX_ATLAS_OBSERVED names the observation folder (default:
// atlas_observed/ beside this file). Imports no client library.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { argv, exit, stderr, stdout } from 'node:process';
import { fileURLToPath } from 'node:url';
import { AMPLE_MS, BOUND_MS, CASES, PROBE_BOUND_MS, CHECKS, CLIENTS, HANG_MS, NOT_RUN, caseKey, notRunFor, stepOf } from './atlas_cases.mjs';
import { FINDINGS } from './atlas_findings.mjs';
import { eraDetail } from './era_table.mjs';
import { lockedVersion } from './atlas_versions.mjs';

const OBSERVED_DIR =
  process.env.VANTIX_ATLAS_OBSERVED ?? fileURLToPath(new URL('./atlas_observed/', import.meta.url));
const LOCK = JSON.parse(readFileSync(new URL('./package-lock.json', import.meta.url), 'utf8'));
const BEGIN = '<!-- atlas:begin -->';
const END = '<!-- atlas:end -->';
const BASELINE = caseKey(CASES[0]);

const observed = Object.fromEntries(
  CLIENTS.map(({ id }) => [id, JSON.parse(readFileSync(join(OBSERVED_DIR, `${id}.json`), 'utf8'))]),
);
// How a client's package is named in the document: its name and the version
// its lock file pins (atlas_versions.mjs), and the registry when it is not npm.
const REGISTRY_NAMES = { pypi: 'PyPI', crates: 'crates.io', go: 'the Go module proxy', maven: 'Maven Central' };
const packageOf = (client) => {
  const registry = REGISTRY_NAMES[client.registry];
  return `\`${client.package}\` ${lockedVersion(client) ?? '(not locked)'}${registry ? ` from ${registry}` : ''}`;
};

// ---- The observations, as the findings read them ---------------------------

// A case not run for a client (notRunFor) reads as such in every cell.
function notRunObservation(testCase) {
  return {
    steps: testCase.steps.map((step) => ({ call: stepOf(step).call, outcome: NOT_RUN })),
    connect: '-',
    close: '-',
    checks: {},
    processes: [],
    reports: [],
    sent: [],
    answers: [],
  };
}

function observation(client, key) {
  const testCase = CASES.find((candidate) => caseKey(candidate) === key);
  if (testCase !== undefined && notRunFor(CLIENTS.find(({ id }) => id === client), testCase) !== undefined) {
    return notRunObservation(testCase);
  }
  const found = observed[client]?.[key];
  if (found === undefined) throw new Error(`no observation of ${client} in case ${key}`);
  return found;
}
const atlas = {
  clients: CLIENTS.map(({ id }) => id),
  observation,
  step: (client, key, index) => observation(client, key).steps[index]?.outcome ?? '',
  reports: (client, key) => observation(client, key).reports,
  processes: (client, key) => observation(client, key).processes,
  // The status of a client check in a case (undefined: not exercised).
  check: (client, key, id) => checkStatus(observation(client, key), id),
};

// ---- What the client sent: the checks of the journal -------------------------

const STATUS_WORDS = { FAILURE: 'broken', WARNING: 'warned', INFO: 'noted', SUCCESS: 'kept' };
function checkStatus(seen, id) {
  for (const [status, ids] of Object.entries(seen.checks ?? {})) {
    if (ids.split(' ').includes(id)) return status;
  }
  return undefined;
}

// The checks a case's journals did not find kept: "broken answers-ping", ...
function describeChecks(seen) {
  const parts = [];
  for (const status of ['FAILURE', 'WARNING', 'INFO']) {
    const ids = seen.checks?.[status];
    if (ids) parts.push(`${STATUS_WORDS[status]} ${ids.split(' ').map(code).join(', ')}`);
  }
  return parts.length ? parts.join('; ') : '-';
}

// The case names of a report card cell: the first few, then how many more.
function someCases(keys, most = 3) {
  const named = keys.slice(0, most).map(code).join(', ');
  return keys.length > most ? `${named} and ${keys.length - most} more` : named;
}

// How a client fared with one check across every case.
function reportCardCell(client, id) {
  const byStatus = { FAILURE: [], WARNING: [], INFO: [], SUCCESS: [] };
  for (const testCase of CASES) {
    const status = checkStatus(observation(client, caseKey(testCase)), id);
    if (status !== undefined) byStatus[status].push(caseKey(testCase));
  }
  const exercised = Object.values(byStatus).reduce((sum, keys) => sum + keys.length, 0);
  if (exercised === 0) return 'not exercised';
  const parts = [];
  for (const status of ['FAILURE', 'WARNING', 'INFO']) {
    const keys = byStatus[status];
    if (keys.length === 0) continue;
    const word = status === 'FAILURE' ? '**broken**' : STATUS_WORDS[status];
    parts.push(`${word} in ${keys.length} of ${exercised}: ${someCases(keys)}`);
  }
  return parts.length ? parts.join('; ') : `kept (${exercised} case${exercised === 1 ? '' : 's'})`;
}

function reportCard() {
  return [
    `| Check | Rule | ${CLIENTS.map(({ title }) => title).join(' | ')} |`,
    `|---|---|${CLIENTS.map(() => '---').join('|')}|`,
    ...CHECKS.map(
      ([id, rule]) => `| \`${id}\` | ${cell(rule)} | ${CLIENTS.map((client) => cell(reportCardCell(client.id, id))).join(' | ')} |`,
    ),
  ];
}

// ---- Cells -------------------------------------------------------------------

const cell = (text) => String(text).replaceAll('|', '\\|').replaceAll('\n', ' ');
const code = (text) => `\`${text.replaceAll('`', "'")}\``;
const faultOf = (testCase) =>
  (testCase.args.length ? testCase.args.map(code).join(' ') : 'none') +
  (testCase.stderr === 'undrained' ? ' (stderr piped, never read)' : '');

// One word for what a call did.
function verdict(outcome) {
  if (outcome === NOT_RUN) return NOT_RUN;
  if (outcome.startsWith('still pending')) return 'hangs';
  if (outcome.startsWith('not made')) return '-';
  if (outcome.startsWith('throws')) return /timed out|TimeoutError/.test(outcome) ? 'times out' : 'throws';
  if (outcome.includes('no tools')) return 'ok, no tools';
  if (outcome.includes('isError')) return 'isError';
  return 'ok';
}

// What a client reports that it does not report for a well-behaved server.
function newReports(client, key) {
  const baseline = new Set(observation(client, BASELINE).reports);
  return observation(client, key).reports.filter((report) => !baseline.has(report));
}

// The matrix cell: the calls' verdicts, and what stands out.
function matrixCell(client, testCase) {
  const key = caseKey(testCase);
  const seen = observation(client, key);
  const verdicts = seen.steps.map(({ outcome }, index) => {
    const word = verdict(outcome);
    if (word === 'hangs') return '**hangs**';
    if (word === 'throws') {
      // Throws where most clients do not.
      const others = CLIENTS.filter(({ id }) => id !== client).map(({ id }) => verdict(atlas.step(id, key, index)));
      if (others.filter((other) => other !== 'throws').length > others.length / 2) return '**throws**';
    }
    return word;
  });
  const notes = [];
  const lost = seen.steps.some(
    ({ outcome }) => ['hangs', 'times out'].includes(verdict(outcome)) && !/, then ok/.test(outcome),
  );
  // A report that only repeats how a call failed says nothing of the reply.
  const failures = seen.steps.flatMap(({ outcome }) => [...outcome.matchAll(/throws \S+(?: -?\d+)? "(.{1,12})/g)].map((m) => m[1]));
  const toldOfReply = newReports(client, key).some((report) => !failures.some((failure) => report.includes(failure)));
  if (lost && !testCase.silent) notes.push(toldOfReply ? 'reply lost, reported' : '**reply lost silently**');
  if (seen.processes.includes('left running')) notes.push('**server left running**');
  if (seen.close.startsWith('still pending')) notes.push('**close() hangs**');
  const usual = observation(client, BASELINE).processes.length;
  if (seen.processes.length !== usual) notes.push(`${seen.processes.length} processes`);
  return [verdicts.join(', '), ...notes].join('; ');
}

function describeStepsOf(seen, testCase) {
  return seen.steps
    .map(({ call, outcome }, index) => {
      const hung = stepOf(testCase.steps[index]).hangs ? ' (short wait)' : '';
      return `\`${call}()\`${hung} ${outcome}`;
    })
    .join('; ');
}

function describeSide(client, testCase) {
  const key = caseKey(testCase);
  const seen = observation(client, key);
  const parts = key === BASELINE ? [...seen.reports] : newReports(client, key);
  for (const answer of seen.answers) parts.push(`answers the server's request: ${code(answer)}`);
  return parts.length ? parts.map(cell).join('; ') : '-';
}

// The methods the client sent, beyond what it sends to a well-behaved
// server (all of them in the first row).
function describeSent(client, testCase) {
  const key = caseKey(testCase);
  const sent = observation(client, key).sent;
  const usual = new Set(key === BASELINE ? [] : observation(client, BASELINE).sent);
  const more = sent.filter((method) => !usual.has(method));
  return more.length ? more.map(code).join(', ') : '-';
}

function describeEnd(seen) {
  if (seen.processes.length === 0) return '-';
  const count = seen.processes.length === 1 ? '1 process' : `${seen.processes.length} processes`;
  return `${count}: ${seen.processes.join(', ')}`;
}

// ---- The document ------------------------------------------------------------

function clientHeading(client) {
  return `${client.title}: ${packageOf(client)}`;
}

// The packages of the lock that ask for a newer Node than 20 in `engines`.
function packagesAskingNewerNode() {
  const node20 = [20, 99, 99];
  const satisfiedBy = (range, [major, minor, patch]) =>
    range.split('||').some((part) => {
      const match = /^\s*(>=|\^)?\s*v?(\d+)(?:\.(\d+))?(?:\.(\d+))?\s*$/.exec(part);
      if (match === null) return true; // a form not read here: not counted against Node 20
      const [want, wantMinor = 0, wantPatch = 0] = [Number(match[2]), Number(match[3] ?? 0), Number(match[4] ?? 0)];
      const atLeast = (version, wanted) => {
        for (let i = 0; i < 3; i += 1) if (version[i] !== wanted[i]) return version[i] > wanted[i];
        return true;
      };
      const version = [major, minor, patch];
      const wanted = [want, wantMinor, wantPatch];
      if (match[1] === '>=') return atLeast(version, wanted);
      return major === want && atLeast(version, wanted);
    });
  const found = new Map();
  for (const [path, entry] of Object.entries(LOCK.packages)) {
    const range = entry.engines?.node;
    if (path === '' || range === undefined || satisfiedBy(range, node20)) continue;
    found.set(`${path.replace(/.*node_modules\//, '')} ${entry.version}`, range);
  }
  return [...found].sort(([a], [b]) => a.localeCompare(b));
}

function checkedFindings() {
  const failures = [];
  for (const finding of FINDINGS) {
    for (const key of finding.cases) {
      if (!CASES.some((testCase) => caseKey(testCase) === key)) failures.push(`"${finding.title}": no case ${key}`);
    }
    let holds = false;
    try {
      holds = finding.holds(atlas);
    } catch (error) {
      failures.push(`"${finding.title}": ${error.message}`);
      continue;
    }
    if (!holds) failures.push(`"${finding.title}" no longer holds for the recorded observations`);
  }
  return failures;
}

// The matrix of one section: a row per case, a column per client.
function matrix(section) {
  return [
    `| Fault | Provokes | ${CLIENTS.map(({ title }) => title).join(' | ')} |`,
    `|---|---|${CLIENTS.map(() => '---').join('|')}|`,
    ...CASES.filter((testCase) => testCase.section === section).map(
      (testCase) =>
        `| ${cell(faultOf(testCase))} | ${cell(testCase.provokes)} | ${CLIENTS.map(({ id }) => cell(matrixCell(id, testCase))).join(' | ')} |`,
    ),
  ];
}

// The table of one client: a row per case.
function clientTable(client) {
  const lines = [
    `### ${clientHeading(client)}`,
    '',
    `Driven through ${client.api}; request timeout given: ${client.timeout}.`,
    '',
    '| Group | Fault | Calls, in order | Also reported | Also sent | Checks not kept | Server processes, and how each ended | connect; close() |',
    '|---|---|---|---|---|---|---|---|',
  ];
  for (const testCase of CASES) {
    const seen = observation(client.id, caseKey(testCase));
    lines.push(
      `| ${testCase.group} | ${cell(faultOf(testCase))} | ${cell(describeStepsOf(seen, testCase))} | ${describeSide(client.id, testCase)} | ${cell(describeSent(client.id, testCase))} | ${cell(describeChecks(seen))} | ${cell(describeEnd(seen))} | ${cell(`${seen.connect ?? '-'}; ${seen.close}`)} |`,
    );
  }
  return [...lines, ''];
}

const caseName = (key) => code(key);

export function atlasDocument() {
  const lines = [];
  const push = (...more) => lines.push(...more);
  push(
    '# The client atlas',
    '',
    '<!-- Generated by tests/interop/atlas_doc.mjs from tests/interop/atlas_cases.mjs, the',
    '     observations in tests/interop/atlas_observed/ and tests/interop/atlas_findings.mjs.',
    '     Do not edit: see CONTRIBUTING.md, "Adding a test case". -->',
    '',
    'What the MCP client libraries people use do when a server misbehaves. Each row is one run of',
    '`pellory_vantix_faults` with the faults shown, which each client below went through, driven',
    'by its own public API as its users drive it, on Linux. CI runs every row through every client',
    'and fails when a client does anything else than what is written here.',
    '',
    '| Client | Package | Driven through | Request timeout given |',
    '|---|---|---|---|',
    ...CLIENTS.map(
      (client) =>
        `| ${client.title} | ${packageOf(client)} | ${cell(client.api)} | ${cell(client.timeout)} |`,
    ),
    '',
    'How a case runs: the client is made and its calls are made in order (`connect()` stands for what',
    'the client\'s users do to get going: `client.connect()`, `createMCPClient()`, the first',
    '`getTools()` or `listTools()`; `callTool()` calls the `echo` tool with `{ text: "hello" }`;',
    '`listTools()` lists the tools again). A call marked *short wait* is one some client is',
    `expected to hang on: the official clients get \`{ timeout: ${HANG_MS} }\` for it, and the case gives up`,
    `on it when it is still pending after ${BOUND_MS} ms ("still pending"; a connect whose era probe goes`,
    `unanswered gets ${PROBE_BOUND_MS} ms, time to give up on the probe and start again), noting whether it settles by the`,
    `end of the case. Other calls get ${AMPLE_MS / 1000} s. Then the case waits for the session to be quiet,`,
    'closes the client, waits for every server process the client started to end, and kills what is',
    'left ("left running"). Standard error is piped and read with the official clients and ignored',
    'with the others (their APIs give no stream to read before connecting), except in the rows that',
    'pipe it and never read it. Durations are bucketed: under 1 s, 1 to 3 s, 3 to 6 s, 6 s or more.',
    'Left out, as it depends on the speed of the machine: the AI SDK reporting, as a response to an',
    'unknown id, the answer to its era probe when that answer came after the 1 s it waits for it.',
    '',
    'The clients of other languages (the Python SDK and FastMCP from PyPI, the Rust SDK from',
    'crates.io) run at the versions their lock files pin (`tests/interop/sdk_drivers/requirements.txt`,',
    '`tests/interop/sdk_drivers/rust_rmcp/Cargo.lock`), each driven by a small program of its language',
    '(`tests/interop/sdk_drivers/`) that the atlas tells what to call. Their server processes are',
    "started by the library out of the atlas's sight: for these columns what the client sent is what",
    'the server read (its journal), and a process that ended with neither an exit nor a signal in its',
    'journal is recorded as ended by SIGKILL. How a server process of these columns ended is recorded',
    'without when (the atlas polls for it, and the moment is a race of the polling). The Python SDK and',
    'FastMCP close by leaving their `async with` (a `connect()` still pending when the case closes is',
    'cancelled, as a caller gives up on it); the Rust SDK closes with `RunningService::close` (a',
    '`connect()` still pending is dropped, and with it the transport, which kills the server). These',
    'libraries read the 10 MiB reply line in seconds on an idle machine and in more than the 20 s a call',
    'is given on a busy one: that row is not run for them. Where the Rust SDK\'s handshake fails, it',
    "closes the server's input and kills it in the same moment, and where a server ignores SIGTERM",
    "its 6 s escalation ends as the case stops waiting for `close()`: whether the server exits first is",
    'a race there, so CI compares what the calls did, not how the process ended (as for the Python',
    "SDK where it tears a session down by cancellation, `initialize:drop`, or after its reader failed,",
    '`tools/call:bad-utf8`).',
    '',
    'The Go SDKs (`go-sdk`, `mcp-go`) are the module versions above, pinned by the `go.sum` of',
    'their drivers (`tests/interop/sdk_drivers/go`, one module, a program for each), built on the',
    "host and followed through the companion's journals as the Python and Rust columns are. Each",
    "call is bounded by its context's deadline, as Go callers bound a call. Both end the server as",
    'their own `Close()` does: its input closed, then SIGTERM and SIGKILL (go-sdk waits 5 s before',
    'each, mcp-go 2 s, then 3 s). go-sdk sends the `notifications/cancelled` of a request it gave',
    'up on off the caller\'s path: where its connect is given up on (`initialize:drop`, the',
    '`server/discover` drops), the close that follows races it, so CI compares what the calls did',
    'there and how the process ended, not what was sent.',
    '',
    '## Findings',
    '',
  );
  for (const finding of FINDINGS) {
    push(`- **${finding.title}.** ${finding.text} Shown by ${finding.cases.map(caseName).join(', ')}.`);
  }
  push(
    '',
    '## Fault × client',
    '',
    'Each cell gives what the calls of the row did, in order: ok, isError (a result flagged as an',
    'error), times out (the client\'s own timeout), throws, **hangs** (still pending when the case',
    'gave up), `-` (no call could be made: no client, or no tool to call). **throws** marks a call that',
    'throws where most clients do not. "reply lost" marks a call that hung or timed out although the',
    'server answered it (in its faulty way), *silently* when the client reported nothing about it.',
    'The number of server processes is given where it differs from what the client starts for a',
    'well-behaved server (one, or two for the clients that probe the era first).',
    '',
    ...matrix('faults'),
    '',
    '## Era negotiation',
    '',
    'Every era and era fault of the companion (`--era legacy|modern|dual`; the same command lines as the',
    'recipes of docs/eras.md) through every client, as above: connect, then the calls',
    'the era suite makes (`tools/list`, then the echo tool). The clients that speak only the older',
    'era (official v1, and v2 in its default mode) show what such a client does against a server of',
    'the newer one.',
    '',
    ...matrix('eras'),
    '',
    ...eraDetail(),
    '',
    '## Client report card',
    '',
    'Every server process of every case above keeps a journal (`--journal`), whose client checks',
    '(read with the npm package\'s `clientChecks()`) judge what the client sent: a row per check, a',
    'column per client, and in each cell how the client fared in the cases that exercised the check',
    '(a check a case does not provoke is skipped there: `answers-ping` needs a server `ping`,',
    '`cancel-on-timeout` a request never answered). *broken* is a failed check, *warned* a warning,',
    '*noted* a fact worth knowing (a tool list not fetched again after `list_changed`); the first',
    'cases are named, all of them in the client\'s own table ("Checks not kept"). A case with',
    'several server processes counts the worst of them. The last four checks are judged only in',
    'sessions of the newer era.',
    '',
    ...reportCard(),
    '',
    '## The clients, row by row',
    '',
    'A table per client, a row per case. "Also reported" (callbacks, loggers, the console) and',
    '"Also sent" (the methods the client wrote to the server) leave out what the client reports and',
    'sends with a well-behaved server (the first row), so that only what the fault adds shows.',
    '"Checks not kept" are the client checks of the journal that failed (broken), warned or noted',
    'something in the case. A call marked *short wait* is one the case bounds (see above).',
    '',
  );
  for (const client of CLIENTS) push(...clientTable(client));
  const newer = packagesAskingNewerNode();
  push(
    '## Node versions',
    '',
    'The atlas runs on Node 20, which CI has. These packages of the locked tree ask for a newer',
    'Node in `engines`:',
    '',
    '| Package | `engines.node` |',
    '|---|---|',
    ...newer.map(([name, range]) => `| \`${name}\` | \`${range}\` |`),
    '',
    'On Node 20 that costs a warning per package from `npm ci` (`EBADENGINE`; npm does not enforce',
    '`engines` unless `engine-strict` is set) and nothing else: every row above ran on Node 20.',
    '',
  );
  return lines.join('\n');
}

export function readmeSummary() {
  return [
    BEGIN,
    `[docs/atlas.md](docs/atlas.md) runs every fault of the catalogue through the MCP client libraries`,
    `people use, each through its own API: ${CLIENTS.map(
      (client) => `${client.title} (${packageOf(client)})`,
    ).join(', ')}, and every era and era fault too. It has a table per client, a matrix fault × client, one era × client,`,
    'a report card of the rules of the protocol each client keeps in what it sends (read from the',
    "companion's journal), and these findings, each shown by a case:",
    '',
    ...FINDINGS.map((finding) => `- ${finding.title}.`),
    '',
    'CI checks that every client still does what the atlas says.',
    END,
  ].join('\n');
}

// ---- Check and write ---------------------------------------------------------

function blockSpan(text) {
  const begin = text.indexOf(BEGIN);
  const end = text.indexOf(END, begin);
  if (begin < 0 || end < 0) return undefined;
  return [begin, end + END.length];
}

function run(mode, project) {
  const failures = checkedFindings();
  if (failures.length) {
    stderr.write(`${failures.join('\n')}\nchange atlas_findings.mjs to say what the clients do now\n`);
    return 1;
  }
  const document = atlasDocument();
  const documentPath = join(project, 'docs', 'atlas.md');
  const readmePath = join(project, 'README.md');
  const readme = readFileSync(readmePath, 'utf8');
  const span = blockSpan(readme);
  if (span === undefined) {
    stderr.write(`${readmePath}: no ${BEGIN} ... ${END} block\n`);
    return 1;
  }
  const newReadme = readme.slice(0, span[0]) + readmeSummary() + readme.slice(span[1]);
  if (mode === '--write') {
    writeFileSync(documentPath, document);
    writeFileSync(readmePath, newReadme);
    return 0;
  }
  let current = '';
  try {
    current = readFileSync(documentPath, 'utf8');
  } catch {}
  const stale = [];
  if (current !== document) stale.push(documentPath);
  if (readme !== newReadme) stale.push(`${readmePath} (the atlas summary)`);
  if (stale.length === 0) return 0;
  stderr.write(`${stale.join(' and ')} differ from the cases and observations; run \`node tests/interop/atlas_doc.mjs --write .\`\n`);
  return 1;
}

if (argv[2] === '--check' || argv[2] === '--write') exit(run(argv[2], argv[3] ?? '.'));
else if (argv[1] === fileURLToPath(import.meta.url)) stdout.write(atlasDocument());
