// The handshake and the tool catalogue as the SDK client sees them, over one
// connection that stays open for every case in this file.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { ErrorCode, McpError } from '@modelcontextprotocol/sdk/types.js';
import { connectedSession, withinDeadline } from './harness.mjs';

describe('handshake and tool catalogue', () => {
  let session;

  before(async () => {
    session = await connectedSession();
  });
  after(() => session?.finish());

  test('the server names itself pellory-vantix 0.0.0', () => {
    assert.deepEqual(session.client.getServerVersion(), {
      name: 'pellory-vantix',
      version: '0.0.0',
    });
  });

  test('the server offers the tools capability and nothing else', () => {
    assert.deepEqual(session.client.getServerCapabilities(), { tools: {} });
  });

  test('the client settles on protocol revision 2025-06-18', () => {
    // The SDK asks for its newest revision and accepts the server's answer
    // when it is one the SDK supports.
    assert.equal(session.transport.protocolVersion, '2025-06-18');
  });

  test('the unsolicited notifications/stub reaches the fallback handler', async () => {
    const notification = await withinDeadline(
      session.firstNotification,
      'notifications/stub after initialize',
    );
    assert.equal(notification.method, 'notifications/stub');
    assert.equal(notification.params, undefined);
  });

  test('listTools gives exactly the echo tool', async () => {
    const result = await session.client.listTools();
    assert.deepEqual(result, {
      tools: [
        {
          name: 'echo',
          description: 'Echo the text back.',
          inputSchema: {
            type: 'object',
            properties: { text: { type: 'string' } },
            required: ['text'],
          },
        },
      ],
    });
  });

  test('an unknown request is rejected with method not found and the session goes on', async () => {
    // ping is an MCP method this server does not answer; the SDK turns the
    // error reply into an McpError carrying the JSON-RPC code.
    await assert.rejects(session.client.ping(), (error) => {
      assert.ok(error instanceof McpError, `not an McpError: ${error}`);
      assert.equal(error.code, ErrorCode.MethodNotFound);
      assert.match(error.message, /method not found/);
      return true;
    });
    const result = await session.client.callTool({
      name: 'echo',
      arguments: { text: 'still here' },
    });
    assert.equal(result.content[0].text, 'still here');
  });

  test('one notification in all, no transport error, nothing on stderr', async () => {
    const stderr = await session.finish();
    assert.equal(stderr, '');
    assert.deepEqual(
      session.notifications.map((n) => n.method),
      ['notifications/stub'],
    );
    assert.deepEqual(session.errors.map(String), []);
  });
});
