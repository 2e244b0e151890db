package vantix.atlas;

import io.modelcontextprotocol.client.McpClient;
import io.modelcontextprotocol.client.McpSyncClient;
import io.modelcontextprotocol.client.transport.ServerParameters;
import io.modelcontextprotocol.client.transport.StdioClientTransport;
import io.modelcontextprotocol.json.McpJsonDefaults;
import io.modelcontextprotocol.json.McpJsonMapper;
import io.modelcontextprotocol.spec.McpError;
import io.modelcontextprotocol.spec.McpSchema;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.logging.Handler;
import java.util.logging.Level;
import java.util.logging.LogManager;
import java.util.logging.LogRecord;
import java.util.logging.Logger;

/**
 * The client atlas's driver of the official Java SDK (io.modelcontextprotocol.sdk:mcp).
 *
 * <p>Drives the SDK through its public API as its users do on stdio: a {@code StdioClientTransport}
 * of {@code ServerParameters}, a client of {@code McpClient.sync(...)} with the SDK's default
 * settings, then {@code initialize()}, {@code callTool()}, {@code listTools()} and
 * {@code closeGracefully()}. It speaks the atlas's line protocol (sdk_drivers/python_sdk.py says
 * it): one JSON request a line on standard input, one answer a line on standard output as each
 * settles, and what the SDK logs as {"report": "logging.LEVEL", "detail": ...}. Each request runs
 * on a thread of its own, as the atlas starts the next call while one it gave up on is pending.
 *
 * <p>The sync client, not the async one: it is the one the SDK's client documentation shows first,
 * and the one a program that talks to a local stdio server from blocking code uses; the async
 * client is the same session underneath (the sync one blocks on its Monos), so its behaviour in
 * the atlas's cases is the same, save where a caller adds a Reactor {@code timeout()} of its own.
 *
 * <p>The sync client takes no timeout per call: every request waits the client's requestTimeout,
 * 20 s by default, and initialize() its initializationTimeout, 20 s too. Both are left at their
 * defaults, as by most users; the atlas's per-call timeout goes nowhere, and the case's own bound
 * ends the wait of a call never answered.
 */
public final class JavaSdkDriver {
  private static final Map<String, Object> ECHO_ARGUMENTS = Map.of("text", "hello");
  // A request line longer than this is not the atlas's: it is answered as unreadable.
  private static final int MAX_REQUEST_CHARS = 64 * 1024;

  private static final McpJsonMapper JSON = McpJsonDefaults.getMapper();
  private static final PrintStream OUT =
      new PrintStream(new java.io.FileOutputStream(java.io.FileDescriptor.out), true, StandardCharsets.UTF_8);

  private final ServerParameters server;
  private final Object lock = new Object();
  private McpSyncClient client; // made by connect, kept whatever initialize() did

  private JavaSdkDriver(ServerParameters server) {
    this.server = server;
  }

  static void emit(Map<String, Object> message) {
    String line;
    try {
      line = JSON.writeValueAsString(message);
    } catch (IOException error) {
      line = "{\"report\":\"driver\",\"detail\":\"unwritable answer\"}";
    }
    synchronized (OUT) {
      OUT.println(line);
    }
  }

  // The SDK's request ids are a random prefix per session and a counter ("dab5bf47-0"): as the
  // SDK logs them, every recording would differ. The prefix is reported as "ID".
  private static final java.util.regex.Pattern REQUEST_ID = java.util.regex.Pattern.compile("\\b[0-9a-f]{8}-(\\d+)\\b");

  static void report(String channel, String detail) {
    Map<String, Object> message = new LinkedHashMap<>();
    message.put("report", channel);
    message.put("detail", detail == null ? null : REQUEST_ID.matcher(detail).replaceAll("ID-$1"));
    emit(message);
  }

  /** An error as the atlas describes errors: its class's name, its message, a JSON-RPC code. */
  static Map<String, Object> describe(Throwable error) {
    Throwable inner = reactor.core.Exceptions.unwrap(error);
    Map<String, Object> described = new LinkedHashMap<>();
    described.put("name", inner.getClass().getSimpleName());
    described.put("message", String.valueOf(inner.getMessage()));
    if (inner instanceof McpError mcpError && mcpError.getJsonRpcError() != null) {
      described.put("code", mcpError.getJsonRpcError().code());
    }
    return described;
  }

  static final class NotMade extends RuntimeException {
    NotMade(String message) {
      super(message);
    }
  }

  private McpSyncClient made() {
    synchronized (lock) {
      if (client == null) throw new NotMade("no client came out of connect");
      return client;
    }
  }

