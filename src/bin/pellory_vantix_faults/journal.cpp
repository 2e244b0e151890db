#include "journal.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <charconv>
#include <new>

#include "checks/details.h"
#include "fault_actions.h"
#include "fault_parser.h"
#include "json/utf8.h"
#include "json/writer.h"
#include "platform/clock.h"
#include "platform/journal_file.h"
#include "platform/standard_streams.h"
#include "platform/termination_signals.h"

namespace vantix::faults {
namespace {

constexpr std::string_view kProgram = "pellory_vantix_faults";
// A written line is recorded up to this many bytes (a padded reply may be
// far longer); the event then says how long it was.
constexpr std::size_t kMaxRecordedOutputLine = std::size_t{16} << 20;
constexpr std::size_t kOutputBufferBytes = std::size_t{64} * 1024;
// How much a pipelining client's replies and events are held back at most.
constexpr std::size_t kMaxHeldBytes = std::size_t{64} * 1024;
constexpr std::uint64_t kMaxHeldEvents = 2048;
// Each kept line gives a read event and its reply a write event.
constexpr std::size_t kMaxKeptLines = kMaxHeldEvents / 2;
// Kept lines take up to this much room: a batch is handed over past half of
// it, and no kept line is longer than that half.
constexpr std::size_t kKeptBytes = 2 * kMaxHeldBytes;
const std::vector<std::string> kNoFaults;
// What a pipe takes in one write whatever its reader does (POSIX PIPE_BUF).
constexpr std::size_t kAtomicPipeWrite = 512;
// The events' buffer: room for a recorded line escaped straight into it
// (six bytes a byte at worst) most of the time, and few drains into the
// string a batch collects in.
constexpr std::size_t kPendingBufferBytes = std::size_t{64} * 1024;
// Once a batch is handed over, room for all its events most of the time
// (the lines and replies of a batch, escaped, are some 200 KiB for 64 KiB
// of each), so that they are written from the buffer itself and not first
// copied into that string.
constexpr std::size_t kBatchEventBytes = std::size_t{256} * 1024;

std::string expand_pid(std::string_view path, std::uint64_t pid) {
  std::string expanded;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 1 < path.size() && path[i + 1] == 'p') {
      expanded.append(std::to_string(pid));
      ++i;
    } else {
      expanded.push_back(path[i]);
    }
  }
  return expanded;
}

void append_base64(std::string_view bytes, json::ByteSink& sink) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t triple = byte(i) << 16U | byte(i + 1) << 8U | byte(i + 2);
    const char quad[4] = {kAlphabet[triple >> 18U], kAlphabet[triple >> 12U & 63U],
                          kAlphabet[triple >> 6U & 63U], kAlphabet[triple & 63U]};
    sink.append(quad, 4);
  }
  if (i + 1 == bytes.size()) {
    const std::uint32_t triple = byte(i) << 16U;
    const char quad[4] = {kAlphabet[triple >> 18U], kAlphabet[triple >> 12U & 63U], '=', '='};
    sink.append(quad, 4);
  } else if (i + 2 == bytes.size()) {
    const std::uint32_t triple = byte(i) << 16U | byte(i + 1) << 8U;
    const char quad[4] = {kAlphabet[triple >> 18U], kAlphabet[triple >> 12U & 63U],
                          kAlphabet[triple >> 6U & 63U], '='};
    sink.append(quad, 4);
  }
}

// The line as the checks take it: its terminator apart. Its text is taken
// for valid UTF-8 (the loop hands on no other line).
checks::ClientLine line_facts(std::string_view line) {
  checks::ClientLine facts;
  const bool terminated = line.ends_with('\n');
  if (terminated) line.remove_suffix(1);
  facts.unterminated = !terminated;
  facts.crlf = terminated && line.ends_with('\r');
  if (facts.crlf) line.remove_suffix(1);
  facts.text = line;
  return facts;
}

}  // namespace

