// The "TOLVARAB" envelope byte for byte: the 45-byte header (also the GCM additional data),
// the AES-256-GCM ciphertext of the gzipped JSON object, and the 16-byte tag. Shared by
// BackupCipher and the one-shot passphrase operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "backup/backup_kdf_params.h"
#include "backup/backup_key.h"
#include "util/json.h"

namespace tolvara {

inline constexpr std::size_t kEnvelopeHeaderSize = 45;
inline constexpr std::size_t kEnvelopeTagSize = 16;
inline constexpr std::size_t kEnvelopeMinSize = kEnvelopeHeaderSize + kEnvelopeTagSize;  // 61
inline constexpr std::size_t kEnvelopeMaxSize = 209'715'200;                             // 200 MiB
// The inflated JSON text may not exceed the envelope's own bound either.
inline constexpr std::size_t kEnvelopeMaxPlaintextSize = kEnvelopeMaxSize;
// What the inflated text and the value parsed from it may hold in memory together. A small
// authentic file can inflate to hundreds of MiB of tiny values, each of which costs far more
// parsed than written; real backups stay well below this.
inline constexpr std::size_t kEnvelopeJsonBudget = 160ULL * 1024 * 1024;

// About how many bytes parsing `text` would hold (values, containers, members, long strings,
// and the parser's own buffers for the longest token and the white space before it), counted
// in one pass over the text without parsing it; stops counting above `limit`.
[[nodiscard]] std::size_t estimatedParsedSize(std::string_view text, std::size_t limit);

// The parts of a checked header that the key derivation needs.
struct EnvelopeHeader {
  BackupKdfParams params;
  BackupSalt salt{};
};

// At least 8 bytes beginning with "TOLVARAB"; nothing else is tested.
[[nodiscard]] bool looksLikeBackup(std::span<const std::uint8_t> bytes);

// Every check that needs no key, in the order the format fixes; throws BackupException.
[[nodiscard]] EnvelopeHeader checkEnvelope(std::span<const std::uint8_t> envelope);

// Header, then the AES-256-GCM ciphertext of gzip(compact JSON of `object`) under a fresh
// nonce, then the tag. `object` must be a JSON object.
[[nodiscard]] std::vector<std::uint8_t> sealEnvelope(const Json& object, const BackupKey& key,
                                                     const BackupSalt& salt,
                                                     const BackupKdfParams& params);

// The same with the plaintext given as it is to be encrypted (already gzipped).
[[nodiscard]] std::vector<std::uint8_t> sealEnvelopePlaintext(
    std::span<const std::uint8_t> plaintext, const BackupKey& key, const BackupSalt& salt,
    const BackupKdfParams& params);

// Makes the value of an envelope's JSON text in place of json::tryParseText: nothing for text
// that is not JSON. A reader that keeps parts of the value elsewhere as it reads them answers
// with the rest, which must still be an object.
using EnvelopeTextReader = std::function<std::optional<Json>(std::string_view text)>;

// Decrypts a checked envelope and reads its JSON object; throws BackupException.
[[nodiscard]] Json openEnvelope(std::span<const std::uint8_t> envelope, const BackupKey& key,
                                const EnvelopeTextReader& read = {});
// The same for an envelope not needed afterwards: it is decrypted in place and given back as
// its text is inflated, so its ciphertext, plaintext and text are never held side by side.
[[nodiscard]] Json openEnvelope(std::vector<std::uint8_t>&& envelope, const BackupKey& key,
                                const EnvelopeTextReader& read = {});

}  // namespace tolvara
