#include "state/subscription_view.h"

#include "adapters/platform_adapter.h"
#include "adapters/subscription_plans.h"
#include "state/sign_in_view.h"

namespace tolvara {

std::string subscriptionCardLine(const PlatformAdapter* adapter, const ConnectedAccount& account) {
  if (!adapter) return {};
  const auto plans = adapter->subscriptionPlansFor(account.tier);
  const auto tier = adapter->subscriptionTierOf(account);
  if (!plans || !tier) return {};
  const bool set = account_subscription::storedTierId(account).has_value() ||
                   adapter->legacySubscriptionTierId(account).has_value();
  std::string sentence;
  if (!set) {
    sentence = plans->readFrom
                   ? *plans->readFrom + " has not said yet. Reconnect to ask, or choose it here."
                   : "Not set: TOLVARA uses the free limits. Choose your plan if you pay for one.";
  } else if (account_subscription::sourceOf(account) == SubscriptionSource::detected) {
    const std::string source = plans->readFrom.value_or(adapter->descriptor().displayName);
    const auto checked = account_subscription::checkedAt(account);
    sentence = "Read from " + source + (checked ? " on " + signInDay(*checked) : "") + ".";
  } else {
    sentence = "Chosen by you.";
  }
  // A plan without a description, or one that ends its own sentence, gets no stray full stop.
  const std::string& description = tier->description;
  if (description.empty()) return sentence;
  return sentence + " " + description + (description.back() == '.' ? "" : ".");
}

}  // namespace tolvara
