#include "backup/backup_cipher.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "backup/backup_envelope.h"
#include "backup/backup_exception.h"
#include "backup/gzip.h"
#include "support/process_memory.h"
#include "util/secure_random.h"

namespace tolvara {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A cheap stand-in for Argon2id: SHA-256 over passphrase, salt and params, counting its calls.
struct FastDerive {
  int* calls;
  BackupKey operator()(std::string_view passphrase, const BackupSalt& salt,
                       const BackupKdfParams& params) const {
    ++*calls;
    std::string input(passphrase);
    input.append(salt.begin(), salt.end());
    input += std::to_string(params.memory) + "/" + std::to_string(params.iterations) + "/" +
             std::to_string(params.parallelism);
    BackupKey key{};
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), key.data());
    return key;
  }
};

class FastCipherTest : public ::testing::Test {
 protected:
  BackupCipher cipher(const std::string& passphrase) {
    return BackupCipher(passphrase, FastDerive{&derivations});
  }
  int derivations = 0;
};

Json sample() {
  return Json{{"app", "TOLVARA"}, {"items", Json::array({1, 2, "drei"})}};
}

BackupErrorKind kindOf(BackupCipher& cipher, std::span<const std::uint8_t> bytes,
                       std::string* message = nullptr) {
  try {
    (void)cipher.open(bytes);
  } catch (const BackupException& error) {
    if (message) *message = error.what();
    return error.kind();
  }
  ADD_FAILURE() << "the envelope was accepted";
  return BackupErrorKind::notABackup;
}

Bytes withByte(Bytes bytes, std::size_t index, std::uint8_t value) {
  bytes.at(index) = value;
  return bytes;
}

TEST(BackupCipherTest, SealsAndOpensWithTheDefaultArgon2idParameters) {
  BackupCipher sealer("correct horse battery staple");
  const Bytes envelope = sealer.seal(sample());
  ASSERT_GE(envelope.size(), kEnvelopeMinSize);
  EXPECT_EQ(std::string(envelope.begin(), envelope.begin() + 8), "TOLVARAB");
  EXPECT_EQ(envelope[8], 1);
  EXPECT_EQ(envelope[9], 1);
  EXPECT_EQ(envelope[10] | envelope[11] << 8 | envelope[12] << 16 | envelope[13] << 24, 19456);
  EXPECT_EQ(envelope[14], 2);
  EXPECT_EQ(envelope[15], 1);
  EXPECT_EQ(envelope[32], 1);

  BackupCipher opener("correct horse battery staple");
  EXPECT_EQ(opener.open(envelope), sample());
  BackupCipher wrong("correct horse battery stapler");
  std::string message;
  EXPECT_EQ(kindOf(wrong, envelope, &message), BackupErrorKind::wrongPassphraseOrDamaged);
  EXPECT_EQ(message, "Wrong passphrase or damaged file.");
}

TEST(BackupCipherTest, PassphraseIsNormalisedToNfcBeforeDerivation) {
  BackupSalt salt{};
  salt.fill(7);
  const BackupKdfParams params;
  EXPECT_EQ(deriveBackupKey("caf\u00e9", salt, params),
            deriveBackupKey("cafe\u0301", salt, params));
  EXPECT_NE(deriveBackupKey("cafe", salt, params), deriveBackupKey("caf\u00e9", salt, params));
  BackupSalt other = salt;
  other[15] = 8;
  EXPECT_NE(deriveBackupKey("cafe", salt, params), deriveBackupKey("cafe", other, params));
}

TEST_F(FastCipherTest, TwoSealsShareSaltAndKeyButNotNonce) {
  BackupCipher c = cipher("pw");
  const Bytes first = c.seal(sample());
  const Bytes second = c.seal(sample());
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::equal(first.begin() + 16, first.begin() + 32, second.begin() + 16));
  EXPECT_FALSE(std::equal(first.begin() + 33, first.begin() + 45, second.begin() + 33));
  EXPECT_EQ(derivations, 1);
}

