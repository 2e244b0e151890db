"""read_journal(): the sessions of a journal and their events, the lines it
refuses, each with the file and the line, as pellory_vantix_report refuses them,
and a last line cut short by the writer's death, read as the report reads it."""

from __future__ import annotations

import json
import subprocess

import pytest
from conftest import DEADLINE_SECONDS, check, event, ndjson, session

from pellory_vantix import JournalError, read_journal, report_path

GOOD = ndjson(session(7, checks=[check("initialize-first", "SUCCESS")]))

# Journals refused, one way each: the line named and why.
NOT_AN_EVENT = "not a journal event"
NO_CHECK = "a check event without a check object (id, status)"
REFUSED = [
    ("not JSON", GOOD + b'{"t":9,"pid":7,"event":"eof"\n', 6, NOT_AN_EVENT),
    ("an empty line", b"\n" + GOOD, 1, NOT_AN_EVENT),
    ("an array", b'[{"t":1,"pid":7,"event":"eof"}]\n', 1, NOT_AN_EVENT),
    ("no event", b'{"t":1,"pid":7}\n', 1, NOT_AN_EVENT),
    ("an event that is not a string", b'{"t":1,"pid":7,"event":3}\n', 1, NOT_AN_EVENT),
    ("no pid", b'{"t":1,"event":"eof"}\n', 1, NOT_AN_EVENT),
    ("a negative pid", b'{"t":1,"pid":-7,"event":"eof"}\n', 1, NOT_AN_EVENT),
    ("a fractional pid", b'{"t":1,"pid":7.5,"event":"eof"}\n', 1, NOT_AN_EVENT),
    ("a pid in a string", b'{"t":1,"pid":"7","event":"eof"}\n', 1, NOT_AN_EVENT),
    ("a pid that is true", b'{"t":1,"pid":true,"event":"eof"}\n', 1, NOT_AN_EVENT),
    ("no t", b'{"pid":7,"event":"eof"}\n', 1, NOT_AN_EVENT),
    ("a t in a string", b'{"t":"1","pid":7,"event":"eof"}\n', 1, NOT_AN_EVENT),
    ("a t that is NaN", b'{"t":NaN,"pid":7,"event":"eof"}\n', 1, NOT_AN_EVENT),
    ("bytes that are not UTF-8", GOOD + b'{"t":1,"pid":7,"event":"eof","x":"\xc3\x28"}\n', 6, NOT_AN_EVENT),
    ("a byte order mark", "\ufeff".encode() + GOOD, 1, NOT_AN_EVENT),
    ("nesting deeper than any reader goes", b'{"t":1,"pid":7,"event":"eof","x":' + b"[" * 100000 + b"]" * 100000 + b"}\n",
     1, None),
    ("a check event without its check", b'{"t":1,"pid":7,"event":"check"}\n', 1, NO_CHECK),
    ("a check without a status", ndjson([event(7, 1, "check", check={"id": "utf8", "name": "utf8"})]), 1, NO_CHECK),
]


@pytest.mark.parametrize(("content", "line", "why"), [case[1:] for case in REFUSED], ids=[case[0] for case in REFUSED])
def test_a_refused_line_is_named_as_the_report_names_it(journal_file, content, line, why):
    file = journal_file("refused.ndjson", content)
    run = subprocess.run([report_path(), file], capture_output=True, timeout=DEADLINE_SECONDS, check=False)
    if why is None:
        # What the report does with it (a depth limit, or a tree) decides what is expected here.
        if run.returncode != 2:
            read_journal(file)
            return
        why = run.stderr.decode().rstrip("\n").split(f"{file}:{line}: ", 1)[1]
    with pytest.raises(JournalError) as raised:
        read_journal(file)
    assert str(raised.value) == f"{file}:{line}: {why}"
    assert (raised.value.file, raised.value.line) == (file, line)
    assert run.returncode == 2, run.stdout
    assert run.stderr.decode() == f"pellory_vantix_report: {file}:{line}: {why}\n"


# Journals whose last line has no line feed, as a process killed in the
# middle of writing its events leaves them: each session's pid, whether its
# end was recorded and whether it is marked incomplete.
KILLED_7 = session(7, checks=[check("initialize-first", "SUCCESS")], end="killed")
EOF_KILLED_10 = session(10, end="killed") + [event(10, 0.6, "eof"),
                                             event(10, 0.7, "signal", signal="SIGTERM", ignored=True)]
