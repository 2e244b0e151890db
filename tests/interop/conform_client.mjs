// One client library of the atlas as a client of pellory_vantix_conform, so
// that any atlas row can be reproduced against that library with one command:
//
//   pellory_vantix_conform --faults 'tools/call:stall' -- node conform_client.mjs mastra
//
// LIBRARY is an id of atlas_clients.mjs's DRIVERS (sdk-v1, sdk-v2,
// sdk-v2-auto, ai-sdk, langchain, mastra); the server is the last argument
// (the runner appends it), else MCP_SERVER_COMMAND. The library is driven
// exactly as the atlas drives it: connect, list the tools, call `echo` with
// the `text` of MCP_CONFORMANCE_CONTEXT, close. Each library speaks the era
// it speaks (MCP_CONFORMANCE_PROTOCOL_VERSION changes nothing): the atlas
// compares them as their users get them.
//
// Exit status: 0 when the session worked, 1 when an error reached the
// library or a call was still pending after CALL_BOUND_MS (the libraries
// without a request timeout wait on a stalled server for a minute or for
// ever), 2 when started wrongly. After close() the adapter waits for the
// server processes the library started to end, up to CLOSE_BOUND_MS, and
// then exits whatever is left: the runner reports a server left running.
import { caseContext, watchSpawns } from './atlas_watch.mjs';
import { DRIVERS, ECHO_TEXT } from './atlas_clients.mjs';
import { describeError, textOf } from './atlas_cases.mjs';
import { serverEnvironment } from './harness.mjs';

// The timeout given to the libraries that take one per request, and the
// bound on every call of those that do not.
const REQUEST_TIMEOUT_MS = 10_000;
const CALL_BOUND_MS = 12_000;
// Beyond the 4 s the official clients' close() takes to escalate to SIGKILL.
const CLOSE_BOUND_MS = 6_000;
const EXIT = { ok: 0, error: 1, usage: 2 };

const log = (text) => process.stderr.write(`conform-client: ${text}\n`);

class StillPending extends Error {}

// Settles as `promise` does, or rejects with StillPending after `ms`.
function bounded(promise, ms, what) {
  let timer;
  const pending = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new StillPending(`${what}: still pending after ${ms} ms`)), ms);
  });
  return Promise.race([promise, pending]).finally(() => clearTimeout(timer));
}

function echoText() {
  try {
    const context = JSON.parse(process.env.MCP_CONFORMANCE_CONTEXT ?? '{}');
    if (typeof context?.text === 'string') return context.text;
  } catch {
    // No context, or not JSON: the atlas's text will do.
  }
  return ECHO_TEXT;
}

async function session(driver, text) {
  await bounded(driver.connect(REQUEST_TIMEOUT_MS), CALL_BOUND_MS, 'connect');
  await bounded(driver.listTools(REQUEST_TIMEOUT_MS), CALL_BOUND_MS, 'listTools');
  const result = await bounded(driver.callTool(REQUEST_TIMEOUT_MS, text), CALL_BOUND_MS, 'callTool');
  const echoed = textOf(result) ?? '';
  if (result?.isError === true) throw new Error(`the tool failed: ${JSON.stringify(echoed.slice(0, 200))}`);
  if (!echoed.includes(text)) throw new Error(`the echo ${JSON.stringify(echoed.slice(0, 200))} lacks the text sent`);
  log(`echo: ${JSON.stringify(echoed.slice(0, 200))}`);
}

async function main() {
  const [library, ...rest] = process.argv.slice(2);
  const command = rest.at(-1) ?? process.env.MCP_SERVER_COMMAND;
  const makeDriver = DRIVERS[library];
  if (makeDriver === undefined || !command) {
    process.stderr.write(`usage: node conform_client.mjs ${Object.keys(DRIVERS).join('|')} [SERVER]\n`);
    return EXIT.usage;
  }
  // The server processes the library starts, to wait for their end.
  const exits = [];
  watchSpawns(command, (child) => {
    exits.push(new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) resolve();
      else child.once('exit', resolve);
    }));
    // A server's stderr piped by the library is read, so that a chatty
    // server never blocks on it.
    child.stderr?.resume();
  });
  // Library diagnostics written through console go to standard error.
  const store = { console: (level, text) => log(`${level}: ${text.slice(0, 400)}`) };
  const report = (channel, detail) =>
    log(detail === undefined ? channel : `${channel}: ${detail instanceof Error ? describeError(detail, command) : JSON.stringify(detail)?.slice(0, 400)}`);

  return caseContext.run(store, async () => {
    const driver = makeDriver({ command, args: [], env: serverEnvironment() }, { report });
    driver.stderr?.resume();
    let status = EXIT.ok;
    try {
      await session(driver, echoText());
    } catch (error) {
      log(`error: ${error instanceof StillPending ? error.message : describeError(error, command)}`);
      status = EXIT.error;
    }
    try {
      await bounded(Promise.resolve().then(() => driver.close()), CLOSE_BOUND_MS, 'close');
    } catch (error) {
      log(`close: ${error instanceof StillPending ? error.message : describeError(error, command)}`);
    }
    await bounded(Promise.all(exits), CLOSE_BOUND_MS, 'the server processes').catch((error) => log(error.message));
    return status;
  });
}

// The exit is explicit: timers a library leaves behind (60 s request
// timeouts) must not keep the process alive once the session is over.
process.exit(await main());