JournalOption take_journal_option(std::vector<const char*>& arguments) {
  JournalOption option;
  constexpr std::string_view kFlag = "--journal";
  std::vector<const char*> rest;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const char* argument = arguments[i];
    const std::string_view text = argument == nullptr ? std::string_view() : argument;
    std::string_view path;
    if (i > 0 && text == kFlag) {
      if (i + 1 >= arguments.size() || arguments[i + 1] == nullptr) {
        option.usage_error = std::string(kProgram) + ": bad argument '--journal': expected a path after it\n";
        return option;
      }
      path = arguments[++i];
    } else if (i > 0 && text.starts_with("--journal=")) {
      path = text.substr(kFlag.size() + 1);
    } else {
      rest.push_back(argument);
      continue;
    }
    if (option.given) {
      option.usage_error = std::string(kProgram) + ": bad argument '--journal': given twice\n";
      return option;
    }
    if (path.empty()) {
      option.usage_error = std::string(kProgram) + ": bad argument '--journal': expected a path after it\n";
      return option;
    }
    option.given = true;
    option.path = std::string(path);
  }
  arguments = std::move(rest);
  return option;
}

std::variant<std::unique_ptr<Journal>, std::string> Journal::open(std::string_view path) {
  const std::uint64_t pid = platform::process_id();
  std::string expanded = expand_pid(path, pid);
  const char* error = "cannot be opened";
  const int fd = platform::open_journal(expanded.c_str(), error);
  if (fd < 0) {
    std::string line = std::string(kProgram) + ": cannot open the journal '";
    for (const char c : expanded) line.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
    return line + "': " + error + "\n";
  }
  return std::unique_ptr<Journal>(new Journal(fd, std::move(expanded), pid));
}

Journal::Journal(int fd, std::string path, std::uint64_t pid)
    : fd_(fd),
      path_(std::move(path)),
      started_(platform::steady_clock_by_system_call()),
      pid_text_(std::to_string(pid)),
      pending_(kPendingBufferBytes) {}

Journal::~Journal() = default;  // the descriptor stays open until the process ends

std::chrono::system_clock::time_point Journal::wall_clock_now() const {
  return clock_through_vdso_.load(std::memory_order_relaxed)
             ? std::chrono::system_clock::now()
             : platform::system_clock_by_system_call();
}

double Journal::now_ms() const {
  const auto now = clock_through_vdso_.load(std::memory_order_relaxed)
                       ? std::chrono::steady_clock::now()
                       : platform::steady_clock_by_system_call();
  return std::chrono::duration<double, std::milli>(now - started_).count();
}

void Journal::append_number(std::uint64_t value) {
  char digits[20];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  pending_.append(digits, static_cast<std::size_t>(end - digits));
}

void Journal::begin_event(std::string_view event) { begin_event(event, now_ms()); }

void Journal::begin_event(std::string_view event, double t) {
  pending_.append(R"({"t":)");
  // The replies of a batch are recorded with one time: it is written out
  // once.
  if (t != event_time_) {
    event_time_ = t;
    event_time_size_ = checks::milliseconds_chars(t, event_time_text_.data());
  }
  pending_.append(event_time_text_.data(), event_time_size_);
  pending_.append(R"(,"pid":)");
  pending_.append(pid_text_);
  pending_.append(R"(,"event":")");
  pending_.append(event);
  pending_.append('"');
}

void Journal::end_event() {
  pending_.append("}\n");
  ++pending_events_;
}

// One write for every event gathered since the last; a failed write costs
// one line on stderr (the first time) and the events it held, which the
// next write that succeeds counts in a "lost" event.
void Journal::commit() {
  if (pending_events_ == 0) return;
  std::string batch;
  if (lost_events_ > 0) {
    batch = R"({"t":)" + checks::milliseconds_text(now_ms()) + R"(,"pid":)" + pid_text_ +
            R"(,"event":"lost","events":)" + std::to_string(lost_events_) + "}\n";
  }
  const std::string_view events = pending_.view();
  bool written = false;
  if (batch.empty()) {
    written = platform::append_record(fd_, events.data(), events.size());
  } else {
    batch.append(events);
    written = platform::append_record(fd_, batch.data(), batch.size());
  }
  if (written) {
    lost_events_ = 0;
  } else {
    lost_events_ += pending_events_;
    if (!failure_reported_) {
      failure_reported_ = true;
      std::string line = std::string(kProgram) + ": cannot write the journal '" + path_ +
                         "': it is incomplete from here on\n";
      platform::write_all(platform::kStandardError, line.data(), line.size());
    }
  }
  pending_.clear();
  pending_events_ = 0;
}

