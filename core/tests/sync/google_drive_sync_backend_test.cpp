#include "sync/google_drive_sync_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

#include "media_hosts/media_host_test_kit.h"
#include "support/fake_google_drive_server.h"
#include "support/local_server.h"
#include "sync/oauth_token_source.h"

namespace tolvara {
namespace {

using testing::FakeDriveFile;
using testing::FakeGoogleDriveServer;
using testing::quickHttp;

std::vector<std::uint8_t> driveBytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string driveText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class GoogleDriveSync : public ::testing::Test {
 protected:
  GoogleDriveSyncBackend device(const std::string& token = "good") {
    return GoogleDriveSyncBackend(
        quickHttp(),
        [this, token](bool force) {
          forced_ += force ? 1 : 0;
          return force ? renewed_ : token;
        },
        drive_.base(), log_.logger("sync.gdrive"));
  }

  std::vector<FakeDriveFile> syncFiles() const {
    std::vector<FakeDriveFile> out;
    for (const auto& file : drive_.files()) {
      if (file.appProperties.contains("tolvara") && file.appProperties.at("tolvara") == "sync") {
        out.push_back(file);
      }
    }
    return out;
  }

  bool logged(const std::string& message) const {
    for (const auto& entry : log_.entries()) {
      if (entry.message == message) return true;
    }
    return false;
  }

  FakeGoogleDriveServer drive_;
  testing::LogRecorder log_;
  std::string renewed_ = "good";
  std::atomic<int> forced_ = 0;
};

template <typename Exception>
Exception driveFailure(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& failure) {
    return failure;
  } catch (const std::exception& other) {
    ADD_FAILURE() << "another failure: " << other.what();
    throw;
  }
  ADD_FAILURE() << "no failure";
  throw std::logic_error("no failure");
}

TEST_F(GoogleDriveSync, FirstWriteMakesTheTaggedFolderAndFileThenWritesNeedTheCurrentTag) {
  GoogleDriveSyncBackend backend = device();
  EXPECT_NO_THROW(backend.check());
  ASSERT_EQ(drive_.files().size(), 1u);
  const FakeDriveFile folder = drive_.files().front();
  EXPECT_EQ(folder.name, "TOLVARA Sync");
  EXPECT_EQ(folder.appProperties.at("tolvara"), "syncFolder");
  EXPECT_EQ(backend.read(), std::nullopt);

  const auto first = backend.write(driveBytes("one"), std::nullopt);
  ASSERT_EQ(syncFiles().size(), 1u);
  const FakeDriveFile file = syncFiles().front();
  EXPECT_EQ(file.name, "TOLVARA.tolvarasync");
  EXPECT_EQ(file.parents, std::vector<std::string>{folder.id});
  EXPECT_EQ(file.content, "one");
  EXPECT_EQ(first, file.id + ":1");
  EXPECT_TRUE(logged("Creating TOLVARA.tolvarasync in Google Drive"));

  const auto seen = backend.read();
  ASSERT_TRUE(seen);
  EXPECT_EQ(driveText(seen->bytes), "one");
  EXPECT_EQ(seen->version, first);

  const auto uploads = [&] {
    int count = 0;
    for (const auto& request : drive_.requests()) count += request.starts_with("PATCH /upload");
    return count;
  };
  EXPECT_THROW((void)backend.write(driveBytes("blind"), std::nullopt), SyncConflict);
  const auto second = backend.write(driveBytes("two"), first);
  EXPECT_EQ(second, file.id + ":2");
  // A stale tag is refused before anything is uploaded.
  EXPECT_THROW((void)backend.write(driveBytes("stale"), first), SyncConflict);
  EXPECT_EQ(uploads(), 1);
  EXPECT_EQ(drive_.file(file.id)->content, "two");
}

TEST_F(GoogleDriveSync, ALookListsTheVersionWithoutDownloadingTheFile) {
  GoogleDriveSyncBackend backend = device();
  EXPECT_EQ(backend.lookVersion(), (SyncVersionLook{true, std::nullopt}));
  const auto first = backend.write(driveBytes("one"), std::nullopt);
  ASSERT_TRUE(first);
  const std::string id = syncFiles().front().id;
  EXPECT_EQ(backend.lookVersion(), (SyncVersionLook{true, first}));
  drive_.update(id, "from another device");
  const SyncVersionLook changed = backend.lookVersion();
  EXPECT_TRUE(changed.known);
  EXPECT_NE(changed.version, first);
  for (const auto& request : drive_.requests()) {
    EXPECT_FALSE(request.starts_with("GET /drive/v3/files/" + id)) << request;
  }
  EXPECT_EQ(backend.read()->version, changed.version);
}

TEST_F(GoogleDriveSync, TwoDevicesCreatingTheFileAtOnceSettleOnTheOlderAndMergeTheNewer) {
  const std::string older = drive_.addFile(
      {.name = "TOLVARA.tolvarasync", .appProperties = {{"tolvara", "sync"}}, .content = "from A"});
  const std::string newer = drive_.addFile(
      {.name = "TOLVARA.tolvarasync", .appProperties = {{"tolvara", "sync"}}, .content = "from B"});
  GoogleDriveSyncBackend backend = device();
  EXPECT_EQ(driveText(backend.read()->bytes), "from A");

  const std::vector<SyncSideCopy> copies = backend.conflictCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].name, "gdrive:" + newer);
  EXPECT_EQ(driveText(copies[0].bytes), "from B");

  backend.removeConflictCopy(copies[0]);
  EXPECT_TRUE(drive_.file(newer)->trashed);
  EXPECT_FALSE(drive_.file(older)->trashed);
  EXPECT_TRUE(logged("Moved a merged duplicate of TOLVARA.tolvarasync to the Google Drive trash"));
  EXPECT_TRUE(backend.conflictCopies().empty());
}

