// The journal: one JSON object per line (NDJSON) for everything that
// happens in a session (start, each line read and written, faults, stderr,
// the end of input, signals, the exit) and the client checks as they are
// decided. Each batch of events goes to the file in one write, before
// anything it records can be seen by the client: the events of a line
// before its reply leaves, a signal's before the process ends by it.
//
// While the client's next line is already buffered (it pipelines), plain
// replies are held back and leave together, with one write to the journal
// and one to standard output, when no whole line is left to handle (or
// 64 KiB are held, or anything else happens: a fault, stderr, the end). A
// held reply is recorded when it leaves, so the journal shows the order the
// client saw; a signal that ends the process meanwhile leaves it unwritten
// and unrecorded.
//
// The lines of such a client are recorded and judged on a thread of their
// own (RecordingThread): the main thread keeps a copy of each line, reads
// it once for the checks, answers it from that reading, and hands the
// lines over with the replies held for them; the recording thread records
// the lines, then the replies, and writes the replies once their events
// are in the file. Whatever else happens (a
// fault, stderr, a reply that is not held, the end) waits for the lines
// handed over and records those kept since, in order, before it. A line
// is kept only while nothing the main thread decides depends on how the
// checks read it: once the initialize reply's timing is settled. The
// client's first initialize is recorded at once, with the lines before it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "checks/client_checks.h"
#include "checks/client_message.h"
#include "checks/details.h"
#include "fault.h"
#include "recording_thread.h"
#include "json/byte_sink.h"
#include "session_observer.h"
#include "stub/line_reader.h"

namespace vantix::faults {

class Journal final : public SessionObserver {
 public:
  // Opens the journal at `path`, where %p stands for the process id. A
  // usage error (the line to write on stderr) when it cannot be opened.
  static std::variant<std::unique_ptr<Journal>, std::string> open(std::string_view path);
  ~Journal() override;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Writes the start event and blocks termination signals until they are
  // watched: from the first moment the process could wait (a read the
  // client has not written for, a fault, a large write, the first line
  // done). With `ignore_sigterm`, a SIGTERM is recorded and then ignored;
  // where signals cannot be watched, it is ignored unrecorded.
  void start(const std::vector<const char*>& arguments, std::string_view version,
             stub::Era era, bool ignore_sigterm, stub::LineReader* input);

  // SessionObserver
  const stub::MetaRequest* line_read(std::string_view line) override;
  void line_rejected(std::string_view line) override;
  void line_handled() override;
  void fault_struck(const Fault& fault) override;
  void input_ended() override;

  // Bytes for standard output (`fd`): written now, their events first, or
  // held back with the replies before them. Returns whether the write
  // succeeded (a held reply counts as delivered).
  bool deliver_output(int fd, const char* data, std::size_t size);
  // Bytes about to be written on standard error.
  void errors_written(std::size_t size);

  // The stub stays alive without answering (a stall): what the client still
  // writes is read and recorded, until its input ends.
  void follow_stalled_input(stub::LineReader& input);

  // The process is about to exit with `status`: the open checks, the exit
  // event, and the file synced. Nothing is recorded after it.
  void exiting(int status);

 private:
  Journal(int fd, std::string path, std::uint64_t pid);

  static bool on_signal(void* context, const char* name);
  static void before_read(void* context);
  void watch_signals();
  bool signal_arrived(const char* name);

  double now_ms() const;
  std::chrono::system_clock::time_point wall_clock_now() const;
  void begin_event(std::string_view event);
  void begin_event(std::string_view event, double t);
  void append_number(std::uint64_t value);
  bool may_hold(std::string_view bytes) const;
  // Writes every pending event, then the held replies; called on the main
  // thread without the lock.
  void release();

