// Per account id: when the sign-in ends and how we learned that date, when it last worked or
// was refused, and the network's latest report.
#pragma once

#include <optional>
#include <string>

#include "model/sign_in_lifetime.h"
#include "model/sign_in_policy.h"
#include "model/sign_in_server_read.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

// What SignInStatus::fromLifetime takes from its caller rather than from the lifetime.
struct SignInObservations {
  std::optional<Timestamp> lastAuthFailure{};
  std::optional<Timestamp> lastConfirmedAt{};
  std::optional<Timestamp> lastRenewedAt{};
  std::optional<SignInServerRead> serverRead{};
  std::optional<Timestamp> serverReadAt{};
};

struct SignInStatus {
  std::string accountId{};  // not written: the record is stored under the account id
  std::optional<Timestamp> expiresAt{};
  SignInDateSource source = SignInDateSource::unknown;
  SignInLimit limit = SignInLimit::undocumented;
  bool renewsItself = false;
  SignInState state = SignInState::noDate;
  std::optional<Timestamp> lastConfirmedAt{};  // last call that worked
  std::optional<Timestamp> lastAuthFailure{};  // last refusal by the network
  std::optional<Timestamp> lastRenewedAt{};
  bool about = false;
  bool earlyRevocationPossible = false;
  bool unverified = false;
  bool isHardDeadline = false;
  bool usesCredential = false;
  bool hasConnection = true;
  std::optional<SignInServerRead> serverRead{};
  std::optional<Timestamp> serverReadAt{};  // when the network was last asked
  std::optional<std::string> note{};

  bool operator==(const SignInStatus&) const = default;

  static SignInStatus fromLifetime(std::string accountId, const SignInLifetime& lifetime,
                                   bool hasConnection, const SignInObservations& observations = {});

  struct Changes {
    std::optional<Timestamp> lastAuthFailure{};
    std::optional<Timestamp> lastConfirmedAt{};
    std::optional<Timestamp> serverReadAt{};
    bool clearLastAuthFailure = false;
  };
  [[nodiscard]] SignInStatus copyWith(const Changes& changes) const;

  // True from the end moment on; false while no end is known.
  [[nodiscard]] bool hasEnded(Timestamp now) const;
  // An end is known, lies ahead, and is less than 14 days away.
  [[nodiscard]] bool endsSoon(Timestamp now) const;

  [[nodiscard]] Json toJson() const;
  // Unknown names fall back ("undocumented", "unknown", "noDate"); unreadable dates are dropped;
  // a wrong JSON type under "limit", "source", "note" or a flag fails the read.
  static SignInStatus fromJson(std::string accountId, const Json& json);
};

}  // namespace tolvara