TEST_F(GoogleDriveSync, DuplicatesAreDownloadedOneAtATimeAndOneTooLargeNotAtAll) {
  const auto syncFile = [&](const std::string& content, std::optional<long long> listedSize = {}) {
    return drive_.addFile({.name = "TOLVARA.tolvarasync",
                           .appProperties = {{"tolvara", "sync"}},
                           .content = content,
                           .listedSize = listedSize});
  };
  const std::string main = syncFile("main");
  const std::string first = syncFile("first copy");
  // Listed above what the sync file can be read at here, one byte over, and the bound itself.
  constexpr auto bound = static_cast<long long>(HttpSettings::kApiAnswerBytes);
  const std::string huge = syncFile("huge", bound + 1);
  const std::string atBound = syncFile("at the bound", bound);
  GoogleDriveSyncBackend backend = device();
  EXPECT_EQ(driveText(backend.read()->bytes), "main");

  const auto downloaded = [&](const std::string& id) {
    const auto requests = drive_.requests();
    return std::count(requests.begin(), requests.end(), "GET /drive/v3/files/" + id);
  };
  struct Handed {
    std::string name;
    std::string bytes;
    std::vector<long> downloadsThen;  // of the first copy and the one at the bound
  };
  std::vector<Handed> handed;
  backend.eachConflictCopy([&](SyncSideCopy& copy) {
    handed.push_back({copy.name, driveText(copy.bytes), {downloaded(first), downloaded(atBound)}});
  });
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0].name, "gdrive:" + first);
  EXPECT_EQ(handed[0].bytes, "first copy");
  EXPECT_EQ(handed[0].downloadsThen, (std::vector<long>{1, 0})) << "the next one waits its turn";
  EXPECT_EQ(handed[1].name, "gdrive:" + atBound);
  EXPECT_EQ(handed[1].bytes, "at the bound");
  EXPECT_EQ(handed[1].downloadsThen, (std::vector<long>{1, 1}));
  EXPECT_EQ(downloaded(huge), 0);
  EXPECT_TRUE(logged("Left a copy of TOLVARA.tolvarasync on Google Drive unread (" + huge +
                     "): it is larger than a sync file can be"));
  EXPECT_FALSE(drive_.file(huge)->trashed);
  EXPECT_EQ(downloaded(main), 1);
}

