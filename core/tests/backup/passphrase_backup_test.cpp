#include "backup/passphrase_backup.h"

#include <gtest/gtest.h>

#include "backup/backup_cipher.h"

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
