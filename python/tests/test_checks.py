"""client_checks() and assert_client_checks(): the report's checks per session,
and the AssertionError that names every failed check with its evidence."""

from __future__ import annotations

import pytest
from conftest import check, event, ndjson, session, well_behaved_session

from pellory_vantix import assert_client_checks, client_checks, faults_server_path

FAILED = check("answers-ping", "FAILURE", details={"pings": 1}, error_message="the ping was never answered")
WARNED = check("cancel-on-timeout", "WARNING", details={"reason": "no cancellation"})
PASSED = check("initialize-first", "SUCCESS")


def test_the_checks_of_each_session_in_order(journal_file):
    file = journal_file("two.ndjson", session(11, checks=[PASSED, FAILED]) + session(12, checks=[WARNED], end="SIGTERM"))
    first, second = client_checks(file)
    assert (first.pid, first.end["event"], second.pid, second.end["signal"]) == (11, "exit", 12, "SIGTERM")
    assert [c["id"] for c in first.checks[:2]] == ["initialize-first", "answers-ping"]
    assert [c["status"] for c in first.checks[:2]] == ["SUCCESS", "FAILURE"]
    assert "cancel-on-timeout" in [c["id"] for c in second.checks]


@pytest.mark.parametrize(
    ("checks", "options", "fails"),
    [
        pytest.param([PASSED], {}, [], id="nothing failed"),
        pytest.param([PASSED, FAILED], {}, ["answers-ping"], id="a failure"),
        pytest.param([FAILED], {"allow": ["answers-ping"]}, [], id="a failure allowed"),
        pytest.param([WARNED], {}, [], id="a warning"),
        pytest.param([WARNED, FAILED], {"strict": True}, ["answers-ping", "cancel-on-timeout"], id="a warning, strict"),
        pytest.param([WARNED], {"strict": True, "allow": ["cancel-on-timeout"]}, [], id="a warning, strict, allowed"),
    ],
)
def test_assert_client_checks(journal_file, checks, options, fails):
    file = journal_file("j.ndjson", session(7, checks=checks))
    if not fails:
        assert_client_checks(file, **options)
        return
    with pytest.raises(AssertionError) as raised:
        assert_client_checks(file, **options)
    message = str(raised.value)
    count = "1 client check" if len(fails) == 1 else f"{len(fails)} client checks"
    assert message.startswith(f"pellory-vantix: {count} failed in {file}:\n")
    for check_id in fails:
        assert f" {check_id} (pid 7, exit 0): " in message
    if "answers-ping" in fails:
        assert "FAILURE answers-ping (pid 7, exit 0): the ping was never answered" in message
        assert '    details: {"pings":1}' in message
        assert "    rule: the rule answers-ping (https://example.invalid/lifecycle)" in message


def test_a_killed_session_is_named_so(journal_file):
    file = journal_file("killed.ndjson", session(7, checks=[FAILED], end="killed"))
    with pytest.raises(AssertionError, match=r"answers-ping \(pid 7, killed: no exit recorded\)"):
        assert_client_checks(file)


def test_a_journal_whose_exit_event_was_cut_short_is_decided(journal_file):
    # The companion killed while writing its exit event, after the end of input.
    file = journal_file("cut.ndjson", ndjson(session(7, checks=[PASSED]))[:-20])
    [only] = client_checks(file)
    assert (only.pid, only.end, only.incomplete) == (7, None, True)
    statuses = {c["id"]: c["status"] for c in only.checks}
    assert statuses.pop("initialize-first") == "SUCCESS"
    assert statuses.pop("shutdown") == "WARNING"
    assert set(statuses.values()) == {"SKIPPED"}
    assert_client_checks(file)


def test_a_journal_without_a_session_fails(journal_file):
    file = journal_file("empty.ndjson", b"")
    with pytest.raises(AssertionError, match="holds no session: was pellory_vantix_faults started with --journal"):
        assert_client_checks(file)


@pytest.mark.parametrize("allow", ["answers-ping", [3]], ids=["one string", "not strings"])
def test_allow_must_be_a_list_of_ids(journal_file, allow):
    file = journal_file("j.ndjson", session(7))
    with pytest.raises(TypeError, match="allow must be a list of check ids"):
        assert_client_checks(file, allow=allow)


def test_a_client_that_never_answers_the_ping_fails_answers_ping(tmp_path):
    journal = tmp_path / "journal.ndjson"
    well_behaved_session([faults_server_path(), "--journal", str(journal), "initialize:ping"], answer_ping=False)
    with pytest.raises(AssertionError, match=r"FAILURE answers-ping \(pid \d+, exit 0\)") as raised:
        assert_client_checks(journal)
    assert str(raised.value).count("\n  FAILURE ") + str(raised.value).count("\n  WARNING ") == 1
    assert_client_checks(journal, allow=["answers-ping"])


def test_a_client_that_answers_the_ping_passes_them_all(tmp_path):
    journal = tmp_path / "journal.ndjson"
    well_behaved_session([faults_server_path(), "--journal", str(journal), "initialize:ping"])
    assert_client_checks(journal, strict=True)
    [only] = client_checks(journal)
    assert {c["id"]: c["status"] for c in only.checks}["answers-ping"] == "SUCCESS"


def test_a_report_that_cannot_run(journal_file, tmp_path):
    file = journal_file("j.ndjson", session(7) + [event(7, 9, "eof")])
    with pytest.raises(RuntimeError, match="cannot run"):
        client_checks(file, report=tmp_path / "absent")
