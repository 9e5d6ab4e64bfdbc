// The end of a sign-in that keeps a JSON Web Token: its "exp" claim, read without checking the
// signature.
#pragma once

#include <optional>
#include <string_view>

#include "util/timestamp.h"

namespace tolvara {

// The "exp" claim (seconds since the epoch, fractions allowed) rounded to the nearest
// millisecond, halves away from zero; nothing for any malformed token.
std::optional<Timestamp> jwtExpiry(std::string_view token);
// jwtExpiry, or nothing when the expiry lies more than 36,525 days after `now` (a sign-in that
// does not end).
std::optional<Timestamp> jwtSignInEnd(std::string_view token, Timestamp now);

}  // namespace tolvara
