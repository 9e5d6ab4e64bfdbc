#include "backup/passphrase_backup.h"

#include <gtest/gtest.h>

#include "backup/backup_cipher.h"
#include "backup/backup_envelope.h"
#include "backup/backup_key.h"
#include "backup/gzip.h"

namespace tolvara {
namespace {

TEST(PassphraseBackupTest, OneShotSealingOpensWithTheCipherAndBack) {
  const Json payload = {{"app", "TOLVARA"}, {"payloadVersion", 1}};
  const auto envelope = encryptBackup(payload, "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2");
  EXPECT_EQ(decryptBackup(envelope, "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2"), payload);
  BackupCipher cipher("ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2");
  EXPECT_EQ(decryptBackup(cipher.seal(payload), "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2"), payload);
  try {
    (void)decryptBackup(envelope, "abcd-efgh-jkmn-pqrs-tuvw-xyz2");
    FAIL() << "a wrong passphrase opened the backup";
  } catch (const BackupException& error) {
    EXPECT_EQ(error.kind(), BackupErrorKind::wrongPassphraseOrDamaged);
  }
  try {
    (void)decryptBackup(std::vector<std::uint8_t>{'T', 'O', 'L'}, "x");
    FAIL();
  } catch (const BackupException& error) {
    EXPECT_EQ(error.kind(), BackupErrorKind::notABackup);
  }
}

// A backup's JSON nested deeper than any real one is refused as unreadable content instead of
// overflowing the stack (a few hundred bytes of brackets once brought the process down).
TEST(PassphraseBackupTest, NestingBeyondTheLimitIsUnreadableContent) {
  const std::string passphrase = "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2";
  const BackupSalt salt{};
  const BackupKdfParams params{};
  const BackupKey key = deriveBackupKey(passphrase, salt, params);
  auto sealed = [&](std::size_t depth) {
    const std::string text =
        "{\"deep\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    return sealEnvelopePlaintext(gzipCompress(text), key, salt, params);
  };
  EXPECT_TRUE(decryptBackup(sealed(json::kMaxNesting), passphrase).contains("deep"));
  for (const std::size_t depth : {json::kMaxNesting + 1, std::size_t{100000}}) {
    try {
      (void)decryptBackup(sealed(depth), passphrase);
      ADD_FAILURE() << "depth " << depth << " was read";
    } catch (const BackupException& error) {
      EXPECT_EQ(error.kind(), BackupErrorKind::invalidContent);
    }
  }
}

// The header's costs are not authenticated until their key is derived: costs above what this
// application ever seals with are refused first, with a sentence of their own.
TEST(PassphraseBackupTest, CostsAboveWhatIsEverSetAreRefusedBeforeDeriving) {
  const std::string passphrase = "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2";
  const Json payload = {{"app", "TOLVARA"}};
  const BackupSalt salt{};
  const auto sealedAt = [&](const BackupKdfParams& params) {
    const BackupKey key = deriveBackupKey(passphrase, salt, params);
    return sealEnvelope(payload, key, salt, params);
  };
  const BackupKdfParams most = BackupKdfParams::mostEverSet();
  // Control: an authentic file at the highest costs opens.
  EXPECT_EQ(decryptBackup(sealedAt(most), passphrase), payload);
  // Memory, passes, lanes: one step above, and what the format allows at most (which would cost
  // a gibibyte and twenty passes if it were derived).
  for (const BackupKdfParams& asked :
       {BackupKdfParams{most.memory + 1, most.iterations, most.parallelism},
        BackupKdfParams{most.memory, most.iterations + 1, most.parallelism},
        BackupKdfParams{most.memory, most.iterations, most.parallelism + 1},
        BackupKdfParams{BackupKdfParams::kMaxMemory, BackupKdfParams::kMaxIterations,
                        BackupKdfParams::kMaxParallelism}}) {
    SCOPED_TRACE(asked.memory);
    SCOPED_TRACE(asked.iterations);
    SCOPED_TRACE(asked.parallelism);
    // Sealed with a key nobody derived: only the header's asking matters.
    const auto envelope = sealEnvelope(payload, BackupKey{}, salt, asked);
    try {
      (void)decryptBackup(envelope, passphrase);
      ADD_FAILURE() << "opened";
    } catch (const BackupException& error) {
      EXPECT_EQ(error.kind(), BackupErrorKind::wrongPassphraseOrDamaged);
      EXPECT_EQ(error.message(),
                "This backup is damaged: it asks for more work to open than TOLVARA ever sets.");
    }
  }
}

// An authentic file may still inflate to a mass of tiny values, each far larger parsed than
// written; it is refused with a sentence before it is parsed, while as much real text opens.
TEST(PassphraseBackupTest, ContentsThatWouldFillMemoryParsedAreRefused) {
  const std::string passphrase = "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2";
  const BackupSalt salt{};
  const BackupKdfParams params{};
  const BackupKey key = deriveBackupKey(passphrase, salt, params);
  const std::size_t size = 8U << 20;
  const auto sealed = [&](const std::string& item) {
    std::string text = "{\"posts\":[";
    while (text.size() < size) text += item + ",";
    text.back() = ']';
    text += '}';
    return sealEnvelopePlaintext(gzipCompress(text), key, salt, params);
  };
  // Control: 8 MiB of real words.
  const Json words = decryptBackup(sealed("\"" + std::string(200, 'w') + "\""), passphrase);
  EXPECT_GT(words.at("posts").size(), 30'000U);
  for (const std::string item : {"[]", "{}", "0", "{\"a\":[[],{}]}"}) {
    SCOPED_TRACE(item);
    try {
      (void)decryptBackup(sealed(item), passphrase);
      ADD_FAILURE() << "parsed";
    } catch (const BackupException& error) {
      EXPECT_EQ(error.kind(), BackupErrorKind::tooLarge);
      EXPECT_EQ(error.message(),
                "This backup holds more than TOLVARA can open: its contents "
                "would fill too much memory.");
    }
  }
}

TEST(PassphraseBackupTest, AttemptsAreTheShownTextThenADifferentTypedText) {
  EXPECT_EQ(passphraseAttempts("ABCD-E", "abcde"), (std::vector<std::string>{"ABCD-E", "abcde"}));
  EXPECT_EQ(passphraseAttempts("secret", "secret"), (std::vector<std::string>{"secret"}));
}

TEST(PassphraseBackupTest, TypedTextOpensOnTheSecondAttempt) {
  const Json payload = {{"k", "v"}};
  const auto envelope = encryptBackup(payload, "abcde");
  std::vector<std::string> tried;
  const Json opened =
      openWithPassphraseAttempts(passphraseAttempts("ABCD-E", "abcde"), [&](const std::string& p) {
        tried.push_back(p);
        return decryptBackup(envelope, p);
      });
  EXPECT_EQ(opened, payload);
  EXPECT_EQ(tried, (std::vector<std::string>{"ABCD-E", "abcde"}));
}

TEST(PassphraseBackupTest, AllWrongReportsTheFirstFailure) {
  const std::vector<std::string> attempts{"one", "two"};
  try {
    (void)openWithPassphraseAttempts(attempts, [](const std::string& p) -> int {
      throw BackupException(BackupErrorKind::wrongPassphraseOrDamaged, "failed with " + p);
    });
    FAIL();
  } catch (const BackupException& error) {
    EXPECT_STREQ(error.what(), "failed with one");
  }
}

TEST(PassphraseBackupTest, OtherFailuresStopAtOnce) {
  int calls = 0;
  EXPECT_THROW((void)openWithPassphraseAttempts(std::vector<std::string>{"one", "two"},
                                                [&](const std::string&) -> int {
                                                  ++calls;
                                                  throw BackupException(BackupErrorKind::tooNew,
                                                                        "newer");
                                                }),
               BackupException);
  EXPECT_EQ(calls, 1);
  EXPECT_THROW((void)openWithPassphraseAttempts(std::vector<std::string>{},
                                                [](const std::string&) { return 1; }),
               std::invalid_argument);
}

}  // namespace
}  // namespace tolvara
