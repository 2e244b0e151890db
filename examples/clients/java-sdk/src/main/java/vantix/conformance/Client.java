package vantix.conformance;

import io.modelcontextprotocol.client.McpClient;
import io.modelcontextprotocol.client.McpSyncClient;
import io.modelcontextprotocol.client.transport.ServerParameters;
import io.modelcontextprotocol.client.transport.StdioClientTransport;
import io.modelcontextprotocol.json.McpJsonDefaults;
import io.modelcontextprotocol.json.McpJsonMapper;
import io.modelcontextprotocol.spec.McpSchema;
import java.time.Duration;
import java.util.Map;

/**
 * A client of the conformance runner on the official Java SDK. The runner starts it with the
 * server's path as its last argument (also in MCP_SERVER_COMMAND) and names the scenario, the
 * revision to speak and a context ({"name", "text"}) in MCP_CONFORMANCE_* variables. It connects,
 * lists the tools, calls `echo` with the context's text and closes: exit 0 when all of that
 * worked, 1 when an error reached it, 77 when the scenario asks for a revision the SDK's stdio
 * transport does not speak.
 */
public final class Client {
  private static final int SKIP = 77;
  // Every wait is bounded well under the runner's 30 s: a server that never answers fails.
  private static final Duration TIMEOUT = Duration.ofSeconds(10);

  public static void main(String[] args) throws Exception {
    String server = args.length > 0 ? args[args.length - 1] : System.getenv("MCP_SERVER_COMMAND");
    if (server == null || server.isEmpty()) {
      System.err.println("no server: pass its path as the last argument or set MCP_SERVER_COMMAND");
      System.exit(2);
    }
    McpJsonMapper json = McpJsonDefaults.getMapper();
    String context = System.getenv().getOrDefault("MCP_CONFORMANCE_CONTEXT", "{}");
    Object text = json.readValue(context.isEmpty() ? "{}" : context, Map.class).getOrDefault("text", "hello");
    StdioClientTransport transport = new StdioClientTransport(ServerParameters.builder(server).build(), json);

    String wanted = System.getenv("MCP_CONFORMANCE_PROTOCOL_VERSION");
    if (wanted != null && !wanted.isEmpty() && !transport.protocolVersions().contains(wanted)) {
      System.err.println("the Java SDK's stdio transport does not speak " + wanted);
      System.exit(SKIP);
    }
    McpSyncClient client = McpClient.sync(transport).requestTimeout(TIMEOUT).initializationTimeout(TIMEOUT).build();
    try {
      client.initialize();
      if (client.listTools().tools().stream().noneMatch(tool -> tool.name().equals("echo"))) {
        throw new IllegalStateException("the server lists no echo tool");
      }
      McpSchema.CallToolResult result = client.callTool(new McpSchema.CallToolRequest("echo", Map.of("text", text)));
      if (Boolean.TRUE.equals(result.isError())) {
        throw new IllegalStateException("echo answered with an error: " + result.content());
      }
    } catch (RuntimeException error) {
      System.err.println(System.getenv().getOrDefault("MCP_CONFORMANCE_SCENARIO", "scenario") + ": " + error);
      client.closeGracefully();
      System.exit(1);
    }
    System.exit(client.closeGracefully() ? 0 : 1);
  }
}