TEST_F(GoogleDriveSync, AMergedDuplicateIsTrashedOnlyWhileUnchangedSinceItWasRead) {
  const auto syncFile = [&](const std::string& content) {
    return drive_.addFile({.name = "TOLVARA.tolvarasync",
                           .appProperties = {{"tolvara", "sync"}},
                           .content = content});
  };
  (void)syncFile("main");
  const std::string kept = syncFile("read and left alone");
  const std::string changed = syncFile("read, then written again");
  GoogleDriveSyncBackend backend = device();
  const std::vector<SyncSideCopy> copies = backend.conflictCopies();
  ASSERT_EQ(copies.size(), 2u);
  drive_.update(changed, "written again by another device");

  backend.removeConflictCopy(copies[0]);
  backend.removeConflictCopy(copies[1]);
  EXPECT_TRUE(drive_.file(kept)->trashed);
  EXPECT_FALSE(drive_.file(changed)->trashed);
  const auto requests = drive_.requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "PATCH /drive/v3/files/" + changed), 0);
  EXPECT_EQ(drive_.file(changed)->content, "written again by another device");
}

TEST_F(GoogleDriveSync, AWriteThatReplacedAnotherDevicesWriteEndsInAConflictWithThatWriteAsACopy) {
  drive_.setRevisionPageSize(1);  // the revision list comes in pages
  GoogleDriveSyncBackend backend = device();
  const auto first = backend.write(driveBytes("one"), std::nullopt);
  const std::string id = syncFiles().front().id;

  // Device B writes after A listed the file and before A's upload lands.
  drive_.beforeNextUpdate([id](FakeGoogleDriveServer& drive) { drive.update(id, "from B"); });
  EXPECT_THROW((void)backend.write(driveBytes("from A"), first), SyncConflict);
  EXPECT_EQ(drive_.file(id)->content, "from A");
  EXPECT_TRUE(
      logged("Another device wrote TOLVARA.tolvarasync on Google Drive at the same moment; "
             "merging in the write this one replaced"));

  const FakeDriveFile file = *drive_.file(id);
  const std::string replaced = file.revisions[1].first;
  std::vector<SyncSideCopy> copies = backend.conflictCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].name, "gdrive-rev:" + id + ":" + replaced);
  EXPECT_EQ(driveText(copies[0].bytes), "from B");

  const auto requestsBefore = drive_.requests().size();
  backend.removeConflictCopy(copies[0]);
  EXPECT_EQ(drive_.requests().size(), requestsBefore);  // dropped here, nothing to ask
  EXPECT_TRUE(backend.conflictCopies().empty());
}

TEST_F(GoogleDriveSync, AReplacedRevisionDriveWouldDropIsKeptForeverAndReadAgain) {
  drive_.dropUnkeptRevisions();
  GoogleDriveSyncBackend backend = device();
  const auto first = backend.write(driveBytes("one"), std::nullopt);
  const std::string id = syncFiles().front().id;
  drive_.beforeNextUpdate([id](FakeGoogleDriveServer& drive) { drive.update(id, "from B"); });
  EXPECT_THROW((void)backend.write(driveBytes("from A"), first), SyncConflict);

  const FakeDriveFile file = *drive_.file(id);
  EXPECT_TRUE(file.keptForever.contains(file.revisions[1].first));
  const auto copies = backend.conflictCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(driveText(copies[0].bytes), "from B");
}

TEST_F(GoogleDriveSync, ARefusedTokenIsRenewedOnceAndThenNamed) {
  drive_.acceptToken("renewed");
  renewed_ = "renewed";
  GoogleDriveSyncBackend backend = device("expired");
  EXPECT_EQ(backend.read(), std::nullopt);
  EXPECT_EQ(forced_.load(), 1);
  EXPECT_TRUE(logged("Google Drive refused the access token; renewing it"));

  renewed_ = "still refused";
  forced_ = 0;
  const auto failure = driveFailure<SyncBackendException>([&] { (void)backend.read(); });
  EXPECT_EQ(forced_.load(), 1);
  EXPECT_EQ(failure.message(),
            "Could not look for the sync file on Google Drive (HTTP 401): Google did not accept "
            "the sign-in: sign in again in Settings > Sync");
  EXPECT_FALSE(failure.retryable());
}

