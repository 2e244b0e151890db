// Package linedriver is the atlas's line protocol, shared by the Go drivers
// (go-sdk/, mcp-go/): it reads the atlas's verbs, one JSON object a line on
// standard input, runs each side by side, and writes each answer, as it
// settles, as one JSON line on standard output (python_sdk.py's docstring
// says the protocol). A driver gives the library's part: how a client is
// made and connected, what its calls are, and how its errors are named.
package linedriver

import (
	"bufio"
	"context"
	"encoding/json"
	"errors"
	"fmt"
	"io"
	"log/slog"
	"os"
	"strings"
	"sync"
	"time"
)

// Client is a connected (or half-connected) client of the library.
type Client interface {
	CallTool(ctx context.Context) (any, error)
	ListTools(ctx context.Context) (any, error)
	Close() error
}

// Library is what a driver gives: Connect starts the server (its command
// line) and connects a client, bounded by ctx. It may return a client with
// an error: one whose process runs and which close must end, as the
// library's users do with `defer client.Close()`.
type Library struct {
	// Setup, when given, runs once before the first verb.
	Setup   func(out *Output)
	Connect func(ctx context.Context, server []string, out *Output) (Client, any, error)
	// Name names an error the library defines, with its JSON-RPC code where
	// it has one; ok false leaves it to the generic names.
	Name func(err error) (name string, code *int64, ok bool)
}

// ErrorShape is an error as the atlas reads it.
type ErrorShape struct {
	Name    string `json:"name"`
	Code    *int64 `json:"code,omitempty"`
	Message string `json:"message"`
}

type request struct {
	ID      int64  `json:"id"`
	Call    string `json:"call"`
	Timeout *int64 `json:"timeout"`
}

// The longest line of the atlas read: its lines are a few dozen bytes.
const maxLine = 64 << 10

// The most calls pending at once (the atlas makes a handful per case), and
// the longest timeout taken as one (a longer one, or none, is no bound).
const (
	maxPending   = 64
	maxTimeoutMs = int64(24 * time.Hour / time.Millisecond)
)

// Output writes whole lines, one writer at a time.
type Output struct {
	mu     sync.Mutex
	writer *bufio.Writer
}

func (o *Output) emit(message any) {
	line, err := json.Marshal(message)
	if err != nil {
		line, _ = json.Marshal(map[string]string{"report": "driver", "detail": "unencodable answer: " + err.Error()})
	}
	o.mu.Lock()
	defer o.mu.Unlock()
	o.writer.Write(line)
	o.writer.WriteByte('\n')
	o.writer.Flush()
}

// Report tells the atlas what the library said on the side.
func (o *Output) Report(channel, detail string) {
	o.emit(map[string]string{"report": channel, "detail": detail})
}

// SlogHandler reports what the library logs through log/slog, at WARN and
// above, as an application with a handler of its own sees it.
func (o *Output) SlogHandler() slog.Handler { return &slogReporter{out: o} }

type slogReporter struct {
	out   *Output
	attrs []slog.Attr
}

func (h *slogReporter) Enabled(_ context.Context, level slog.Level) bool {
	return level >= slog.LevelWarn
}
func (h *slogReporter) WithGroup(string) slog.Handler { return h }
func (h *slogReporter) WithAttrs(attrs []slog.Attr) slog.Handler {
	return &slogReporter{out: h.out, attrs: append(append([]slog.Attr{}, h.attrs...), attrs...)}
}
func (h *slogReporter) Handle(_ context.Context, record slog.Record) error {
	text := []string{record.Message}
	for _, attr := range h.attrs {
		text = append(text, attr.String())
	}
	record.Attrs(func(attr slog.Attr) bool {
		text = append(text, attr.String())
		return true
	})
	h.out.Report("slog."+strings.ToLower(record.Level.String()), strings.Join(text, " "))
	return nil
}

// session is the one client of a run and the connect that makes it.
type session struct {
	library   Library
	server    []string
	out       *Output
	mu        sync.Mutex
	client    Client
	connected chan struct{} // closed when connect has returned
	cancel    context.CancelFunc
}

// errNotMade is a call made before connect gave a client.
var errNotMade = errors.New("no client came out of connect")

func (s *session) made() (Client, error) {
	s.mu.Lock()
	defer s.mu.Unlock()
	if s.client == nil {
		return nil, errNotMade
	}
	select {
	case <-s.connected:
		return s.client, nil
	default:
		return nil, errNotMade
	}
}

