//! The client atlas's driver of the official Rust SDK (rmcp), under tokio.
//!
//! Takes the atlas's verbs as JSON lines on standard input and answers each
//! as it settles, as the Python drivers do (atlas_lines.py): `connect`,
//! `callTool`, `listTools` (each with a `timeout` in ms), `close`. The
//! server's command line follows `--`.
//!
//! The server is started and ended by rmcp's own child-process transport
//! (`TokioChildProcess`, as rmcp's README shows it), the session made with
//! `serve` (the `initialize` handshake, rmcp's default). `close` is
//! `RunningService::close`: rmcp closes the transport, which closes the
//! server's input, waits up to 3 s for the exit, sends SIGTERM, waits 3 s
//! more, then kills (SIGKILL). A connect still pending at `close` is given
//! up: its future dropped, which drops the transport, and rmcp kills the
//! server.
//!
//! Timeouts: rmcp's calls take none per request, so each (`serve` too) is
//! wrapped in `tokio::time::timeout` with the atlas's wait, as its users
//! bound them. What rmcp logs (through `tracing`, at WARN and above) is
//! reported, as an application with a subscriber sees it.

// rmcp marks its logging types deprecated, yet a server of the older era still
// sends log messages, which the driver reports as the atlas's other columns do.
#![allow(deprecated)]

use std::sync::Arc;
use std::time::Duration;

use rmcp::model::{
    CallToolRequestParams, ClientConfig, CustomNotification, LoggingMessageNotificationParam,
};
use rmcp::service::{NotificationContext, RunningService};
use rmcp::transport::{ConfigureCommandExt, TokioChildProcess};
use rmcp::{ClientHandler, RoleClient, ServiceError, ServiceExt};
use serde_json::{json, Value};
use tokio::io::{AsyncBufReadExt, AsyncWriteExt, BufReader};
use tokio::process::Command;
use tokio::sync::{mpsc, Mutex, Notify};

type Out = mpsc::UnboundedSender<Value>;

fn report(out: &Out, channel: &str, detail: String) {
    let _ = out.send(json!({ "report": channel, "detail": detail }));
}

/// What the server says on the side, reported as it comes.
struct Reporter {
    out: Out,
}

impl ClientHandler for Reporter {
    async fn on_logging_message(
        &self,
        params: LoggingMessageNotificationParam,
        _context: NotificationContext<RoleClient>,
    ) {
        report(&self.out, "on_logging_message", format!("{:?}: {}", params.level, params.data));
    }

    async fn on_custom_notification(
        &self,
        notification: CustomNotification,
        _context: NotificationContext<RoleClient>,
    ) {
        report(&self.out, "notification", notification.method);
    }

    fn get_info(&self) -> ClientConfig {
        ClientConfig::default()
    }
}

/// rmcp's `tracing` events at WARN and above, reported with their fields.
struct TracingReporter {
    out: Out,
}

struct FieldText(String);

impl tracing::field::Visit for FieldText {
    fn record_debug(&mut self, field: &tracing::field::Field, value: &dyn std::fmt::Debug) {
        if !self.0.is_empty() {
            self.0.push(' ');
        }
        if field.name() == "message" {
            self.0.push_str(&format!("{value:?}"));
        } else {
            self.0.push_str(&format!("{}={value:?}", field.name()));
        }
    }
}

impl tracing::Subscriber for TracingReporter {
    fn enabled(&self, metadata: &tracing::Metadata<'_>) -> bool {
        *metadata.level() <= tracing::Level::WARN
    }
    fn new_span(&self, _span: &tracing_core::span::Attributes<'_>) -> tracing_core::span::Id {
        tracing_core::span::Id::from_u64(1)
    }
    fn record(&self, _span: &tracing_core::span::Id, _values: &tracing_core::span::Record<'_>) {}
    fn record_follows_from(&self, _span: &tracing_core::span::Id, _follows: &tracing_core::span::Id) {}
    fn event(&self, event: &tracing::Event<'_>) {
        let mut text = FieldText(String::new());
        event.record(&mut text);
        let level = event.metadata().level().as_str().to_ascii_lowercase();
        report(&self.out, &format!("tracing.{level}"), text.0);
    }
    fn enter(&self, _span: &tracing_core::span::Id) {}
    fn exit(&self, _span: &tracing_core::span::Id) {}
}

type Client = RunningService<RoleClient, Reporter>;

struct Session {
    server: Vec<String>,
    out: Out,
    /// Told when `close` comes: a connect still pending gives up.
    closing: Notify,
    client: Mutex<Option<Client>>,
    peer: std::sync::Mutex<Option<rmcp::Peer<RoleClient>>>,
}

fn error_value(error: &ServiceError) -> Value {
    let name = match error {
        ServiceError::McpError(_) => "McpError",
        ServiceError::TransportSend(_) => "TransportSend",
        ServiceError::TransportClosed => "TransportClosed",
        ServiceError::Timeout { .. } => "Timeout",
        ServiceError::Cancelled { .. } => "Cancelled",
        _ => "ServiceError",
    };
    let mut value = json!({ "name": name, "message": error.to_string() });
    if let ServiceError::McpError(data) = error {
        value["code"] = json!(data.code.0);
    }
    value
}

fn rejected(name: &str, message: String) -> Value {
    json!({ "status": "rejected", "error": { "name": name, "message": message } })
}

fn timed_out(ms: u64) -> Value {
    rejected("Elapsed", format!("no answer within {ms} ms (tokio::time::timeout)"))
}

impl Session {
    fn peer(&self) -> Result<rmcp::Peer<RoleClient>, Value> {
        self.peer
            .lock()
            .expect("peer lock")
            .clone()
            .ok_or_else(|| rejected("NotMade", "no client came out of connect".into()))
    }

