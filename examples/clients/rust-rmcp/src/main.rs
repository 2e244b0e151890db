//! A client of the conformance runner written with the official Rust SDK.
//!
//! The runner starts it with the server's command line as its last argument
//! (also in MCP_SERVER_COMMAND) and says what to do in the environment:
//! MCP_CONFORMANCE_SCENARIO (the scenario's name),
//! MCP_CONFORMANCE_PROTOCOL_VERSION (the revision it is about) and
//! MCP_CONFORMANCE_CONTEXT (JSON: `{"name": ..., "text": ...}`).
//!
//! It connects, lists the tools, calls `echo` with the context's text and
//! closes: exit 0 when all of that worked, 1 when anything failed, 77 when
//! the scenario asks for a revision rmcp does not speak with `serve` (the
//! `initialize` handshake). The server is started and ended by rmcp's own
//! child-process transport (`TokioChildProcess`): on close rmcp closes its
//! input, sends SIGTERM when it has not exited 3 s later, and SIGKILL 3 s
//! after that; a server whose handshake failed is killed by rmcp, which is
//! given a second for it.

use std::time::Duration;

use rmcp::model::{CallToolRequestParams, ProtocolVersion};
use rmcp::transport::{ConfigureCommandExt, TokioChildProcess};
use rmcp::ServiceExt;
use tokio::process::Command;

const SKIP: i32 = 77;
/// Every wait is bounded: a server that never answers fails the scenario.
const TIMEOUT: Duration = Duration::from_secs(10);
/// How long a failed connect leaves rmcp to kill the server (see `run`).
const KILL_GRACE: Duration = Duration::from_secs(1);

fn server_command() -> Result<Vec<String>, String> {
    let args: Vec<String> = std::env::args().skip(1).collect();
    if let Some(last) = args.last() {
        return Ok(vec![last.clone()]);
    }
    let words: Vec<String> = std::env::var("MCP_SERVER_COMMAND")
        .unwrap_or_default()
        .split_whitespace()
        .map(str::to_owned)
        .collect();
    if words.is_empty() {
        return Err("no server: pass its path as the last argument or set MCP_SERVER_COMMAND".into());
    }
    Ok(words)
}

async fn bounded<T, E: std::fmt::Display>(
    what: &str,
    future: impl std::future::Future<Output = Result<T, E>>,
) -> Result<T, String> {
    match tokio::time::timeout(TIMEOUT, future).await {
        Err(_) => Err(format!("{what}: no answer within {TIMEOUT:?}")),
        Ok(Err(error)) => Err(format!("{what}: {error}")),
        Ok(Ok(value)) => Ok(value),
    }
}

async fn run(text: String) -> Result<(), String> {
    let command = server_command()?;
    let transport = TokioChildProcess::new(Command::new(&command[0]).configure(|cmd| {
        cmd.args(&command[1..]);
    }))
    .map_err(|error| format!("cannot start {}: {error}", command[0]))?;
    let mut client = match bounded("connect", ().serve(transport)).await {
        Ok(client) => client,
        Err(error) => {
            // A failed handshake drops rmcp's transport, whose cleanup kills
            // the server from a task it spawns: that task is given time to
            // run before the runtime stops with this program.
            tokio::time::sleep(KILL_GRACE).await;
            return Err(error);
        }
    };
    let session = async {
        let tools = bounded("tools/list", client.peer().list_tools(None)).await?;
        if !tools.tools.iter().any(|tool| tool.name == "echo") {
            return Err("the server lists no echo tool".to_owned());
        }
        let mut arguments = serde_json::Map::new();
        arguments.insert("text".into(), serde_json::Value::String(text));
        let result = bounded(
            "tools/call",
            client.peer().call_tool(CallToolRequestParams::new("echo").with_arguments(arguments)),
        )
        .await?;
        if result.is_error == Some(true) {
            return Err("echo answered with an error".to_owned());
        }
        Ok(())
    }
    .await;
    // rmcp's own close, whatever the session did: the server's input closed,
    // then SIGTERM and SIGKILL if it lingers.
    let _ = client.close().await;
    session
}

/// The revisions a client made with `serve` (the `initialize` handshake)
/// speaks; rmcp's newer era needs a lifecycle of its own, not used here.
fn speaks(version: &str) -> bool {
    [
        ProtocolVersion::V_2024_11_05,
        ProtocolVersion::V_2025_03_26,
        ProtocolVersion::V_2025_06_18,
        ProtocolVersion::V_2025_11_25,
    ]
    .iter()
    .any(|known| serde_json::to_value(known).ok().and_then(|v| v.as_str().map(str::to_owned)).as_deref() == Some(version))
}

#[tokio::main]
async fn main() {
    if let Ok(wanted) = std::env::var("MCP_CONFORMANCE_PROTOCOL_VERSION") {
        if !wanted.is_empty() && !speaks(&wanted) {
            eprintln!("rmcp does not speak {wanted}");
            std::process::exit(SKIP);
        }
    }
    let context: serde_json::Value = std::env::var("MCP_CONFORMANCE_CONTEXT")
        .ok()
        .and_then(|text| serde_json::from_str(&text).ok())
        .unwrap_or_default();
    let text = context["text"].as_str().unwrap_or("hello").to_owned();
    if let Err(error) = run(text).await {
        let scenario = std::env::var("MCP_CONFORMANCE_SCENARIO").unwrap_or_else(|_| "scenario".into());
        eprintln!("{scenario}: {error}");
        std::process::exit(1);
    }
}
