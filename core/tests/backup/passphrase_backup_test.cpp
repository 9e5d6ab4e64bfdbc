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
