/*
 * Gathers the definitions that the rule units export into one table of pointers, where the place
 * of an entry is its index.
 */
#include "checks/rules/catalogue.h"

namespace vantix::checks::rule_units {

const std::array<const RuleDefinition*, kRuleCount>& catalogue() noexcept {
  // Built on the first call and shared by all later ones. It takes only the addresses of the
  // definitions, so it does not matter whether the other source files have initialised them yet.
  // An entry too many would not compile; one too few would leave a null pointer at the end.
  static const std::array<const RuleDefinition*, kRuleCount> kCatalogue = {
      &kInitializeFirst,        &kInitializeParams,
      &kInitializedSent,        &kNoRequestsBeforeInitReply,
      &kOnlyNegotiatedCapabilities, &kJsonrpcEnvelope,
      &kRequestIdUnique,        &kNotificationWithoutId,
      &kResponseToRequest,      &kNoBatch,
      &kUtf8,                   &kFraming,
      &kAnswersPing,            &kCancelValid,
      &kCancelOnTimeout,        &kProgressTokenUnique,
      &kToolsRefreshed,         &kVersionDisconnect,
      &kToolCallValid,          &kShutdown,
      &kModernMeta,             &kModernVersionOffered,
      &kDiscoverOnce,           &kNoInitializeAfterModern,
      &kDiscoverFirst,          &kDiscoverNamesVersion,
      &kLegacyFallback,
  };
  return kCatalogue;
}

}  // namespace vantix::checks::rule_units