BackupSalt saltOf(const Bytes& envelope) {
  BackupSalt salt{};
  std::copy_n(envelope.begin() + 16, salt.size(), salt.begin());
  return salt;
}

TEST_F(FastCipherTest, SealsWithItsOwnSaltAndCostsWhateverItOpened) {
  BackupCipher sealer = cipher("pw");
  Bytes theirs = sealer.seal(sample());
  BackupCipher reader = cipher("pw");
  EXPECT_EQ(reader.open(theirs), sample());
  const int afterOpening = derivations;
  const Bytes mine = reader.seal(sample());
  EXPECT_NE(saltOf(mine), saltOf(theirs));
  EXPECT_EQ(derivations, afterOpening + 1) << "its own key, once";
  // Both keys stay: reading either file again costs nothing.
  EXPECT_EQ(reader.open(theirs), sample());
  EXPECT_EQ(reader.open(mine), sample());
  EXPECT_EQ(reader.seal(sample())[14], 2);
  EXPECT_EQ(derivations, afterOpening + 1);
}

// What anyone who can write the folder can leave beside the sync file: a valid header asking
// for the highest accepted costs, then random bytes.
Bytes forgedEnvelope(std::uint8_t saltByte) {
  Bytes bytes = secureRandomBytes(200);
  std::memcpy(bytes.data(), "TOLVARAB\x01\x01", 10);
  bytes[10] = 0x00;  // memory 1,048,576 KiB
  bytes[11] = 0x00;
  bytes[12] = 0x10;
  bytes[13] = 0x00;
  bytes[14] = 20;
  bytes[15] = 8;
  std::fill(bytes.begin() + 16, bytes.begin() + 32, saltByte);
  bytes[32] = 1;
  return bytes;
}

TEST_F(FastCipherTest, AForgedHeaderCostsOneDerivationAndNeverReachesASeal) {
  BackupCipher other = cipher("pw");
  const Bytes genuine = other.seal(sample());
  const Bytes first = forgedEnvelope(0xA1);
  const Bytes second = forgedEnvelope(0xB2);

  BackupCipher reader = cipher("pw");
  const int before = derivations;
  // Pass after pass, the sync file and two forged copies beside it.
  for (int pass = 0; pass < 5; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(reader.open(genuine), sample());
    EXPECT_EQ(kindOf(reader, first), BackupErrorKind::wrongPassphraseOrDamaged);
    EXPECT_EQ(kindOf(reader, second), BackupErrorKind::wrongPassphraseOrDamaged);
  }
  EXPECT_EQ(derivations, before + 3) << "the genuine file once, each forged copy once";

  // The next seal is this cipher's own: its salt, the default costs.
  const Bytes sealed = reader.seal(sample());
  EXPECT_EQ(sealed[10] | sealed[11] << 8 | sealed[12] << 16 | sealed[13] << 24, 19456);
  EXPECT_EQ(sealed[14], 2);
  EXPECT_EQ(sealed[15], 1);
  EXPECT_NE(saltOf(sealed), saltOf(first));
  EXPECT_NE(saltOf(sealed), saltOf(second));
  EXPECT_NE(saltOf(sealed), saltOf(genuine));
  BackupCipher fresh = cipher("pw");
  EXPECT_EQ(fresh.open(sealed), sample());
}

