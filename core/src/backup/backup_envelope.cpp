#include "backup/backup_envelope.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "backup/backup_exception.h"
#include "backup/gzip.h"
#include "util/secure_random.h"

namespace tolvara {
namespace {

constexpr std::string_view kMagic = "TOLVARAB";
constexpr std::uint8_t kFormatVersion = 1;
constexpr std::uint8_t kKdfArgon2id = 1;
constexpr std::uint8_t kCipherAes256Gcm = 1;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kOffsetVersion = 8;
constexpr std::size_t kOffsetKdf = 9;
constexpr std::size_t kOffsetMemory = 10;
constexpr std::size_t kOffsetIterations = 14;
constexpr std::size_t kOffsetParallelism = 15;
constexpr std::size_t kOffsetSalt = 16;
constexpr std::size_t kOffsetCipher = 32;
constexpr std::size_t kOffsetNonce = 33;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

CipherCtx newCipherCtx() {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw std::runtime_error("OpenSSL could not create a cipher context.");
  return ctx;
}

[[noreturn]] void fail(BackupErrorKind kind, const char* message) {
  throw BackupException(kind, message);
}

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("AES-256-GCM failed: ") + what);
}

int intSize(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::runtime_error("AES-256-GCM input too large");
  }
  return static_cast<int>(size);
}

}  // namespace

std::size_t estimatedParsedSize(std::string_view text, std::size_t limit) {
  // The parsed value's own slot, a container's allocation and growth, an object member's key
  // and slot: rounded up from the JSON type's layout and the allocator's overhead.
  constexpr std::size_t kContainer = 96;
  constexpr std::size_t kElement = 64;
  // Strings longer than the short-string buffer live on the heap.
  constexpr std::size_t kShortString = 15;
  constexpr std::size_t kHeapString = 32;
  // The parser keeps every character it read since the last string or number began (white
  // space, brackets and literals too), and a string's characters once more as it decodes them,
  // in buffers that double as they grow and keep their size: the longest such run is held about
  // three times over while it is read.
  constexpr std::size_t kRunCopies = 3;
  std::size_t total = 0;
  std::size_t run = 0;
  std::size_t longestRun = 0;
  bool inString = false;
  bool inNumber = false;
  bool escaped = false;
  bool emptySoFar = false;  // just after "[" or "{"
  std::size_t stringStart = 0;
  for (std::size_t i = 0; i < text.size() && total + kRunCopies * longestRun <= limit; ++i) {
    const char c = text[i];
    longestRun = std::max(longestRun, ++run);
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
        const std::size_t length = i - stringStart;
        if (length > kShortString) total += length + kHeapString;
      }
      continue;
    }
    const bool numberPart = c == '-' || (c >= '0' && c <= '9');
    if (numberPart && !inNumber) run = 1;
    inNumber = numberPart;
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (emptySoFar && c != ']' && c != '}') total += kElement;
    emptySoFar = false;
    if (c == '"') {
      inString = true;
      stringStart = i + 1;
      run = 1;
    } else if (c == '[' || c == '{') {
      total += kContainer;
      emptySoFar = true;
    } else if (c == ',') {
      total += kElement;
    }
  }
  return total + kRunCopies * longestRun;
}