void Journal::start(const std::vector<const char*>& arguments, std::string_view version,
                    stub::Era era, bool ignore_sigterm, stub::LineReader* input) {
  {
    const std::lock_guard lock(mutex_);
    ignore_sigterm_ = ignore_sigterm;
    input_ = input;
    checks_.set_era(era);
    era_ = era;
    // The journal's times count from this event: it is at 0 (without a
    // clock reading of its own before the first reply).
    begin_event("start", 0);
    pending_.append(R"(,"program":)");
    json::write_json_string(kProgram, pending_);
    pending_.append(R"(,"version":)");
    json::write_json_string(version, pending_);
    pending_.append(R"(,"era":)");
    json::write_json_string(stub::era_name(era), pending_);
    pending_.append(R"(,"args":[)");
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != nullptr; ++i) {
      if (i > 1) pending_.append(',');
      const std::string_view argument = arguments[i];
      json::write_json_string(json::is_valid_utf8(argument) ? argument : "(not UTF-8)", pending_);
    }
    pending_.append("]");
    end_event();
  }
  signals_blocked_ = platform::block_termination_signals();
  if (!signals_blocked_ || input == nullptr) {
    const std::lock_guard lock(mutex_);
    commit();
    if (!signals_blocked_ && ignore_sigterm) std::signal(SIGTERM, SIG_IGN);
    return;
  }
  // The start event waits for the first line's events, to leave in the same
  // write, or for the first read that may wait (before_read): nothing the
  // client sees comes before it, and the first reply waits for one write
  // to the new file instead of two.
  input->set_before_read(&Journal::before_read, this);
}

// On the main thread, before anything that could keep the process waiting:
// from then on a signal must be taken as it comes.
void Journal::watch_signals() {
  if (!clock_through_vdso_.load(std::memory_order_relaxed)) {
    clock_through_vdso_.store(true, std::memory_order_relaxed);
  }
  if (!signals_blocked_) return;
  signals_blocked_ = false;
  if (!platform::watch_blocked_signals(&Journal::on_signal, this) && ignore_sigterm_) {
    std::signal(SIGTERM, SIG_IGN);
  }
}

// A read for bytes already waiting returns at once; any other may wait,
// and the client may be waiting for the replies held back.
void Journal::before_read(void* context) {
  auto& journal = *static_cast<Journal*>(context);
  if (!journal.signals_blocked_ && !journal.lines_kept_) return;
  if (platform::bytes_waiting(platform::kStandardInput) > 0) return;
  journal.watch_signals();
  if (journal.lines_kept_) {
    journal.hand_over();
  } else {
    journal.commit_before_waiting();
  }
}

// Events gathered while the process had no reason to wait (the start
// event, before the first read) go out before it may.
void Journal::commit_before_waiting() {
  const std::lock_guard lock(mutex_);
  if (!closed_) commit();
}

// Whether the client's next line is here already: buffered whole, or,
// while lines are kept, bytes waiting that the next read takes at once
// (a batch goes on past the end of the buffer; before_read hands it over
// should the read have to wait).
bool Journal::client_pipelines() const {
  return input_ != nullptr &&
         (input_->line_buffered() ||
          (lines_kept_ && platform::bytes_waiting(platform::kStandardInput) > 0));
}

// Whether a line read now may be kept, and its reply held: the client
// pipelines, or lines are kept already. The last line of a batch is kept
// with the others, so that the recording thread, not the main thread,
// records the batch; the batch is handed over once that line is answered.
bool Journal::batching() const {
  return lines_kept_ || (input_ != nullptr && input_->line_buffered());
}

void Journal::record_line_text(std::string_view text, bool valid_utf8) {
  if (valid_utf8) {
    pending_.append(R"(,"line":)");
    json::write_json_string(text, pending_);
  } else {
    pending_.append(R"(,"base64":")");
    append_base64(text, pending_);
    pending_.append('"');
  }
}

bool Journal::record_read(std::string_view line, double t, stub::MetaRequest* request) {
  checks::ClientLine facts = line_facts(line);
  facts.valid_utf8 = json::is_valid_utf8(facts.text);
  if (early_bytes_ > 0) {
    facts.before_initialize_reply = true;
    early_bytes_ -= std::min(early_bytes_, line.size());
  }
  record_read_event(facts, t);
  const bool read = checks_.client_line(facts, t, request);
  record_checks(t);
  return read;
}

