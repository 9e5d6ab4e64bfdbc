#include "sync/account_identity.h"

#include <algorithm>

#include "characters/unicode_case.h"
#include "sync/sync_hash.h"
#include "util/ascii.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// A string or a number as trimmed text; empty text and every other type are absent.
std::optional<std::string> textOf(const Json* value) {
  if (!value || !(value->is_string() || value->is_number())) return std::nullopt;
  std::string text = trimSpace(json::textForm(*value));
  if (text.empty()) return std::nullopt;
  return text;
}

const Json* memberOf(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> textMember(const Json& object, const char* key) {
  return textOf(memberOf(object, key));
}

const Json* configOf(const Json& account) {
  const Json* config = memberOf(account, "config");
  return config && config->is_object() ? config : nullptr;
}

// A member as time: its text form must be ISO-8601.
std::optional<Timestamp> timeMember(const Json* object, const char* key) {
  if (!object) return std::nullopt;
  const Json* value = memberOf(*object, key);
  if (!value || value->is_null()) return std::nullopt;
  return parseTimestamp(json::textForm(*value));
}

std::optional<Url> urlMember(const Json& config, const char* key) {
  return Url::parse(textMember(config, key).value_or(""));
}

bool isHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return asciiHexValue(c) >= 0; });
}

bool isUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t dash : {8u, 13u, 18u, 23u}) {
    if (text[dash] != '-') return false;
  }
  return isHex(text.substr(0, 8)) && isHex(text.substr(9, 4)) && isHex(text.substr(14, 4)) &&
         isHex(text.substr(19, 4)) && isHex(text.substr(24));
}

bool isNetworkIdChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool isTier(const Json& account, std::string_view tier) {
  const Json* value = memberOf(account, "tier");
  return value && value->is_string() && value->get_ref<const std::string&>() == tier;
}

