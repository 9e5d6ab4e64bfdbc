// Works out when an account's sign-in ends from the network's policy and the dates stored with
// its secrets, so we can warn before it lapses instead of failing a publish.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "model/sign_in_policy.h"
#include "model/sign_in_server_read.h"
#include "util/enum_names.h"
#include "util/timestamp.h"

namespace tolvara {

// renews: no end in sight; renewsUntil: renews itself up to a hard final date; renewsWhenUsed:
// the date moves whenever the account is used; endsOn: fixed end; noDate: end unknown.
enum class SignInState { renews, renewsUntil, renewsWhenUsed, endsOn, ended, noDate };

// Where a stored end date came from.
enum class SignInDateSource { serverReported, computed, userEntered, unknown };

template <>
struct EnumTraits<SignInState> {
  static constexpr std::array<std::string_view, 6> names{"renews", "renewsUntil", "renewsWhenUsed",
                                                         "endsOn", "ended",       "noDate"};
};
template <>
struct EnumTraits<SignInDateSource> {
  static constexpr std::array<std::string_view, 4> names{"serverReported", "computed",
                                                         "userEntered", "unknown"};
};

// A sign-in ending within this span is flagged as ending soon.
inline constexpr std::chrono::seconds kSignInEndsSoonWindow{1'209'600};  // 14 days

// Keys of the account's secrets map that hold the dates of its sign-in.
namespace sign_in_keys {
inline constexpr const char* kExpiresAt = "expires_at";
inline constexpr const char* kRefreshExpiresAt = "refresh_expires_at";
inline constexpr const char* kRefreshToken = "refresh_token";
inline constexpr const char* kLastRenewedAt = "last_renewed_at";
inline constexpr const char* kExpiresAtSource = "expires_at_source";
inline constexpr const char* kRefreshExpiresSource = "refresh_expires_source";
inline constexpr const char* kAppPassword = "app_password";
inline constexpr const char* kAccessToken = "access_token";
inline constexpr const char* kTokenIssuedAt = "token_issued_at";
inline constexpr const char* kRefreshedAt = "refreshed_at";
}  // namespace sign_in_keys

struct SignInLifetime {
  SignInState state = SignInState::noDate;
  std::optional<Timestamp> end{};
  SignInDateSource source = SignInDateSource::unknown;
  SignInLimit limit = SignInLimit::none;
  bool renewsItself = false;
  bool about = false;                    // the end date is approximate
  bool endsSoon = false;                 // the end lies less than 14 days ahead at derivation time
  bool earlyRevocationPossible = false;  // only when there is an end
  bool unverified = false;
  bool isHardDeadline = false;
  std::optional<std::chrono::seconds> idleLifetime{};
  std::optional<std::string> note{};
  bool usesCredential = false;  // renewal replays the stored login

  bool operator==(const SignInLifetime&) const = default;
};

using SignInSecrets = std::map<std::string, std::string>;

[[nodiscard]] SignInLifetime deriveSignInLifetime(
    const SignInPolicy& policy, const SignInSecrets& secrets, Timestamp now,
    const std::optional<SignInServerRead>& serverRead = std::nullopt);

// Secrets written after a renewal: dates that changed without a stated source become
// "serverReported", sources of removed dates go, and "last_renewed_at" becomes now.
[[nodiscard]] SignInSecrets stampSignInRenewal(const SignInSecrets& before,
                                               const SignInSecrets& after, Timestamp now);

// Secrets written after a new sign-in: stamped against nothing; an empty map stays empty.
[[nodiscard]] SignInSecrets stampNewSignIn(const SignInSecrets& secrets, Timestamp now);

}  // namespace tolvara