TEST_F(FastCipherTest, AKeyIsKeptOnlyOnceItsEnvelopeAuthenticated) {
  BackupCipher sealer = cipher("pw");
  const Bytes genuine = sealer.seal(sample());
  Bytes damaged = genuine;
  damaged[50] ^= 0x01;  // same header, same salt and costs; the tag fails

  BackupCipher reader = cipher("pw");
  const int before = derivations;
  EXPECT_EQ(kindOf(reader, damaged), BackupErrorKind::wrongPassphraseOrDamaged);
  EXPECT_EQ(kindOf(reader, damaged), BackupErrorKind::wrongPassphraseOrDamaged);
  EXPECT_EQ(derivations, before + 1);
  // Nothing was kept from the failed file: the genuine one pays for its own key.
  EXPECT_EQ(reader.open(genuine), sample());
  EXPECT_EQ(derivations, before + 2);
  EXPECT_EQ(reader.open(genuine), sample());
  EXPECT_EQ(derivations, before + 2);

  // A wrong passphrase stays wrong for the same bytes; they are not derived for again.
  BackupCipher wrong = cipher("other");
  EXPECT_EQ(kindOf(wrong, genuine), BackupErrorKind::wrongPassphraseOrDamaged);
  EXPECT_EQ(kindOf(wrong, genuine), BackupErrorKind::wrongPassphraseOrDamaged);
  EXPECT_EQ(derivations, before + 3);
}

TEST_F(FastCipherTest, EveryCheckHasItsKindAndMessage) {
  BackupCipher c = cipher("pw");
  const Bytes valid = c.seal(sample());
  Bytes sixty(valid.begin(), valid.begin() + 60);
  auto lowMemory = withByte(withByte(valid, 10, 0xFF), 11, 0x4B);                 // 19,455
  auto highMemory = withByte(withByte(withByte(valid, 10, 1), 11, 0), 12, 0x10);  // 1,048,577
  const std::string wrong = "Wrong passphrase or damaged file.";
  struct Case {
    const char* name;
    Bytes bytes;
    BackupErrorKind kind;
    std::string message;
  };
  const Case cases[] = {
      {"7 bytes", Bytes(valid.begin(), valid.begin() + 7), BackupErrorKind::notABackup,
       "This is not a TOLVARA backup file."},
      {"wrong magic", withByte(valid, 7, 'C'), BackupErrorKind::notABackup,
       "This is not a TOLVARA backup file."},
      {"60 bytes", sixty, BackupErrorKind::wrongPassphraseOrDamaged, wrong},
      {"version 2", withByte(valid, 8, 2), BackupErrorKind::tooNew,
       "This backup was made by a newer TOLVARA. Update TOLVARA here first."},
      {"version 0", withByte(valid, 8, 0), BackupErrorKind::wrongPassphraseOrDamaged, wrong},
      {"kdf 2", withByte(valid, 9, 2), BackupErrorKind::wrongPassphraseOrDamaged, wrong},
      {"cipher 2", withByte(valid, 32, 2), BackupErrorKind::wrongPassphraseOrDamaged, wrong},
      {"memory 19455", lowMemory, BackupErrorKind::wrongPassphraseOrDamaged, wrong},
      {"memory 1048577", highMemory, BackupErrorKind::wrongPassphraseOrDamaged, wrong},
      {"iterations 1", withByte(valid, 14, 1), BackupErrorKind::wrongPassphraseOrDamaged, wrong},
      {"iterations 21", withByte(valid, 14, 21), BackupErrorKind::wrongPassphraseOrDamaged, wrong},
      {"parallelism 0", withByte(valid, 15, 0), BackupErrorKind::wrongPassphraseOrDamaged, wrong},
      {"parallelism 9", withByte(valid, 15, 9), BackupErrorKind::wrongPassphraseOrDamaged, wrong},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    BackupCipher fresh = cipher("pw");
    const int before = derivations;
    std::string message;
    EXPECT_EQ(kindOf(fresh, test.bytes, &message), test.kind);
    EXPECT_EQ(message, test.message);
    EXPECT_EQ(derivations, before) << "rejected before any key derivation";
  }
}

TEST_F(FastCipherTest, AcceptedParameterBoundsReachTheKeyDerivation) {
  BackupCipher c = cipher("pw");
  const Bytes valid = c.seal(sample());
  // memory 1,048,576, iterations 20, parallelism 8: accepted, so only the tag fails.
  Bytes edge = withByte(withByte(withByte(valid, 10, 0), 11, 0), 12, 0x10);
  edge = withByte(withByte(edge, 14, 20), 15, 8);
  BackupCipher fresh = cipher("pw");
  EXPECT_EQ(kindOf(fresh, edge), BackupErrorKind::wrongPassphraseOrDamaged);
  EXPECT_EQ(derivations, 2);
}

