#include "backup/backup_key.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <stdexcept>
#include <string>

namespace tolvara {
namespace {

std::string nfcUtf8(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation is not available.");
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  icu::UnicodeString normalised = nfc->normalize(source, status);
  if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation failed.");
  std::string out;
  normalised.toUTF8String(out);
  return out;
}

}  // namespace

BackupKey deriveBackupKey(std::string_view passphrase, const BackupSalt& salt,
                          const BackupKdfParams& params) {
  std::string password = nfcUtf8(passphrase);
  BackupKey key{};
  const int result =
      argon2id_hash_raw(params.iterations, params.memory, params.parallelism, password.data(),
                        password.size(), salt.data(), salt.size(), key.data(), key.size());
  OPENSSL_cleanse(password.data(), password.size());
  if (result != ARGON2_OK) {
    throw std::runtime_error(std::string("The key derivation failed: ") +
                             argon2_error_message(result));
  }
  return key;
}

}  // namespace tolvara
