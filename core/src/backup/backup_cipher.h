// Seals JSON objects into, and opens them from, "TOLVARAB" envelopes under one passphrase,
// deriving the key once per salt and parameters (a sync loop re-seals without Argon2id).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backup/backup_kdf_params.h"
#include "backup/backup_key.h"
#include "util/json.h"

namespace tolvara {

class BackupCipher {
 public:
  explicit BackupCipher(std::string passphrase, BackupKeyDerivation derive = deriveBackupKey);
  ~BackupCipher();
  BackupCipher(const BackupCipher&) = delete;
  BackupCipher& operator=(const BackupCipher&) = delete;

  // Seals with the cached salt and parameters when there are any (so an opened envelope is
  // re-sealed under the same key), else a fresh salt and the default; the nonce is always new.
  [[nodiscard]] std::vector<std::uint8_t> seal(const Json& object);

  // Any rejected file ends in BackupException. Errors of the key derivation itself are not
  // wrapped: they are our fault, not the file's.
  [[nodiscard]] Json open(std::span<const std::uint8_t> envelope);

 private:
  struct CachedKey {
    BackupSalt salt{};
    BackupKdfParams params;
    BackupKey key{};
  };

  const BackupKey& keyFor(const BackupSalt& salt, const BackupKdfParams& params);

  std::string passphrase_;
  BackupKdfParams defaults_ = BackupKdfParams::sealingDefault();
  BackupKeyDerivation derive_;
  std::optional<CachedKey> cache_;
};

}  // namespace tolvara