TEST_F(FastCipherTest, AnySingleFlippedByteIsRefused) {
  BackupCipher c = cipher("pw");
  const Bytes valid = c.seal(sample());
  for (std::uint8_t mask : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
    for (std::size_t i = 0; i < valid.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "byte " << i << " mask " << int(mask));
      Bytes damaged = valid;
      damaged[i] ^= mask;
      const BackupErrorKind kind = kindOf(c, damaged);
      if (i < 8) {
        EXPECT_EQ(kind, BackupErrorKind::notABackup);
      } else if (i == 8 && mask == 0x80) {
        EXPECT_EQ(kind, BackupErrorKind::tooNew);
      } else {
        EXPECT_EQ(kind, BackupErrorKind::wrongPassphraseOrDamaged);
      }
    }
  }
  EXPECT_EQ(c.open(valid), sample());
}

TEST_F(FastCipherTest, ContentThatIsNotAGzippedJsonObjectIsUnreadable) {
  BackupSalt salt{};
  const BackupKdfParams params;
  const BackupKey key = FastDerive{&derivations}("pw", salt, params);
  const std::string notUtf8 = "{\"a\":\"\xff\"}";
  const Bytes plaintexts[] = {
      gzipCompress("[]"),
      gzipCompress("{\"a\":"),
      gzipCompress(notUtf8),
      Bytes{'{', '}'},  // not gzip
      Bytes{},          // empty ciphertext
  };
  for (const Bytes& plaintext : plaintexts) {
    BackupCipher c = cipher("pw");
    std::string message;
    EXPECT_EQ(kindOf(c, sealEnvelopePlaintext(plaintext, key, salt, params), &message),
              BackupErrorKind::invalidContent);
    EXPECT_EQ(message, "The backup opened but its contents are not readable.");
  }
  BackupCipher c = cipher("pw");
  EXPECT_EQ(c.open(sealEnvelopePlaintext(gzipCompress("{}"), key, salt, params)), Json::object());
}

// Gzip of `size` zero bytes, compressed in pieces so the test never holds them.
Bytes gzipOfZeros(std::size_t size) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<std::uint8_t> zeros(1 << 20, 0);
  Bytes out;
  std::uint8_t buffer[1 << 16];
  std::size_t left = size;
  for (;;) {
    const std::size_t piece = std::min(left, zeros.size());
    stream.next_in = zeros.data();
    stream.avail_in = static_cast<uInt>(piece);
    left -= piece;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      status = deflate(&stream, flush);
      out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0);
    if (flush == Z_FINISH) {
      EXPECT_EQ(status, Z_STREAM_END);
      break;
    }
  }
  deflateEnd(&stream);
  return out;
}

TEST_F(FastCipherTest, PlaintextInflatingBeyondTheBoundIsTooLarge) {
  BackupSalt salt{};
  const BackupKdfParams params;
  const BackupKey key = FastDerive{&derivations}("pw", salt, params);
  const Bytes bomb = gzipOfZeros(kEnvelopeMaxPlaintextSize + 1);
  ASSERT_LT(bomb.size(), 1u << 20);
  BackupCipher c = cipher("pw");
  std::string message;
  EXPECT_EQ(kindOf(c, sealEnvelopePlaintext(bomb, key, salt, params), &message),
            BackupErrorKind::tooLarge);
  EXPECT_EQ(message, "This file is too large to be a TOLVARA backup.");
}

