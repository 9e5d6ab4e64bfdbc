// When to warn before a sign-in ends (at fixed days before its end, 10:00 local time) and once
// when a network refuses one: a pure planning step over the ledger and the sign-in statuses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/sign_in_status.h"
#include "storage/sign_in_warning_ledger.h"
#include "util/enum_names.h"
#include "util/timestamp.h"

namespace tolvara {

enum class SignInWarningCase { mustReconnect, renewsOnPost, hardDeadline };

template <>
struct EnumTraits<SignInWarningCase> {
  static constexpr std::array<std::string_view, 3> names{"mustReconnect", "renewsOnPost",
                                                         "hardDeadline"};
};

[[nodiscard]] SignInWarningCase signInWarningCaseOf(const SignInStatus& status);
// In days before the end, largest first.
[[nodiscard]] const std::vector<std::int64_t>& signInWarningThresholds(SignInWarningCase c);
// k = 0: the end itself; otherwise 10:00 local time on the end's local date minus k days.
[[nodiscard]] Timestamp signInWarningMoment(Timestamp end, std::int64_t daysBefore);
// The local calendar date as "YYYY-MM-DD".
[[nodiscard]] std::string signInDayKey(Timestamp at);

struct SignInWarningNotice {
  SignInStatus status{};
  Timestamp when{};
  std::int64_t daysBefore = 0;  // -1 for a refused sign-in
  std::string id{};

  bool operator==(const SignInWarningNotice&) const = default;
};

struct SignInWarningStep {
  SignInWarningLedger ledger{};
  std::vector<SignInWarningNotice> toShow{};
  std::vector<SignInWarningNotice> toSchedule{};
  std::vector<std::string> toCancel{};
};

// Same inputs, same step; reads and changes nothing else.
[[nodiscard]] SignInWarningStep advanceSignInWarnings(const SignInWarningLedger& ledger,
                                                      Timestamp now, std::int64_t othersPending,
                                                      bool canSchedule,
                                                      const std::vector<SignInStatus>& statuses);

}  // namespace tolvara
