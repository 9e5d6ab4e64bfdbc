// The secret store of demo mode and tests: maps held in memory, copied in and out so no caller
// shares one.
#pragma once

#include <mutex>
#include <unordered_map>

#include "storage/secret_store.h"

namespace tolvara {

class InMemorySecretStore : public SecretStore {
 public:
  [[nodiscard]] std::optional<SecretMap> read(const std::string& id) override;
  void write(const std::string& id, const SecretMap& values) override;
  void delete_(const std::string& id) override;

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, SecretMap> maps_;
};

}  // namespace tolvara
