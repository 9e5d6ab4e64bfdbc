// The end dates a network reported when asked about one sign-in.
#pragma once

#include <optional>

#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

struct SignInServerRead {
  Timestamp readAt{};
  std::optional<Timestamp> expiresAt{};
  std::optional<Timestamp> dataAccessExpiresAt{};
  std::optional<Timestamp> accessExpiresAt{};  // the access token's own end, not the sign-in's
  bool isValid = true;                         // the network's own verdict; false means reconnect

  bool operator==(const SignInServerRead&) const = default;

  // Whichever end comes first; either may be missing.
  [[nodiscard]] std::optional<Timestamp> earliestEnd() const;

  [[nodiscard]] Json toJson() const;
  // "readAt" must be ISO-8601 text; the other dates are dropped when unreadable.
  static SignInServerRead fromJson(const Json& json);
};

}  // namespace tolvara
