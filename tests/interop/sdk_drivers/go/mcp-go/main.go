// The client atlas's driver of mark3labs/mcp-go: a client made by
// `client.NewStdioMCPClient` (which starts the server at once), with its
// default settings, then `Initialize` as its examples do (the newest
// protocol version asked for, which makes it probe with `server/discover`
// first), answering the atlas's verbs (linedriver). Each call's timeout is
// its context's deadline, as Go callers give one; the transport's own close
// (stdin closed, then SIGTERM after 2 s, SIGKILL 3 s later) ends the
// server. What mcp-go logs (log/slog's default logger, which it uses unless
// told otherwise) and every notification the server sends are reported.
package main

import (
	"context"
	"errors"
	"log/slog"

	"github.com/mark3labs/mcp-go/client"
	"github.com/mark3labs/mcp-go/client/transport"
	"github.com/mark3labs/mcp-go/mcp"

	"vantix.example/atlas-drivers/linedriver"
)

type stdioClient struct{ client *client.Client }

func (c stdioClient) CallTool(ctx context.Context) (any, error) {
	request := mcp.CallToolRequest{}
	request.Params.Name = "echo"
	request.Params.Arguments = map[string]any{"text": "hello"}
	return c.client.CallTool(ctx, request)
}

func (c stdioClient) ListTools(ctx context.Context) (any, error) {
	return c.client.ListTools(ctx, mcp.ListToolsRequest{})
}

func (c stdioClient) Close() error { return c.client.Close() }

func connect(ctx context.Context, server []string, out *linedriver.Output) (linedriver.Client, any, error) {
	started, err := client.NewStdioMCPClient(server[0], nil, server[1:]...)
	if err != nil {
		return nil, nil, err
	}
	started.OnNotification(func(notification mcp.JSONRPCNotification) {
		out.Report("OnNotification", notification.Method)
	})
	request := mcp.InitializeRequest{}
	request.Params.ProtocolVersion = mcp.LATEST_PROTOCOL_VERSION
	request.Params.ClientInfo = mcp.Implementation{Name: "vantix-atlas-mcp-go", Version: "1.0.0"}
	result, err := started.Initialize(ctx, request)
	if err != nil {
		// The process runs on: close (the user's deferred Close) ends it.
		return stdioClient{started}, nil, err
	}
	return stdioClient{started}, map[string]string{"revision": result.ProtocolVersion}, nil
}

// mcp-go turns a JSON-RPC error into one of its sentinels by its code (an
// unknown code into a plain error): the sentinel names the code again.
var sentinels = []struct {
	err  error
	name string
	code int64
}{
	{mcp.ErrParseError, "ErrParseError", mcp.PARSE_ERROR},
	{mcp.ErrInvalidRequest, "ErrInvalidRequest", mcp.INVALID_REQUEST},
	{mcp.ErrMethodNotFound, "ErrMethodNotFound", mcp.METHOD_NOT_FOUND},
	{mcp.ErrInvalidParams, "ErrInvalidParams", mcp.INVALID_PARAMS},
	{mcp.ErrInternalError, "ErrInternalError", mcp.INTERNAL_ERROR},
	{mcp.ErrRequestInterrupted, "ErrRequestInterrupted", mcp.REQUEST_INTERRUPTED},
	{mcp.ErrResourceNotFound, "ErrResourceNotFound", mcp.RESOURCE_NOT_FOUND},
}

func name(err error) (string, *int64, bool) {
	for _, sentinel := range sentinels {
		if errors.Is(err, sentinel.err) {
			code := sentinel.code
			return sentinel.name, &code, true
		}
	}
	var unsupported mcp.UnsupportedProtocolVersionError
	if errors.As(err, &unsupported) {
		return "UnsupportedProtocolVersionError", nil, true
	}
	if errors.Is(err, transport.ErrTransportClosed) {
		return "ErrTransportClosed", nil, true
	}
	return "", nil, false
}

func main() {
	linedriver.Run(linedriver.Library{
		// mcp-go's stdio transport logs through slog.Default() unless given
		// a logger: the default is where its users see what it logs.
		Setup:   func(out *linedriver.Output) { slog.SetDefault(slog.New(out.SlogHandler())) },
		Connect: connect,
		Name:    name,
	})
}
