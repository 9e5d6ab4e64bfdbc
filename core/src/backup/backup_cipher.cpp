#include "backup/backup_cipher.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <utility>

#include "backup/backup_envelope.h"
#include "util/secure_random.h"

namespace tolvara {

BackupCipher::BackupCipher(std::string passphrase, BackupKeyDerivation derive)
    : passphrase_(std::move(passphrase)), derive_(std::move(derive)) {
  if (!derive_) derive_ = deriveBackupKey;
}

BackupCipher::~BackupCipher() {
  OPENSSL_cleanse(passphrase_.data(), passphrase_.size());
  if (cache_) OPENSSL_cleanse(cache_->key.data(), cache_->key.size());
}

const BackupKey& BackupCipher::keyFor(const BackupSalt& salt, const BackupKdfParams& params) {
  if (cache_ && cache_->salt == salt && cache_->params == params) return cache_->key;
  BackupKey key = derive_(passphrase_, salt, params);
  if (cache_) OPENSSL_cleanse(cache_->key.data(), cache_->key.size());
  cache_ = CachedKey{salt, params, key};
  OPENSSL_cleanse(key.data(), key.size());
  return cache_->key;
}

std::vector<std::uint8_t> BackupCipher::seal(const Json& object) {
  BackupSalt salt{};
  BackupKdfParams params = defaults_;
  if (cache_) {
    salt = cache_->salt;
    params = cache_->params;
  } else {
    const auto fresh = secureRandomBytes(salt.size());
    std::copy(fresh.begin(), fresh.end(), salt.begin());
  }
  const BackupKey& key = keyFor(salt, params);
  return sealEnvelope(object, key, salt, params);
}

Json BackupCipher::open(std::span<const std::uint8_t> envelope) {
  const EnvelopeHeader header = checkEnvelope(envelope);
  const BackupKey& key = keyFor(header.salt, header.params);
  return openEnvelope(envelope, key);
}

}  // namespace tolvara
