// The one test of sameness for synced values: SHA-256 of a value's canonical JSON, so that two
// devices holding the same value in another key order agree that nothing changed.
#pragma once

#include <string>

#include "util/json.h"

namespace tolvara {

// Object keys sorted by UTF-16 code units, no whitespace outside strings, scalars in their
// ordinary JSON form.
std::string canonicalSyncJson(const Json& value);

// Lower-case hex SHA-256 of canonicalSyncJson(value).
std::string syncHash(const Json& value);

}  // namespace tolvara