  // Lines kept for the recording thread (see above), each read for the
  // checks when it came.
  struct KeptLine {
    checks::ClientLine facts;  // its text in KeptLines::bytes
    double t = 0;              // when it was read
    checks::ClientMessage message;
  };
  struct KeptLines {
    // The lines, back to back, in room reserved once and never outgrown, so
    // that the readings' views into them stay valid.
    std::string bytes;
    std::vector<KeptLine> lines;
    // A line that did not fit, last (only the one a settle follows at
    // once): read for the checks where it is recorded.
    std::string tail;
    double tail_t = 0;
    bool has_tail = false;
    void clear() {
      bytes.clear();
      lines.clear();
      tail.clear();
      has_tail = false;
    }
  };
  bool client_pipelines() const;
  bool batching() const;
  bool may_keep(std::string_view line) const;
  // Keeps the line, read for the checks; `request` becomes the stub's
  // reading of it, from the same pass, when it has one. Returns whether the
  // line may wait for the recording thread: not one too long for the room
  // left, nor the client's first initialize.
  bool keep(std::string_view line, const stub::MetaRequest*& request);
  const stub::MetaRequest* record_in_turn();
  void record_kept_line(KeptLine& kept);
  // Hands the kept lines and the replies held for them to the recording
  // thread.
  void hand_over();
  void grow_events_buffer() noexcept;
  void commit_before_waiting();
  static void record_handed_over(void* context);
  // Waits for the lines handed over, then records the lines kept since; on
  // the main thread, before anything else it records.
  void settle();
  // With the lock held: records `lines` (the handed-over ones first).
  void record_kept(KeptLines& lines);
  void record_all_kept();
  // With the lock held and no lines handed over: what the main thread
  // decides by, from the checks.
  void note_checks_state();
  void end_event();
  // Records the line, read at `t`, and runs the checks; true when they
  // read it as the stub does, into `request` (when not null).
  bool record_read(std::string_view line, double t, stub::MetaRequest* request);
  void record_read_event(const checks::ClientLine& facts, double t);
  void record_line_text(std::string_view text, bool valid_utf8);
  // A line written at `t`, with the faults that shaped it.
  void record_written_line(std::string_view line, bool unterminated,
                           const std::vector<std::string>& faults, double t);
  void record_output(std::string_view bytes, const std::vector<std::string>& faults, double t);
  // The checks decided since the last call, as decided at `t`.
  void record_checks(double t);
  void commit();
  void flush_unterminated_output();

  std::mutex mutex_;
  int fd_;
  std::string path_;
  std::chrono::steady_clock::time_point started_;
  // Until the process first may wait (watch_signals), nobody waits for the
  // clock's first use through the vDSO but a client waiting for its first
  // reply: till then the clock is read by a system call.
  std::atomic<bool> clock_through_vdso_{false};
  std::string pid_text_;
  json::StringSink pending_;  // events not yet written
  // The time of the last event begun (none yet: not a number, which equals
  // no time), and its text.
  double event_time_ = std::numeric_limits<double>::quiet_NaN();
  std::array<char, checks::kMaxMillisecondsChars> event_time_text_{};
  std::size_t event_time_size_ = 0;
  std::uint64_t lines_read_ = 0;
  std::uint64_t lost_events_ = 0;
  std::uint64_t pending_events_ = 0;
  bool failure_reported_ = false;
  bool closed_ = false;
  bool ignore_sigterm_ = false;
  bool rejected_line_ = false;
  bool signals_blocked_ = false;  // blocked, and not watched yet
  const stub::LineReader* input_ = nullptr;
  std::size_t early_bytes_ = 0;  // bytes read on that came before the initialize reply
  std::vector<std::string> struck_;  // faults that shaped what is written now
  std::string partial_output_;       // a written line not yet ended
  int output_fd_ = -1;
  std::string held_;  // replies held back while the client pipelines

  std::uint64_t partial_output_bytes_ = 0;
  checks::ClientChecks checks_;
  // The last line as the stub reads it, from the checks' pass over it.
  stub::MetaRequest read_request_;

  // What the main thread knows of the checks while lines are kept or
  // handed over (they cannot change it: see may_keep).
  bool awaiting_initialize_reply_ = false;
  bool initialize_read_ = false;
  bool early_bytes_left_ = false;
  bool output_mid_line_ = false;  // the last bytes written did not end a line
  bool lines_kept_ = false;       // lines may be kept (the main thread's hint)
  std::size_t kept_bytes_ = 0;    // at most what is kept (the main thread's count)
  stub::Era era_ = stub::Era::legacy;
  bool recording_ = false;        // lines handed over may not be recorded yet
  // Lines kept since the last hand-over. The main thread appends to them
  // without the journal's lock, under this one, which a signal's recording
  // takes too.
  std::mutex kept_mutex_;
  KeptLines kept_;
  // Handed over and not recorded yet (under the journal's lock), with the
  // replies held for them and the descriptor they go to.
  KeptLines handed_over_;
  bool handed_over_pending_ = false;
  std::string handed_over_replies_;
  int handed_over_fd_ = -1;
  double handed_over_time_ = 0;  // when the replies were handed over: their time
  // Last, so that it ends (and finishes its job) before the rest goes.
  RecordingThread recorder_;
};

// Standard output or standard error, with the journal told of every byte
// before it is written.
class JournalledSink final : public json::ByteSink {
 public:
  JournalledSink(int fd, Journal& journal, bool is_error);

 protected:
  bool drain(const char* data, std::size_t size) override;

 private:
  int fd_;
  Journal& journal_;
  bool is_error_;
};

// --journal PATH (or --journal=PATH), as taken off the command line.
struct JournalOption {
  bool given = false;
  std::string path;
  std::string usage_error;  // the line for stderr when the option is malformed
};

// Takes the journal option out of `arguments` (argv[0] first, as given),
// leaving the rest for the command line reader.
JournalOption take_journal_option(std::vector<const char*>& arguments);

}  // namespace vantix::faults
