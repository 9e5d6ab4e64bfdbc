#include "sync/sync_source.h"

#include "sync/sync_hash.h"

namespace tolvara {

bool SyncSource::applyIf(const std::string& id, const std::optional<Json>& value,
                         const std::optional<std::string>& expected) {
  const auto items = snapshot();
  auto found = items.find(id);
  const std::optional<std::string> now =
      found == items.end() ? std::nullopt
                           : std::optional<std::string>(syncHash(found->second.value));
  if (now != expected) return false;
  apply(id, value);
  return true;
}

std::map<std::string, std::string> SyncSource::storedHashes(const std::vector<std::string>& ids) {
  const auto items = snapshot();
  std::map<std::string, std::string> hashes;
  for (const std::string& id : ids) {
    if (auto found = items.find(id); found != items.end()) {
      hashes[id] = syncHash(found->second.value);
    }
  }
  return hashes;
}

}  // namespace tolvara
