#include "publish/sign_in_warning_text.h"

#include <algorithm>
#include <array>

namespace tolvara {

namespace {

// The local date of an instant as midnight UTC of that date.
Timestamp dateAsUtcMidnight(Timestamp at) {
  const std::string key = signInDayKey(at);
  return *parseTimestamp(key + "T00:00:00Z");
}

}  // namespace

std::string signInDayText(Timestamp at) {
  static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string key = signInDayKey(at);
  const int month = std::stoi(key.substr(5, 2));
  const int day = std::stoi(key.substr(8, 2));
  return std::to_string(day) + " " + months[month - 1] + " " +
         std::to_string(std::stoi(key.substr(0, 4)));
}

std::int64_t signInCalendarDays(Timestamp from, Timestamp to) {
  const auto difference = dateAsUtcMidnight(to) - dateAsUtcMidnight(from);
  return std::chrono::duration_cast<std::chrono::microseconds>(difference).count() / 86'400'000'000;
}

std::string signInDateWords(const SignInStatus& status, Timestamp end) {
  return signInDayText(end) + (status.earlyRevocationPossible ? " at the latest" : "");
}

std::string signInEndWords(const SignInStatus& status, Timestamp end) {
  return std::string(status.about ? "about" : "on") + " " + signInDateWords(status, end);
}

SignInWarningText signInWarningText(const SignInWarningNotice& notice,
                                    const std::optional<std::string>& accountName,
                                    const std::string& networkName, Timestamp now) {
  const SignInStatus& s = notice.status;
  const std::string label =
      !accountName || accountName->empty() ? networkName : networkName + " (" + *accountName + ")";
  if (notice.daysBefore == -1) {
    return {networkName + " refused the sign-in",
            label + ": reconnect it. Posts to it fail until you do."};
  }
  const Timestamp end = s.expiresAt.value_or(notice.when);
  const std::string subject = networkName + (s.isHardDeadline ? " keys" : " sign-in");
  if (notice.daysBefore == 0 || now >= end) {
    if (s.about)
      return {subject + " has probably ended", label + ": if a post is refused, reconnect it."};
    return {subject + " ended", label + ": reconnect it so posts keep going out."};
  }
  const std::int64_t n = signInCalendarDays(std::max(notice.when, now), end);
  const std::string when = n <= 0   ? "today"
                           : n == 1 ? "tomorrow"
                                    : "in " + std::to_string(n) + " days";
  const std::string endWords = signInEndWords(s, end);
  if (s.isHardDeadline) {
    return {subject + " stop working " + when,
            label + ": they stop " + endWords + ". Reconnect by browser sign-in before then."};
  }
  if (s.renewsItself) {
    return {subject + " ends " + when + " unless you post",
            label + ": a post renews it. With no post it ends " + endWords + "."};
  }
  return {subject + " ends " + when,
          label + ": it ends " + endWords + ". Reconnect it before then."};
}

std::vector<SignInBannerItem> signInBannerItems(const std::vector<SignInStatus>& statuses,
                                                Timestamp now) {
  std::vector<SignInBannerItem> items;
  for (const auto& s : statuses) {
    const bool refused = s.lastAuthFailure.has_value();
    const bool ended = s.expiresAt && now >= *s.expiresAt;
    std::optional<std::int64_t> daysLeft;
    if (s.expiresAt) daysLeft = signInCalendarDays(now, *s.expiresAt);
    if (!refused && !ended && (!daysLeft || *daysLeft > 14)) continue;
    std::string stepText;
    if (refused) {
      stepText = "refused";
    } else if (ended) {
      stepText = "0";
    } else {
      std::optional<std::int64_t> reached;
      if (s.expiresAt) {
        for (auto k : signInWarningThresholds(signInWarningCaseOf(s))) {
          if (signInWarningMoment(*s.expiresAt, k) <= now && (!reached || k < *reached))
            reached = k;
        }
      }
      stepText = reached ? std::to_string(*reached) : "14";
    }
    const std::string key = (s.expiresAt ? signInDayKey(*s.expiresAt) : "none") + "|" + stepText;
    items.push_back({s, key, daysLeft, ended, refused});
  }
  auto rank = [](const SignInBannerItem& item) -> std::int64_t {
    if (item.refused || item.ended) return -1;
    return item.daysLeft.value_or(0);
  };
  std::stable_sort(items.begin(), items.end(),
                   [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  return items;
}

std::vector<SignInBannerItem> openSignInBannerItems(
    const std::vector<SignInBannerItem>& items,
    const std::map<std::string, std::string>& bannerClosed) {
  std::vector<SignInBannerItem> open;
  for (const auto& item : items) {
    auto it = bannerClosed.find(item.status.accountId);
    if (it == bannerClosed.end() || it->second != item.key) open.push_back(item);
  }
  return open;
}

}  // namespace tolvara
