#include "adapters/subscription_plans.h"

#include "util/ascii.h"
#include "util/whitespace.h"

namespace tolvara {

std::string SubscriptionTier::toString() const {
  return "SubscriptionTier(" + id + ")";
}

std::optional<SubscriptionTier> SubscriptionPlans::tierWithId(std::string_view id) const {
  for (const auto& tier : tiers) {
    if (tier.id == id) return tier;
  }
  return std::nullopt;
}

std::optional<SubscriptionTier> SubscriptionPlans::fromInput(
    const std::optional<std::string>& value) const {
  const std::string trimmed(trimSpace(value.value_or("")));
  if (trimmed.empty()) return std::nullopt;
  const std::string lowered = asciiLower(trimmed);
  if (tiers.size() == 2 && (lowered == "true" || lowered == "false")) {
    return lowered == "true" ? tiers[1] : tiers[0];
  }
  if (auto tier = tierWithId(trimmed)) return tier;
  for (const auto& tier : tiers) {
    if (asciiLower(tier.label) == lowered) return tier;
  }
  return std::nullopt;
}

ConnectField SubscriptionPlans::connectField() const {
  if (tiers.size() == 2) {
    return ConnectField{.key = "subscriptionTier",
                        .label = fieldLabel,
                        .kind = FieldKind::boolean,
                        .help = help,
                        .defaultValue = "false"};
  }
  std::vector<std::string> labels;
  for (const auto& tier : tiers) labels.push_back(tier.label);
  return ConnectField{.key = "subscriptionTier",
                      .label = fieldLabel,
                      .kind = FieldKind::select,
                      .help = help,
                      .defaultValue = free().label,
                      .options = labels};
}

namespace account_subscription {

Json entries(const std::string& tierId, std::optional<Timestamp> at, SubscriptionSource source) {
  Json obj = Json::object();
  obj["subscriptionTier"] = tierId;
  obj["subscriptionSource"] = std::string(enumName(source));
  if (source == SubscriptionSource::detected && at)
    json::putTime(obj, "subscriptionCheckedAt", *at);
  return obj;
}

std::optional<std::string> storedTierId(const ConnectedAccount& account) {
  const Json* value = json::member(account.config, "subscriptionTier");
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string trimmed(trimSpace(value->get<std::string>()));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

SubscriptionSource sourceOf(const ConnectedAccount& account) {
  const Json* value = json::member(account.config, "subscriptionSource");
  return value != nullptr && value->is_string() && value->get<std::string>() == "detected"
             ? SubscriptionSource::detected
             : SubscriptionSource::chosen;
}

std::optional<Timestamp> checkedAt(const ConnectedAccount& account) {
  const Json* value = json::member(account.config, "subscriptionCheckedAt");
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return parseTimestamp(value->get<std::string>());
}

}  // namespace account_subscription

}  // namespace tolvara
