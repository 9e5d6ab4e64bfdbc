// What we already did about sign-in warnings, per account ("sign-in-warnings.json"): warnings
// shown or left to the OS notification schedule, refusals announced, banner lines dismissed.
// Without it every start would warn again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

struct SignInWarningEntry {
  Timestamp expiresAt{};                        // the end this entry was worked out for
  Timestamp firstKnownAt{};                     // when a pass first saw this end
  std::set<std::int64_t> fired{};               // thresholds dealt with
  std::map<std::int64_t, Timestamp> planned{};  // thresholds left to OS notifications

  bool operator==(const SignInWarningEntry&) const = default;

  [[nodiscard]] Json toJson() const;
  // Nothing when any field breaks the format.
  static std::optional<SignInWarningEntry> tryParse(const Json& json);
};

struct SignInWarningLedger {
  std::map<std::string, SignInWarningEntry> entries{};
  std::map<std::string, Timestamp> refused{};
  std::map<std::string, std::string> bannerClosed{};

  bool operator==(const SignInWarningLedger&) const = default;

  [[nodiscard]] SignInWarningLedger copyWith(std::map<std::string, std::string> banner) const;
  [[nodiscard]] Json toJson() const;
  // Damaged members are skipped; the rest is kept.
  static SignInWarningLedger fromJson(const Json& json);
};

}  // namespace tolvara
