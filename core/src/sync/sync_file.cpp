#include "sync/sync_file.h"

#include <utility>

#include "backup/backup_envelope.h"
#include "backup/backup_exception.h"

namespace tolvara {

std::vector<std::uint8_t> sealSyncFile(BackupCipher& cipher, const SyncDocument& document,
                                       std::string_view writtenBy, Timestamp writtenAt) {
  return cipher.seal(document.toJson(writtenBy, writtenAt));
}

namespace {

template <typename Bytes>
SyncDocument openSyncFileOf(BackupCipher& cipher, Bytes&& bytes) {
  try {
    const BackupKdfParams asked = checkEnvelope(bytes).params;
    if (!asked.isWithinWhatIsEverSet()) {
      throw BackupException(BackupErrorKind::wrongPassphraseOrDamaged, kSyncFileDamaged);
    }
    return SyncDocument::parse(cipher.open(std::forward<Bytes>(bytes)));
  } catch (const BackupException& error) {
    // The envelope's own sentence speaks of a backup; this one says what to do about sync.
    if (error.kind() != BackupErrorKind::tooNew) throw;
    throw BackupException(BackupErrorKind::tooNew, sync_messages::kTooNew);
  }
}

}  // namespace

SyncDocument openSyncFile(BackupCipher& cipher, std::span<const std::uint8_t> bytes) {
  return openSyncFileOf(cipher, bytes);
}

SyncDocument openSyncFile(BackupCipher& cipher, std::vector<std::uint8_t>&& bytes) {
  return openSyncFileOf(cipher, std::move(bytes));
}

}  // namespace tolvara
