/*
 * Runs a stub JSON-RPC server over lines of input while striking the faults of a plan. The start
 * faults come first, then each line is read, counted against the plan and answered, either plainly
 * or through the struck path, and the eof faults come last, once the input is over. Any step may
 * hand back a LoopEnd, which stops the loop and tells the caller how the process should end; an
 * empty optional means go on. The strike counter and the number of pings sent carry over from line
 * to line, so lines must be handled in order. An observer, when present, is told of each stage.
 */
#include "faulted_loop.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "faulted_reply.h"
#include "json/object.h"
#include "json/reader.h"
#include "reply_shaping.h"
#include "strikes.h"
#include "stub/answer.h"
#include "stub/blank_line.h"
#include "stub/envelopes.h"
#include "stub/line_loop.h"
#include "stub/line_terminator.h"
#include "stub/modern_answer.h"
#include "stub/request.h"

namespace vantix::faults {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view kProgram = "pellory_vantix_faults";
constexpr std::string_view kDefaultNoise = "pellory_vantix_faults: this line is not JSON";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kListChanged =
    R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})"
    "\n";
constexpr std::string_view kPingIdPrefix = "vantix-ping-";
// One line of the stderr fault's filler, 64 bytes with its line feed.
constexpr std::string_view kLogLine =
    "pellory_vantix_faults: stderr fault filler line ...............\n";
static_assert(kLogLine.size() == 64);

std::string noise_line(const Fault& fault) {
  // The flag decides, not the text: a fault given an empty text writes an empty line, not the
  // default one.
  return std::string(fault.has_value ? std::string_view(fault.text) : kDefaultNoise) + "\n";
}

std::string ping_line(std::uint64_t number) {
  return R"({"jsonrpc":"2.0","id":")" + std::string(kPingIdPrefix) + std::to_string(number) +
         R"(","method":"ping"})" + "\n";
}

// Exactly `bytes` bytes of log lines, the last one cut short when they do
// not divide evenly (it still ends with a line feed).
void write_log_lines(std::uint64_t bytes, json::ByteSink& errors) {
  // For 130 bytes this writes two lines of 64, and the 2 left over become one character and a line
  // feed. A remainder of 1 is a line feed alone.
  for (; bytes >= kLogLine.size(); bytes -= kLogLine.size()) errors.append(kLogLine);
  if (bytes > 0) {
    errors.append(kLogLine.substr(0, bytes - 1));
    errors.append('\n');
  }
  errors.flush();
}

void write_exit_line(const Fault& fault, json::ByteSink& errors) {
  std::string line(kProgram);
  line.append(": fault ").append(fault.argument);
  line.append(": exiting with status ").append(std::to_string(fault.value)).append("\n");
  errors.append(line);
  errors.flush();
}

// The pieces of `bytes`, `count` of them as even as can be, `pause` apart.
void write_in_pieces(std::string_view bytes, std::uint64_t count, milliseconds pause,
                     const LoopIo& io) {
  // Rounded up, so that no more than `count` pieces are needed: 10 bytes in 4 pieces go out as 3,
  // 3, 3 and 1. The count must not be zero.
  const std::size_t piece = std::max<std::size_t>(1, (bytes.size() + count - 1) / count);
  for (bool first = true; !bytes.empty(); first = false) {
    if (!first) io.pause(pause);
    const std::size_t size = std::min(piece, bytes.size());
    io.output.append(bytes.substr(0, size));
    // Flushed piece by piece; otherwise the pieces could gather in the sink and leave together,
    // and the pauses would not split anything.
    io.output.flush();
    bytes.remove_prefix(size);
  }
}

// Whether the message's params carry a _meta member, of any type.
bool carries_meta(std::string_view line) {
  const std::optional<json::Value> message = json::parse_json_text(line);
  const json::Value* params = message ? json::object_get(*message, "params") : nullptr;
  return params != nullptr && json::object_get(*params, "_meta") != nullptr;
}

// Worked out once for the whole run, so that a plan with only start and eof faults skips the
// strike counter on every message.
bool has_message_faults(const FaultPlan& plan) {
  return std::any_of(plan.begin(), plan.end(), [](const Fault& fault) {
    return fault.trigger.kind == TriggerKind::method ||
           fault.trigger.kind == TriggerKind::any_request;
  });
}

// Holds the io and the plan by reference, so both must outlive it. It is meant for one run: the
// counter and the ping count are not reset.
class FaultedLoop {
 public:
  FaultedLoop(const LoopIo& io, const FaultPlan& plan, bool exit_after_list, stub::Era era)
      : io_(io),
        plan_(plan),
        counter_(plan),
        exit_after_list_(exit_after_list),
        message_faults_(has_message_faults(plan)),
        era_(era),
        supported_(stub::supported_versions(era)) {}

