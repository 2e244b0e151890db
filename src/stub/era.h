// The protocol eras a stub can speak, and which era a message belongs to when
// a process serves both.
//
// The legacy era opens with the initialize handshake (revision 2025-06-18).
// The modern era (revision 2026-07-28) has no handshake: every request names
// its protocol version and the client's capabilities in params._meta, and a
// client learns what the server offers with server/discover.
#pragma once

#include <array>
#include <string_view>

#include "stub/request_meta.h"

namespace vantix::stub {

enum class Era { legacy, modern, dual };

// The era's name as the command line spells it.
constexpr std::string_view era_name(Era era) noexcept {
  switch (era) {
    case Era::modern:
      return "modern";
    case Era::dual:
      return "dual";
    default:
      return "legacy";
  }
}

inline constexpr std::string_view kLegacyRevision = "2025-06-18";
inline constexpr std::string_view kModernRevision = "2026-07-28";

// The versions a server of the era supports, newest first: what
// server/discover lists and what a modern request may name.
inline Versions supported_versions(Era era) noexcept {
  static constexpr std::array<std::string_view, 1> kModern = {kModernRevision};
  static constexpr std::array<std::string_view, 2> kDual = {kModernRevision, kLegacyRevision};
  return era == Era::dual ? Versions(kDual) : Versions(kModern);
}

// Where both eras are served, each message is judged on its own, with no
// memory of earlier ones: server/discover, a method only the modern era has,
// is modern; initialize, which only the legacy era has, is legacy; any other
// message is modern exactly when its params._meta carries a protocol field
// (a legacy client never sends one), and legacy otherwise.
inline bool served_as_modern(Era era, const MetaRequest& message) noexcept {
  if (era != Era::dual) return era == Era::modern;
  if (message.request.method == "server/discover") return true;
  if (message.request.method == "initialize") return false;
  return carries_protocol_fields(message.meta);
}

}  // namespace vantix::stub
