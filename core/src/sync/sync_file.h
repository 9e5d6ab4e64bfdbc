// The sync file's bytes: the sync document's JSON sealed in the backup envelope.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "backup/backup_cipher.h"
#include "backup/backup_kdf_params.h"
#include "sync/sync_document.h"

namespace tolvara {

// The most a sync file's header may ask the key derivation to spend: what any backup may ask.
inline constexpr BackupKdfParams kSyncFileMaxKdfCosts = BackupKdfParams::mostEverSet();

inline constexpr const char* kSyncFileDamaged =
    "The sync file is damaged: it asks for more work to open than TOLVARA ever sets.";

[[nodiscard]] std::vector<std::uint8_t> sealSyncFile(BackupCipher& cipher,
                                                     const SyncDocument& document,
                                                     std::string_view writtenBy,
                                                     Timestamp writtenAt);

// Throws BackupException: the envelope's own kinds, those of SyncDocument::parse, or
// wrongPassphraseOrDamaged with kSyncFileDamaged when the header asks for costs above
// kSyncFileMaxKdfCosts (refused before any key is derived).
[[nodiscard]] SyncDocument openSyncFile(BackupCipher& cipher, std::span<const std::uint8_t> bytes);
// The same for bytes not needed afterwards: they are opened in place and let go of as they are
// read, so a large file is never held in several forms at once.
[[nodiscard]] SyncDocument openSyncFile(BackupCipher& cipher, std::vector<std::uint8_t>&& bytes);
// The same, keeping only the records `keep` answers true for, each let go of as soon as it is read.
[[nodiscard]] SyncDocument openSyncFile(BackupCipher& cipher, std::vector<std::uint8_t>&& bytes,
                                        const SyncDocumentReader::Keep& keep);

}  // namespace tolvara
