// A client of the conformance runner written with the official Go SDK
// (github.com/modelcontextprotocol/go-sdk).
//
// The runner starts it with the server's path as its last argument (also in
// MCP_SERVER_COMMAND) and says what to do in the environment:
// MCP_CONFORMANCE_PROTOCOL_VERSION (the revision to speak first) and
// MCP_CONFORMANCE_CONTEXT (JSON: {"name": ..., "text": ...}). It connects
// over the SDK's CommandTransport, lists the tools, calls echo with the
// context's text and closes (the SDK's close: the server's input closed,
// then SIGTERM and SIGKILL, 5 s apart): exit 0 when all of that worked, 1
// when an error reached it.
package main

import (
	"context"
	"encoding/json"
	"errors"
	"fmt"
	"os"
	"os/exec"
	"slices"
	"strings"
	"time"

	"github.com/modelcontextprotocol/go-sdk/mcp"
)

// Every request is bounded well under the runner's 30 s: a server that
// never answers fails the scenario.
const requestTimeout = 10 * time.Second

func serverCommand() ([]string, error) {
	if len(os.Args) > 1 {
		return os.Args[len(os.Args)-1:], nil
	}
	if words := strings.Fields(os.Getenv("MCP_SERVER_COMMAND")); len(words) > 0 {
		return words, nil
	}
	return nil, errors.New("no server: pass its path as the last argument or set MCP_SERVER_COMMAND")
}

func run() error {
	server, err := serverCommand()
	if err != nil {
		return err
	}
	var scenario struct{ Text string }
	scenario.Text = "hello"
	if text := os.Getenv("MCP_CONFORMANCE_CONTEXT"); text != "" {
		if err := json.Unmarshal([]byte(text), &scenario); err != nil {
			return fmt.Errorf("MCP_CONFORMANCE_CONTEXT: %w", err)
		}
	}
	client := mcp.NewClient(&mcp.Implementation{Name: "vantix-conformance-go-sdk", Version: "1.0.0"}, nil)
	transport := &mcp.CommandTransport{Command: exec.Command(server[0], server[1:]...)}
	options := &mcp.ClientSessionOptions{ProtocolVersion: os.Getenv("MCP_CONFORMANCE_PROTOCOL_VERSION")}

	ctx, cancel := context.WithTimeout(context.Background(), requestTimeout)
	defer cancel()
	session, err := client.Connect(ctx, transport, options)
	if err != nil {
		return fmt.Errorf("connect: %w", err)
	}
	sessionErr := use(session, scenario.Text)
	// Close reports how the server ended (an *exec.ExitError when it exited
	// non-zero or was signalled); ending a server that lingers is part of
	// closing, so only other errors are the client's.
	var exited *exec.ExitError
	if err := session.Close(); err != nil && !errors.As(err, &exited) && sessionErr == nil {
		sessionErr = fmt.Errorf("close: %w", err)
	}
	return sessionErr
}

func use(session *mcp.ClientSession, text string) error {
	ctx, cancel := context.WithTimeout(context.Background(), requestTimeout)
	defer cancel()
	tools, err := session.ListTools(ctx, nil)
	if err != nil {
		return fmt.Errorf("tools/list: %w", err)
	}
	if !slices.ContainsFunc(tools.Tools, func(tool *mcp.Tool) bool { return tool.Name == "echo" }) {
		return errors.New("the server lists no echo tool")
	}
	ctx, cancel = context.WithTimeout(context.Background(), requestTimeout)
	defer cancel()
	result, err := session.CallTool(ctx, &mcp.CallToolParams{Name: "echo", Arguments: map[string]any{"text": text}})
	if err != nil {
		return fmt.Errorf("tools/call: %w", err)
	}
	if result.IsError {
		return errors.New("echo answered with an error")
	}
	return nil
}

func main() {
	if err := run(); err != nil {
		fmt.Fprintf(os.Stderr, "%s: %v\n", os.Getenv("MCP_CONFORMANCE_SCENARIO"), err)
		os.Exit(1)
	}
}