  private Object connect() {
    StdioClientTransport transport = new StdioClientTransport(server, JSON);
    McpSyncClient made =
        McpClient.sync(transport)
            .loggingConsumer(log -> report("loggingConsumer", log.level() + ": " + log.data()))
            .build();
    synchronized (lock) {
      client = made;
    }
    McpSchema.InitializeResult result = made.initialize();
    return Map.of("revision", result.protocolVersion());
  }

  private Object callTool() {
    return JSON.convertValue(made().callTool(new McpSchema.CallToolRequest("echo", ECHO_ARGUMENTS)), Map.class);
  }

  private Object listTools() {
    return JSON.convertValue(made().listTools(), Map.class);
  }

  /** closeGracefully() ends the server and waits for it, up to the SDK's own bound. */
  private Object close() {
    McpSyncClient closing;
    synchronized (lock) {
      closing = client;
    }
    if (closing != null && !closing.closeGracefully()) {
      throw new IllegalStateException("closeGracefully() returned false: the client did not close in time");
    }
    return null;
  }

  private void answer(Map<String, Object> request) {
    Object id = request.get("id");
    Map<String, Object> answer = new LinkedHashMap<>();
    answer.put("id", id);
    try {
      Object value =
          switch (String.valueOf(request.get("call"))) {
            case "connect" -> connect();
            case "callTool" -> callTool();
            case "listTools" -> listTools();
            case "close" -> close();
            default -> throw new IllegalArgumentException("no such call: " + request.get("call"));
          };
      answer.put("status", "fulfilled");
      answer.put("value", value);
    } catch (NotMade error) {
      answer.put("status", "rejected");
      answer.put("error", Map.of("name", "NotMade", "message", error.getMessage()));
    } catch (RuntimeException | Error error) {
      answer.put("status", "rejected");
      answer.put("error", describe(error));
    }
    emit(answer);
  }

  /** What the SDK logs (through SLF4J, handed to java.util.logging), as its users see it. */
  static final class ReportingHandler extends Handler {
    @Override
    public void publish(LogRecord record) {
      if (!isLoggable(record)) return;
      String level = record.getLevel() == Level.SEVERE ? "error" : record.getLevel().getName().toLowerCase();
      String detail = record.getMessage();
      if (record.getParameters() != null) detail = new java.util.logging.SimpleFormatter().formatMessage(record);
      if (record.getThrown() != null) detail += ": " + describe(record.getThrown()).get("message");
      report("logging." + level, detail);
    }

    @Override
    public void flush() {}

    @Override
    public void close() {}
  }

  private static void reportLogging() {
    LogManager.getLogManager().reset();
    Logger root = Logger.getLogger("");
    ReportingHandler handler = new ReportingHandler();
    handler.setLevel(Level.WARNING);
    root.addHandler(handler);
    root.setLevel(Level.WARNING);
  }

  // Loads the SDK's classes before the driver says it is ready, as an interpreter's imports are
  // done before: the first connect's time is then the SDK's, not the JVM's class loading.
  private static void warmUp() throws IOException {
    JSON.readValue(JSON.writeValueAsString(new McpSchema.CallToolRequest("echo", ECHO_ARGUMENTS)), Map.class);
    McpClient.sync(new StdioClientTransport(ServerParameters.builder("true").build(), JSON));
    reactor.core.scheduler.Schedulers.boundedElastic();
    // The JSON schema validator loads its meta-schemas on first use: seconds on a busy machine.
    McpJsonDefaults.getSchemaValidator()
        .validate(Map.of("type", "object", "properties", Map.of("text", Map.of("type", "string"))), ECHO_ARGUMENTS);
  }

  public static void main(String[] argv) throws IOException {
    int separator = Arrays.asList(argv).indexOf("--");
    if (separator < 0 || separator + 1 >= argv.length) {
      System.err.println("usage: JavaSdkDriver -- SERVER [ARG...]");
      System.exit(2);
    }
    List<String> command = Arrays.asList(argv).subList(separator + 1, argv.length);
    reportLogging();
    warmUp();
    JavaSdkDriver driver =
        new JavaSdkDriver(ServerParameters.builder(command.get(0)).args(command.subList(1, command.size())).build());
    emit(Map.of("ready", true));

    BufferedReader input = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
    String line;
    while ((line = input.readLine()) != null) {
      if (line.isBlank()) continue;
      Map<String, Object> request;
      try {
        if (line.length() > MAX_REQUEST_CHARS) throw new IOException("request line too long");
        @SuppressWarnings("unchecked")
        Map<String, Object> parsed = JSON.readValue(line, Map.class);
        request = parsed;
      } catch (IOException error) {
        report("driver", "not a request: " + line.substring(0, Math.min(line.length(), 80)));
        continue;
      }
      Thread call = new Thread(() -> driver.answer(request), "atlas-call-" + request.get("id"));
      call.setDaemon(true);
      call.start();
    }
    // The atlas is done with this client: whatever is still pending is dropped.
    System.exit(0);
  }
}
