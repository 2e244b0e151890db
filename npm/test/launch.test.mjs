// The launcher, `npx pellory-vantix`, run as installed over a stand-in server
// (see fake_install.mjs): what the stand-in gets and gives must be what it
// gets and gives when started directly, and the launcher must end as it ends.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { constants } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { FAKE_SERVER, PLATFORMS, fakeInstall } from './fake_install.mjs';

// Every wait on a child is bounded: a hang fails its test in seconds.
const DEADLINE_MS = 10_000;
const MAX_BUFFER = 8 << 20;
const HOST = `${process.platform}-${process.arch}`;
const skip = Object.hasOwn(PLATFORMS, HOST) && process.platform !== 'win32'
  ? false
  : `the stand-in server is a POSIX shell script, and ${HOST} must have a package`;

let install;
let launcher;
let server;
before(() => {
  if (skip) return;
  install = fakeInstall({ [HOST]: { pellory_vantix: FAKE_SERVER } });
  launcher = path.join(install.main, 'bin', 'pellory-vantix.js');
  server = path.join(install.platformPackage(HOST), 'bin', 'pellory_vantix');
});
after(() => install?.remove());

// Runs the stand-in through the launcher, or directly, and returns what
// spawnSync returns. `env` is the whole environment of the run.
function viaLauncher(args, { env = {}, input } = {}) {
  return spawnSync(process.execPath, [launcher, ...args], { env, input, timeout: DEADLINE_MS, maxBuffer: MAX_BUFFER });
}
function direct(args, { env = {}, input } = {}) {
  return spawnSync(server, args, { env, input, timeout: DEADLINE_MS, maxBuffer: MAX_BUFFER });
}

// The NUL-separated items of a buffer as strings.
function items(buffer) {
  const text = buffer.toString('utf8');
  return text === '' ? [] : text.slice(0, -1).split('\0');
}

describe('arguments, environment and streams pass through', { skip }, () => {
  const ARGUMENT_LISTS = [
    [],
    ['--fail'],
    ['with spaces', '', '  ', 'ü-ñ-ï-ç-ø-ð-é ✓ 日本 🙂'],
    ['--exit-after-list', '--', '-', '"quoted"', "it's", '$HOME', '*', 'a\\b', 'tab\there', 'line\nbreak'],
  ];
  for (const args of ARGUMENT_LISTS) {
    test(`arguments ${JSON.stringify(args)}`, () => {
      const env = { FAKE_ACTION: 'arguments' };
      const launched = viaLauncher(args, { env });
      assert.equal(launched.status, 0, launched.stderr.toString());
      assert.deepEqual(items(launched.stdout), args);
      assert.deepEqual(launched.stdout, direct(args, { env }).stdout);
    });
  }

  test('the environment, as it is, and nothing added', () => {
    const env = {
      FAKE_ACTION: 'environment',
      STUB_PREFIX: '[é] ',
      EMPTY: '',
      SPACES: ' a  b ',
      PATH: process.env.PATH,
    };
    const launched = viaLauncher([], { env });
    assert.equal(launched.status, 0, launched.stderr.toString());
    assert.deepEqual(items(launched.stdout).sort(), items(direct([], { env }).stdout).sort());
    assert.ok(items(launched.stdout).includes('STUB_PREFIX=[é] '));
  });

  test('standard input to standard output byte for byte, and standard error', () => {
    const input = Buffer.concat([
      Buffer.from('{"jsonrpc":"2.0","id":1,"method":"ping"}\n\r\n\0'),
      Buffer.from([0xff, 0xfe, 0xc3, 0x28, 0x0a]),
      Buffer.alloc(1 << 20, 'x'),
    ]);
    const launched = viaLauncher([], { env: { FAKE_ACTION: 'streams' }, input });
    assert.equal(launched.error, undefined);
    assert.equal(launched.status, 0);
    assert.ok(launched.stdout.equals(input), 'standard output differs from the input');
    assert.equal(launched.stderr.toString(), 'to standard error');
  });
});

