#include "adapters/nostr/nostr_keys.h"

#include <secp256k1.h>
#include <secp256k1_extrakeys.h>
#include <secp256k1_schnorrsig.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "adapters/nostr/nip19.h"
#include "util/ascii.h"
#include "util/secure_random.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// The secp256k1 group order n.
constexpr std::string_view kCurveOrder =
    "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";

struct ContextDeleter {
  void operator()(secp256k1_context* context) const { secp256k1_context_destroy(context); }
};

// One context for the process, blinded once; the library allows shared use of a context for
// signing and verifying once it is set up.
const secp256k1_context* curve() {
  static const std::unique_ptr<secp256k1_context, ContextDeleter> context = [] {
    std::unique_ptr<secp256k1_context, ContextDeleter> made(
        secp256k1_context_create(SECP256K1_CONTEXT_NONE));
    const auto seed = secureRandomBytes(32);
    if (!made || !secp256k1_context_randomize(made.get(), seed.data())) {
      throw std::runtime_error("secp256k1 context could not be set up");
    }
    return made;
  }();
  return context.get();
}

Bytes32 toBytes32(std::string_view hex) {
  const std::vector<std::uint8_t> bytes = hexDecode(hex);
  if (bytes.size() != 32) throw NostrFormatError("Expected 32 bytes");
  Bytes32 out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

// A keypair that wipes its secret when it goes.
struct Keypair {
  secp256k1_keypair pair{};
  ~Keypair() { std::fill(std::begin(pair.data), std::end(pair.data), 0); }
};

bool isKeyHex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

}  // namespace

std::string bip340PublicKey(const Bytes32& secret) {
  Keypair keypair;
  if (!secp256k1_keypair_create(curve(), &keypair.pair, secret.data())) {
    throw NostrFormatError("This is not a valid secp256k1 private key.");
  }
  secp256k1_xonly_pubkey xonly;
  std::vector<std::uint8_t> out(32);
  if (!secp256k1_keypair_xonly_pub(curve(), &xonly, nullptr, &keypair.pair) ||
      !secp256k1_xonly_pubkey_serialize(curve(), out.data(), &xonly)) {
    throw std::runtime_error("secp256k1 could not derive the public key");
  }
  return hexEncode(out);
}

std::string bip340Sign(const Bytes32& secret, const Bytes32& message, const Bytes32& aux) {
  Keypair keypair;
  if (!secp256k1_keypair_create(curve(), &keypair.pair, secret.data())) {
    throw NostrFormatError("This is not a valid secp256k1 private key.");
  }
  std::vector<std::uint8_t> signature(64);
  if (!secp256k1_schnorrsig_sign32(curve(), signature.data(), message.data(), &keypair.pair,
                                   aux.data())) {
    throw std::runtime_error("secp256k1 could not sign");
  }
  return hexEncode(signature);
}

bool bip340Verify(std::string_view publicKeyHex, std::string_view messageHex,
                  std::string_view signatureHex) {
  try {
    const std::vector<std::uint8_t> key = hexDecode(publicKeyHex);
    const std::vector<std::uint8_t> message = hexDecode(messageHex);
    const std::vector<std::uint8_t> signature = hexDecode(signatureHex);
    if (key.size() != 32 || message.size() != 32 || signature.size() != 64) return false;
    secp256k1_xonly_pubkey xonly;
    if (!secp256k1_xonly_pubkey_parse(curve(), &xonly, key.data())) return false;
    return secp256k1_schnorrsig_verify(curve(), signature.data(), message.data(), message.size(),
                                       &xonly) == 1;
  } catch (const NostrFormatError&) {
    return false;
  }
}

NostrKeys NostrKeys::parse(std::string_view input) {
  const std::string trimmed = trimSpace(input);
  if (trimmed.empty()) {
    throw NostrFormatError("Paste your private key (nsec1... or 64 hex characters).");
  }
  const std::string lower = asciiLower(trimmed);
  if (lower.starts_with("npub1")) {
    throw NostrFormatError(
        "That is your public key (npub). TOLVARA needs the private key, which starts with "
        "\"nsec1\".");
  }
  if (lower.starts_with("bunker://") || lower.starts_with("nostrconnect://")) {
    throw NostrFormatError(
        "Remote signers (NIP-46 bunker links) are not supported yet. Paste an nsec private key "
        "instead.");
  }
  std::string key;
  if (lower.starts_with("nsec1")) {
    auto [hex, prefix] = Nip19::decode(trimmed);
    if (prefix != "nsec") throw NostrFormatError("Not an nsec key.");
    key = std::move(hex);
  } else if (isKeyHex(trimmed)) {
    key = lower;
  } else {
    throw NostrFormatError(
        "The private key must start with \"nsec1\" or be exactly 64 hex characters.");
  }
  // Both are 64 lowercase hex digits, so text order is number order.
  if (key == std::string(64, '0') || key >= kCurveOrder) {
    throw NostrFormatError("This is not a valid secp256k1 private key.");
  }
  Bytes32 secret = toBytes32(key);
  NostrKeys keys{.privateKeyHex = key, .publicKeyHex = bip340PublicKey(secret)};
  std::fill(secret.begin(), secret.end(), 0);
  return keys;
}

std::string NostrKeys::npub() const {
  return Nip19::encode("npub", publicKeyHex);
}

NostrEvent NostrKeys::sign(const std::string& content, std::int64_t createdAt, int kind,
                           const NostrTags& tags) const {
  NostrEvent event;
  event.id = nostrEventId(content, createdAt, kind, publicKeyHex, tags);
  event.pubkey = publicKeyHex;
  event.createdAt = createdAt;
  event.kind = kind;
  event.tags = tags;
  event.content = content;
  const auto random = secureRandomBytes(32);
  Bytes32 aux{};
  std::copy(random.begin(), random.end(), aux.begin());
  Bytes32 secret = toBytes32(privateKeyHex);
  event.sig = bip340Sign(secret, toBytes32(event.id), aux);
  std::fill(secret.begin(), secret.end(), 0);
  return event;
}

}  // namespace tolvara
