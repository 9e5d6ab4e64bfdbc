// The plans an account can pay for on a network (X Premium, a verified YouTube channel), how
// the connect form asks for one, and the three account-config keys that record it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/sign_in_form.h"
#include "model/connected_account.h"
#include "util/enum_names.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

struct SubscriptionTier {
  std::string id{};  // stored
  std::string label{};
  std::string description{};

  // Two tiers are the same tier when their ids are equal.
  bool operator==(const SubscriptionTier& other) const { return id == other.id; }
  // "SubscriptionTier(<id>)"
  [[nodiscard]] std::string toString() const;
};

enum class SubscriptionSource { chosen, detected };

template <>
struct EnumTraits<SubscriptionSource> {
  static constexpr std::array<std::string_view, 2> names{"chosen", "detected"};
};

struct SubscriptionPlans {
  std::vector<SubscriptionTier> tiers{};  // never empty; the first is the free tier
  std::string fieldLabel{};
  std::string help{};                     // Markdown
  std::optional<std::string> readFrom{};  // the network the plan is read from; none: chosen
  std::string defaultTierId{};            // assumed when nothing is stored

  [[nodiscard]] const SubscriptionTier& free() const { return tiers.front(); }
  [[nodiscard]] std::optional<SubscriptionTier> tierWithId(std::string_view id) const;
  // The tier a typed form value names: "true"/"false" for a two-tier plan, else its id
  // exactly, else its label ignoring case.
  [[nodiscard]] std::optional<SubscriptionTier> fromInput(
      const std::optional<std::string>& value) const;
  // A yes/no question for two tiers, otherwise a select of the labels.
  [[nodiscard]] ConnectField connectField() const;
};

// The account-config side: "subscriptionTier", "subscriptionSource", "subscriptionCheckedAt".
namespace account_subscription {
// The entries to store; "subscriptionCheckedAt" only for a detected plan read at a known time.
[[nodiscard]] Json entries(const std::string& tierId, std::optional<Timestamp> at,
                           SubscriptionSource source);
[[nodiscard]] std::optional<std::string> storedTierId(const ConnectedAccount& account);
[[nodiscard]] SubscriptionSource sourceOf(const ConnectedAccount& account);
[[nodiscard]] std::optional<Timestamp> checkedAt(const ConnectedAccount& account);
}  // namespace account_subscription

}  // namespace tolvara
