// The clients of the atlas, each driven through its own public API the way
// its users drive it. Every driver gives the atlas the same few verbs:
//
//   connect()    what a user does to get going (connect, or the first tool
//                listing for the clients that connect on it)
//   callTool()   the echo tool called with { text: ECHO_TEXT }, or with the
//                text given after the timeout (conform_client.mjs gives the
//                runner's)
//   listTools()  the tools listed again
//   close()      the client closed
//
// and reports what the client says on the side through `report(channel,
// error-or-text)`. The official clients take a timeout on every request:
// each verb is given the timeout the case has for it. The others run with their defaults,
// as most of their users do; the case bounds their waits itself.
//
// A verb that cannot be made (no client came out of connect, no echo tool
// was listed) throws NotMade, which the atlas records as such.
//
// Import this module only after atlas_watch.mjs.
import { Client as ClientV1 } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport as StdioV1 } from '@modelcontextprotocol/sdk/client/stdio.js';
import { Client as ClientV2 } from '@modelcontextprotocol/client';
import { StdioClientTransport as StdioV2 } from '@modelcontextprotocol/client/stdio';
import { createMCPClient } from '@ai-sdk/mcp';
import { Experimental_StdioMCPTransport } from '@ai-sdk/mcp/mcp-stdio';
import { MultiServerMCPClient } from '@langchain/mcp-adapters';
import { MCPClient as MastraClient } from '@mastra/mcp';

export const ECHO_TEXT = 'hello';
const echoArguments = (text = ECHO_TEXT) => ({ text });
const CLIENT_INFO = { name: 'pellory-vantix-atlas', version: '0.0.0' };
// The name the multi-server clients know the server by.
const SERVER_NAME = 'stub';

export class NotMade extends Error {}

function echoTool(tools) {
  const entry = Object.entries(tools ?? {}).find(([name, tool]) => (tool?.name ?? name).endsWith('echo'));
  if (entry === undefined) throw new NotMade('no echo tool was listed');
  return entry[1];
}

// The official v1 client. Client.connect() tells the transport the revision
// it settled on when the transport takes one; the stdio transport does not,
// so this subclass keeps it.
class RevisionRecordingStdioV1 extends StdioV1 {
  setProtocolVersion(version) {
    this.revision = version;
  }
}

function officialV1(server, { report }) {
  const transport = new RevisionRecordingStdioV1({ ...server, stderr: server.stderr ?? 'pipe' });
  const client = new ClientV1(CLIENT_INFO);
  client.onerror = (error) => report('onerror', error);
  client.onclose = () => report('onclose');
  client.fallbackNotificationHandler = async (notification) =>
    report('notification', notification.method);
  return {
    stderr: transport.stderr,
    connect: async (timeout) => {
      await client.connect(transport, { timeout });
      return { revision: transport.revision };
    },
    callTool: (timeout, text) => client.callTool({ name: 'echo', arguments: echoArguments(text) }, undefined, { timeout }),
    listTools: (timeout) => client.listTools(undefined, { timeout }),
    close: () => client.close(),
  };
}

// The official v2 client, in its default mode or with era probing ('auto').
function officialV2(mode) {
  return (server, { report }) => {
    const transport = new StdioV2({ ...server, stderr: server.stderr ?? 'pipe' });
    const logger = Object.fromEntries(
      ['debug', 'info', 'warn', 'error'].map((level) => [level, (...args) => report(`logger.${level}`, args)]),
    );
    const client = new ClientV2(CLIENT_INFO, {
      logger,
      ...(mode === undefined ? {} : { versionNegotiation: { mode } }),
    });
    client.onerror = (error) => report('onerror', error);
    client.onclose = () => report('onclose');
    client.fallbackNotificationHandler = async (notification) =>
      report('notification', notification.method);
    return {
      stderr: transport.stderr,
      connect: async (timeout) => {
        await client.connect(transport, { timeout });
        return { revision: client.getNegotiatedProtocolVersion() };
      },
      callTool: (timeout, text) => client.callTool({ name: 'echo', arguments: echoArguments(text) }, { timeout }),
      listTools: (timeout) => client.listTools(undefined, { timeout }),
      close: () => client.close(),
    };
  };
}

// The AI SDK probes the era with `server/discover` (id 0) and gives up on it
// after 1 s. On a busy machine the stub's answer, "method not found", can
// come after that and is then reported as a response to an unknown id:
// whether it is depends on the machine's speed, so it is left out.
const LATE_PROBE_ANSWER = /unknown message ID: \{"jsonrpc":"2\.0","id":0,"error":\{"code":-32601,/;

// The AI SDK's MCP client: createMCPClient connects; its tools() are what an
// application hands to generateText, and the model's tool call runs
// execute(). execute() takes no timeout, only the caller's abort signal.
function aiSdk(server, { report }) {
  let client;
  let tools;
  const connected = () => {
    if (client === undefined) throw new NotMade('createMCPClient() gave no client');
    return client;
  };
  return {
    connect: async () => {
      client = await createMCPClient({
        transport: new Experimental_StdioMCPTransport({ ...server, stderr: server.stderr ?? 'ignore' }),
        onUncaughtError: (error) => {
          if (!LATE_PROBE_ANSWER.test(error?.message)) report('onUncaughtError', error);
        },
      });
      return { revision: client.initializeResult?.protocolVersion };
    },
    callTool: async (_timeout, text) => {
      tools ??= await connected().tools();
      return echoTool(tools).execute(echoArguments(text), { toolCallId: 'atlas-1', messages: [] });
    },
    listTools: () => connected().tools(),
    close: async () => connected().close(),
  };
}

// LangChain's adapters: the client connects on the first getTools(), whose
// tools are LangChain tools run with invoke().
function langchain(server) {
  const client = new MultiServerMCPClient({
    mcpServers: { [SERVER_NAME]: { transport: 'stdio', ...server, stderr: server.stderr ?? 'ignore' } },
  });
  let tools;
  return {
    connect: async () => {
      tools = await client.getTools();
      const revision = (await client.getClient(SERVER_NAME))?.getNegotiatedProtocolVersion();
      return { revision, tools };
    },
    callTool: async (_timeout, text) => echoTool(tools ?? (await client.getTools())).invoke(echoArguments(text)),
    listTools: () => client.getTools(),
    close: () => client.close(),
  };
}

// Mastra's MCPClient: listTools() connects and gives Mastra tools, run with
// execute().
let mastraClients = 0;
function mastra(server) {
  const client = new MastraClient({
    // Several clients live side by side in one process: each needs an id.
    id: `atlas-${++mastraClients}`,
    servers: { [SERVER_NAME]: { ...server, stderr: server.stderr ?? 'ignore' } },
  });
  let tools;
  return {
    connect: async () => {
      tools = await client.listTools();
      return { revision: client.getServerProtocolVersions()[SERVER_NAME], tools };
    },
    callTool: async (_timeout, text) => echoTool(tools ?? (await client.listTools())).execute(echoArguments(text), {}),
    listTools: () => client.listTools(),
    close: () => client.disconnect(),
  };
}

// The driver of each client of CLIENTS (atlas_cases.mjs), by its id.
export const DRIVERS = {
  'sdk-v1': officialV1,
  'sdk-v2': officialV2(undefined),
  'sdk-v2-auto': officialV2('auto'),
  'ai-sdk': aiSdk,
  langchain,
  mastra,
};