    async fn connect(&self, ms: u64) -> Value {
        let command = Command::new(&self.server[0]).configure(|command| {
            command.args(&self.server[1..]);
        });
        let transport = match TokioChildProcess::new(command) {
            Ok(transport) => transport,
            Err(error) => return rejected("SpawnError", error.to_string()),
        };
        let reporter = Reporter { out: self.out.clone() };
        let serving = tokio::time::timeout(Duration::from_millis(ms), reporter.serve(transport));
        let outcome = tokio::select! {
            outcome = serving => outcome,
            () = self.closing.notified() => {
                return rejected("Cancelled", "connect given up: the client was closed".into());
            }
        };
        match outcome {
            Err(_) => timed_out(ms),
            Ok(Err(error)) => rejected("ClientInitializeError", error.to_string()),
            Ok(Ok(client)) => {
                let revision = client
                    .peer_info()
                    .map(|info| serde_json::to_value(&info.protocol_version).unwrap_or(Value::Null));
                *self.peer.lock().expect("peer lock") = Some(client.peer().clone());
                *self.client.lock().await = Some(client);
                json!({ "status": "fulfilled", "value": { "revision": revision } })
            }
        }
    }

    async fn call_tool(&self, ms: u64) -> Value {
        let peer = match self.peer() {
            Ok(peer) => peer,
            Err(value) => return value,
        };
        let mut arguments = serde_json::Map::new();
        arguments.insert("text".into(), json!("hello"));
        let call = peer.call_tool(CallToolRequestParams::new("echo").with_arguments(arguments));
        match tokio::time::timeout(Duration::from_millis(ms), call).await {
            Err(_) => timed_out(ms),
            Ok(Err(error)) => json!({ "status": "rejected", "error": error_value(&error) }),
            Ok(Ok(result)) => json!({ "status": "fulfilled", "value": result }),
        }
    }

    async fn list_tools(&self, ms: u64) -> Value {
        let peer = match self.peer() {
            Ok(peer) => peer,
            Err(value) => return value,
        };
        match tokio::time::timeout(Duration::from_millis(ms), peer.list_tools(None)).await {
            Err(_) => timed_out(ms),
            Ok(Err(error)) => json!({ "status": "rejected", "error": error_value(&error) }),
            Ok(Ok(result)) => json!({ "status": "fulfilled", "value": result }),
        }
    }

    /// rmcp's own close: the transport closed (the server's input with it),
    /// then rmcp's escalation (see the top of this file). A connect still
    /// pending is given up first.
    async fn close(&self) -> Value {
        self.closing.notify_waiters();
        self.peer.lock().expect("peer lock").take();
        let client = self.client.lock().await.take();
        if let Some(mut client) = client {
            if let Err(error) = client.close().await {
                return rejected("JoinError", error.to_string());
            }
        }
        json!({ "status": "fulfilled", "value": null })
    }
}

#[tokio::main]
async fn main() {
    let args: Vec<String> = std::env::args().collect();
    let server = match args.iter().position(|arg| arg == "--") {
        Some(at) if at + 1 < args.len() => args[at + 1..].to_vec(),
        _ => {
            eprintln!("usage: vantix-atlas-rmcp -- SERVER [ARG...]");
            std::process::exit(2);
        }
    };
    let (out, mut lines) = mpsc::unbounded_channel::<Value>();
    let writer = tokio::spawn(async move {
        let mut stdout = tokio::io::stdout();
        while let Some(line) = lines.recv().await {
            let mut text = line.to_string();
            text.push('\n');
            if stdout.write_all(text.as_bytes()).await.is_err() || stdout.flush().await.is_err() {
                break;
            }
        }
    });
    let _ = tracing::subscriber::set_global_default(TracingReporter { out: out.clone() });
    let session = Arc::new(Session {
        server,
        out: out.clone(),
        closing: Notify::new(),
        client: Mutex::new(None),
        peer: std::sync::Mutex::new(None),
    });
    let _ = out.send(json!({ "ready": true }));

    let mut input = BufReader::new(tokio::io::stdin()).lines();
    while let Ok(Some(line)) = input.next_line().await {
        let Ok(request) = serde_json::from_str::<Value>(&line) else { continue };
        let id = request["id"].clone();
        let ms = request["timeout"].as_u64().unwrap_or(20_000);
        let verb = request["call"].as_str().unwrap_or("").to_owned();
        let session = Arc::clone(&session);
        let out = out.clone();
        tokio::spawn(async move {
            let mut answer = match verb.as_str() {
                "connect" => session.connect(ms).await,
                "callTool" => session.call_tool(ms).await,
                "listTools" => session.list_tools(ms).await,
                "close" => session.close().await,
                other => rejected("Usage", format!("no verb {other}")),
            };
            answer["id"] = id;
            let _ = out.send(answer);
        });
    }
    // The atlas is done with this client: what is still pending is dropped;
    // a server still running is left to the atlas, which records it.
    drop(out);
    let _ = tokio::time::timeout(Duration::from_millis(200), writer).await;
    std::process::exit(0);
}
