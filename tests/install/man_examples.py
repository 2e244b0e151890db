#!/usr/bin/env python3
"""Runs the examples of the man pages as written, so that no page shows a
command that does not work or output the program no longer gives.

    man_examples.py MAN_DIR PROGRAM_DIR...

Each literal display (.Bd -literal ... .Ed) of man/*.1 is one of:
- a session: lines starting with "$ " are commands (continued over lines
  that end with a backslash or a pipe), the lines after one are its output,
  continuation lines of a wrapped output line indented by two spaces. Each
  command runs in bash, in a scratch directory with the programs first on
  PATH and no input, and its output must be the one shown;
- command lines of the programs (a recipe such as
  "pellory_vantix_faults --era modern tools/list:omit:ttlMs"): each runs with
  no input and must not be refused as a usage error (status 2), within a few
  seconds. Paths under /tmp/ are moved into the scratch directory. Lines
  that run a client of the reader's own (my-client.mjs, client.py,
  ./my-client) show where it goes, and are left alone;
- anything else (reply bytes, a file's format): not a command, left alone.
Standard library only."""
import os
import re
import subprocess
import sys
import tempfile

PROGRAMS = ("pellory_vantix", "pellory_vantix_faults", "pellory_vantix_report", "pellory_vantix_conform")
BOUND_SECONDS = 10
# A client the reader writes: a recipe naming one shows the options only.
READERS_CLIENT = re.compile(r"my-client|client\.py|\./my-client")


def unescape(line):
    return line.replace("\\-", "-").replace("\\e", "\\").replace("\\(aq", "'")


def literal_blocks(text):
    blocks, block = [], None
    for line in text.split("\n"):
        if line.startswith(".Bd -literal"):
            block = []
        elif line.startswith(".Ed") and block is not None:
            blocks.append(block)
            block = None
        elif block is not None and not line.startswith("."):
            block.append(unescape(line))
    return blocks


def continues(line):
    return line.endswith("\\") or line.rstrip().endswith("|")


def join_command(lines):
    """The first command of `lines` as one line, and the lines after it."""
    command = lines[0]
    rest = lines[1:]
    while continues(command) and rest:
        joint = command[:-1] if command.endswith("\\") else command
        command = joint.rstrip() + " " + rest[0].strip()
        rest = rest[1:]
    return command, rest


def sessions(block):
    """(command, expected output lines) for each "$ " command of a session."""
    found = []
    lines = list(block)
    while lines:
        if not lines[0].startswith("$ "):
            lines = lines[1:]
            continue
        command, lines = join_command([lines[0][2:]] + lines[1:])
        output = []
        while lines and not lines[0].startswith("$ "):
            line = lines.pop(0)
            if line.startswith("  ") and output:
                output[-1] += line.strip()
            else:
                output.append(line)
        found.append((command, output))
    return found


def recipes(block):
    """The program command lines of a block that is not a session."""
    found = []
    lines = list(block)
    while lines:
        command, lines = join_command(lines)
        if command.split(" ", 1)[0] in PROGRAMS:
            found.append(command)
    return found


def run(command, scratch, path):
    environment = {"PATH": path, "HOME": scratch, "LC_ALL": "C"}
    try:
        return subprocess.run(["bash", "-c", command], cwd=scratch, env=environment, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=BOUND_SECONDS, text=True)
    except subprocess.TimeoutExpired:
        return None


def check_page(page, scratch, path):
    failures, ran = [], 0
    with open(page, encoding="utf-8") as source:
        blocks = literal_blocks(source.read())
    for block in blocks:
        if any(line.startswith("$ ") for line in block):
            for command, output in sessions(block):
                ran += 1
                done = run(command, scratch, path)
                expected = "\n".join(output)
                if done is None:
                    failures.append(f"{page}: `{command}` did not end within {BOUND_SECONDS} s")
                elif done.stdout.rstrip("\n") != expected:
                    failures.append(f"{page}: `{command}` wrote\n{done.stdout}{done.stderr}\nthe page shows\n{expected}")
            continue
        for command in recipes(block):
            if READERS_CLIENT.search(command):
                continue
            ran += 1
            command = command.replace("/tmp/", scratch + "/")
            done = run(command, scratch, path)
            if done is None:
                failures.append(f"{page}: `{command}` did not end within {BOUND_SECONDS} s with no input")
            elif done.returncode == 2:
                failures.append(f"{page}: `{command}` was refused (status 2): {done.stderr.strip()}")
    return failures, ran


def main():
    man_dir, program_dirs = sys.argv[1], sys.argv[2:]
    path = os.pathsep.join([os.path.abspath(d) for d in program_dirs] + ["/usr/bin", "/bin"])
    failures, ran = [], 0
    for name in sorted(os.listdir(man_dir)):
        if not name.endswith(".1"):
            continue
        with tempfile.TemporaryDirectory() as scratch:
            page_failures, page_ran = check_page(os.path.join(man_dir, name), scratch, path)
        failures += page_failures
        ran += page_ran
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{ran} man page examples run, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