CUT = [
    ("a whole last event without a line feed", GOOD[:-1], [(7, "ended", "whole")]),
    ("a fragment naming its pid: the session that pid has now",
     ndjson(session(7) + KILLED_7 + session(9, end="killed")) + b'{"t":9,"pid":7,"ev',
     [(7, "ended", "whole"), (7, "killed", "incomplete"), (9, "killed", "whole")]),
    ("a whole object that is not an event (a check without its check)",
     ndjson(KILLED_7 + session(9, end="killed")) + b'{"t":9,"pid":9,"event":"check"}',
     [(7, "killed", "whole"), (9, "killed", "incomplete")]),
    ("a fragment cut inside the pid: every session without an end",
     ndjson(KILLED_7 + session(8) + session(9, end="SIGTERM") + EOF_KILLED_10) + b'{"t":9,"pid":7',
     [(7, "killed", "incomplete"), (8, "ended", "whole"), (9, "ended", "whole"), (10, "killed", "incomplete")]),
    ("a fragment cut before the pid: every session without an end",
     ndjson(KILLED_7 + session(8)) + b'{"t":9.1',
     [(7, "killed", "incomplete"), (8, "ended", "whole")]),
    ("a fragment naming a pid no session has",
     ndjson(KILLED_7 + session(8)) + b'{"t":9,"pid":77,"event":"read","n":3,"line":"{\\"jsonrpc',
     [(7, "killed", "whole"), (8, "ended", "whole")]),
    ("nothing but a fragment", b'{"t":0.05,"pid":7,"event":"start","program":"pellory_v', []),
]


def _stated(pid, ended, incomplete):
    """A session as a CUT row states it."""
    return (pid, "ended" if ended else "killed", "incomplete" if incomplete else "whole")


@pytest.mark.parametrize(("content", "sessions"), [case[1:] for case in CUT], ids=[case[0] for case in CUT])
def test_a_last_line_without_a_line_feed(journal_file, content, sessions):
    file = journal_file("cut.ndjson", content)
    assert [_stated(s.pid, s.end is not None, s.incomplete) for s in read_journal(file)] == sessions


@pytest.mark.parametrize(("content", "sessions"), [case[1:] for case in CUT], ids=[case[0] for case in CUT])
def test_a_last_line_without_a_line_feed_as_the_report_reads_it(journal_file, content, sessions):
    file = journal_file("cut.ndjson", content)
    run = subprocess.run([report_path(), file], capture_output=True, timeout=DEADLINE_SECONDS, check=False)
    assert run.returncode in (0, 1), run.stderr
    # One line per session: "FILE pid N: how it ended[; the journal is incomplete ...]".
    read = []
    for line in run.stdout.decode().splitlines():
        if line.startswith(f"{file} pid "):
            pid, how = line[len(f"{file} pid "):].split(": ", 1)
            read.append(_stated(int(pid), not how.startswith("no exit recorded"), "; the journal is incomplete" in how))
    assert read == sessions


def test_a_file_that_does_not_exist(tmp_path):
    file = str(tmp_path / "absent.ndjson")
    with pytest.raises(JournalError, match=r": cannot be read \(ENOENT\)$") as raised:
        read_journal(file)
    assert (raised.value.file, raised.value.line) == (file, None)


def test_an_empty_journal_holds_no_session(journal_file):
    assert read_journal(journal_file("empty.ndjson", b"")) == []


def test_one_session_its_events_era_and_exit(journal_file):
    events = session(7, checks=[check("initialize-first", "SUCCESS")], era="dual")
    file = journal_file("one.ndjson", events)
    [only] = read_journal(file)
    assert (only.journal, only.pid, only.era, only.incomplete) == (file, 7, "dual", False)
    assert only.events == events
    assert only.end == events[-1]


def test_two_processes_in_one_file_told_apart_by_pid(journal_file):
    first = session(11, checks=[check("utf8", "SUCCESS")])
    second = session(12, end="SIGTERM", era="modern")
    interleaved = [e for pair in zip(first, second) for e in pair] + first[len(second):] + second[len(first):]
    sessions = read_journal(journal_file("two.ndjson", interleaved))
    assert [(s.pid, s.era) for s in sessions] == [(11, "legacy"), (12, "modern")]
    assert sessions[0].events == first
    assert sessions[1].events == second
    assert sessions[1].end == second[-1]


@pytest.mark.parametrize(
    ("events", "ends"),
    [
        pytest.param(session(5) + session(5, end="killed"), ["exit", None], id="a start event begins a new session"),
        pytest.param(session(5, end="killed") + [event(5, 9, "signal", signal="SIGTERM", ignored=True)], [None],
                     id="an ignored signal does not end it"),
    ],
)
def test_how_sessions_end(journal_file, events, ends):
    sessions = read_journal(journal_file("ends.ndjson", events))
    assert [s.end and s.end["event"] for s in sessions] == ends


def test_a_lost_event_marks_the_session_incomplete(journal_file):
    events = session(3) + [event(3, 9, "lost", events=2)]
    [only] = read_journal(journal_file("lost.ndjson", events))
    assert only.incomplete is True


def test_a_journal_the_companion_wrote(tmp_path):
    from conftest import well_behaved_session

    from pellory_vantix import faults_server_path

    file = tmp_path / "real.ndjson"
    well_behaved_session([faults_server_path(), "--journal", str(file), "--era", "dual"])
    [only] = read_journal(file)
    kinds = [e["event"] for e in only.events]
    assert (kinds[0], kinds[-1], only.era, only.end["status"]) == ("start", "exit", "dual", 0)
    reads = [json.loads(e["line"]) for e in only.events if e["event"] == "read"]
    assert [r.get("method") for r in reads] == ["initialize", "notifications/initialized", "tools/call"]
