#include "sync/sync_hash.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "util/digest.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

void appendScalar(std::string& out, const Json& value) {
  // A local value may carry malformed UTF-8; hashing must still answer, never throw.
  out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendCanonical(std::string& out, const Json& value) {
  if (value.is_object()) {
    // UTF-8 byte order differs from UTF-16 unit order above U+FFFF, so compare as UTF-16.
    std::vector<std::pair<std::u16string, const Json::object_t::value_type*>> entries;
    entries.reserve(value.size());
    for (const auto& entry : value.get_ref<const Json::object_t&>()) {
      entries.emplace_back(toUtf16(entry.first), &entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    out += '{';
    bool first = true;
    for (const auto& [sortKey, entry] : entries) {
      if (!first) out += ',';
      first = false;
      appendScalar(out, Json(entry->first));
      out += ':';
      appendCanonical(out, entry->second);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const Json& element : value) {
      if (!first) out += ',';
      first = false;
      appendCanonical(out, element);
    }
    out += ']';
  } else {
    appendScalar(out, value);
  }
}

}  // namespace

std::string canonicalSyncJson(const Json& value) {
  std::string out;
  appendCanonical(out, value);
  return out;
}

std::string syncHash(const Json& value) {
  return sha256Hex(canonicalSyncJson(value));
}

namespace {
constexpr std::string_view kKeyedPrefix = "hmac:";
}  // namespace

std::string syncHashKeyId(std::string_view key) {
  return lowerHex(hmacSha256(key, "sync-state key id")).substr(0, 8);
}

std::string keyedSyncHash(std::string_view key, std::string_view recordKey, std::string_view hash) {
  std::string message(recordKey);
  message.push_back('\0');
  message.append(hash);
  return std::string(kKeyedPrefix) + syncHashKeyId(key) + ":" + lowerHex(hmacSha256(key, message));
}

bool isKeyedSyncHash(std::string_view stored) {
  return stored.starts_with(kKeyedPrefix);
}

std::string_view keyedSyncHashKeyId(std::string_view stored) {
  if (!isKeyedSyncHash(stored)) return {};
  stored.remove_prefix(kKeyedPrefix.size());
  const auto colon = stored.find(':');
  return colon == std::string_view::npos ? std::string_view() : stored.substr(0, colon);
}

}  // namespace tolvara
