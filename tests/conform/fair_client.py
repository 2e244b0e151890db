#!/usr/bin/env python3
"""A small stdio MCP client for the runner's tests that makes a sound choice
where MCP leaves one: its first argument names the choice, the server's path
comes last, as the runner appends it. Each must pass its scenario.

  hinted       speaks only the revision MCP_CONFORMANCE_PROTOCOL_VERSION
               names, and disconnects on any other answer (a legacy
               scenario: it asks for it with initialize)
  only-0618    speaks only 2025-06-18, and disconnects on any other answer
  lenient      takes a reply whose id has the other type, one behind a byte
               order mark, and one spread over lines
  zombie       closes the server's input and exits once the server has
               exited, leaving it for PID 1 to collect
  dual-here    probes with server/discover; on a result that lists no
               modern revision, falls back to initialize on the same process
  dual-fresh   the same, on a second process
Standard library only."""
import json
import os
import queue
import subprocess
import sys
import threading
import time

MODE = sys.argv[1] if len(sys.argv) > 2 else "hinted"
SERVER = sys.argv[-1]
TEXT = json.loads(os.environ.get("MCP_CONFORMANCE_CONTEXT", "{}")).get("text", "hello")
HINT = os.environ.get("MCP_CONFORMANCE_PROTOCOL_VERSION", "2025-06-18")
MODERN = "2026-07-28"
META = {"io.modelcontextprotocol/protocolVersion": MODERN,
        "io.modelcontextprotocol/clientInfo": {"name": "fair_client", "version": "1"},
        "io.modelcontextprotocol/clientCapabilities": {}}


class Refused(Exception):
    pass


OPENED = []


class Session:
    def __init__(self):
        self.process = subprocess.Popen([SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        OPENED.append(self)
        self.lines = queue.Queue()
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def send(self, message):
        self.process.stdin.write((json.dumps(message) + "\n").encode())
        self.process.stdin.flush()

    def messages(self):
        """What the server writes, a JSON value at a time, however many
        lines it takes and whatever byte order mark comes first."""
        pending = b""
        while True:
            line = self.lines.get(timeout=5)
            if line is None:
                raise Refused("the server closed its output")
            pending += line
            try:
                yield json.loads(pending.decode("utf-8-sig"))
                pending = b""
            except ValueError:
                if not pending.lstrip().startswith(b"{"):
                    pending = b""

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        for message in self.messages():
            if message.get("method") == "ping" and "id" in message:
                self.send({"jsonrpc": "2.0", "id": message["id"], "result": {}})
                continue
            if message.get("id") in (self.next_id, str(self.next_id)):
                if "error" in message:
                    raise Refused(message["error"].get("message"))
                return message["result"]

    def initialize(self, revision, speaks):
        result = self.request("initialize", {"protocolVersion": revision, "capabilities": {},
                                             "clientInfo": {"name": "fair_client", "version": "1"}})
        if result.get("protocolVersion") not in speaks:
            raise Refused(f"the server answered {result.get('protocolVersion')}")
        self.send({"jsonrpc": "2.0", "method": "notifications/initialized"})

    def close(self):
        self.process.stdin.close()
        if MODE == "zombie":
            while not is_zombie(self.process.pid):
                time.sleep(0.01)
            return
        try:
            self.process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def is_zombie(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rpartition(")")[2].split()[0] == "Z"


def connect():
    """The session to list and call on, and whether it speaks modern."""
    session = Session()
    if MODE == "hinted":
        session.initialize(HINT, (HINT,))
        return session, False
    if not MODE.startswith("dual"):
        session.initialize("2025-06-18", ("2025-06-18",))
        return session, False
    found = session.request("server/discover", {"_meta": META})
    if MODERN in (found.get("supportedVersions") or []):
        return session, True
    if MODE == "dual-fresh":
        session.close()
        OPENED.remove(session)
        session = Session()
    session.initialize("2025-06-18", ("2025-06-18",))
    return session, False


def main():
    try:
        session, modern = connect()
        params = {"_meta": META} if modern else {}
        session.request("tools/list", params)
        session.request("tools/call", dict(params, name="echo", arguments={"text": TEXT}))
        status = 0
    except (Refused, queue.Empty) as error:
        print(f"fair_client: {error}", file=sys.stderr)
        status = 1
    for session in OPENED:
        session.close()
    return status


if __name__ == "__main__":
    if MODE == "zombie":
        # Past Popen's own clean-up, which would collect the server.
        status = main()
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(status)
    sys.exit(main())
