// The user's Nostr key pair: reading a pasted private key (nsec or hex), the public key and
// its npub text, and BIP-340 Schnorr signatures over secp256k1. The private key never goes into
// a message, a log line or an error text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "adapters/nostr/nostr_event.h"

namespace tolvara {

struct NostrKeys {
  std::string privateKeyHex;  // the secret scalar; only ever in the account's secrets
  std::string publicKeyHex;   // x-only

  // Throws NostrFormatError with a message for the user.
  [[nodiscard]] static NostrKeys parse(std::string_view input);
  [[nodiscard]] std::string npub() const;
  // A complete event signed with fresh auxiliary randomness.
  [[nodiscard]] NostrEvent sign(const std::string& content, std::int64_t createdAt, int kind,
                                const NostrTags& tags) const;
};

using Bytes32 = std::array<std::uint8_t, 32>;

// BIP-340 over secp256k1, for these keys and for checking test vectors.
[[nodiscard]] std::string bip340PublicKey(const Bytes32& secret);
[[nodiscard]] std::string bip340Sign(const Bytes32& secret, const Bytes32& message,
                                     const Bytes32& aux);
[[nodiscard]] bool bip340Verify(std::string_view publicKeyHex, std::string_view messageHex,
                                std::string_view signatureHex);

}  // namespace tolvara
