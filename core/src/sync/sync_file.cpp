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
SyncDocument openSyncFileOf(BackupCipher& cipher, Bytes&& bytes,
                            const SyncDocumentReader::Keep& keep = {}) {
  try {
    const BackupKdfParams asked = checkEnvelope(bytes).params;
    if (!asked.isWithinWhatIsEverSet()) {
      throw BackupException(BackupErrorKind::wrongPassphraseOrDamaged, kSyncFileDamaged);
    }
    // Its records are made as the text is read, never beside the whole value of the text.
    SyncDocumentReader reader(keep);
    const Json rest = cipher.open(std::forward<Bytes>(bytes),
                                  [&](std::string_view text) { return reader.read(text); });
    return reader.finish(rest);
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

SyncDocument openSyncFile(BackupCipher& cipher, std::vector<std::uint8_t>&& bytes,
                          const SyncDocumentReader::Keep& keep) {
  return openSyncFileOf(cipher, std::move(bytes), keep);
}

}  // namespace tolvara
