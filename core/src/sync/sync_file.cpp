#include "sync/sync_file.h"

#include "backup/backup_envelope.h"
#include "backup/backup_exception.h"

namespace tolvara {

std::vector<std::uint8_t> sealSyncFile(BackupCipher& cipher, const SyncDocument& document,
                                       std::string_view writtenBy, Timestamp writtenAt) {
  return cipher.seal(document.toJson(writtenBy, writtenAt));
}

SyncDocument openSyncFile(BackupCipher& cipher, std::span<const std::uint8_t> bytes) {
  const BackupKdfParams asked = checkEnvelope(bytes).params;
  if (!asked.isWithinWhatIsEverSet()) {
    throw BackupException(BackupErrorKind::wrongPassphraseOrDamaged, kSyncFileDamaged);
  }
  return SyncDocument::parse(cipher.open(bytes));
}

}  // namespace tolvara