func (s *session) connect(timeout time.Duration) (any, error) {
	ctx, cancel := context.WithTimeout(context.Background(), timeout)
	defer cancel()
	s.mu.Lock()
	again := s.cancel != nil
	if !again {
		s.cancel = cancel
	}
	s.mu.Unlock()
	if again {
		return nil, errors.New("connect was already called")
	}
	client, value, err := s.library.Connect(ctx, s.server, s.out)
	s.mu.Lock()
	s.client = client
	s.mu.Unlock()
	close(s.connected)
	return value, err
}

// close gives up a connect still pending (its context cancelled, as a
// caller does), waits for it to return, then closes what it made.
func (s *session) close() error {
	s.mu.Lock()
	cancel := s.cancel
	s.mu.Unlock()
	if cancel != nil {
		cancel()
		<-s.connected
	}
	s.mu.Lock()
	client := s.client
	s.client = nil
	s.mu.Unlock()
	if client == nil {
		return nil
	}
	return client.Close()
}

func (s *session) call(verb string, timeout time.Duration) (any, error) {
	if verb == "connect" {
		return s.connect(timeout)
	}
	if verb == "close" {
		return nil, s.close()
	}
	if verb != "callTool" && verb != "listTools" {
		return nil, fmt.Errorf("no verb %q", verb)
	}
	client, err := s.made()
	if err != nil {
		return nil, err
	}
	ctx, cancel := context.WithTimeout(context.Background(), timeout)
	defer cancel()
	if verb == "callTool" {
		return client.CallTool(ctx)
	}
	return client.ListTools(ctx)
}

func (s *session) describe(err error) ErrorShape {
	shape := ErrorShape{Message: err.Error()}
	if name, code, ok := s.library.Name(err); ok {
		shape.Name, shape.Code = name, code
		return shape
	}
	switch {
	case errors.Is(err, errNotMade):
		shape.Name = "NotMade"
	case errors.Is(err, context.DeadlineExceeded):
		shape.Name = "DeadlineExceeded"
	case errors.Is(err, context.Canceled):
		shape.Name = "Canceled"
	case errors.Is(err, io.EOF):
		shape.Name = "EOF"
	default:
		shape.Name = strings.TrimPrefix(fmt.Sprintf("%T", err), "*")
	}
	return shape
}

func (s *session) answer(req request) {
	// A call without a timeout (close) is not bounded by the driver.
	timeout := time.Duration(1<<62 - 1)
	if req.Timeout != nil && *req.Timeout >= 0 && *req.Timeout <= maxTimeoutMs {
		timeout = time.Duration(*req.Timeout) * time.Millisecond
	}
	value, err := s.call(req.Call, timeout)
	if err != nil {
		s.out.emit(map[string]any{"id": req.ID, "status": "rejected", "error": s.describe(err)})
		return
	}
	s.out.emit(map[string]any{"id": req.ID, "status": "fulfilled", "value": value})
}

// Run serves the atlas: the server's command line follows `--`. When the
// atlas's input ends, whatever is pending is dropped and the driver exits;
// the server processes see their input close with it.
func Run(library Library) {
	server := serverCommand(os.Args)
	if server == nil {
		fmt.Fprintf(os.Stderr, "usage: %s -- SERVER [ARG...]\n", os.Args[0])
		os.Exit(2)
	}
	out := &Output{writer: bufio.NewWriter(os.Stdout)}
	if library.Setup != nil {
		library.Setup(out)
	}
	s := &session{library: library, server: server, out: out, connected: make(chan struct{})}
	out.emit(map[string]bool{"ready": true})
	pending := make(chan struct{}, maxPending)
	lines := bufio.NewScanner(os.Stdin)
	lines.Buffer(make([]byte, 0, 4096), maxLine)
	for lines.Scan() {
		if strings.TrimSpace(lines.Text()) == "" {
			continue
		}
		var req request
		if err := json.Unmarshal(lines.Bytes(), &req); err != nil {
			out.Report("driver", "not a request: "+err.Error())
			continue
		}
		select {
		case pending <- struct{}{}:
			go func() {
				defer func() { <-pending }()
				s.answer(req)
			}()
		default:
			out.emit(map[string]any{"id": req.ID, "status": "rejected",
				"error": ErrorShape{Name: "Busy", Message: "too many calls pending"}})
		}
	}
	if err := lines.Err(); err != nil {
		out.Report("driver", "input: "+err.Error())
	}
	os.Exit(0)
}

func serverCommand(args []string) []string {
	for at, arg := range args {
		if arg == "--" && at+1 < len(args) {
			return args[at+1:]
		}
	}
	return nil
}
