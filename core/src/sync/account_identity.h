// Deterministic rules on the JSON form of accounts (and their secret maps) as they travel in
// the sync file: is this the same connected account, whose sign-in is newer, which side seeds
// a first join. Pure functions; a missing or ill-typed member counts as absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

enum class SyncSeed { thisDevice, file };

struct SyncSideSummary {
  int accounts = 0;
  std::optional<Timestamp> oldest;

  // Counts the values that are objects; the earliest "createdAt" that parses among them.
  static SyncSideSummary ofAccounts(const std::vector<Json>& accounts);
  // "SyncSideSummary(3 accounts, oldest 2026-03-01 09:30:00.000Z)", "null" when no time.
  std::string toString() const;
  bool operator==(const SyncSideSummary&) const = default;
};

// A random UUID (optionally behind a network id and a hand-off marker) or "nostr-handoff-"
// and digits: made by one device, so the same account has another id on another device.
bool isDeviceMadeAccountId(std::string_view id);
std::optional<std::string> accountServer(const Json& account);
std::optional<std::string> handoffSite(const Json& account);
std::optional<std::string> normalizedAccountHandle(const Json& value);
std::optional<std::string> naturalAccountKey(const Json& account);
bool isSameConnectedAccount(const Json& a, const Json& b);
// Negative, zero or positive by "createdAt"; zero when either side has no time.
int compareConnections(const Json& a, const Json& b);
bool sharesRegistration(const Json& a, const Json& b);
// Secret maps may be absent (nullptr).
bool holdsNewerSignIn(const Json& accountA, const Json* secretsA, const Json& accountB,
                      const Json* secretsB);
// The "expires_at" time of a secret map (null or absent map: nothing).
std::optional<Timestamp> signInExpiry(const Json* secrets);
SyncSeed chooseSyncSeed(const SyncSideSummary& fileSide, const SyncSideSummary& thisSide);

}  // namespace tolvara