void Journal::record_kept_line(KeptLine& kept) {
  record_read_event(kept.facts, kept.t);
  checks_.judge_line(kept.message, kept.t);
  record_checks(kept.t);
}

void Journal::record_read_event(const checks::ClientLine& facts, double t) {
  ++lines_read_;
  begin_event("read", t);
  pending_.append(R"(,"n":)");
  append_number(lines_read_);
  record_line_text(facts.text, facts.valid_utf8);
  if (facts.crlf) pending_.append(R"(,"crlf":true)");
  if (facts.unterminated) pending_.append(R"(,"unterminated":true)");
  if (facts.before_initialize_reply) pending_.append(R"(,"beforeInitializeReply":true)");
  end_event();
}

const stub::MetaRequest* Journal::line_read(std::string_view line) {
  const stub::MetaRequest* request = nullptr;
  if (struck_.empty() && may_keep(line)) {
    if (keep(line, request)) return request;
    return record_in_turn();
  }
  if (lines_kept_ || recording_) {
    // Lines before it are not recorded yet: it waits its turn among them,
    // where a signal meanwhile records it too.
    keep(line, request);
    return record_in_turn();
  }
  const std::lock_guard lock(mutex_);
  if (closed_) return nullptr;
  struck_.clear();
  const bool read = record_read(line, now_ms(), &read_request_);
  note_checks_state();
  return read ? &read_request_ : nullptr;
}

void Journal::line_rejected(std::string_view line) {
  watch_signals();
  release();
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  rejected_line_ = true;
  struck_.clear();
  record_read(line, now_ms(), nullptr);
  commit();
}

// Whatever the line called for is done. While the client's next line is
// already here, its events and replies wait to go with those of the lines
// after it.
void Journal::line_handled() {
  watch_signals();
  bool any_kept = false;
  if (lines_kept_) {
    const std::lock_guard kept_lock(kept_mutex_);
    any_kept = !kept_.lines.empty();
    if (any_kept && held_.size() < kMaxHeldBytes && kept_.lines.size() < kMaxKeptLines &&
        kept_bytes_ < kKeptBytes / 2 && client_pipelines()) {
      return;
    }
  } else if (input_ != nullptr && input_->line_buffered() && held_.size() < kMaxHeldBytes) {
    const std::lock_guard lock(mutex_);
    if (pending_events_ < kMaxHeldEvents) return;
  }
  if (any_kept) {
    hand_over();
  } else {
    release();
  }
}

// A line may be kept for the recording thread while the client pipelines
// (its next line is here already) and the initialize reply's timing is
// settled (no initialize awaits its reply, no line read counts as sent
// before it): then how the checks read it changes nothing the main thread
// decides, unless it is the client's first initialize (see keep).
bool Journal::may_keep(std::string_view line) const {
  return !awaiting_initialize_reply_ && !early_bytes_left_ && line.size() <= kKeptBytes / 2 &&
         batching();
}

bool Journal::keep(std::string_view line, const stub::MetaRequest*& request) {
  const double t = now_ms();
  const std::lock_guard kept_lock(kept_mutex_);
  lines_kept_ = true;
  if (kept_.bytes.capacity() < kKeptBytes) kept_.bytes.reserve(kKeptBytes);
  if (kept_.bytes.size() + line.size() > kKeptBytes) {
    kept_.tail.assign(line);
    kept_.tail_t = t;
    kept_.has_tail = true;
    return false;
  }
  const std::size_t at = kept_.bytes.size();
  kept_.bytes.append(line);
  kept_bytes_ += line.size();
  KeptLine& kept = kept_.lines.emplace_back();
  kept.facts = line_facts(std::string_view(kept_.bytes).substr(at));
  kept.t = t;
  checks::read_client_line(kept.facts, era_, kept.message);
  if (checks::take_stub_request(kept.message, read_request_)) request = &read_request_;
  // The client's first initialize makes its reply one to hold back no
  // longer: the checks must have read it before that reply is written.
  return initialize_read_ || kept.message.method != "initialize";
}

// Records the lines kept, the last one read among them, before the stub
// answers it (which it does from its own reading).
const stub::MetaRequest* Journal::record_in_turn() {
  settle();
  const std::lock_guard lock(mutex_);
  struck_.clear();
  return nullptr;
}

