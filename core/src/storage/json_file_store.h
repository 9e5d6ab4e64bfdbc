// Owns every file-backed store of one data folder (accounts, posts, quota events, publish
// journal, sign-in status and warnings), so all of them agree on the folder and the clock.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "storage/json_account_repository.h"
#include "storage/json_post_repository.h"
#include "storage/json_quota_repository.h"
#include "storage/publish_journal.h"
#include "storage/sign_in_status_store.h"
#include "storage/sign_in_warning_store.h"
#include "util/clock.h"

namespace tolvara {

class JsonFileStore {
 public:
  struct Options {
    // Quota events older than this are dropped at each save; pass the longest window of the
    // registered networks' rules.
    std::chrono::seconds quotaRetention = JsonQuotaRepository::kDefaultRetention;
    Clock clock = systemClock;
    JsonFile::RetryWait retryWait = {};  // the default wait unless a test replaces it
    // How long a save waits for a file another process keeps locked before it fails.
    std::chrono::milliseconds lockWait = FileLock::kDefaultWaitLimit;
  };

  // The folder must exist (the platform layer creates it); files are created by their first save.
  // `log` is the publish journal's.
  JsonFileStore(const std::filesystem::path& dataFolder, Logger log);
  JsonFileStore(const std::filesystem::path& dataFolder, Logger log, Options options);

  JsonAccountRepository& accounts() { return *accounts_; }
  JsonPostRepository& posts() { return *posts_; }
  JsonQuotaRepository& quota() { return *quota_; }
  PublishJournal& publishJournal() { return *publishJournal_; }
  SignInStatusStore& signInStatus() { return *signInStatus_; }
  SignInWarningStore& signInWarnings() { return *signInWarnings_; }

 private:
  std::unique_ptr<JsonAccountRepository> accounts_;
  std::unique_ptr<JsonPostRepository> posts_;
  std::unique_ptr<JsonQuotaRepository> quota_;
  std::unique_ptr<PublishJournal> publishJournal_;
  std::unique_ptr<SignInStatusStore> signInStatus_;
  std::unique_ptr<SignInWarningStore> signInWarnings_;
};

}  // namespace tolvara
