// SHA-256 in place of Argon2id as the sealed envelope's key derivation, so that sealing and
// opening sync files and backups costs nothing in tests.
#pragma once

#include <openssl/sha.h>

#include <string>
#include <string_view>

#include "backup/backup_cipher.h"

namespace tolvara::testing {

inline BackupKey fastBackupKey(std::string_view passphrase, const BackupSalt& salt,
                               const BackupKdfParams&) {
  std::string input(passphrase);
  input.append(salt.begin(), salt.end());
  BackupKey key{};
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), key.data());
  return key;
}

}  // namespace tolvara::testing
