"""The console scripts: each runs one native executable in place of Python.

On POSIX the executable replaces this process (exec): the same process id,
arguments, standard streams, environment and end, signals included, so the
script's parent sees what it would have seen without the script. Windows has
no exec: there the executable runs as a child with the same standard handles
and its exit status is passed on; Ctrl+C reaches the child through the
console, so this process only waits for it.
"""

from __future__ import annotations

import errno
import os
import signal
import subprocess
import sys
from typing import List, NoReturn, Optional

from ._executables import ExecutableNotFoundError, executable_path

# Shell conventions for a command that cannot be run.
_STATUS_NOT_FOUND = 127
_STATUS_NOT_EXECUTABLE = 126

# Python ignores these at start-up, and an ignored signal stays ignored
# across exec: the executable gets the default a shell would have given it.
_SIGNALS_PYTHON_IGNORES = ("SIGPIPE", "SIGXFSZ")


def _fail(message: str, status: int) -> int:
    sys.stderr.write(message + "\n")
    sys.stderr.flush()
    return status


def _exec(file: str, argv: List[str]) -> int:
    for name in _SIGNALS_PYTHON_IGNORES:
        number = getattr(signal, name, None)
        if number is not None:
            signal.signal(number, signal.SIG_DFL)
    try:
        os.execv(file, argv)
    except OSError as error:
        status = _STATUS_NOT_FOUND if error.errno == errno.ENOENT else _STATUS_NOT_EXECUTABLE
        return _fail(f"pellory-vantix: cannot start {file}: {error.strerror}", status)
    raise AssertionError("unreachable: execv returned")  # pragma: no cover


def _spawn(file: str, argv: List[str]) -> int:
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        return subprocess.run(argv, executable=file, check=False).returncode
    except OSError as error:
        return _fail(f"pellory-vantix: cannot start {file}: {error}", _STATUS_NOT_EXECUTABLE)


def launch(name: str, arguments: Optional[List[str]] = None) -> int:
    """Runs executable `name` with `arguments` (this process's by default); returns a status only on failure."""
    try:
        file = executable_path(name)
    except ExecutableNotFoundError as error:
        return _fail(str(error), _STATUS_NOT_FOUND)
    argv = [file, *(sys.argv[1:] if arguments is None else arguments)]
    if os.name == "posix":
        return _exec(file, argv)
    return _spawn(file, argv)


def _main(name: str) -> NoReturn:
    sys.exit(launch(name))


def server() -> NoReturn:
    """pellory-vantix: the stub server."""
    _main("pellory_vantix")


def faults_server() -> NoReturn:
    """pellory-vantix-faults: the stub server with faults on demand."""
    _main("pellory_vantix_faults")


def report() -> NoReturn:
    """pellory-vantix-report: the client checks of journals."""
    _main("pellory_vantix_report")


def conform() -> NoReturn:
    """pellory-vantix-conform: the conformance runner, in releases that hold it."""
    _main("pellory_vantix_conform")
