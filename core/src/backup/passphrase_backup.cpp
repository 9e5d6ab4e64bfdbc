#include "backup/passphrase_backup.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "backup/backup_envelope.h"
#include "backup/backup_key.h"
#include "util/secure_random.h"

namespace tolvara {

std::vector<std::string> passphraseAttempts(const std::string& shown, const std::string& typed) {
  if (typed == shown) return {shown};
  return {shown, typed};
}

std::vector<std::uint8_t> encryptBackup(const Json& object, const std::string& passphrase) {
  BackupSalt salt{};
  const auto fresh = secureRandomBytes(salt.size());
  std::copy(fresh.begin(), fresh.end(), salt.begin());
  const BackupKdfParams params = BackupKdfParams::sealingDefault();
  BackupKey key = deriveBackupKey(passphrase, salt, params);
  auto sealed = sealEnvelope(object, key, salt, params);
  OPENSSL_cleanse(key.data(), key.size());
  return sealed;
}

Json decryptBackup(std::span<const std::uint8_t> envelope, const std::string& passphrase) {
  const EnvelopeHeader header = checkEnvelope(envelope);
  if (!header.params.isWithinWhatIsEverSet()) {
    throw BackupException(BackupErrorKind::wrongPassphraseOrDamaged,
                          backup_messages::kCostsAboveEverSet);
  }
  BackupKey key = deriveBackupKey(passphrase, header.salt, header.params);
  struct Wipe {
    BackupKey& key;
    ~Wipe() { OPENSSL_cleanse(key.data(), key.size()); }
  } wipe{key};
  return openEnvelope(envelope, key);
}

}  // namespace tolvara
