// All user-facing wording for sign-in warnings and the banner, kept together for review.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/sign_in_status.h"
#include "publish/sign_in_warnings.h"

namespace tolvara {

struct SignInWarningText {
  std::string title{};
  std::string body{};
  bool operator==(const SignInWarningText&) const = default;
};

// Whole local calendar days from one instant's date to the other's; negative when `to` is on
// an earlier date.
[[nodiscard]] std::int64_t signInCalendarDays(Timestamp from, Timestamp to);
// The local date as "5 Mar 2026".
[[nodiscard]] std::string signInDayText(Timestamp at);
// "5 Mar 2026", followed by " at the latest" when the network can end it earlier.
[[nodiscard]] std::string signInDateWords(const SignInStatus& status, Timestamp end);
// "about …" for an estimate, else "on …".
[[nodiscard]] std::string signInEndWords(const SignInStatus& status, Timestamp end);
[[nodiscard]] SignInWarningText signInWarningText(const SignInWarningNotice& notice,
                                                  const std::optional<std::string>& accountName,
                                                  const std::string& networkName, Timestamp now);

struct SignInBannerItem {
  SignInStatus status{};
  std::string key{};  // the end's day and the step reached, joined by "|"
  std::optional<std::int64_t> daysLeft{};
  bool ended = false;
  bool refused = false;
};

// Most urgent first: refused and ended, then fewer days left.
[[nodiscard]] std::vector<SignInBannerItem> signInBannerItems(
    const std::vector<SignInStatus>& statuses, Timestamp now);
// The items whose key the user has not closed.
[[nodiscard]] std::vector<SignInBannerItem> openSignInBannerItems(
    const std::vector<SignInBannerItem>& items,
    const std::map<std::string, std::string>& bannerClosed);

}  // namespace tolvara
