#include "backup/backup_cipher.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <utility>

#include "backup/backup_envelope.h"
#include "backup/backup_exception.h"
#include "util/secure_random.h"

namespace tolvara {
namespace {

void cleanse(BackupKey& key) {
  OPENSSL_cleanse(key.data(), key.size());
}

}  // namespace

BackupCipher::BackupCipher(std::string passphrase, BackupKeyDerivation derive)
    : passphrase_(std::move(passphrase)), derive_(std::move(derive)) {
  if (!derive_) derive_ = deriveBackupKey;
}

BackupCipher::~BackupCipher() {
  OPENSSL_cleanse(passphrase_.data(), passphrase_.size());
  if (own_) cleanse(own_->key);
  for (CachedKey& entry : opened_) cleanse(entry.key);
}

const BackupKey& BackupCipher::ownKey() {
  if (!own_) {
    CachedKey own;
    const auto fresh = secureRandomBytes(own.salt.size());
    std::copy(fresh.begin(), fresh.end(), own.salt.begin());
    own.params = defaults_;
    own.key = derive_(passphrase_, own.salt, own.params);
    own_ = own;
    cleanse(own.key);
  }
  return own_->key;
}

const BackupCipher::CachedKey* BackupCipher::openedKey(const BackupSalt& salt,
                                                       const BackupKdfParams& params) const {
  if (own_ && own_->salt == salt && own_->params == params) return &*own_;
  for (const CachedKey& entry : opened_) {
    if (entry.salt == salt && entry.params == params) return &entry;
  }
  return nullptr;
}

void BackupCipher::keepOpenedKey(const BackupSalt& salt, const BackupKdfParams& params,
                                 const BackupKey& key) {
  if (openedKey(salt, params)) return;
  if (opened_.size() >= kOpenedKeys) {
    cleanse(opened_.front().key);
    opened_.pop_front();
  }
  opened_.push_back(CachedKey{salt, params, key});
}

std::vector<std::uint8_t> BackupCipher::seal(const Json& object) {
  const BackupKey& key = ownKey();
  return sealEnvelope(object, key, own_->salt, own_->params);
}

Json BackupCipher::open(std::span<const std::uint8_t> envelope, const EnvelopeTextReader& read) {
  return openWith(envelope,
                  [&](const BackupKey& key) { return openEnvelope(envelope, key, read); });
}

Json BackupCipher::open(std::vector<std::uint8_t>&& envelope, const EnvelopeTextReader& read) {
  std::vector<std::uint8_t> held = std::move(envelope);
  // Opened once at most: the key that opens it is the last one tried.
  return openWith(held,
                  [&](const BackupKey& key) { return openEnvelope(std::move(held), key, read); });
}

Json BackupCipher::openWith(std::span<const std::uint8_t> envelope,
                            const std::function<Json(const BackupKey&)>& openUnder) {
  const EnvelopeHeader header = checkEnvelope(envelope);
  if (const CachedKey* known = openedKey(header.salt, header.params)) {
    return openUnder(known->key);
  }
  // The header's salt and costs are not authenticated until the tag is: a file that failed
  // with them is not paid for again, and its key is kept only when it opens.
  Digest digest{};
  SHA256(envelope.data(), envelope.size(), digest.data());
  if (std::find(refused_.begin(), refused_.end(), digest) != refused_.end()) {
    throw BackupException(BackupErrorKind::wrongPassphraseOrDamaged,
                          backup_messages::kWrongPassphrase);
  }
  BackupKey key = derive_(passphrase_, header.salt, header.params);
  try {
    Json opened = openUnder(key);
    keepOpenedKey(header.salt, header.params, key);
    cleanse(key);
    return opened;
  } catch (const BackupException& error) {
    if (error.kind() == BackupErrorKind::wrongPassphraseOrDamaged) {
      if (refused_.size() >= kRefusedEnvelopes) refused_.pop_front();
      refused_.push_back(digest);
    } else {
      // The tag held, so the key is the passphrase's own; only the content was unreadable.
      keepOpenedKey(header.salt, header.params, key);
    }
    cleanse(key);
    throw;
  } catch (...) {
    cleanse(key);
    throw;
  }
}

}  // namespace tolvara
