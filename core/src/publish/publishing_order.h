// The one ordering rule of a post's accounts: hand-off accounts last, then the user's order
// list, then unlisted accounts oldest first, ties in input order.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/connected_account.h"

namespace tolvara {

template <typename Item>
[[nodiscard]] std::vector<Item> inPublishingOrder(
    const std::vector<Item>& items, const std::function<std::string(const Item&)>& accountIdOf,
    const std::function<std::optional<ConnectedAccount>(const std::string&)>& accountOf,
    const std::vector<std::string>& order) {
  std::map<std::string, std::size_t> positions;
  for (std::size_t i = 0; i < order.size(); ++i) positions.emplace(order[i], i);
  struct Entry {
    std::size_t index;
    std::optional<ConnectedAccount> account;
    std::optional<std::size_t> position;
  };
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string id = accountIdOf(items[i]);
    std::optional<std::size_t> position;
    if (auto it = positions.find(id); it != positions.end()) position = it->second;
    entries.push_back(Entry{i, accountOf(id), position});
  }
  auto isHandoff = [](const Entry& e) {
    return e.account && e.account->tier == PlatformTier::handoff;
  };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (isHandoff(a) != isHandoff(b)) return !isHandoff(a);
    if (a.position.has_value() != b.position.has_value()) return a.position.has_value();
    if (a.position && *a.position != *b.position) return *a.position < *b.position;
    if (!a.position) {
      // Every stored account has a creation time; a missing account has none.
      const bool aTime = a.account.has_value();
      const bool bTime = b.account.has_value();
      if (aTime != bTime) return aTime;
      if (aTime && a.account->createdAt != b.account->createdAt) {
        return a.account->createdAt < b.account->createdAt;
      }
    }
    return a.index < b.index;
  });
  std::vector<Item> sorted;
  for (const auto& entry : entries) sorted.push_back(items[entry.index]);
  return sorted;
}

}  // namespace tolvara