TEST_F(GoogleDriveSync, DriveErrorsAreNamedAndOnlyPassingTroubleIsRetried) {
  struct Case {
    int status;
    std::string reason;
    std::string message;
    bool retryable;
  };
  const std::string prefix = "Could not look for the sync file on Google Drive ";
  for (const auto& [status, reason, message, retryable] : std::vector<Case>{
           {403, "userRateLimitExceeded",
            "(HTTP 403): Google Drive is rate limiting TOLVARA; it tries again shortly", true},
           {429, "whatever",
            "(HTTP 429): Google Drive is rate limiting TOLVARA; it tries again "
            "shortly",
            true},
           {403, "accessNotConfigured",
            "(HTTP 403): the Google Drive API is not enabled in your Google Cloud project. Enable "
            "the Google Drive API there (APIs & Services > Library), wait a few minutes and try "
            "again",
            false},
           {403, "insufficientPermissions",
            "(HTTP 403): the Google sign-in does not let TOLVARA use its files in Google Drive: "
            "sign in again in Settings > Sync and allow access",
            false},
           {403, "storageQuotaExceeded", "(HTTP 403): your Google Drive storage is full", false},
           {403, "domainPolicy",
            "(HTTP 403): your Google Workspace administrator does not allow this app to use "
            "Google Drive",
            false},
           {404, "notFound", "(HTTP 404): the folder or the file is gone from Google Drive", false},
           {503, "backendError", "(HTTP 503): failed", true},
           {400, "badRequest", "(HTTP 400): failed", false},
       }) {
    // Enough refusals for the client's own retries of passing trouble.
    drive_.failNext("/drive/v3/files", status, reason, "failed", 3);
    const auto failure = driveFailure<SyncBackendException>([&] { (void)device().read(); });
    EXPECT_EQ(failure.message(), prefix + message) << reason;
    EXPECT_EQ(failure.retryable(), retryable) << reason;
    drive_.clearFailures();
  }
}

TEST_F(GoogleDriveSync, ATrashedFolderIsReplacedByASearchBeforeANewOneIsMade) {
  GoogleDriveSyncBackend backend = device();
  backend.check();
  const std::string first = drive_.files().front().id;
  // The folder goes to the trash; another one with the same name (made by hand) exists.
  const std::string named =
      drive_.addFile({.name = "TOLVARA Sync", .mimeType = "application/vnd.google-apps.folder"});
  {
    // Trash the first folder as a person would in Drive.
    GoogleDriveSyncBackend other = device();
    other.removeConflictCopy({.name = "gdrive:" + first, .bytes = {}});
  }
  (void)backend.write(driveBytes("one"), std::nullopt);
  EXPECT_EQ(syncFiles().front().parents, std::vector<std::string>{named});
  EXPECT_EQ(drive_.files().size(), 3u);  // no new folder
}

// ---- The token source ----

class GoogleTokens : public ::testing::Test {
 protected:
  GoogleTokens() {
    server_.server().Post("/token",
                          [this](const httplib::Request& request, httplib::Response& response) {
                            ++refreshes_;
                            // Every renewal waits: a late forced caller may send a second one.
                            if (held_.valid()) held_.wait();
                            response.status = status_;
                            response.set_content(answer_.dump(), "application/json");
                            (void)request;
                          });
    server_.start();
  }

  OAuthTokenSource source(SecretMap tokens, OAuthTokenSource::Save save = {}) {
    GoogleOAuthEndpoints endpoints{.authorization = server_.url("/auth"),
                                   .token = server_.url("/token")};
    return OAuthTokenSource(
        OAuthTokenSource::googleDriveClient(" client ", " ", endpoints), quickHttp(),
        std::move(tokens), std::move(save), [this] { return now_; }, log_.logger("sync.oauth"));
  }

  SecretMap expiringIn(std::chrono::seconds left) {
    return {{"access_token", "old"},
            {"refresh_token", "refresh"},
            {"expires_at", formatTimestamp(now_ + left)}};
  }

  testing::LocalHttpServer server_;
  testing::LogRecorder log_;
  Timestamp now_ = *parseTimestamp("2026-12-15T10:00:00Z");
  std::atomic<int> refreshes_ = 0;
  int status_ = 200;
  Json answer_ = {{"access_token", "new"}, {"expires_in", 3600}};
  std::promise<void> hold_;
  std::shared_future<void> held_;
};

TEST_F(GoogleTokens, TheClientAsksForOfflineAccessToTheFilesTolvaraMakesOnly) {
  const OAuth2Client client = OAuthTokenSource::googleDriveClient(" id ", "  ");
  EXPECT_EQ(client.clientId, "id");
  EXPECT_EQ(client.clientSecret, std::nullopt);
  EXPECT_EQ(client.scopes, std::vector<std::string>{"https://www.googleapis.com/auth/drive.file"});
  EXPECT_TRUE(client.usePkce);
  EXPECT_EQ(client.clientAuth, ClientAuth::body);
  EXPECT_EQ(client.extraAuthorizationParams,
            (QueryParameters{{"access_type", "offline"}, {"prompt", "consent"}}));
  EXPECT_EQ(OAuthTokenSource::googleDriveClient("id", " s ").clientSecret, "s");
}