// With the lock held. Once grown, a no-op. Without the memory, the events
// drain into the string as before.
void Journal::grow_events_buffer() noexcept {
  try {
    pending_.grow_buffer(kBatchEventBytes);
  } catch (const std::bad_alloc&) {
  }
}

void Journal::hand_over() {
  recorder_.wait_idle();
  {
    const std::lock_guard lock(mutex_);
    const std::lock_guard kept_lock(kept_mutex_);
    std::swap(handed_over_, kept_);
    kept_.clear();
    handed_over_pending_ = true;
    handed_over_replies_.swap(held_);
    held_.clear();
    handed_over_fd_ = output_fd_;
    handed_over_time_ = now_ms();
    grow_events_buffer();
  }
  lines_kept_ = false;
  kept_bytes_ = 0;
  recording_ = true;
  recorder_.run(&Journal::record_handed_over, this);
}

// On the recording thread: the lines, then the replies held for them, in
// one write, then the replies.
void Journal::record_handed_over(void* context) {
  auto& journal = *static_cast<Journal*>(context);
  std::string& replies = journal.handed_over_replies_;
  bool recorded = false;
  {
    const std::lock_guard lock(journal.mutex_);
    if (!journal.closed_) {
      // A signal may have recorded the lines already (they come before it).
      if (journal.handed_over_pending_) journal.record_kept(journal.handed_over_);
      if (!replies.empty()) journal.record_output(replies, kNoFaults, journal.handed_over_time_);
      journal.commit();
      recorded = true;
    }
    journal.handed_over_pending_ = false;
    journal.handed_over_.clear();
  }
  if (recorded && !replies.empty()) {
    platform::write_all(journal.handed_over_fd_, replies.data(), replies.size());
  }
  replies.clear();
}

void Journal::record_kept(KeptLines& kept) {
  if (!closed_) {
    for (KeptLine& line : kept.lines) record_kept_line(line);
    if (kept.has_tail) record_read(kept.tail, kept.tail_t, nullptr);
  }
  kept.clear();
}

// The lines handed over (when the recording thread has not got to them:
// only a signal's recording finds them so) and those kept since.
void Journal::record_all_kept() {
  if (handed_over_pending_) {
    record_kept(handed_over_);
    handed_over_pending_ = false;
  }
  const std::lock_guard kept_lock(kept_mutex_);
  record_kept(kept_);
}

void Journal::settle() {
  if (recording_) {
    recorder_.wait_idle();
    recording_ = false;
  }
  if (!lines_kept_) return;
  lines_kept_ = false;
  kept_bytes_ = 0;
  const std::lock_guard lock(mutex_);
  record_all_kept();
  note_checks_state();
}

void Journal::note_checks_state() {
  awaiting_initialize_reply_ = checks_.awaiting_initialize_reply();
  initialize_read_ = checks_.initialize_read();
  early_bytes_left_ = early_bytes_ > 0;
  output_mid_line_ = partial_output_bytes_ != 0;
}

void Journal::release() {
  settle();
  {
    const std::lock_guard lock(mutex_);
    if (closed_) {
      held_.clear();
      return;
    }
    if (!held_.empty()) record_output(held_, kNoFaults, now_ms());
    commit();
    note_checks_state();
  }
  if (held_.empty()) return;
  platform::write_all(output_fd_, held_.data(), held_.size());
  held_.clear();
}

void Journal::fault_struck(const Fault& fault) {
  watch_signals();
  release();
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  begin_event("fault");
  pending_.append(R"(,"fault":)");
  json::write_json_string(json::is_valid_utf8(fault.argument) ? std::string_view(fault.argument)
                                                              : "(not UTF-8)",
                          pending_);
  pending_.append(R"(,"action":")");
  pending_.append(action_name(fault.action));
  pending_.append('"');
  const bool at_start = fault.trigger.kind == TriggerKind::start;
  const bool at_eof = fault.trigger.kind == TriggerKind::end_of_input;
  if (at_start || at_eof) {
    pending_.append(at_start ? R"(,"at":"start")" : R"(,"at":"eof")");
  } else {
    pending_.append(R"(,"message":)");
    pending_.append(std::to_string(lines_read_));
  }
  end_event();
  if (struck_.size() < 64) struck_.push_back(fault.argument);
  checks_.fault_struck(action_name(fault.action), at_start || at_eof ? 0 : lines_read_, now_ms());
  record_checks(now_ms());
  commit();  // before the fault acts: a delay, a stall, an exit
}

