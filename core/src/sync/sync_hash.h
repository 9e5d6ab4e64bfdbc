// The one test of sameness for synced values: SHA-256 of a value's canonical JSON, so that two
// devices holding the same value in another key order agree that nothing changed.
#pragma once

#include <string>
#include <string_view>

#include "util/json.h"

namespace tolvara {

// Object keys sorted by UTF-16 code units, no whitespace outside strings, scalars in their
// ordinary JSON form.
std::string canonicalSyncJson(const Json& value);

// Lower-case hex SHA-256 of canonicalSyncJson(value).
std::string syncHash(const Json& value);

// The form in which the state file keeps the hash of a secret-bearing record: HMAC-SHA256 under
// a key of this device, so that the file alone cannot confirm a guessed password or token.
// "hmac:" + the key's id + ":" + lower-case hex of HMAC(key, record key, NUL, hash).
std::string keyedSyncHash(std::string_view key, std::string_view recordKey, std::string_view hash);
// The id written in front of a keyed hash: 8 hex digits that tell the key, never reveal it.
std::string syncHashKeyId(std::string_view key);
// True for text made by keyedSyncHash (under any key).
bool isKeyedSyncHash(std::string_view stored);
// The id of the key a keyed hash was made with; empty for anything else.
std::string_view keyedSyncHashKeyId(std::string_view stored);

}  // namespace tolvara
