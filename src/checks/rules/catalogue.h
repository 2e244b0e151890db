// The catalogue: every rule unit, in RuleId order. To add a rule, write its
// unit (a copy of a unit close to it), declare its definition here, list it
// in catalogue.cpp and give it a table in tests/client_rules_test.cpp; see
// CONTRIBUTING.md.
#pragma once

#include <array>

#include "checks/rule_unit.h"

namespace vantix::checks::rule_units {

extern const RuleDefinition kInitializeFirst;
extern const RuleDefinition kInitializeParams;
extern const RuleDefinition kInitializedSent;
extern const RuleDefinition kNoRequestsBeforeInitReply;
extern const RuleDefinition kOnlyNegotiatedCapabilities;
extern const RuleDefinition kJsonrpcEnvelope;
extern const RuleDefinition kRequestIdUnique;
extern const RuleDefinition kNotificationWithoutId;
extern const RuleDefinition kResponseToRequest;
extern const RuleDefinition kNoBatch;
extern const RuleDefinition kUtf8;
extern const RuleDefinition kFraming;
extern const RuleDefinition kAnswersPing;
extern const RuleDefinition kCancelValid;
extern const RuleDefinition kCancelOnTimeout;
extern const RuleDefinition kProgressTokenUnique;
extern const RuleDefinition kToolsRefreshed;
extern const RuleDefinition kVersionDisconnect;
extern const RuleDefinition kToolCallValid;
extern const RuleDefinition kShutdown;
extern const RuleDefinition kModernMeta;
extern const RuleDefinition kModernVersionOffered;
extern const RuleDefinition kDiscoverOnce;
extern const RuleDefinition kNoInitializeAfterModern;
extern const RuleDefinition kDiscoverFirst;
extern const RuleDefinition kDiscoverNamesVersion;
extern const RuleDefinition kLegacyFallback;

// Every definition, at the index of its RuleId.
const std::array<const RuleDefinition*, kRuleCount>& catalogue() noexcept;

}  // namespace vantix::checks::rule_units
