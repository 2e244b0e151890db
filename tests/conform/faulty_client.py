#!/usr/bin/env python3
"""A small stdio MCP client (legacy era) for the runner's tests. Its first
argument names the one thing it does wrong; the server's path comes last, as
the runner appends it. Standard library only."""
import json
import os
import signal
import subprocess
import sys
import threading
import queue

MODE = sys.argv[1] if len(sys.argv) > 2 else "sound"
SERVER = sys.argv[-1]
CALL_TIMEOUT = None if MODE == "no-timeout" else 5.0
TEXT = json.loads(os.environ.get("MCP_CONFORMANCE_CONTEXT", "{}")).get("text", "hello")


class Session:
    def __init__(self, server, new_session=False):
        self.process = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        start_new_session=new_session)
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

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            line = self.lines.get(timeout=CALL_TIMEOUT)
            if line is None:
                raise RuntimeError("the server closed its output")
            try:
                message = json.loads(line)
            except ValueError:
                continue
            if message.get("method") == "ping" and "id" in message:
                self.send({"jsonrpc": "2.0", "id": message["id"], "result": {}})
                continue
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(message["error"].get("message"))
                return message["result"]

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            self.process.terminate()
            try:
                self.process.wait(timeout=2)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def main():
    if MODE == "exit-77":
        return 77
    if MODE == "never-start":
        # A reason on stderr, with an escape sequence a terminal would obey.
        print("faulty_client: no server for me \x1b[2J", file=sys.stderr)
        return 0
    if MODE == "flood":
        # 20 MiB of binary output on stdout without a line feed.
        chunk = bytes(range(256)) * 4096
        for _ in range(20):
            sys.stdout.buffer.write(chunk)
        sys.stdout.buffer.flush()
    if MODE == "linger":
        # Starts the server, writes its own id and the server's to the file
        # FAULTY_CLIENT_PIDS names, then waits for a signal.
        session = Session(SERVER)
        with open(os.environ["FAULTY_CLIENT_PIDS"] + ".part", "w") as pids:
            pids.write(f"{os.getpid()} {session.process.pid}\n")
        os.rename(os.environ["FAULTY_CLIENT_PIDS"] + ".part", os.environ["FAULTY_CLIENT_PIDS"])
        signal.pause()
    if MODE == "grandchild":
        # A process in the client's group that holds its output open.
        subprocess.Popen(["sleep", "600"])
    session = Session(SERVER, new_session=(MODE == "leave-server"))
    try:
        session.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                       "clientInfo": {"name": "faulty_client", "version": "1"}})
        if MODE != "no-initialized":
            session.send({"jsonrpc": "2.0", "method": "notifications/initialized"})
        session.request("tools/list", {})
        session.request("tools/call", {"name": "echo", "arguments": {"text": TEXT}})
        status = 0
    except Exception as error:  # noqa: BLE001 - any error is the client's outcome
        print(f"faulty_client: {error!r}", file=sys.stderr)
        status = 1
    if MODE == "kill-server":
        session.process.send_signal(signal.SIGKILL)
        session.process.wait()
    elif MODE == "leave-server":
        session.process.stdin.close()
    else:
        session.close()
    return status


if __name__ == "__main__":
    sys.exit(main())
