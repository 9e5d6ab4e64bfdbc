// Where secrets live: one string map per id (an account's tokens under the account id). The
// only path by which the core writes or reads a secret; never a JSON file, a log or an error.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace tolvara {

using SecretMap = std::map<std::string, std::string>;

class SecretStore {
 public:
  virtual ~SecretStore();

  [[nodiscard]] virtual std::optional<SecretMap> read(const std::string& id) = 0;
  // Replaces the whole map; there is no per-key merge.
  virtual void write(const std::string& id, const SecretMap& values) = 0;
  // Removes it; nothing happens when there is none.
  virtual void delete_(const std::string& id) = 0;
};

}  // namespace tolvara