bool looksLikeBackup(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kMagic.size() &&
         std::equal(kMagic.begin(), kMagic.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

EnvelopeHeader checkEnvelope(std::span<const std::uint8_t> envelope) {
  using K = BackupErrorKind;
  namespace m = backup_messages;
  if (envelope.size() > kEnvelopeMaxSize) fail(K::tooLarge, m::kTooLarge);
  if (!looksLikeBackup(envelope)) fail(K::notABackup, m::kNotABackupFile);
  if (envelope.size() < kEnvelopeMinSize) fail(K::wrongPassphraseOrDamaged, m::kWrongPassphrase);
  const std::uint8_t version = envelope[kOffsetVersion];
  if (version > kFormatVersion) fail(K::tooNew, m::kTooNew);
  if (version != kFormatVersion || envelope[kOffsetKdf] != kKdfArgon2id ||
      envelope[kOffsetCipher] != kCipherAes256Gcm) {
    fail(K::wrongPassphraseOrDamaged, m::kWrongPassphrase);
  }
  EnvelopeHeader header;
  header.params.memory = static_cast<std::uint32_t>(envelope[kOffsetMemory]) |
                         static_cast<std::uint32_t>(envelope[kOffsetMemory + 1]) << 8 |
                         static_cast<std::uint32_t>(envelope[kOffsetMemory + 2]) << 16 |
                         static_cast<std::uint32_t>(envelope[kOffsetMemory + 3]) << 24;
  header.params.iterations = envelope[kOffsetIterations];
  header.params.parallelism = envelope[kOffsetParallelism];
  // Checked before any derivation: the costs are not yet authenticated.
  if (!header.params.isAccepted()) fail(K::wrongPassphraseOrDamaged, m::kWrongPassphrase);
  std::copy_n(envelope.begin() + kOffsetSalt, header.salt.size(), header.salt.begin());
  return header;
}

std::vector<std::uint8_t> sealEnvelope(const Json& object, const BackupKey& key,
                                       const BackupSalt& salt, const BackupKdfParams& params) {
  if (!object.is_object()) throw std::invalid_argument("Only a JSON object can be sealed.");
  return sealEnvelopePlaintext(gzipCompress(object.dump()), key, salt, params);
}

std::vector<std::uint8_t> sealEnvelopePlaintext(std::span<const std::uint8_t> plaintext,
                                                const BackupKey& key, const BackupSalt& salt,
                                                const BackupKdfParams& params) {
  const std::vector<std::uint8_t> nonce = secureRandomBytes(kNonceSize);

  std::vector<std::uint8_t> out(kEnvelopeHeaderSize + plaintext.size() + kEnvelopeTagSize);
  std::memcpy(out.data(), kMagic.data(), kMagic.size());
  out[kOffsetVersion] = kFormatVersion;
  out[kOffsetKdf] = kKdfArgon2id;
  for (int i = 0; i < 4; ++i) {
    out[kOffsetMemory + i] = static_cast<std::uint8_t>((params.memory >> (8 * i)) & 0xFF);
  }
  out[kOffsetIterations] = static_cast<std::uint8_t>(params.iterations);
  out[kOffsetParallelism] = static_cast<std::uint8_t>(params.parallelism);
  std::copy(salt.begin(), salt.end(), out.begin() + kOffsetSalt);
  out[kOffsetCipher] = kCipherAes256Gcm;
  std::copy(nonce.begin(), nonce.end(), out.begin() + kOffsetNonce);

  CipherCtx ctx = newCipherCtx();
  int length = 0;
  check(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1, "init");
  check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1, "ivlen");
  check(EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) == 1, "key");
  check(EVP_EncryptUpdate(ctx.get(), nullptr, &length, out.data(), kEnvelopeHeaderSize) == 1,
        "aad");
  std::uint8_t* cipherOut = out.data() + kEnvelopeHeaderSize;
  int written = 0;
  if (!plaintext.empty()) {
    check(EVP_EncryptUpdate(ctx.get(), cipherOut, &length, plaintext.data(),
                            intSize(plaintext.size())) == 1,
          "encrypt");
    written = length;
  }
  check(EVP_EncryptFinal_ex(ctx.get(), cipherOut + written, &length) == 1, "final");
  check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kEnvelopeTagSize,
                            out.data() + kEnvelopeHeaderSize + plaintext.size()) == 1,
        "tag");
  return out;
}

