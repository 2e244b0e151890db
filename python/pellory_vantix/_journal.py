"""Reading a journal that ``pellory_vantix_faults --journal PATH`` wrote.

One JSON object per line, each with ``t``, ``pid`` and ``event``. A file
written without %p in its path may hold the sessions of several processes,
their lines interleaved; a session starts at its process's ``start`` event
(or at the first event of a pid not seen before) and its events are told
apart by ``pid``.

A line is accepted as pellory_vantix_report accepts it, and refused with the
same words and the same FILE:LINE, so that a journal this module reads is one
the report reads, and the other way round: valid UTF-8 and JSON, an object
with a string ``event``, an integer ``pid`` of at least 0 and a number ``t``,
a ``check`` event with a check object (string ``id`` and ``status``), and a
line feed at its end.

The last line of a journal may have no line feed. If it is a whole event (it
passes exactly the checks every other line passes), it is read as one.
Otherwise it is what a process killed in the middle of writing its events
leaves (Linux stops a write to a regular file between pages, and a client
may send SIGKILL right after closing the companion's input): that event is
lost. The line is dropped, and when its start reads
``{"t":<anything without a comma>,"pid":<digits>,`` the session that pid
currently has is marked incomplete, as a ``lost`` event marks it; when the
pid cannot be read so, every session without a recorded end (no exit event,
no ending signal event) is.
"""

from __future__ import annotations

import errno
import json
import os
import re
from dataclasses import dataclass, field
from typing import Any, Callable, Dict, List, Optional, Union

StrPath = Union[str, "os.PathLike[str]"]
Event = Dict[str, Any]

# The largest integer a JSON number holds exactly where the journal is also
# read (JavaScript's Number.MAX_SAFE_INTEGER): a pid beyond it is refused.
_MAX_SAFE_INTEGER = 2**53 - 1

# The start of a cut last line that still names its process: the pid's
# digits followed by a comma, so that a pid cut in its middle is not taken
# for a shorter one. Past 19 digits it is no pid, as pellory_vantix_report
# reads it.
_CUT_LINE_PID = re.compile(rb'\{"t":[^,]*,"pid":([0-9]{1,19}),')


class JournalError(ValueError):
    """A journal that cannot be read, or a line of it that is not an event."""

    def __init__(self, file: str, line: Optional[int], reason: str) -> None:
        super().__init__(f"{file}: {reason}" if line is None else f"{file}:{line}: {reason}")
        self.file = file
        self.line = line
        self.reason = reason


@dataclass
class Session:
    """One process's session in a journal, in the order its events were written."""

    journal: str
    pid: int
    # The era its start event names (None when the session has no start event).
    era: Optional[str] = None
    events: List[Event] = field(default_factory=list)
    # The exit event, or the signal event that ended it; None when the
    # process was killed without either (SIGKILL).
    end: Optional[Event] = None
    # Events of this session are missing: a `lost` event says some could not
    # be written, or the journal ends in a line cut short (no line feed, not
    # a whole event) that was this session's, or that names no pid while this
    # session has no recorded end.
    incomplete: bool = False


def _refuse_constant(name: str) -> Any:
    # NaN and Infinity are not JSON; Python's reader would take them.
    raise ValueError(f"{name} is not JSON")


def _is_number(value: Any) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _is_pid(value: Any) -> bool:
    # An integer-valued number, as JavaScript's Number.isSafeInteger sees one.
    if not _is_number(value):
        return False
    if isinstance(value, float) and not value.is_integer():
        return False
    return bool(0 <= value <= _MAX_SAFE_INTEGER)


def _parse_event(file: str, data: bytes, number: int) -> Event:
    try:
        event = json.loads(data.decode("utf-8"), parse_constant=_refuse_constant)
    except (UnicodeDecodeError, ValueError, RecursionError):
        event = None
    if (
        not isinstance(event, dict)
        or not isinstance(event.get("event"), str)
        or not _is_pid(event.get("pid"))
        or not _is_number(event.get("t"))
    ):
        raise JournalError(file, number, "not a journal event")
    if event["event"] == "check":
        check = event.get("check")
        if not (
            isinstance(check, dict)
            and isinstance(check.get("id"), str)
            and isinstance(check.get("status"), str)
        ):
            raise JournalError(file, number, "a check event without a check object (id, status)")
    event["pid"] = int(event["pid"])
    return event


def _for_each_line(
    file: str, on_line: Callable[[bytes, int], None], on_cut_line: Callable[[bytes, int], None]
) -> None:
    """Calls on_line(bytes, number) for every line of `file` that ends with a line feed,
    without it, then on_cut_line(bytes, number) for a last line without one."""
    try:
        stream = open(file, "rb")  # closed by the with below
    except OSError as error:
        raise JournalError(file, None, f"cannot be read ({_error_code(error)})") from error
    with stream:
        number = 0
        try:
            for line in stream:
                number += 1
                if line.endswith(b"\n"):
                    on_line(line[:-1], number)
                else:
                    on_cut_line(line, number)
        except OSError as error:
            raise JournalError(file, None, f"cannot be read ({_error_code(error)})") from error


def _error_code(error: OSError) -> str:
    # The symbolic name (ENOENT), as the other readers of journals say it.
    return errno.errorcode.get(error.errno, str(error)) if error.errno else str(error)


def read_sessions(file: StrPath, keep_events: bool) -> List[Session]:
    """The sessions of `file` in the order they started; their events only with keep_events."""
    name = os.fspath(file)
    sessions: List[Session] = []
    open_sessions: Dict[int, Session] = {}

    def record(event: Event) -> None:
        pid = event["pid"]
        session = open_sessions.get(pid)
        kind = event["event"]
        if kind == "start" or session is None:
            session = Session(journal=name, pid=pid)
            open_sessions[pid] = session
            sessions.append(session)
        if keep_events:
            session.events.append(event)
        if kind == "start":
            if isinstance(event.get("era"), str):
                session.era = event["era"]
        elif kind == "exit":
            session.end = event
        elif kind == "signal":
            # An ignored signal (start:ignore-sigterm) does not end the process.
            if event.get("ignored") is not True:
                session.end = event
        elif kind == "lost":
            session.incomplete = True

    def cut_short(data: bytes, number: int) -> None:
        try:
            event = _parse_event(name, data, number)
        except JournalError:
            pass
        else:
            record(event)
            return
        # The process was killed while writing this event: it is lost.
        named = _CUT_LINE_PID.match(data)
        if named is not None:
            session = open_sessions.get(int(named.group(1)))
            if session is not None:
                session.incomplete = True
        else:
            for session in sessions:
                if session.end is None:
                    session.incomplete = True

    _for_each_line(name, lambda data, number: record(_parse_event(name, data, number)), cut_short)
    return sessions


def read_journal(file: StrPath) -> List[Session]:
    """The sessions of a journal, in the order they started, each with its events.

    Raises JournalError, naming the file and the line, when a line is not an event;
    a last line cut short by the writer's death is dropped and its session marked
    incomplete.
    """
    return read_sessions(file, keep_events=True)
