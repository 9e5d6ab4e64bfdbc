// The sync file's bytes: the sync document's JSON sealed in the backup envelope.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "backup/backup_cipher.h"
#include "sync/sync_document.h"

namespace tolvara {

[[nodiscard]] std::vector<std::uint8_t> sealSyncFile(BackupCipher& cipher,
                                                     const SyncDocument& document,
                                                     std::string_view writtenBy,
                                                     Timestamp writtenAt);

// Throws BackupException: the envelope's own kinds, or those of SyncDocument::parse.
[[nodiscard]] SyncDocument openSyncFile(BackupCipher& cipher, std::span<const std::uint8_t> bytes);

}  // namespace tolvara
