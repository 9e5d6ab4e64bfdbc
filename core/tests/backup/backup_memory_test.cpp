// What opening a hostile backup or transfer file holds at most, measured in a process of its own
// for each file: a header asking costs no version of TOLVARA sets, and an authentic file whose
// contents inflate to more than may be parsed. Each is refused with its sentence within budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "backup/backup_envelope.h"
#include "backup/backup_exception.h"
#include "backup/backup_key.h"
#include "backup/gzip.h"
#include "backup/passphrase_backup.h"
#include "support/child_peak.h"

namespace tolvara {
namespace {
namespace backup_memory_test {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kCaseVariable = "TOLVARA_BACKUP_MEMORY_CASE";
constexpr double kBudgetMb = 300;
constexpr std::size_t kMiB = 1 << 20;
const std::string kPassphrase = "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2";

// An authentic backup whose JSON is `size` bytes of empty arrays: a few hundred KiB gzipped, and
// far more parsed than written.
Bytes emptyArrays(std::size_t size) {
  std::string piece;
  while (piece.size() < kMiB) piece += "[],";
  std::string text = "{\"posts\":[";
  text.reserve(size + piece.size() + 2);
  while (text.size() < size) text += piece;
  text.back() = ']';
  text += '}';
  const BackupSalt salt{};
  const BackupKdfParams params{};
  return sealEnvelopePlaintext(gzipCompress(text), deriveBackupKey(kPassphrase, salt, params), salt,
                               params);
}

// Sealed with a key nobody derived: only what its header asks matters.
Bytes asking(const BackupKdfParams& params) {
  return sealEnvelope({{"app", "TOLVARA"}}, BackupKey{}, BackupSalt{}, params);
}

struct MemoryCase {
  const char* what;
  Bytes (*make)();
  const char* outcome;  // the sentence it is refused with
};

const std::vector<MemoryCase>& memoryCases() {
  static const std::vector<MemoryCase> cases = {
      // Control: the most TOLVARA ever sets is derived, and the wrong key refused after it.
      {"a header asking the most ever set, and a wrong key",
       [] { return asking(BackupKdfParams::mostEverSet()); }, "Wrong passphrase or damaged file."},
      {"a header asking 1 GiB, 20 passes and 8 lanes",
       [] {
         return asking({BackupKdfParams::kMaxMemory, BackupKdfParams::kMaxIterations,
                        BackupKdfParams::kMaxParallelism});
       },
       "This backup is damaged: it asks for more work to open than TOLVARA ever sets."},
      {"an authentic file of 190 MiB of empty arrays", [] { return emptyArrays(190 * kMiB); },
       "This file is too large to be a TOLVARA backup."},
      {"an authentic file of 120 MiB of empty arrays", [] { return emptyArrays(120 * kMiB); },
       "This backup holds more than TOLVARA can open: its contents would fill too much memory."},
  };
  return cases;
}

TEST(BackupMemoryChild, ReportsThePeakOfOneOpening) {
  const auto wanted = testing::childCase(kCaseVariable);
  if (!wanted) GTEST_SKIP() << "run by BackupMemory.OpeningAHostileFileStaysWithinTheMemoryBudget";
  const auto found = std::find_if(memoryCases().begin(), memoryCases().end(),
                                  [&](const MemoryCase& c) { return *wanted == c.what; });
  ASSERT_NE(found, memoryCases().end()) << *wanted;
  const Bytes file = found->make();  // made before the peak is measured
  testing::reportChildPeak([&] {
    try {
      const Json payload = decryptBackup(file, kPassphrase);
      return "opened, " + std::to_string(payload.size()) + " keys";
    } catch (const BackupException& error) {
      return error.message();
    }
  });
}

TEST(BackupMemory, OpeningAHostileFileStaysWithinTheMemoryBudget) {
  for (const MemoryCase& c : memoryCases()) {
    SCOPED_TRACE(c.what);
    std::string output;
    const auto peak = testing::runChildCase("BackupMemoryChild.ReportsThePeakOfOneOpening",
                                            kCaseVariable, c.what, output);
    ASSERT_TRUE(peak) << output.substr(0, 2000);
    std::printf("%s: %.1f MB, %s\n", c.what, peak->increaseMb, peak->outcome.c_str());
    EXPECT_EQ(peak->outcome, c.outcome);
    EXPECT_LT(peak->increaseMb, kBudgetMb);
    EXPECT_GT(peak->increaseMb, 0) << "the peak was not measured";
  }
}

}  // namespace backup_memory_test
}  // namespace
}  // namespace tolvara
