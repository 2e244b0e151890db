// The clients of the atlas written in other languages than JavaScript, each
// an SDK from its own language's registry, pinned by that language's lock
// file. Each is driven by a small program of its own language
// (sdk_drivers/), built before the atlas runs, which takes the atlas's verbs
// as JSON lines on its standard input and answers each as it settles
// (sdk_drivers/atlas_lines.py says how).
//
// Their server processes are started by the SDK in the driver, out of the
// atlas's sight: what the atlas records of them comes from the companion's
// journal (every case keeps one per process, %p.ndjson) and from the
// processes' ids. So, for these columns, what the client "sent" is what the
// server read, and a process that ended without an exit or a signal in its
// journal was killed by SIGKILL.
//
// Each driver's command line comes from an environment variable that the
// build sets (tests/interop/CMakeLists.txt): FOREIGN below names it. Where
// the build says the SDKs are to run (VANTIX_ATLAS_FOREIGN_REQUIRED=1), a
// driver that cannot be had fails the column's tests instead of skipping
// them (atlas.test.mjs).
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { NotMade } from './atlas_clients.mjs';

const DRIVERS = process.env.VANTIX_SDK_DRIVERS;

// How long the driver may take to start (the language's own start: an
// interpreter's imports, a JVM) before the atlas gives up on it.
const READY_BOUND_MS = 20_000;

// An error as the driver described it, with its class's name, so that the
// atlas describes it as it describes the JavaScript clients' errors.
function foreignError({ name, code, message }) {
  if (name === 'NotMade') return new NotMade(message);
  const ForeignClass = { [name]: class extends Error {} }[name];
  const error = new ForeignClass(message);
  if (typeof code === 'number') error.code = code;
  return error;
}

// A driver of the atlas's verbs over a driver program's lines. `argv` gives
// the program's command line for a server command line. The driver leads a
// process group of its own, so that a case's end can end it with all it
// started.
function foreignClient(argv) {
  return (server, { report }) => {
    const [program, ...args] = argv([server.command, ...server.args]);
    const child = spawn(program, args, { detached: true, stdio: ['pipe', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => (stderr = (stderr + text).slice(-4_000)));
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.stdin.on('error', () => {});
    const waiting = new Map();
    let lastId = 0;
    let markReady;
    const ready = new Promise((resolve) => (markReady = resolve));
    let buffered = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => {
      buffered += text;
      let end;
      while ((end = buffered.indexOf('\n')) >= 0) {
        const line = buffered.slice(0, end);
        buffered = buffered.slice(end + 1);
        let message;
        try {
          message = JSON.parse(line);
        } catch {
          report('driver', `not a line of the driver: ${line.slice(0, 80)}`);
          continue;
        }
        if (message.ready) markReady();
        else if (message.report !== undefined) report(message.report, message.detail);
        else {
          const pending = waiting.get(message.id);
          waiting.delete(message.id);
          if (message.status === 'fulfilled') pending?.resolve(message.value);
          else pending?.reject(foreignError(message.error));
        }
      }
    });
    const call = (verb, timeout) =>
      new Promise((resolve, reject) => {
        const id = ++lastId;
        waiting.set(id, { resolve, reject });
        child.stdin.write(`${JSON.stringify({ id, call: verb, timeout })}\n`);
      });
    return {
      ready: async () => {
        let timer;
        const late = new Promise((_, reject) => {
          timer = setTimeout(() => reject(new Error(`the driver did not start: ${stderr}`)), READY_BOUND_MS);
        });
        const died = exited.then(() => {
          throw new Error(`the driver ended before it was ready: ${stderr}`);
        });
        await Promise.race([ready, late, died]).finally(() => clearTimeout(timer));
      },
      connect: (timeout) => call('connect', timeout),
      callTool: (timeout) => call('callTool', timeout),
      listTools: (timeout) => call('listTools', timeout),
      close: async () => {
        await call('close');
        child.stdin.end();
      },
      // The case is over: the driver's input ends (it drops what is still
      // pending and exits), and the driver is killed if it outlives a bound.
      dispose: async () => {
        child.stdin.end();
        const timer = setTimeout(() => {
          try {
            process.kill(-child.pid, 'SIGKILL');
          } catch {
            // already gone
          }
        }, 3_000);
        await exited;
        clearTimeout(timer);
      },
    };
  };
}

// Each foreign client: the environment variable its command line needs (set
// by the build), and that command line for a server's. The Python drivers
// share a venv (sdk_drivers/requirements.txt).
const pythonDriver = (script) => ({
  needs: 'VANTIX_SDK_PYTHON',
  script,
  argv: (server) => [process.env.VANTIX_SDK_PYTHON, join(DRIVERS ?? '', script), '--', ...server],
});
const FOREIGN = {
  'python-sdk': pythonDriver('python_sdk.py'),
  fastmcp: pythonDriver('fastmcp_client.py'),
  'rust-rmcp': {
    needs: 'VANTIX_RMCP_DRIVER',
    argv: (server) => [process.env.VANTIX_RMCP_DRIVER, '--', ...server],
  },
  // The Go drivers: one folder of programs, each named by its client
  // (sdk_drivers/go, built by the interop_go_drivers test).
  'go-sdk': {
    needs: 'VANTIX_GO_DRIVERS',
    argv: (server) => [join(process.env.VANTIX_GO_DRIVERS, 'go-sdk'), '--', ...server],
  },
  'mcp-go': {
    needs: 'VANTIX_GO_DRIVERS',
    argv: (server) => [join(process.env.VANTIX_GO_DRIVERS, 'mcp-go'), '--', ...server],
  },
  // A launcher that the driver's build writes (sdk_drivers/java-sdk/build):
  // the JVM with the options that start it fastest.
  'java-sdk': {
    needs: 'VANTIX_JAVA_SDK_DRIVER',
    argv: (server) => [process.env.VANTIX_JAVA_SDK_DRIVER, '--', ...server],
  },
};

export const FOREIGN_DRIVERS = Object.fromEntries(
  Object.entries(FOREIGN).map(([id, { argv }]) => [id, foreignClient(argv)]),
);

// Why a foreign client cannot run here, or undefined: its variable unset, or
// what it names (or the driver's script) missing.
export function foreignUnavailable(clientId) {
  const foreign = FOREIGN[clientId];
  if (foreign === undefined) return `no driver of ${clientId} in atlas_foreign.mjs`;
  const path = process.env[foreign.needs];
  if (!path) return `${foreign.needs} is not set (the build sets it where the driver is built)`;
  if (!existsSync(path)) return `${foreign.needs} names ${path}, which does not exist (the driver was not built)`;
  if (foreign.script !== undefined) {
    if (DRIVERS === undefined) return 'VANTIX_SDK_DRIVERS is not set';
    if (!existsSync(join(DRIVERS, foreign.script))) return `no ${foreign.script} in ${DRIVERS}`;
  }
  return undefined;
}

// ---- The server processes, seen through their journals ---------------------

function stateOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3);
  } catch {
    return undefined; // reaped
  }
}
// A zombie has ended: only its parent's wait is left.
const pidAlive = (pid) => {
  const state = stateOf(pid);
  return state !== undefined && state !== 'Z' && state !== 'X';
};

