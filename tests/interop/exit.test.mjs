// The two ways a test can make the server go away, seen from the SDK client:
// it must notice the server has gone and fail what is pending or asked later,
// promptly and with a clear error, never by waiting for its own timeouts.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { ErrorCode, McpError } from '@modelcontextprotocol/sdk/types.js';
import { connectedSession, createSession, withinDeadline } from './harness.mjs';

// The error the SDK gives for requests still pending when the transport
// closes. A request timeout here would mean the client never saw the close.
function isConnectionClosed(error) {
  assert.ok(error instanceof McpError, `not an McpError: ${error}`);
  assert.equal(error.code, ErrorCode.ConnectionClosed, `unexpected error: ${error}`);
  return true;
}

const ECHO_CALL = { name: 'echo', arguments: { text: 'too late' } };

describe('--fail', () => {
  const ARGUMENT_LISTS = [['--fail'], ['--exit-after-list', 'ignored', '--fail']];

  for (const args of ARGUMENT_LISTS) {
    test(`connect rejects as the server exits (${args.join(' ')})`, async (t) => {
      const session = createSession({ args });
      t.after(() => session.client.close());
      await assert.rejects(session.connect(), isConnectionClosed);
      assert.equal(await session.finish(), '');
    });
  }
});

describe('--exit-after-list', () => {
  test('listTools succeeds, the close is reported, a later request fails at once', async (t) => {
    const session = await connectedSession({ args: ['--exit-after-list'] });
    t.after(() => session.client.close());

    const { tools } = await session.client.listTools();
    assert.deepEqual(
      tools.map((tool) => tool.name),
      ['echo'],
    );

    await withinDeadline(session.closed, 'onclose after the server exited');
    await assert.rejects(
      withinDeadline(session.client.callTool(ECHO_CALL), 'callTool after the close'),
      /Not connected/,
    );
    assert.equal(await session.finish(), '');
  });

  test('a request sent right behind tools/list is failed when the server exits', async (t) => {
    const session = await connectedSession({ args: ['--exit-after-list'] });
    t.after(() => session.client.close());

    const [list, call] = await withinDeadline(
      Promise.allSettled([session.client.listTools(), session.client.callTool(ECHO_CALL)]),
      'listTools and callTool',
    );
    assert.equal(list.status, 'fulfilled', `listTools failed: ${list.reason}`);
    assert.equal(
      call.status,
      'rejected',
      'callTool was answered: the server did not exit after tools/list',
    );
    isConnectionClosed(call.reason);
    assert.equal(await session.finish(), '');
  });

  test('the server serves on until tools/list comes', async (t) => {
    const session = await connectedSession({ args: ['--exit-after-list'] });
    t.after(() => session.client.close());
    // The server reads in order: initialize and notifications/initialized
    // have been handled before this call, and must not have ended it.
    const result = await session.client.callTool({ name: 'echo', arguments: { text: 'a' } });
    assert.equal(result.content[0].text, 'a');
    assert.equal(await session.finish(), '');
  });
});