describe('the end of the server is the end of the launcher', { skip }, () => {
  for (const status of [0, 1, 2, 42, 126, 127, 255]) {
    test(`exit status ${status}`, () => {
      const launched = viaLauncher([], { env: { FAKE_ACTION: 'exit', FAKE_STATUS: String(status) } });
      assert.equal(launched.signal, null);
      assert.equal(launched.status, status);
      assert.equal(launched.stderr.length, 0);
    });
  }

  // Node cannot die of SIGPIPE (it ignores it) nor of SIGUSR1 (its inspector
  // takes it): for those the launcher exits as a shell reports them.
  const SIGNAL_ENDS = [
    ['SIGTERM', { signal: 'SIGTERM' }],
    ['SIGINT', { signal: 'SIGINT' }],
    ['SIGHUP', { signal: 'SIGHUP' }],
    ['SIGKILL', { signal: 'SIGKILL' }],
    ['SIGUSR2', { signal: 'SIGUSR2' }],
    ['SIGABRT', { signal: 'SIGABRT' }],
    ['SIGSEGV', { signal: 'SIGSEGV' }],
    ['SIGPIPE', { status: 128 + constants.signals.SIGPIPE }],
    ['SIGUSR1', { status: 128 + constants.signals.SIGUSR1 }],
  ];
  for (const [signal, expected] of SIGNAL_ENDS) {
    test(`the server killed by ${signal}`, () => {
      // No core file from the launcher either when it dies of SIGABRT or SIGSEGV.
      const launched = spawnSync('sh', ['-c', 'ulimit -c 0 && exec "$@"', 'sh', process.execPath, launcher], {
        env: { FAKE_ACTION: 'signal', FAKE_SIGNAL: signal.slice(3) },
        timeout: DEADLINE_MS,
      });
      assert.deepEqual(
        { signal: launched.signal, status: launched.status },
        { signal: null, status: null, ...expected },
      );
      assert.equal(launched.stderr.length, 0);
    });
  }

  // A signal sent to the launcher alone (the SDK's transport closing it, a
  // supervisor stopping it) reaches the server, and both end of it: when the
  // launcher has gone, so has the server.
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    test(`${signal} sent to the launcher goes to the server`, async (t) => {
      const child = spawn(process.execPath, [launcher], {
        env: { FAKE_ACTION: 'wait', PATH: process.env.PATH },
        stdio: ['ignore', 'pipe', 'inherit'],
        timeout: DEADLINE_MS,
        killSignal: 'SIGKILL',
      });
      const ended = new Promise((resolve) => {
        child.on('exit', (status, signalName) => resolve({ status, signal: signalName }));
      });
      const serverId = Number(await new Promise((resolve) => child.stdout.once('data', resolve)));
      t.after(() => killIfRunning(serverId));
      child.kill(signal);
      assert.deepEqual(await ended, { status: null, signal });
      assert.equal(isRunning(serverId), false, 'the server outlived the launcher');
    });
  }
});

function isRunning(processId) {
  try {
    process.kill(processId, 0);
    return true;
  } catch {
    return false;
  }
}

function killIfRunning(processId) {
  if (isRunning(processId)) process.kill(processId, 'SIGKILL');
}

describe('when the server cannot be started', { skip }, () => {
  test('an executable without its executable bit: status 126 and why', (t) => {
    fs.chmodSync(server, 0o644);
    t.after(() => fs.chmodSync(server, 0o755));
    const launched = viaLauncher([]);
    assert.equal(launched.status, 126);
    assert.equal(launched.stdout.length, 0);
    assert.match(launched.stderr.toString(), /^pellory-vantix: cannot start .*pellory_vantix: spawn .* EACCES\n$/);
  });

  test('a platform without its package: status 127 and why', () => {
    const bare = fakeInstall({});
    try {
      const launched = spawnSync(process.execPath, [path.join(bare.main, 'bin', 'pellory-vantix.js')], {
        env: {},
        timeout: DEADLINE_MS,
      });
      assert.equal(launched.status, 127);
      assert.equal(launched.stdout.length, 0);
      assert.match(launched.stderr.toString(), new RegExp(`^pellory-vantix: the package @pellory-vantix/${HOST}, .* is not installed\\.`));
    } finally {
      bare.remove();
    }
  });
});
