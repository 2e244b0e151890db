// The client atlas's driver of the official Go SDK
// (github.com/modelcontextprotocol/go-sdk): an `mcp.Client` connected over
// its `CommandTransport`, with its default settings, answering the atlas's
// verbs (linedriver). Each call's timeout is its context's deadline, as Go
// callers give one; the SDK's own close (stdin closed, then SIGTERM, then
// SIGKILL, its default 5 s apart) ends the server. What the SDK logs
// (`ClientOptions.Logger`, log/slog) and the server's log notifications are
// reported.
package main

import (
	"context"
	"errors"
	"fmt"
	"log/slog"
	"os/exec"

	"github.com/modelcontextprotocol/go-sdk/jsonrpc"
	"github.com/modelcontextprotocol/go-sdk/mcp"

	"vantix.example/atlas-drivers/linedriver"
)

type client struct{ session *mcp.ClientSession }

func (c client) CallTool(ctx context.Context) (any, error) {
	return c.session.CallTool(ctx, &mcp.CallToolParams{Name: "echo", Arguments: map[string]any{"text": "hello"}})
}

func (c client) ListTools(ctx context.Context) (any, error) {
	return c.session.ListTools(ctx, nil)
}

func (c client) Close() error { return c.session.Close() }

func connect(ctx context.Context, server []string, out *linedriver.Output) (linedriver.Client, any, error) {
	sdk := mcp.NewClient(&mcp.Implementation{Name: "vantix-atlas-go-sdk", Version: "1.0.0"}, &mcp.ClientOptions{
		Logger: slog.New(out.SlogHandler()),
		LoggingMessageHandler: func(_ context.Context, request *mcp.LoggingMessageRequest) {
			out.Report("LoggingMessageHandler", fmt.Sprintf("%s: %v", request.Params.Level, request.Params.Data))
		},
	})
	transport := &mcp.CommandTransport{Command: exec.Command(server[0], server[1:]...)}
	session, err := sdk.Connect(ctx, transport, nil)
	if err != nil {
		// Connect has closed what it started.
		return nil, nil, err
	}
	revision := ""
	if result := session.InitializeResult(); result != nil {
		revision = result.ProtocolVersion
	}
	return client{session}, map[string]string{"revision": revision}, nil
}

func name(err error) (string, *int64, bool) {
	var wire *jsonrpc.Error
	if errors.As(err, &wire) {
		code := wire.Code
		return "jsonrpc.Error", &code, true
	}
	if errors.Is(err, mcp.ErrConnectionClosed) {
		return "ErrConnectionClosed", nil, true
	}
	return "", nil, false
}

func main() {
	linedriver.Run(linedriver.Library{Connect: connect, Name: name})
}
