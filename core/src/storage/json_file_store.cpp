#include "storage/json_file_store.h"

namespace tolvara {

JsonFileStore::JsonFileStore(const std::filesystem::path& dataFolder, Logger log)
    : JsonFileStore(dataFolder, std::move(log), Options{}) {}

JsonFileStore::JsonFileStore(const std::filesystem::path& dataFolder, Logger log, Options options) {
  auto file = [&](const char* name, int attempts) {
    return JsonFile(dataFolder / name, attempts, options.retryWait, options.lockWait);
  };
  constexpr int kMain = JsonFile::kMainFileWriteAttempts;
  constexpr int kRecord = JsonFile::kRecordFileWriteAttempts;
  accounts_ = std::make_unique<JsonAccountRepository>(file("accounts.json", kMain));
  posts_ = std::make_unique<JsonPostRepository>(file("posts.json", kMain));
  quota_ = std::make_unique<JsonQuotaRepository>(file("quota.json", kMain), options.clock,
                                                 options.quotaRetention);
  const JsonFile journal = file("publish-journal.json", kRecord);
  publishJournal_ = std::make_unique<PublishJournal>(
      journal.readOperation(), journal.writeOperation(), std::move(log),
      PublishJournalFileHooks{.lock = [journal] { return journal.lock(); },
                              .setAside = [journal] { return journal.setAside(); },
                              .keepCopy = [journal] { return journal.keepCopy(); }},
      options.clock);
  const JsonFile status = file("sign-in-status.json", kRecord);
  signInStatus_ = std::make_unique<SignInStatusStore>(
      status.readOperation(), status.writeOperation(), std::make_shared<ChangeNotifier>(),
      [status] { return status.lock(); });
  const JsonFile warnings = file("sign-in-warnings.json", kRecord);
  signInWarnings_ = std::make_unique<SignInWarningStore>(
      warnings.readOperation(), warnings.writeOperation(), std::make_shared<ChangeNotifier>(),
      [warnings] { return warnings.lock(); });
}

}  // namespace tolvara
