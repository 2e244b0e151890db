// The era suite's part of the client atlas's "Era negotiation" section: the
// cases of era_cases.mjs as era.test.mjs checks them through the clients that
// negotiate eras, in detail (the processes each started, what each was sent,
// the era it landed in). atlas_doc.mjs prints it into docs/atlas.md after the
// section's matrix, so the document says only what a test has checked.
import { readFileSync } from 'node:fs';
import {
  CALL_TIMEOUT_MS,
  CASES,
  CLIENTS,
  PROBE_TIMEOUT_MS,
  describeCell,
  describeFault,
} from './era_cases.mjs';

const cell = (text) => text.replaceAll('|', '\\|');

// The versions the suite pins, read from the lock file beside this script.
const LOCK = JSON.parse(readFileSync(new URL('./package-lock.json', import.meta.url), 'utf8'));
const versionOf = (name) => LOCK.packages[`node_modules/${name}`].version;

// The subsection's lines.
export function eraDetail() {
  const clientNames = Object.keys(CLIENTS);
  const findings = CASES.filter((testCase) => testCase.finding !== undefined);
  return [
    '### The negotiating clients in detail',
    '',
    'From the cases `tests/interop/era.test.mjs` runs',
    `against \`@modelcontextprotocol/client\` ${versionOf('@modelcontextprotocol/client')} with`,
    `\`versionNegotiation: { mode: 'auto', probe: { timeoutMs: ${PROBE_TIMEOUT_MS} } }\` over its`,
    `\`StdioClientTransport\`, \`@ai-sdk/mcp\` ${versionOf('@ai-sdk/mcp')} (\`createMCPClient\` over`,
    `its \`StdioMCPTransport\`, whose probe timeout is a fixed ${PROBE_TIMEOUT_MS / 1000} s) and, on the`,
    `rows without a fault, \`@modelcontextprotocol/sdk\` ${versionOf('@modelcontextprotocol/sdk')},`,
    'which speaks only the legacy era. Each cell is one connect, then `tools/list` and a call of',
    `the echo tool (each with a ${CALL_TIMEOUT_MS / 1000} s timeout), then \`close()\`.`,
    '',
    'A cell gives the era the client landed in (as its API reports it and as its requests show:',
    '`initialize`, or the protocol version in every request\'s `_meta`) or the error its connect',
    'failed with; the connect time, by the timer it waited out (prompt: none, well under 1 s on',
    'an idle two-core machine; or the probe timeout; or the server\'s delay); the processes it',
    'started, each with the',
    'requests it was sent besides the calls, in the order they started (‖ between processes, - for',
    'none); the calls; how the session ended.',
    '',
    `| Fault | Simulates | ${clientNames.map((name) => CLIENTS[name]).join(' | ')} |`,
    `|---|---|${clientNames.map(() => '---').join('|')}|`,
    ...CASES.map((testCase) =>
      [
        '',
        describeFault(testCase),
        testCase.simulates,
        ...clientNames.map((name) =>
          testCase.expect[name] === undefined ? '-' : describeCell(testCase.expect[name])),
        '',
      ]
        .map((text) => cell(text))
        .join(' | ')
        .trim(),
    ),
    '',
    'Findings of the era suite:',
    '',
    ...findings.map((testCase) => `- ${describeFault(testCase)}: ${testCase.finding}.`),
  ];
}
