// End to end: the official MCP TypeScript SDK client drives the real
// pellory_vantix_faults --journal, and the package reads the journal back:
// its events, and the client checks as the real report decides them.
//
// Needs VANTIX_FAULTS_SERVER and VANTIX_REPORT (the built executables) and
// VANTIX_SDK_PROJECT, a directory where @modelcontextprotocol/sdk is
// installed (the interop suite's: .ci/npm runs `npm ci` in a copy of
// tests/interop); skipped, saying which is missing, without them.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { assertClientChecks, clientChecks, readJournal } from '../pellory-vantix/index.mjs';
import { DEADLINE_MS, FAULTS_SERVER, REPORT, scratch } from './journal_fixtures.mjs';

const SDK_PROJECT = process.env.VANTIX_SDK_PROJECT;
const missing = [
  [FAULTS_SERVER, 'VANTIX_FAULTS_SERVER'],
  [REPORT, 'VANTIX_REPORT'],
  [SDK_PROJECT, 'VANTIX_SDK_PROJECT'],
].filter(([value]) => !value).map(([, name]) => name);
const skip = missing.length > 0 ? `${missing.join(', ')} not set` : false;

let sdk;
let files;
before(() => {
  if (skip) return;
  const sdkRequire = createRequire(path.join(path.resolve(SDK_PROJECT), 'package.json'));
  sdk = {
    ...sdkRequire('@modelcontextprotocol/sdk/client/index.js'),
    ...sdkRequire('@modelcontextprotocol/sdk/client/stdio.js'),
  };
  files = scratch();
});
after(() => files?.remove());

// Rejects when `promise` has not settled within DEADLINE_MS.
function withinDeadline(promise, what) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: still pending after ${DEADLINE_MS} ms`)), DEADLINE_MS);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// A connected SDK client of the companion started with `args`, writing its
// journal to a file of its own (%p: the process id); `journal()` names it.
async function connect(name, args) {
  const transport = new sdk.StdioClientTransport({
    command: FAULTS_SERVER,
    args: ['--journal', path.join(files.root, `${name}-%p.ndjson`), ...args],
    stderr: 'ignore',
  });
  const closed = new Promise((resolve) => {
    transport.onclose = resolve;
  });
  const client = new sdk.Client({ name: 'pellory-vantix-npm-test', version: '0.0.0' });
  await withinDeadline(client.connect(transport), `${name}: connect`);
  const pid = transport.pid;
  return { client, transport, closed, pid, journal: () => path.join(files.root, `${name}-${pid}.ndjson`) };
}

function statusOf(session, id) {
  return session.checks.find((c) => c.id === id)?.status;
}

describe('the SDK client against the companion, its journal read back', { skip }, () => {
  // The ping comes before the initialize reply, long before the close: a
  // ping that comes with the last reply can still be unanswered when the
  // client closes (the SDK client drops the answer then: "Not connected").
  test('a ping fault: the client answers it, closes its end, and every check holds', async () => {
    const { client, journal, pid } = await connect('ping', ['initialize:ping']);
    const result = await withinDeadline(client.callTool({ name: 'echo', arguments: { text: 'hi' } }), 'tools/call');
    assert.deepEqual(result.content, [{ type: 'text', text: 'hi' }]);
    await withinDeadline(client.close(), 'close');

    const [only, ...others] = readJournal(journal());
    assert.deepEqual(others, []);
    assert.equal(only.pid, pid);
    assert.equal(only.era, 'legacy');
    assert.deepEqual(only.end && [only.end.event, only.end.status], ['exit', 0]);
    const kinds = only.events.map((e) => e.event);
    for (const kind of ['start', 'read', 'write', 'fault', 'check', 'eof', 'exit']) assert.ok(kinds.includes(kind), kind);
    // The ping as written, and the client's answer as read.
    const ping = only.events.find((e) => e.event === 'write' && JSON.parse(e.line).method === 'ping');
    assert.deepEqual(ping.faults, ['initialize:ping']);
    const { id } = JSON.parse(ping.line);
    assert.ok(only.events.some((e) => e.event === 'read' && e.line !== undefined && JSON.parse(e.line).id === id && 'result' in JSON.parse(e.line)));

    const [checked] = clientChecks(journal(), { report: REPORT });
    assert.equal(statusOf(checked, 'answers-ping'), 'SUCCESS');
    assert.equal(statusOf(checked, 'shutdown'), 'SUCCESS');
    assertClientChecks(journal(), { report: REPORT });
  });

  test('a dropped call: the client times out and cancels it', async () => {
    const { client, journal } = await connect('drop', ['tools/call:drop']);
    await assert.rejects(
      withinDeadline(client.callTool({ name: 'echo', arguments: { text: 'lost' } }, undefined, { timeout: 200 }), 'tools/call'),
      /timed out/i,
    );
    await withinDeadline(client.close(), 'close');
    const [checked] = clientChecks(journal(), { report: REPORT });
    assert.equal(statusOf(checked, 'cancel-valid'), 'SUCCESS');
    assert.equal(statusOf(checked, 'cancel-on-timeout'), 'SUCCESS');
    assertClientChecks(journal(), { report: REPORT });
  });

  test('the companion killed (SIGKILL) with its input open: read back as the report does', async (t) => {
    const { client, closed, journal, pid } = await connect('killed', []);
    t.after(() => client.close());
    await withinDeadline(client.listTools(), 'tools/list');
    process.kill(pid, 'SIGKILL');
    await withinDeadline(closed, 'the end of the killed companion');

    const [session] = readJournal(journal());
    assert.equal(session.end, null);
    // Everything up to the kill: the last request read and its reply written.
    const lastRead = session.events.findLastIndex((e) => e.event === 'read');
    assert.equal(JSON.parse(session.events[lastRead].line).method, 'tools/list');
    assert.ok(session.events.slice(lastRead).some((e) => e.event === 'write' && JSON.parse(e.line).result?.tools));
    const [checked] = clientChecks(journal(), { report: REPORT });
    const shutdown = checked.checks.find((c) => c.id === 'shutdown');
    assert.equal(shutdown.status, 'WARNING');
    assert.match(shutdown.errorMessage, /^killed while standard input was still open/);
    assert.ok(checked.checks.some((c) => c.status === 'SKIPPED' && /killed before the session ended/.test(c.details.reason)));
    // Only a WARNING: it passes, unless strict.
    assertClientChecks(journal(), { report: REPORT });
    assert.throws(() => assertClientChecks(journal(), { report: REPORT, strict: true }), /WARNING shutdown/);
  });
});