  LoopEnd run() {
    if (auto end = run_fixed_faults(TriggerKind::start)) return *end;
    std::optional<LoopEnd> end;
    const auto rejected = [&](std::string_view line) {
      if (io_.observer != nullptr) io_.observer->line_rejected(line);
    };
    stub::for_each_line(
        io_.input, io_.output,
        [&](std::string_view line) {
          // The observer may already have read the line; its reading is passed on so that the line
          // is not parsed twice. Null makes handle_line read it.
          const stub::MetaRequest* read =
              io_.observer != nullptr ? io_.observer->line_read(line) : nullptr;
          end = handle_line(line, read);
          if (io_.observer != nullptr) io_.observer->line_handled();
          return end.has_value();
        },
        rejected);
    // An end reached on a line skips the eof faults, and the observer is not told that the input
    // ended.
    if (end) return *end;
    if (io_.observer != nullptr) io_.observer->input_ended();
    if (auto end = run_fixed_faults(TriggerKind::end_of_input)) return *end;
    return LoopEnd{};
  }

 private:
  // The start or eof faults, in the order of the arguments.
  std::optional<LoopEnd> run_fixed_faults(TriggerKind when) {
    // Lingering is remembered, not acted on, so that the faults after it still run. A later linger
    // replaces an earlier one, while an exit or a stall returns at once and discards it.
    std::optional<LoopEnd> linger;
    for (const Fault& fault : plan_) {
      if (fault.trigger.kind != when) continue;
      if (io_.observer != nullptr) io_.observer->fault_struck(fault);
      switch (fault.action) {
        case Action::exit:
          // What earlier faults wrote goes out before the exit line; the stall, delay and stderr
          // cases flush first for the same reason, so that noise before a delay is seen before the
          // wait.
          io_.output.flush();
          write_exit_line(fault, io_.errors);
          return LoopEnd{.kind = EndKind::exit, .status = static_cast<int>(fault.value)};
        case Action::stall:
          io_.output.flush();
          return LoopEnd{.kind = EndKind::stall};
        case Action::delay:
          io_.output.flush();
          io_.pause(milliseconds(fault.value));
          break;
        case Action::noise:
          io_.output.append(noise_line(fault));
          break;
        case Action::stderr_bytes:
          io_.output.flush();
          write_log_lines(fault.value, io_.errors);
          break;
        case Action::linger:
          // With no time given, has_value is unset and the linger lasts until a signal, whatever
          // the milliseconds say.
          linger = LoopEnd{.kind = EndKind::linger,
                           .linger_until_signal = !fault.has_value,
                           .linger = milliseconds(fault.value)};
          break;
        default:
          break;  // ignore-sigterm is the process's, set before the loop
      }
    }
    io_.output.flush();
    return linger;
  }

  // What the loop does after one line: nothing (go on), or end. The legacy
  // era reads what the server reads; the others read the protocol fields too.
  // `already_read` is the line as the journal's checks read it, in the same
  // pass: then the line is not read again.
  std::optional<LoopEnd> handle_line(std::string_view line, const stub::MetaRequest* already_read) {
    line = stub::strip_line_terminator(line);
    if (stub::is_blank_line(line)) return std::nullopt;
    if (era_ == stub::Era::legacy) {
      const stub::RequestMeta unread;  // the legacy era never reads the protocol fields
      if (already_read != nullptr) {
        return handle_message({.request = already_read->request,
                               .meta = unread,
                               .line = line,
                               .modern = false,
                               .supported = {}});
      }
      const std::optional<stub::Request> request = stub::read_request(line);
      if (!request) return std::nullopt;
      return handle_message(
          {.request = *request, .meta = unread, .line = line, .modern = false, .supported = {}});
    }
    // Declared outside the branch because already_read may point into it until handle_message
    // returns.
    std::optional<stub::MetaRequest> own_reading;
    if (already_read == nullptr) {
      own_reading = stub::read_request_with_meta(line);
      if (!own_reading) return std::nullopt;
      already_read = &*own_reading;
    }
    return handle_message({.request = already_read->request,
                           .meta = already_read->meta,
                           .line = line,
                           .modern = stub::served_as_modern(era_, *already_read),
                           .supported = supported_});
  }

  std::optional<LoopEnd> handle_message(const Message& message) {
    const stub::Request& request = message.request;
    // Comes before the counter, so that a client's answer to a ping neither gets a reply nor uses
    // up an ordinal: a fault on the third request still strikes the third.
    if (is_ping_answer(request, message.line)) return std::nullopt;
    const Strikes strikes = message_faults_ ? counter_.strike(request) : Strikes{};
    if (io_.observer != nullptr && strikes.any) report_struck(strikes.struck);
    if (strikes.any) {
      // A struck message that is dropped returns no end, so it goes on to the flush and the
      // tools/list check below like an answered one.
      if (auto end = serve_struck(message, strikes)) return end;
    } else if (message.modern) {
      stub::write_modern_reply(request, message.meta, message.line, supported_, io_.output);
    } else {
      stub::answer_request(request, io_.output);
    }
    io_.output.flush();
    if (exit_after_list_ && request.method == "tools/list") {
      return LoopEnd{.kind = EndKind::exit_after_list};
    }
    return std::nullopt;
  }