function readJournal(path) {
  const events = [];
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    try {
      if (line.trim() !== '') events.push(JSON.parse(line));
    } catch {
      // a line cut by the process's end
    }
  }
  return events;
}

// Watches `directory` for the journals of the case's server processes:
// `onChange` is called when one starts or ends; `phase()` says when.
export function watchJournals(directory, phase, onChange) {
  const records = new Map(); // pid -> record
  const poll = () => {
    for (const name of readdirSync(directory)) {
      const match = /^(\d+)\.ndjson$/.exec(name);
      if (match === null || records.has(Number(match[1]))) continue;
      const pid = Number(match[1]);
      records.set(pid, { pid, path: join(directory, name), endedIn: undefined, child: { pid } });
      onChange();
    }
    for (const record of records.values()) {
      if (record.endedIn === undefined && !pidAlive(record.pid)) {
        record.endedIn = phase();
        onChange();
      }
    }
  };
  const timer = setInterval(poll, 20);
  return {
    poll,
    stop: () => clearInterval(timer),
    list: () => [...records.values()].sort((a, b) => a.pid - b.pid),
    alive: () => [...records.values()].some(({ endedIn }) => endedIn === undefined),
  };
}

// How a server process ended, from its journal, in the atlas's words.
// `atOnce` as atlas_run.mjs: SIGTERM within `atOnceMs` of the input's end.
export function journalEnd(record, atOnceMs, atOnceWords) {
  const events = readJournal(record.path);
  const exit = events.find(({ event }) => event === 'exit');
  const eof = events.find(({ event }) => event === 'eof');
  const signal = events.find(({ event, ignored }) => event === 'signal' && !ignored);
  const sigterm = events.find(({ event, signal: name }) => event === 'signal' && name === 'SIGTERM');
  record.atOnce = eof !== undefined && sigterm !== undefined && sigterm.t - eof.t >= 0 && sigterm.t - eof.t < atOnceMs;
  const lines = events.filter(({ event }) => event === 'read').map((read) => read.line ?? '');
  record.written = lines.map((line) => `${line}\n`).join('');
  let end;
  if (exit !== undefined) end = `exit ${exit.status}`;
  else if (signal !== undefined) end = signal.signal;
  else end = 'SIGKILL';
  if (record.atOnce && (end === 'SIGTERM' || end === 'exit 0')) end = atOnceWords;
  return end;
}

// Ends what is still running: a process the client left behind.
export function killLeft(records) {
  for (const record of records) {
    if (record.endedIn === undefined && pidAlive(record.pid)) {
      record.leftRunning = true;
      try {
        process.kill(record.pid, 'SIGKILL');
      } catch {
        // gone meanwhile
      }
    }
  }
}