int compare(Timestamp a, Timestamp b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

std::optional<Timestamp> signInExpiry(const Json* secrets) {
  return timeMember(secrets, "expires_at");
}

bool isDeviceMadeAccountId(std::string_view id) {
  constexpr std::string_view kNostr = "nostr-handoff-";
  if (id.size() > kNostr.size() && id.substr(0, kNostr.size()) == kNostr &&
      std::all_of(id.begin() + kNostr.size(), id.end(), [](char c) { return isAsciiDigit(c); })) {
    return true;
  }
  if (id.size() < 36 || !isUuid(id.substr(id.size() - 36))) return false;
  std::string_view head = id.substr(0, id.size() - 36);
  if (head.empty()) return true;
  for (std::string_view marker : {":handoff:", "-handoff-", "-handoff:"}) {
    if (head.size() > marker.size() && head.substr(head.size() - marker.size()) == marker) {
      std::string_view network = head.substr(0, head.size() - marker.size());
      if (std::all_of(network.begin(), network.end(), isNetworkIdChar)) return true;
    }
  }
  return false;
}

std::optional<std::string> accountServer(const Json& account) {
  const Json* config = configOf(account);
  if (!config) return std::nullopt;
  if (auto domain = textMember(*config, "domain")) return lowerCase(*domain);
  for (const char* key : {"instance", "site", "base", "baseUrl"}) {
    auto url = urlMember(*config, key);
    if (url && !url->host.empty()) return lowerCase(url->host);
  }
  if (auto host = textMember(*config, "host")) return lowerCase(*host);
  return std::nullopt;
}

std::optional<std::string> handoffSite(const Json& account) {
  const Json* config = configOf(account);
  if (!config) return std::nullopt;
  for (const char* key : {"site", "instance", "base", "baseUrl"}) {
    auto url = urlMember(*config, key);
    if (!url || url->host.empty()) continue;
    std::string path = url->path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    return lowerCase(url->host) + path;
  }
  if (auto domain = textMember(*config, "domain")) return lowerCase(*domain);
  return std::nullopt;
}

std::optional<std::string> normalizedAccountHandle(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string handle = trimSpace(value.get_ref<const std::string&>());
  handle.erase(0, handle.find_first_not_of('@') == std::string::npos
                      ? handle.size()
                      : handle.find_first_not_of('@'));
  handle = lowerCase(handle);
  if (handle.empty()) return std::nullopt;
  return handle;
}

std::optional<std::string> naturalAccountKey(const Json& account) {
  const Json* config = configOf(account);
  if (!config) return std::nullopt;
  if (auto openId = textMember(*config, "openId")) {
    auto clientKey = textMember(*config, "clientKey");
    if (!clientKey) return std::nullopt;
    return "openId:" + *openId + "@" + *clientKey;
  }
  if (auto remote = textMember(*config, "remoteAccountId")) {
    auto server = accountServer(account);
    if (!server) return std::nullopt;
    return "remote:" + *remote + "@" + *server;
  }
  return std::nullopt;
}

bool isSameConnectedAccount(const Json& a, const Json& b) {
  const Json* platformA = memberOf(a, "platformId");
  const Json* platformB = memberOf(b, "platformId");
  if (!platformA || !platformA->is_string() || !platformB || *platformA != *platformB) return false;
  const bool handoff = isTier(a, "handoff");
  if (handoff != isTier(b, "handoff")) return false;

  auto idText = [](const Json& account) {
    const Json* id = memberOf(account, "id");
    return id && !id->is_null() ? json::textForm(*id) : std::string("null");
  };
  if (!isDeviceMadeAccountId(idText(a)) && !isDeviceMadeAccountId(idText(b))) return false;

  auto serverA = accountServer(a);
  auto serverB = accountServer(b);
  if (serverA && serverB && *serverA != *serverB) return false;

  const Json* handleMemberA = memberOf(a, "handle");
  const Json* handleMemberB = memberOf(b, "handle");
  auto handleA = handleMemberA ? normalizedAccountHandle(*handleMemberA) : std::nullopt;
  auto handleB = handleMemberB ? normalizedAccountHandle(*handleMemberB) : std::nullopt;
  const bool sameHandle = handleA && handleA == handleB;

  if (handoff) {
    auto siteA = handoffSite(a);
    auto siteB = handoffSite(b);
    if (siteA && siteB && *siteA != *siteB) return false;
    if (handleA && handleB && *handleA != *handleB) return false;
    const Json* nameA = memberOf(a, "displayName");
    const Json* nameB = memberOf(b, "displayName");
    if (nameA && nameA->is_string() && nameB && *nameA == *nameB) return true;
    return sameHandle;
  }
  auto keyA = naturalAccountKey(a);
  auto keyB = naturalAccountKey(b);
  if (keyA && keyB) return *keyA == *keyB;
  return sameHandle;
}

int compareConnections(const Json& a, const Json& b) {
  auto timeA = timeMember(&a, "createdAt");
  auto timeB = timeMember(&b, "createdAt");
  return timeA && timeB ? compare(*timeA, *timeB) : 0;
}

bool sharesRegistration(const Json& a, const Json& b) {
  const Json* platformA = memberOf(a, "platformId");
  const Json* platformB = memberOf(b, "platformId");
  if (!platformA || !platformA->is_string() || !platformB || *platformA != *platformB) return false;
  const Json* tierA = memberOf(a, "tier");
  const Json* tierB = memberOf(b, "tier");
  const Json absent;
  if ((tierA ? *tierA : absent) != (tierB ? *tierB : absent)) return false;
  auto configHash = [](const Json& account) {
    const Json* config = memberOf(account, "config");
    return syncHash(config && !config->is_null() ? *config : Json::object());
  };
  return configHash(a) == configHash(b);
}

bool holdsNewerSignIn(const Json& accountA, const Json* secretsA, const Json& accountB,
                      const Json* secretsB) {
  auto expiryA = signInExpiry(secretsA);
  auto expiryB = signInExpiry(secretsB);
  const int expiry = expiryA && expiryB ? compare(*expiryA, *expiryB) : 0;
  const int connection = compareConnections(accountA, accountB);
  if (sharesRegistration(accountA, accountB)) return expiry != 0 ? expiry > 0 : connection > 0;
  return connection != 0 ? connection > 0 : expiry > 0;
}

SyncSeed chooseSyncSeed(const SyncSideSummary& fileSide, const SyncSideSummary& thisSide) {
  if (fileSide.accounts != thisSide.accounts) {
    return thisSide.accounts > fileSide.accounts ? SyncSeed::thisDevice : SyncSeed::file;
  }
  if (!thisSide.oldest) return SyncSeed::file;
  if (!fileSide.oldest) return SyncSeed::thisDevice;
  return *thisSide.oldest < *fileSide.oldest ? SyncSeed::thisDevice : SyncSeed::file;
}

SyncSideSummary SyncSideSummary::ofAccounts(const std::vector<Json>& accounts) {
  SyncSideSummary summary;
  for (const Json& account : accounts) {
    if (!account.is_object()) continue;
    ++summary.accounts;
    auto created = timeMember(&account, "createdAt");
    if (created && (!summary.oldest || *created < *summary.oldest)) summary.oldest = created;
  }
  return summary;
}

std::string SyncSideSummary::toString() const {
  std::string time = "null";
  if (oldest) {
    time = formatTimestamp(*oldest);
    time[10] = ' ';
  }
  return "SyncSideSummary(" + std::to_string(accounts) + " accounts, oldest " + time + ")";
}

}  // namespace tolvara