  void report_struck(std::uint64_t struck) const {
    // Bit i of the mask stands for the plan's fault i. The bound of 64 is the width of the mask,
    // as shifting by that much or more is undefined.
    for (std::size_t i = 0; i < plan_.size() && i < 64; ++i) {
      if ((struck >> i & 1U) != 0) io_.observer->fault_struck(plan_[i]);
    }
  }

  // A response from the client to one of our pings: it has no method, a
  // result or an error, and the id of a ping we sent.
  bool is_ping_answer(const stub::Request& request, std::string_view line) const {
    // The cheap tests come first, so that ordinary requests, and runs that sent no ping, cost no
    // extra parsing.
    if (pings_sent_ == 0 || !request.method.empty()) return false;
    const std::optional<json::Value> id = json::parse_json_text(request.id);
    if (!id || !id->is_string() || !id->as_string().starts_with(kPingIdPrefix)) return false;
    const std::string_view number = std::string_view(id->as_string()).substr(kPingIdPrefix.size());
    std::uint64_t sent = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), sent);
    // Comparing with to_string admits only the spelling ping_line wrote: vantix-ping-01 parses as
    // 1 but is not ours. After two pings, only 1 and 2 are accepted.
    const bool ours = error == std::errc() && end == number.data() + number.size() && sent >= 1 &&
                      sent <= pings_sent_ && number == std::to_string(sent);
    if (!ours) return false;
    const std::optional<json::Value> message = json::parse_json_text(line);
    return message && json::object_get(*message, "method") == nullptr &&
           (json::object_get(*message, "result") != nullptr ||
            json::object_get(*message, "error") != nullptr);
  }

  // The order of the tests ranks the faults. An exit beats a stall, and both beat everything else;
  // the stderr bytes and the delay still happen when the reply is dropped, but noise and pings do
  // not.
  std::optional<LoopEnd> serve_struck(const Message& message, const Strikes& strikes) {
    const stub::Request& request = message.request;
    if (strikes.exit != nullptr) {
      write_exit_line(*strikes.exit, io_.errors);
      return LoopEnd{.kind = EndKind::exit, .status = static_cast<int>(strikes.exit->value)};
    }
    if (strikes.stall) return LoopEnd{.kind = EndKind::stall};
    if (strikes.stderr_bytes > 0) write_log_lines(strikes.stderr_bytes, io_.errors);
    if (strikes.delay_ms > 0) io_.pause(milliseconds(strikes.delay_ms));
    if (strikes.drop || (strikes.drop_if_meta && carries_meta(message.line))) return std::nullopt;

    const bool notification = !message.modern && stub::calls_for_stub_notification(request);
    std::string before;
    for (const Fault* noise : strikes.noises) before += noise_line(*noise);
    // Counted as they are written, from 1 up, which is what is_ping_answer relies on to know an id
    // as ours.
    for (unsigned i = 0; i < strikes.pings; ++i) before += ping_line(++pings_sent_);
    json::StringSink after;
    if (notification && strikes.notify_first) stub::write_stub_notification(after);
    // Copied out before the sink is cleared, because the same sink then collects what follows the
    // reply.
    before += after.contents();
    after.clear();
    std::string reply = faulted_reply(message, strikes);
    if (notification && !strikes.notify_first) stub::write_stub_notification(after);
    if (strikes.list_changed) after.append(kListChanged);
    std::string after_bytes = after.contents();

    if (strikes.crlf) {
      before = with_crlf(before);
      reply = with_crlf(reply);
      after_bytes = with_crlf(after_bytes);
    }
    // A message without a reply gets no mark, which would otherwise stand alone in front of the
    // next line.
    if (strikes.bom && !reply.empty()) reply.insert(0, kByteOrderMark);
    io_.output.append(before);
    // The cut takes the place of twice and split, and what would follow the reply is never
    // written. The flush is needed because returning an end skips the one in handle_message.
    if (strikes.cut) {
      io_.output.append(first_half_line(reply));
      io_.output.flush();
      return LoopEnd{.kind = EndKind::exit, .status = 0};
    }
    // Done after the line endings and the mark, so both copies carry them, and before the split,
    // which cuts the two copies as one run of bytes.
    if (strikes.twice) reply.append(reply);
    if (strikes.split != nullptr) {
      write_in_pieces(reply, strikes.split->value, milliseconds(strikes.split->second_value), io_);
    } else {
      io_.output.append(reply);
    }
    io_.output.append(after_bytes);
    return std::nullopt;
  }

  const LoopIo& io_;
  const FaultPlan& plan_;
  StrikeCounter counter_;
  bool exit_after_list_;
  bool message_faults_;
  stub::Era era_;
  stub::Versions supported_;
  std::uint64_t pings_sent_ = 0;
};

}  // namespace

// The loop object is a temporary that lives until run returns, so its references to the caller's
// io and plan stay valid throughout.
LoopEnd run_faulted_loop(const LoopIo& io, const FaultPlan& plan, bool exit_after_list,
                         stub::Era era) {
  return FaultedLoop(io, plan, exit_after_list, era).run();
}

}  // namespace vantix::faults