void Journal::input_ended() {
  watch_signals();
  release();
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  struck_.clear();
  begin_event("eof");
  if (rejected_line_) pending_.append(R"(,"cause":"not UTF-8")");
  end_event();
  checks_.input_ended(!rejected_line_, now_ms());
  record_checks(now_ms());
  commit();
}

void Journal::record_written_line(std::string_view line, bool unterminated,
                                  const std::vector<std::string>& faults, double t) {
  const bool crlf = line.ends_with('\r');
  begin_event("write", t);
  const std::string_view text = crlf ? line.substr(0, line.size() - 1) : line;
  record_line_text(text, json::is_valid_utf8(text));
  if (crlf) pending_.append(R"(,"crlf":true)");
  if (unterminated) pending_.append(R"(,"unterminated":true)");
  if (partial_output_bytes_ > line.size()) {
    pending_.append(R"(,"bytes":)");
    pending_.append(std::to_string(partial_output_bytes_));
    pending_.append(R"(,"cut":true)");
  }
  if (!faults.empty()) {
    pending_.append(R"(,"faults":[)");
    for (std::size_t i = 0; i < faults.size(); ++i) {
      if (i > 0) pending_.append(',');
      json::write_json_string(json::is_valid_utf8(faults[i]) ? std::string_view(faults[i])
                                                             : "(not UTF-8)",
                              pending_);
    }
    pending_.append("]");
  }
  end_event();
  checks_.server_line(line, t, partial_output_bytes_ > line.size());
  if (checks_.initialize_reply_just_written() && input_ != nullptr) {
    early_bytes_ = input_->buffered() + platform::bytes_waiting(platform::kStandardInput);
  }
  record_checks(t);
}

// Complete lines are recorded as they go out; a line written in pieces (a
// split, a cut) is recorded once its line feed is written, or at the end.
void Journal::record_output(std::string_view bytes, const std::vector<std::string>& faults,
                            double t) {
  while (!bytes.empty()) {
    const std::size_t feed = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, feed);
    if (partial_output_bytes_ == 0 && feed != std::string_view::npos) {
      partial_output_bytes_ = piece.size();
      record_written_line(piece, false, faults, t);  // the common case: a whole line, no copy
      partial_output_bytes_ = 0;
    } else {
      const std::size_t room = kMaxRecordedOutputLine - partial_output_.size();
      partial_output_.append(piece.substr(0, std::min(room, piece.size())));
      partial_output_bytes_ += piece.size();
      if (feed != std::string_view::npos) {
        record_written_line(partial_output_, false, faults, t);
        partial_output_.clear();
        partial_output_bytes_ = 0;
      }
    }
    if (feed == std::string_view::npos) break;
    bytes.remove_prefix(feed + 1);
  }
}

// Plain whole-line replies, with no fault to them, while the client's next
// line is already buffered and the initialize reply is not among them (what
// the client sends before it must be judged by when it truly left). Decided
// on the main thread's own state: lines may be on the recording thread.
bool Journal::may_hold(std::string_view bytes) const {
  return !bytes.empty() && bytes.back() == '\n' && !output_mid_line_ && struck_.empty() &&
         held_.size() + bytes.size() <= kMaxHeldBytes && !awaiting_initialize_reply_ &&
         batching();
}

bool Journal::deliver_output(int fd, const char* data, std::size_t size) {
  output_fd_ = fd;
  // A write of more than a pipe takes at once may wait for the client.
  if (size + held_.size() > kAtomicPipeWrite) watch_signals();
  const std::string_view bytes(data, size);
  if (may_hold(bytes)) {
    held_.append(bytes);
    return true;
  }
  if (lines_kept_ && held_.size() + bytes.size() > kMaxHeldBytes) {
    hand_over();  // the batch is full: this reply goes with the next one
    if (may_hold(bytes)) {
      held_.append(bytes);
      return true;
    }
  }
  settle();
  {
    const std::lock_guard lock(mutex_);
    if (!closed_) {
      const double t = now_ms();
      if (!held_.empty()) record_output(held_, kNoFaults, t);
      record_output(bytes, struck_, t);
      commit();
      note_checks_state();
    }
  }
  if (held_.empty()) return platform::write_all(fd, data, size);
  held_.append(bytes);
  const bool written = platform::write_all(fd, held_.data(), held_.size());
  held_.clear();
  return written;
}