TEST_F(GoogleTokens, ATokenIsRenewedWithinFiveMinutesOfItsEndAndTheNewSetIsSaved) {
  SecretMap saved;
  OAuthTokenSource later = source(expiringIn(std::chrono::minutes(6)));
  EXPECT_EQ(later.accessToken(), "old");
  EXPECT_EQ(refreshes_.load(), 0);

  OAuthTokenSource soon =
      source(expiringIn(std::chrono::minutes(4)), [&](const SecretMap& tokens) { saved = tokens; });
  EXPECT_EQ(soon.accessToken(), "new");
  EXPECT_EQ(refreshes_.load(), 1);
  EXPECT_EQ(saved.at("access_token"), "new");
  EXPECT_EQ(saved.at("refresh_token"), "refresh");  // kept when the answer has none
  EXPECT_EQ(soon.accessToken(), "new");
  EXPECT_EQ(refreshes_.load(), 1);

  // A forced renewal whose answer has no expiry leaves none behind.
  answer_ = {{"access_token", "newer"}};
  EXPECT_EQ(soon.accessToken(true), "newer");
  EXPECT_FALSE(saved.contains("expires_at"));
}

TEST_F(GoogleTokens, CallersAskingDuringARenewalShareIt) {
  held_ = hold_.get_future().share();
  OAuthTokenSource tokens = source(expiringIn(std::chrono::seconds(10)));
  auto first = std::async(std::launch::async, [&] { return tokens.accessToken(); });
  while (refreshes_.load() == 0) std::this_thread::yield();
  auto second = std::async(std::launch::async, [&] { return tokens.accessToken(true); });
  auto third = std::async(std::launch::async, [&] { return tokens.accessToken(); });
  hold_.set_value();
  EXPECT_EQ(first.get(), "new");
  EXPECT_EQ(second.get(), "new");
  EXPECT_EQ(third.get(), "new");
  EXPECT_LE(refreshes_.load(), 2);  // the late forced caller may start its own after the first
}

TEST_F(GoogleTokens, FailedRenewalsSayWhatToDo) {
  struct Case {
    int status;
    Json body;
    std::string message;
    bool retryable;
  };
  for (const auto& [status, body, message, retryable] : std::vector<Case>{
           {400,
            {{"error", "invalid_grant"}},
            "The Google sign-in expired or was revoked: sign in again in Settings > Sync.",
            false},
           {429,
            {{"error", "rate_limited"}},
            "Google is rate limiting sign-in renewals; TOLVARA tries again shortly.",
            true},
           {500,
            {{"error", "server_error"}, {"error_description", "try later"}},
            "Could not renew the Google sign-in right now (try later); TOLVARA tries again "
            "shortly.",
            true},
       }) {
    status_ = status;
    answer_ = body;
    OAuthTokenSource tokens = source(expiringIn(std::chrono::seconds(0)));
    const auto failure = driveFailure<SyncBackendException>([&] { (void)tokens.accessToken(); });
    EXPECT_EQ(failure.message(), message) << status;
    EXPECT_EQ(failure.retryable(), retryable) << status;
  }
  OAuthTokenSource withoutRefresh = source(
      {{"access_token", "old"}, {"expires_at", formatTimestamp(now_ - std::chrono::hours(1))}});
  EXPECT_FALSE(
      driveFailure<SyncBackendException>([&] { (void)withoutRefresh.accessToken(); }).retryable());
}

TEST_F(GoogleTokens, ARenewalThatCannotBeSavedIsStillUsed) {
  OAuthTokenSource tokens = source(expiringIn(std::chrono::seconds(0)), [](const SecretMap&) {
    throw std::runtime_error("keychain locked");
  });
  EXPECT_EQ(tokens.accessToken(), "new");
  EXPECT_EQ(log_.warnings(),
            std::vector<std::string>{"Could not save the renewed Google sign-in: keychain locked"});
}

}  // namespace
}  // namespace tolvara
