#include "sync/sync_file.h"

#include "backup/backup_envelope.h"
#include "backup/backup_exception.h"

namespace tolvara {

std::vector<std::uint8_t> sealSyncFile(BackupCipher& cipher, const SyncDocument& document,
                                       std::string_view writtenBy, Timestamp writtenAt) {
  return cipher.seal(document.toJson(writtenBy, writtenAt));
}

SyncDocument openSyncFile(BackupCipher& cipher, std::span<const std::uint8_t> bytes) {
  try {
    const BackupKdfParams asked = checkEnvelope(bytes).params;
    if (!asked.isWithinWhatIsEverSet()) {
      throw BackupException(BackupErrorKind::wrongPassphraseOrDamaged, kSyncFileDamaged);
    }
    return SyncDocument::parse(cipher.open(bytes));
  } catch (const BackupException& error) {
    // The envelope's own sentence speaks of a backup; this one says what to do about sync.
    if (error.kind() != BackupErrorKind::tooNew) throw;
    throw BackupException(BackupErrorKind::tooNew, sync_messages::kTooNew);
  }
}

}  // namespace tolvara
