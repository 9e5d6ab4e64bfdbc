// The AES-256 key of a backup envelope and its derivation from the passphrase (Argon2id).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "backup/backup_kdf_params.h"

namespace tolvara {

using BackupKey = std::array<std::uint8_t, 32>;
using BackupSalt = std::array<std::uint8_t, 16>;

// Replaceable so the application can run the derivation on a worker thread.
using BackupKeyDerivation = std::function<BackupKey(
    std::string_view passphrase, const BackupSalt& salt, const BackupKdfParams& params)>;

// Argon2id (RFC 9106) over the NFC-normalised UTF-8 passphrase, 32-byte output. Throws
// std::runtime_error when Argon2 itself fails (for example when memory runs out).
[[nodiscard]] BackupKey deriveBackupKey(std::string_view passphrase, const BackupSalt& salt,
                                        const BackupKdfParams& params);

}  // namespace tolvara