namespace {

// Decrypts the ciphertext in pieces and checks the tag. Each piece is given to `take`, or, with
// none, only the tag is checked and no plaintext is kept: a file that is not authentic then costs
// no more memory than its own bytes.
bool decryptPieces(std::span<const std::uint8_t> envelope, const BackupKey& key,
                   std::uint8_t* into) {
  constexpr std::size_t kPiece = 1 << 20;
  const auto header = envelope.first(kEnvelopeHeaderSize);
  const auto nonce = envelope.subspan(kOffsetNonce, kNonceSize);
  const auto ciphertext = envelope.subspan(
      kEnvelopeHeaderSize, envelope.size() - kEnvelopeHeaderSize - kEnvelopeTagSize);
  std::vector<std::uint8_t> tag(envelope.end() - kEnvelopeTagSize, envelope.end());

  CipherCtx ctx = newCipherCtx();
  int length = 0;
  check(EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1, "init");
  check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1, "ivlen");
  check(EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) == 1, "key");
  check(EVP_DecryptUpdate(ctx.get(), nullptr, &length, header.data(), intSize(header.size())) == 1,
        "aad");
  std::vector<std::uint8_t> scratch(into ? 0 : std::min(kPiece, ciphertext.size()) + 16);
  std::size_t written = 0;
  for (std::size_t at = 0; at < ciphertext.size(); at += kPiece) {
    const std::size_t size = std::min(kPiece, ciphertext.size() - at);
    std::uint8_t* out = into ? into + written : scratch.data();
    check(EVP_DecryptUpdate(ctx.get(), out, &length, ciphertext.data() + at, intSize(size)) == 1,
          "decrypt");
    written += static_cast<std::size_t>(length);
  }
  check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kEnvelopeTagSize, tag.data()) == 1,
        "tag");
  std::uint8_t last[16];
  return EVP_DecryptFinal_ex(ctx.get(), into ? into + written : last, &length) == 1;
}

// Inflates and parses the plaintext, `size` bytes at `offset` in `held`, which is let go of as
// soon as the text exists: as the text grows, the plaintext it came from is given back.
Json readPlaintext(std::vector<std::uint8_t> held, std::size_t offset, std::size_t size,
                   const EnvelopeTextReader& read) {
  using K = BackupErrorKind;
  namespace m = backup_messages;
  std::string text;
  try {
    text = gzipDecompressConsuming(std::span(held).subspan(offset, size),
                                   std::min(kEnvelopeMaxPlaintextSize, kEnvelopeJsonBudget));
  } catch (const GzipTooLarge&) {
    fail(K::tooLarge, m::kTooLarge);
  } catch (const GzipError&) {
    fail(K::invalidContent, m::kUnreadable);
  }
  std::vector<std::uint8_t>().swap(held);  // the text alone counts against the budget now
  if (text.size() + estimatedParsedSize(text, kEnvelopeJsonBudget) > kEnvelopeJsonBudget) {
    fail(K::tooLarge, m::kContentsTooLarge);
  }
  std::optional<Json> value = read ? read(text) : json::tryParseText(text);
  if (!value || !value->is_object()) fail(K::invalidContent, m::kUnreadable);
  return std::move(*value);
}

}  // namespace

Json openEnvelope(std::span<const std::uint8_t> envelope, const BackupKey& key,
                  const EnvelopeTextReader& read) {
  using K = BackupErrorKind;
  namespace m = backup_messages;
  // Authentic before a byte of plaintext is held, then decrypted again into the plaintext.
  if (!decryptPieces(envelope, key, nullptr))
    fail(K::wrongPassphraseOrDamaged, m::kWrongPassphrase);
  const std::size_t size = envelope.size() - kEnvelopeHeaderSize - kEnvelopeTagSize;
  std::vector<std::uint8_t> plaintext(size);
  if (!decryptPieces(envelope, key, plaintext.data())) {
    fail(K::wrongPassphraseOrDamaged, m::kWrongPassphrase);
  }
  return readPlaintext(std::move(plaintext), 0, size, read);
}

Json openEnvelope(std::vector<std::uint8_t>&& envelope, const BackupKey& key,
                  const EnvelopeTextReader& read) {
  using K = BackupErrorKind;
  namespace m = backup_messages;
  std::vector<std::uint8_t> held = std::move(envelope);
  if (!decryptPieces(held, key, nullptr)) fail(K::wrongPassphraseOrDamaged, m::kWrongPassphrase);
  // In place: the ciphertext is not needed once its plaintext exists.
  if (!decryptPieces(held, key, held.data() + kEnvelopeHeaderSize)) {
    fail(K::wrongPassphraseOrDamaged, m::kWrongPassphrase);
  }
  const std::size_t size = held.size() - kEnvelopeHeaderSize - kEnvelopeTagSize;
  return readPlaintext(std::move(held), kEnvelopeHeaderSize, size, read);
}

}  // namespace tolvara
