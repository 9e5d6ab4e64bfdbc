// Sealing and opening a device backup with a passphrase in one call, and opening with the
// several passphrases a user may have meant (the shown code and the raw typed text).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "backup/backup_exception.h"
#include "util/json.h"

namespace tolvara {

// The shown text first; the typed text second only when it differs.
[[nodiscard]] std::vector<std::string> passphraseAttempts(const std::string& shown,
                                                          const std::string& typed);

// First candidate that opens wins. Only a wrong passphrase moves on to the next; any other
// error is rethrown at once. If every candidate is wrong, the first one's error is rethrown.
template <typename Open>
auto openWithPassphraseAttempts(const std::vector<std::string>& attempts, Open&& open)
    -> decltype(open(attempts.front())) {
  if (attempts.empty()) throw std::invalid_argument("attempts: needs at least one passphrase");
  std::optional<BackupException> first;
  for (const std::string& passphrase : attempts) {
    try {
      return open(passphrase);
    } catch (const BackupException& error) {
      if (error.kind() != BackupErrorKind::wrongPassphraseOrDamaged) throw;
      if (!first) first = error;
    }
  }
  throw *first;
}

// A fresh salt and nonce, the default Argon2id costs, the key derived directly.
[[nodiscard]] std::vector<std::uint8_t> encryptBackup(const Json& object,
                                                      const std::string& passphrase);

// The envelope checks, derivation and decryption of BackupCipher without its key cache;
// throws BackupException. Costs above BackupKdfParams::mostEverSet are refused before any key
// is derived, with kCostsAboveEverSet.
[[nodiscard]] Json decryptBackup(std::span<const std::uint8_t> envelope,
                                 const std::string& passphrase);

}  // namespace tolvara
