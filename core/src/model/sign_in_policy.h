// A network's sign-in rules: how a sign-in ends and how it is renewed. Each adapter gives the
// policy for an account; the lifetime shown to the user is derived from it.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "util/enum_names.h"
#include "util/timestamp.h"

namespace tolvara {

// idleUnknown: expires after some idle time nobody documents; undocumented: no word at all on
// how long it lasts.
enum class SignInLimit { none, date, idleUnknown, undocumented };

// credential: we log in again with the stored login; never: only reconnecting helps.
enum class SignInRenewal { notNeeded, onUse, credential, never };

template <>
struct EnumTraits<SignInLimit> {
  static constexpr std::array<std::string_view, 4> names{"none", "date", "idleUnknown",
                                                         "undocumented"};
};
template <>
struct EnumTraits<SignInRenewal> {
  static constexpr std::array<std::string_view, 4> names{"notNeeded", "onUse", "credential",
                                                         "never"};
};

struct SignInPolicy {
  SignInLimit limit = SignInLimit::none;
  SignInRenewal renewal = SignInRenewal::notNeeded;
  std::optional<std::string> docsUrl{};
  std::optional<std::chrono::seconds> idleLifetime{};   // lasts this long after the last renewal
  std::optional<std::chrono::seconds> tokenLifetime{};  // one access token lasts this long
  std::optional<Timestamp> hardDeadline{};              // stops on this date whatever the renewals
  bool earlyRevocationPossible = false;
  bool unverified = false;
  bool renewsWhenUsed = false;
  std::optional<std::string> note{};
  bool known = true;  // false only for the empty policy

  bool operator==(const SignInPolicy&) const = default;

  // The policy that describes no sign-in at all: it always yields "no date".
  static SignInPolicy empty() {
    SignInPolicy policy;
    policy.known = false;
    return policy;
  }
};

}  // namespace tolvara
