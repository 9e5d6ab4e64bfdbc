#include "storage/in_memory_secret_store.h"

namespace tolvara {

std::optional<SecretMap> InMemorySecretStore::read(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = maps_.find(id);
  if (it == maps_.end()) return std::nullopt;
  return it->second;
}

void InMemorySecretStore::write(const std::string& id, const SecretMap& values) {
  std::lock_guard lock(mutex_);
  maps_[id] = values;
}

void InMemorySecretStore::delete_(const std::string& id) {
  std::lock_guard lock(mutex_);
  maps_.erase(id);
}

}  // namespace tolvara
