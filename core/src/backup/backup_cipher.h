// Seals JSON objects into, and opens them from, "TOLVARAB" envelopes under one passphrase.
// Sealing always uses this cipher's own salt and costs, so its key is derived once; the keys of
// envelopes it opened are kept only once they authenticated, and an envelope that failed is
// remembered by its bytes, so a file that cannot be opened costs one derivation, not one a pass.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backup/backup_envelope.h"
#include "backup/backup_kdf_params.h"
#include "backup/backup_key.h"
#include "util/json.h"

namespace tolvara {

class BackupCipher {
 public:
  explicit BackupCipher(std::string passphrase, BackupKeyDerivation derive = deriveBackupKey);
  ~BackupCipher();
  BackupCipher(const BackupCipher&) = delete;
  BackupCipher& operator=(const BackupCipher&) = delete;

  // Seals under this cipher's own salt (drawn at the first seal) and the default costs, never
  // under what a file asked for; the nonce is always new.
  [[nodiscard]] std::vector<std::uint8_t> seal(const Json& object);

  // Any rejected file ends in BackupException. Errors of the key derivation itself are not
  // wrapped: they are our fault, not the file's.
  // `read` makes the value of the text, as openEnvelope takes it.
  [[nodiscard]] Json open(std::span<const std::uint8_t> envelope,
                          const EnvelopeTextReader& read = {});
  // The same for an envelope not needed afterwards: it is opened in place and let go of as it
  // is read, so a large file is never held in several forms at once.
  [[nodiscard]] Json open(std::vector<std::uint8_t>&& envelope,
                          const EnvelopeTextReader& read = {});

  // How many keys of opened envelopes, and how many refused envelopes, are remembered: more
  // than the files one sync pass reads, so a pass never pushes out what the next one needs.
  static constexpr std::size_t kOpenedKeys = 8;
  static constexpr std::size_t kRefusedEnvelopes = 64;

 private:
  struct CachedKey {
    BackupSalt salt{};
    BackupKdfParams params;
    BackupKey key{};
  };
  using Digest = std::array<std::uint8_t, 32>;

  Json openWith(std::span<const std::uint8_t> envelope,
                const std::function<Json(const BackupKey&)>& openUnder);
  const BackupKey& ownKey();
  const CachedKey* openedKey(const BackupSalt& salt, const BackupKdfParams& params) const;
  void keepOpenedKey(const BackupSalt& salt, const BackupKdfParams& params, const BackupKey& key);

  std::string passphrase_;
  BackupKdfParams defaults_ = BackupKdfParams::sealingDefault();
  BackupKeyDerivation derive_;
  std::optional<CachedKey> own_;
  // Oldest first; the oldest goes when a new one comes.
  std::deque<CachedKey> opened_;
  std::deque<Digest> refused_;
};

}  // namespace tolvara
