// The facts of a session that several rules need, kept in one place: the
// dispatcher brings them up to date around each event, and the rules only
// read them. Each member says which rules read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "checks/client_message.h"
#include "checks/multiline_reply.h"
#include "stub/era.h"

namespace vantix::checks {

// A request of the client's that the stub has not answered yet.
struct Unanswered {
  std::string id;  // canonical
  std::string method;
  std::uint64_t line = 0;
  double t = 0;
  std::string progress_token;  // canonical text; empty when none
  bool cancelled = false;
};

// How many server/discover ids are remembered to recognise their replies.
inline constexpr std::size_t kMaxProbes = 64;

struct SessionContext {
  stub::Era era = stub::Era::legacy;
  std::uint64_t lines = 0;
  std::uint64_t messages = 0;  // lines that are JSON objects
  std::uint64_t requests = 0;

  // The client's request ids (request-id-unique, cancel-valid).
  std::unordered_set<std::string> ids;
  std::uint64_t ids_not_remembered = 0;

  // Requests not answered yet (cancel-valid, cancel-on-timeout,
  // progress-token-unique): the last one read stays `current` while the
  // stub handles it, and joins `unanswered` when the next line comes first.
  MultilineReplyHead multiline_reply;
  // Requests answered by a reply a client may rightly not have recognised
  // as its answer (cut, behind a byte order mark, over several lines, its
  // id of the other type): cancelling one is no fault (cancel-valid).
  std::unordered_set<std::string> shaped_replies;
  std::uint64_t shaped_replies_cancelled = 0;  // cancel-on-timeout
  bool current_pending = false;
  Unanswered current;
  std::unordered_map<std::string, Unanswered> unanswered;
  std::uint64_t unanswered_not_remembered = 0;

  // The handshake of the legacy era.
  bool initialize_sent = false;  // any initialize request, in any era
  std::string first_initialize_version;  // the revision the first one asked for
  bool initialize_read = false;  // the first one served as legacy
  std::string initialize_id;
  std::string requested_version;
  bool initialize_replied = false;
  bool initialize_succeeded = false;  // a result with a revision the client can speak
  bool initialize_reply_just_written = false;
  bool unsupported_version_answered = false;
  std::string answered_version;
  // A result with another revision than the one asked for (initialized-sent,
  // shutdown, version-disconnect), and the messages the client sent after
  // the reply: a client that sent none ended the session on that revision,
  // as the 2025-06-18 lifecycle asks of one that does not speak it.
  bool other_version_answered = false;
  std::uint64_t messages_after_initialize_reply = 0;

  // The stub's pings (answers-ping, response-to-request).
  std::unordered_map<std::string, double> pings_pending;
  std::uint64_t pings_sent = 0;
  std::uint64_t pings_answered = 0;

  // Era probes and the stub's modern answers.
  std::unordered_map<std::string, bool> probes;  // server/discover id -> served as legacy
  std::vector<std::string> offered;              // the versions the stub listed last
  bool offered_seen = false;
  bool discover_answered = false;  // a server/discover result
  std::string modern_answer;       // what showed the stub modern; empty before
  bool last_list_refused = false;  // `offered` came with error -32022, not a result
  // The client sent a protocol field or server/discover: it speaks the
  // modern revision.
  bool client_spoke_modern = false;

  // The end.
  bool input_closed = false;
  double eof_t = -1;
  std::string first_signal;
  double signal_t = -1;

  bool speaks_only_legacy() const noexcept { return initialize_sent && !client_spoke_modern; }
  bool left_on_answered_version() const noexcept {
    return (other_version_answered || unsupported_version_answered) &&
           messages_after_initialize_reply == 0;
  }
  bool is_initialize_id(std::string_view id) const noexcept {
    return initialize_read && id == initialize_id;
  }

  // Before the rules see a client message: counts, the id's reuse, a ping
  // answered, a cancellation. Returns whether the client has just shown
  // itself to speak the modern revision.
  bool before_message(ClientMessage& message, double t);
  // After the rules: the message becomes the current request, initialize is
  // known.
  void after_message(const ClientMessage& message, double t);
  // The request read before this line got no reply while it was handled.
  void settle_current_request();

  // A reply of the stub's to `id` (canonical): its request is answered.
  void reply_written(std::string_view id);
  // Marks the request with exactly `id` answered; false when none is open.
  bool answer_request(std::string_view id);
  // A reply to `id` shaped so that a sound client may not take it.
  void shaped_reply_written(std::string_view id);
  // Whether a reply to `id` needs more than marking it answered.
  bool follows(std::string_view id) const {
    return is_initialize_id(id) || (!probes.empty() && probes.contains(std::string(id)));
  }
  // A line the stub wrote that is read whole; fills `message`.
  void server_message(ServerMessage& message, double t);
};

}  // namespace vantix::checks