void Journal::flush_unterminated_output() {
  if (partial_output_bytes_ == 0) return;
  record_written_line(partial_output_, true, struck_, now_ms());
  partial_output_.clear();
  partial_output_bytes_ = 0;
}

void Journal::errors_written(std::size_t size) {
  watch_signals();
  release();
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  begin_event("stderr");
  pending_.append(R"(,"bytes":)");
  append_number(size);
  end_event();
  commit();
}

void Journal::record_checks(double t) {
  // Checks decided together are stamped with one reading of the wall clock.
  std::string timestamp;
  for (const checks::CheckResult& result : checks_.take_decided()) {
    if (timestamp.empty()) timestamp = checks::utc_timestamp(wall_clock_now());
    const checks::Rule& rule = checks::rule(result.rule);
    begin_event("check", t);
    pending_.append(R"(,"check":{"id":)");
    json::write_json_string(rule.id, pending_);
    pending_.append(R"(,"name":)");
    json::write_json_string(rule.id, pending_);
    pending_.append(R"(,"description":)");
    json::write_json_string(rule.description, pending_);
    pending_.append(R"(,"status":")");
    pending_.append(checks::status_name(result.status));
    pending_.append(R"(","timestamp":)");
    json::write_json_string(timestamp, pending_);
    pending_.append(R"(,"specReferences":[{"id":)");
    json::write_json_string(rule.reference_id, pending_);
    pending_.append(R"(,"url":)");
    json::write_json_string(checks::rule_url(result.rule), pending_);
    if (!rule.also.id.empty()) {
      pending_.append(R"(},{"id":)");
      json::write_json_string(rule.also.id, pending_);
      pending_.append(R"(,"url":)");
      json::write_json_string(checks::also_url(result.rule), pending_);
    }
    pending_.append(R"(}],"details":)");
    pending_.append(result.details.empty() ? std::string_view("{}") : result.details);
    if (!result.error_message.empty()) {
      pending_.append(R"(,"errorMessage":)");
      json::write_json_string(result.error_message, pending_);
    }
    pending_.append("}");
    end_event();
  }
}

void Journal::follow_stalled_input(stub::LineReader& input) {
  for (;;) {
    std::string_view line;
    if (input.next_line(line) != stub::LineStatus::line) break;
    if (!json::is_valid_utf8(line)) {
      line_rejected(line);
      break;
    }
    line_read(line);
    line_handled();
  }
  input_ended();
}

void Journal::exiting(int status) {
  release();
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  flush_unterminated_output();
  checks_.stub_ended_session(now_ms());
  record_checks(now_ms());
  begin_event("exit");
  pending_.append(R"(,"status":)");
  pending_.append(std::to_string(status));
  end_event();
  commit();
  platform::sync_journal(fd_);
  closed_ = true;
}

bool Journal::on_signal(void* context, const char* name) {
  return static_cast<Journal*>(context)->signal_arrived(name);
}

// On the watching thread. The main thread holds the lock only while it
// records, never while it reads, writes to the client or waits.
bool Journal::signal_arrived(const char* name) {
  const std::lock_guard lock(mutex_);
  const bool ignored = ignore_sigterm_ && std::string_view(name) == "SIGTERM";
  if (closed_) return ignored;
  record_all_kept();  // lines read before it, not recorded yet
  flush_unterminated_output();
  begin_event("signal");
  pending_.append(R"(,"signal":)");
  json::write_json_string(name, pending_);
  if (ignored) pending_.append(R"(,"ignored":true)");
  end_event();
  checks_.signal_arrived(name, ignored, now_ms());
  record_checks(now_ms());
  commit();
  if (!ignored) {
    platform::sync_journal(fd_);
    closed_ = true;
  }
  return ignored;
}

JournalledSink::JournalledSink(int fd, Journal& journal, bool is_error)
    : ByteSink(kOutputBufferBytes), fd_(fd), journal_(journal), is_error_(is_error) {}

bool JournalledSink::drain(const char* data, std::size_t size) {
  if (!is_error_) return journal_.deliver_output(fd_, data, size);
  journal_.errors_written(size);
  return platform::write_all(fd_, data, size);
}

}  // namespace vantix::faults