// Reserves address space without committing memory: untouched pages are never allocated.
class LazyRegion {
 public:
  explicit LazyRegion(std::size_t size) : size_(size) {
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (address == MAP_FAILED) throw std::runtime_error("mmap failed");
    data_ = static_cast<std::uint8_t*>(address);
  }
  ~LazyRegion() { munmap(data_, size_); }
  LazyRegion(const LazyRegion&) = delete;
  LazyRegion& operator=(const LazyRegion&) = delete;
  std::span<std::uint8_t> bytes() { return {data_, size_}; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_;
};

TEST_F(FastCipherTest, EnvelopeSizeBoundIsCheckedFirstAndInclusive) {
  LazyRegion region(kEnvelopeMaxSize + 1);
  std::memcpy(region.bytes().data(), "TOLVARAB\x01\x01", 10);
  BackupCipher c = cipher("pw");
  std::string message;
  EXPECT_EQ(kindOf(c, region.bytes(), &message), BackupErrorKind::tooLarge);
  EXPECT_EQ(message, "This file is too large to be a TOLVARA backup.");
  // Exactly at the bound the file is let through to the later checks.
  EXPECT_EQ(kindOf(c, region.bytes().first(kEnvelopeMaxSize)),
            BackupErrorKind::wrongPassphraseOrDamaged);
  EXPECT_EQ(derivations, 0);
}

// 190 MiB of noise behind a header that passes every check: its tag is found wrong before any
// plaintext is held, so opening it costs next to nothing beyond the file's own bytes. The
// region is never written, so reading it costs no memory either; a plaintext would.
TEST_F(FastCipherTest, AFileThatIsNotAuthenticIsRefusedWithoutHoldingItsPlaintext) {
  const BackupSalt salt{};
  const BackupKdfParams params;
  const Bytes small =
      sealEnvelope(sample(), FastDerive{&derivations}("pw", salt, params), salt, params);
  BackupCipher c = cipher("pw");
  ASSERT_EQ(c.open(small), sample());  // the control: an authentic file opens

  LazyRegion region(190u << 20);
  std::memcpy(region.bytes().data(), small.data(), kEnvelopeHeaderSize);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const double before = testing::processStatusMb("VmRSS:");
  EXPECT_EQ(kindOf(c, region.bytes()), BackupErrorKind::wrongPassphraseOrDamaged);
  const double grown = testing::processStatusMb("VmHWM:") - before;
  EXPECT_LT(grown, 32) << "the plaintext of a file that is not authentic was held";
  EXPECT_GE(grown, 0) << "the peak was not measured";
}

TEST(BackupEnvelopeTest, LooksLikeBackupTestsOnlyTheMagic) {
  const std::string magic = "TOLVARAB";
  const Bytes exact(magic.begin(), magic.end());
  EXPECT_TRUE(looksLikeBackup(exact));
  EXPECT_FALSE(looksLikeBackup(Bytes(exact.begin(), exact.end() - 1)));
  EXPECT_FALSE(looksLikeBackup(withByte(exact, 0, 't')));
  EXPECT_FALSE(looksLikeBackup(Bytes{}));
}

TEST(BackupExceptionTest, TextFormNamesTheKind) {
  const BackupException error(BackupErrorKind::tooNew, "Newer.");
  EXPECT_STREQ(error.what(), "Newer.");
  EXPECT_EQ(error.toString(), "BackupException(tooNew): Newer.");
}

TEST(GzipTest, RoundTripsAndRejectsDamageAndTrailingBytes) {
  const std::string text(100'000, 'x');
  Bytes packed = gzipCompress(text);
  EXPECT_EQ(gzipDecompress(packed, text.size()), text);
  EXPECT_THROW((void)gzipDecompress(packed, text.size() - 1), GzipTooLarge);
  EXPECT_THROW((void)gzipDecompress(Bytes(packed.begin(), packed.end() - 4), 1 << 20), GzipError);
  Bytes trailing = packed;
  trailing.push_back(0);
  EXPECT_THROW((void)gzipDecompress(trailing, 1 << 20), GzipError);
  EXPECT_EQ(gzipDecompress(gzipCompress(""), 0), "");
}

}  // namespace
}  // namespace tolvara
