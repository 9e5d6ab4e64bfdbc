// Moving a setup between two workspaces (two data folders, two in-memory keychains): what a
// backup carries by option, opening it, the import and its undo on failure, and the Move.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "backup/backup_exception.h"
#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/device_transfer.h"
#include "state/media_host_config.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/secret_store.h"
#include "support/screen_workspace.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing_support::ScreenWorkspace;
using testing_support::waitUntil;
namespace fs = std::filesystem;

constexpr const char* kMastodonToken = "tok-mastodon-SECRET-1";
constexpr const char* kMisskeyToken = "tok-misskey-SECRET-2";
constexpr const char* kS3Secret = "s3-SECRET-3";
constexpr const char* kPassphrase = "correct horse battery staple";

// A workspace with its own keychain, which a test can make fail.
struct Device {
  std::shared_ptr<InMemoryKeychainBackend> keychain = std::make_shared<InMemoryKeychainBackend>();
  std::unique_ptr<ScreenWorkspace> workspace;

  Device() {
    workspace = std::make_unique<ScreenWorkspace>(
        WorkspaceMode::real, 800, 600,
        [this](AppServicesOptions& options) { options.keychain = keychain; });
  }
  AppServices& services() { return *workspace->services; }
  AccountRepository& accounts() { return *services().accountRepository(); }
  PostRepository& posts() { return *services().postRepository(); }
  SecretStore& secrets() { return *services().secrets(); }
  fs::path dataFolder() { return services().storage()->root(); }

  void save(const AppSettings& next) {
    std::optional<std::optional<QString>> result;
    services().saveSettings(next, [&](const std::optional<QString>& error) { result = error; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_EQ(*result, std::nullopt);
  }
  void addAccount(const std::string& id, const std::string& platform, const std::string& name,
                  const SecretMap& keys) {
    accounts().upsert(ConnectedAccount{.id = id, .platformId = platform, .displayName = name});
    secrets().write(id, keys);
  }
  void addPost(const std::string& id, PostStatus status) {
    const Timestamp now = systemClock();
    Post post{.id = id, .text = id + " words", .createdAt = now, .updatedAt = now};
    post.status = status;
    if (status == PostStatus::scheduled) post.scheduledAt = now + std::chrono::hours(24);
    posts().upsert(post);
  }
  void useS3Host(const std::string& bucket, const std::string& secret) {
    const AppSettings next = storeMediaHost(services().settings(), secrets(), "s3",
                                            {{"endpoint", "https://s3.test"},
                                             {"bucket", bucket},
                                             {"accessKeyId", "AKID"},
                                             {"secretAccessKey", secret}},
                                            MediaHostSlot::main);
    save(next);
  }
};

// One asynchronous answer: a value or the error sentence.
template <typename T>
struct Answer {
  std::optional<T> value;
  std::optional<TransferError> error;
  bool done = false;
  auto callback() {
    return [this](std::optional<T> v, std::optional<TransferError> e) {
      value = std::move(v);
      error = std::move(e);
      done = true;
    };
  }
  bool wait() {
    return waitUntil([this] { return done; }, 30000);
  }
};

std::vector<std::uint8_t> exportFrom(Device& device, const ExportOptions& options) {
  Answer<std::vector<std::uint8_t>> built;
  std::vector<DeviceBackupStep> steps;
  QObject context;
  buildDeviceBackup(device.services(), options, kPassphrase, &context, built.callback(),
                    [&](DeviceBackupStep step) { steps.push_back(step); });
  EXPECT_TRUE(built.wait());
  EXPECT_FALSE(built.error) << built.error->message.toStdString();
  EXPECT_TRUE(waitUntil([&] { return steps.size() == 2; }));
  EXPECT_EQ(steps, (std::vector{DeviceBackupStep::collecting, DeviceBackupStep::encrypting}));
  return built.value.value_or(std::vector<std::uint8_t>{});
}

Answer<BackupPayload> openBackup(const std::vector<std::uint8_t>& bytes,
                                 std::vector<std::string> passphrases) {
  Answer<BackupPayload> opened;
  QObject context;
  openDeviceBackup(bytes, std::move(passphrases), &context, opened.callback());
  EXPECT_TRUE(opened.wait());
  return opened;
}

DeviceImportPreview previewOn(Device& device, const BackupPayload& payload) {
  Answer<DeviceImportPreview> preview;
  QObject context;
  previewDeviceImport(device.services(), payload, &context, preview.callback());
  EXPECT_TRUE(preview.wait());
  EXPECT_FALSE(preview.error);
  return preview.value.value_or(DeviceImportPreview{});
}

Answer<DeviceImportResult> importInto(Device& device, const BackupPayload& payload,
                                      const DeviceImportChoices& choices) {
  Answer<DeviceImportResult> imported;
  QObject context;
  importDeviceBackup(device.services(), payload, choices, &context, imported.callback());
  EXPECT_TRUE(imported.wait());
  return imported;
}

// Every file under the folder whose bytes contain the text.
std::vector<fs::path> filesHolding(const fs::path& folder, const std::string& text) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.find(text) != std::string::npos) found.push_back(entry.path());
  }
  return found;
}

bool contains(const std::vector<std::uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

class DeviceTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source.addAccount("m", "mastodon", "Alice", {{"access_token", kMastodonToken}});
    source.addAccount("k", "misskey", "Kim", {{"token", kMisskeyToken}});
    source.addPost("draft-1", PostStatus::draft);
    source.addPost("scheduled-1", PostStatus::scheduled);
    source.addPost("published-1", PostStatus::published);
    source.useS3Host("source-bucket", kS3Secret);
    AppSettings settings = source.services().settings();
    settings.themeMode = ThemeModeSetting::dark;
    settings.uiZoom = 1.5;  // stays on its device
    source.save(settings);
  }

  DeviceImportChoices everything(const BackupPayload& payload) {
    return DeviceImportChoices::everything(previewOn(target, payload));
  }

  Device source;
  Device target;
};

ExportOptions allParts(BackupMode mode = BackupMode::copy) {
  return {.mode = mode, .includeHistory = true};
}

TEST_F(DeviceTransferTest, RoundTripBringsAccountsKeysHostsSettingsAndPosts) {
  AppSettings before = target.services().settings();
  // The source's settings file leaves this out at its default, so it is not carried: it stays.
  before.characterFavourites = {"U+2605"};
  target.save(before);

  const auto bytes = exportFrom(source, allParts());
  auto opened = openBackup(bytes, {kPassphrase});
  ASSERT_TRUE(opened.value) << opened.error->message.toStdString();
  const BackupPayload& payload = *opened.value;

  const DeviceImportPreview preview = previewOn(target, payload);
  EXPECT_EQ(preview.accounts.size(), 2u);
  EXPECT_EQ(preview.mediaHostCount, 1);
  EXPECT_TRUE(preview.hasSettings);
  EXPECT_EQ(preview.postCount, 3);
  EXPECT_EQ(preview.fromDevice, "Linux");
  EXPECT_EQ(preview.mode, BackupMode::copy);

  auto imported = importInto(target, payload, DeviceImportChoices::everything(preview));
  ASSERT_TRUE(imported.value) << imported.error->message.toStdString();
  EXPECT_EQ(deviceImportSentences(*imported.value),
            (std::vector<std::string>{
                "Imported 2 accounts, 1 media host, settings and 3 posts.",
                "Posts that were scheduled on the other device are drafts here: schedule them "
                "again on the device that should post them."}));

  for (const auto& [id, key, token] :
       {std::tuple{"m", "access_token", kMastodonToken}, std::tuple{"k", "token", kMisskeyToken}}) {
    const auto account = target.accounts().get(id);
    ASSERT_TRUE(account) << id;
    EXPECT_TRUE(account->enabled);
    EXPECT_EQ(target.secrets().read(id), (SecretMap{{key, token}}));
  }
  const AppSettings& after = target.services().settings();
  EXPECT_EQ(after.themeMode, ThemeModeSetting::dark);
  EXPECT_EQ(after.characterFavourites, (std::vector<std::string>{"U+2605"}));
  EXPECT_EQ(after.uiZoom, 1.0);
  EXPECT_EQ(after.mediaHostId, "s3");
  EXPECT_EQ(after.mediaHostConfig.at("bucket"), "source-bucket");
  EXPECT_EQ(target.secrets().read(mediaHostSecretId(MediaHostSlot::main)),
            (SecretMap{{"secretAccessKey", kS3Secret}}));
  EXPECT_EQ(target.posts().get("draft-1")->status, PostStatus::draft);
  EXPECT_EQ(target.posts().get("scheduled-1")->status, PostStatus::draft);
  EXPECT_EQ(target.posts().get("published-1")->status, PostStatus::published);

  // A copy leaves the source as it was.
  EXPECT_TRUE(source.accounts().get("m")->enabled);
  EXPECT_TRUE(source.services().settings().movedAccountIds.empty());

  // Keys live in the keychains and inside the sealed file only.
  for (const char* secret : {kMastodonToken, kMisskeyToken, kS3Secret, kPassphrase}) {
    EXPECT_FALSE(contains(bytes, secret)) << secret;
    EXPECT_EQ(filesHolding(source.dataFolder(), secret), std::vector<fs::path>{}) << secret;
    EXPECT_EQ(filesHolding(target.dataFolder(), secret), std::vector<fs::path>{}) << secret;
  }
}

TEST_F(DeviceTransferTest, ImportingTwiceAddsNothingNew) {
  const auto payload = openBackup(exportFrom(source, allParts()), {kPassphrase}).value;
  ASSERT_TRUE(payload);
  ASSERT_TRUE(importInto(target, *payload, everything(*payload)).value);
  const auto again = importInto(target, *payload, everything(*payload));
  ASSERT_TRUE(again.value);
  EXPECT_EQ(again.value->report.added, 0);
  EXPECT_EQ(again.value->report.replaced, 2);  // the same ids: the keys are refreshed
  EXPECT_EQ(again.value->report.postsImported, 0);
  EXPECT_EQ(target.posts().all().size(), 3u);
}

// The import brings the host this device already uses with another key: the record does not
// change, only the keychain does, and the running host is built again from the new key.
TEST_F(DeviceTransferTest, ImportingTheSameHostWithANewKeyRebuildsTheRunningHost) {
  target.useS3Host("source-bucket", "old-SECRET");
  ASSERT_TRUE(waitUntil([&] { return target.services().mediaHost() != nullptr; }));
  const std::shared_ptr<MediaHost> before = target.services().mediaHost();
  const AppSettings settingsBefore = target.services().settings();

  const auto payload = openBackup(exportFrom(source, allParts()), {kPassphrase}).value;
  ASSERT_TRUE(payload);
  ASSERT_TRUE(importInto(target, *payload, everything(*payload)).value);
  EXPECT_FALSE(target.services().settings().mediaHostDiffers(settingsBefore));
  EXPECT_EQ(target.secrets().read(mediaHostSecretId(MediaHostSlot::main)),
            (SecretMap{{"secretAccessKey", kS3Secret}}));
  ASSERT_NE(target.services().mediaHost(), nullptr);
  EXPECT_NE(target.services().mediaHost(), before);
}

struct MoveCase {
  const char* name;
  MoveFinish finish;
  bool accountsRemain;
};

class MoveTest : public DeviceTransferTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, MoveSwitchesTheSourceOffUntilTheUserFinishes) {
  // An account already off here is listed as moved but not counted as switched off.
  source.accounts().upsert(source.accounts().get("k")->copyWith({.enabled = false}));
  const auto bytes = exportFrom(source, allParts(BackupMode::move));

  Answer<int> marked;
  QObject context;
  markAccountsMoved(source.services(), &context, marked.callback());
  ASSERT_TRUE(marked.wait());
  ASSERT_EQ(marked.value, 1);
  EXPECT_FALSE(source.accounts().get("m")->enabled);
  const AppSettings moved = source.services().settings();
  auto movedIds = moved.movedAccountIds;
  std::sort(movedIds.begin(), movedIds.end());
  EXPECT_EQ(movedIds, (std::vector<std::string>{"k", "m"}));
  EXPECT_TRUE(moved.movedAt.has_value());

  const auto payload = openBackup(bytes, {kPassphrase}).value;
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->mode, BackupMode::move);
  const auto imported = importInto(target, *payload, everything(*payload));
  ASSERT_TRUE(imported.value);
  EXPECT_TRUE(target.accounts().get("m")->enabled);
  EXPECT_TRUE(target.accounts().get("k")->enabled);
  EXPECT_EQ(deviceImportSentences(*imported.value).back(),
            "On the other device, open Settings > Data & privacy and choose \"Remove them here\" "
            "to finish the move.");

  // One moved account was removed here meanwhile: it is skipped.
  source.accounts().delete_("k");
  Answer<int> finished;
  finishMove(source.services(), GetParam().finish, &context, finished.callback());
  ASSERT_TRUE(finished.wait());
  EXPECT_EQ(finished.value, 1);
  const auto account = source.accounts().get("m");
  EXPECT_EQ(account.has_value(), GetParam().accountsRemain);
  if (account) {
    EXPECT_TRUE(account->enabled);
  }
  EXPECT_EQ(source.secrets().read("m").has_value(), GetParam().accountsRemain);
  EXPECT_TRUE(source.services().settings().movedAccountIds.empty());
  EXPECT_FALSE(source.services().settings().movedAt.has_value());
}

INSTANTIATE_TEST_SUITE_P(Finishes, MoveTest,
                         ::testing::Values(MoveCase{"RemoveHere", MoveFinish::removeHere, false},
                                         MoveCase{"UseHereAgain", MoveFinish::useHereAgain, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OptionsCase {
  const char* name;
  ExportOptions options;
  std::size_t accounts;
  std::vector<std::string> posts;
  bool settings;
  bool mediaHosts;
};

class ExportOptionsTest : public DeviceTransferTest,
                          public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(ExportOptionsTest, BackupHoldsWhatWasChosen) {
  const OptionsCase& c = GetParam();
  const Timestamp now = systemClock();
  const Json payload =
      collectDeviceBackup(c.options, source.services().settings(), source.accounts(),
                          source.posts(), source.secrets(), now);
  EXPECT_EQ(payload["exportedAt"], formatTimestamp(now));
  EXPECT_EQ(payload["mode"], "copy");
  EXPECT_EQ(payload["fromDevice"]["platform"], "Linux");
  EXPECT_EQ(payload["fromDevice"]["appVersion"], "1.4.4");
  EXPECT_EQ(payload["accounts"].size(), c.accounts);
  std::vector<std::string> posts;
  for (const Json& post : payload["posts"]) posts.push_back(post["id"].get<std::string>());
  std::sort(posts.begin(), posts.end());
  EXPECT_EQ(posts, c.posts);
  EXPECT_EQ(payload["settings"].is_object(), c.settings);
  EXPECT_EQ(payload["mediaHosts"].is_object(), c.mediaHosts);
  if (c.settings) {
    EXPECT_EQ(payload["settings"], exportableSettings(source.services().settings()));
    EXPECT_EQ(payload["settings"]["themeMode"], "dark");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, ExportOptionsTest,
    ::testing::Values(OptionsCase{"Nothing",
                                {.includeAccounts = false,
                                 .includeMediaHosts = false,
                                 .includeSettings = false,
                                 .includePending = false},
                                0,
                                {},
                                false,
                                false},
                    OptionsCase{"OnlyHistory",
                                {.includeAccounts = false,
                                 .includeMediaHosts = false,
                                 .includeSettings = false,
                                 .includePending = false,
                                 .includeHistory = true},
                                0,
                                {"published-1"},
                                false,
                                false},
                    OptionsCase{"Defaults", {}, 2, {"draft-1", "scheduled-1"}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportOptions, NeedsAtLeastOnePart) {
  EXPECT_TRUE(ExportOptions{}.includesAnything());
  EXPECT_TRUE(ExportOptions({.includeAccounts = false,
                             .includeMediaHosts = false,
                             .includeSettings = false,
                             .includePending = false,
                             .includeHistory = true})
                  .includesAnything());
  EXPECT_FALSE(ExportOptions({.includeAccounts = false,
                              .includeMediaHosts = false,
                              .includeSettings = false,
                              .includePending = false})
                   .includesAnything());
}

TEST(ExportableSettings, KeepsOnlyPortableKeysTheFileHolds) {
  AppSettings settings;
  settings.themeMode = ThemeModeSetting::dark;
  settings.uiZoom = 1.5;
  settings.onboarded = true;
  const Json values = exportableSettings(settings);
  EXPECT_EQ(values.at("themeMode"), "dark");
  EXPECT_FALSE(values.contains("uiZoom"));
  EXPECT_FALSE(values.contains("onboarded"));
  EXPECT_FALSE(values.contains("characterFavourites"));  // the file leaves it out when empty
  for (const auto& [key, value] : values.items()) EXPECT_TRUE(isPortableSettingsKey(key)) << key;
}

TEST(BackupFileName, DatedInTheZoneOfTheGivenTime) {
  const QDateTime late(QDate(2025, 3, 7), QTime(23, 59), QTimeZone("Europe/Berlin"));
  EXPECT_EQ(backupFileName(late), "tolvara-linux-2025-03-07.tolvarabackup");
  // The same instant seen in UTC is still the 7th, in Tokyo already the 8th.
  EXPECT_EQ(backupFileName(late.toTimeZone(QTimeZone("Asia/Tokyo"))),
            "tolvara-linux-2025-03-08.tolvarabackup");
  const QDateTime early(QDate(812, 1, 2), QTime(0, 0), QTimeZone::utc());
  EXPECT_EQ(backupFileName(early), "tolvara-linux-812-01-02.tolvarabackup");
}

struct OpenCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> spoil;
  std::vector<std::string> passphrases;
  std::optional<std::string> error;  // nothing: opens
};

class OpenBackupTest : public DeviceTransferTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenBackupTest, OpensOrSaysWhyNot) {
  auto bytes = exportFrom(source, allParts());
  if (GetParam().spoil) GetParam().spoil(bytes);
  const auto opened = openBackup(bytes, GetParam().passphrases);
  if (!GetParam().error) {
    ASSERT_TRUE(opened.value) << opened.error->message.toStdString();
    EXPECT_EQ(opened.value->accounts.size(), 2u);
    return;
  }
  EXPECT_FALSE(opened.value);
  ASSERT_TRUE(opened.error);
  EXPECT_EQ(opened.error->message.toStdString(), *GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpenBackupTest,
    ::testing::Values(
        OpenCase{"RightPassphrase", {}, {kPassphrase}, std::nullopt},
        OpenCase{"TypedFormOpensWhenTheShownOneDoesNot", {}, {"wrong", kPassphrase}, std::nullopt},
        OpenCase{"WrongPassphrase", {}, {"not the passphrase"}, backup_messages::kWrongPassphrase},
        OpenCase{"DamagedFile",
                 [](auto& bytes) { bytes[bytes.size() / 2] ^= 0x40; },
                 {kPassphrase},
                 backup_messages::kWrongPassphrase},
        OpenCase{"CutShort",
                 [](auto& bytes) { bytes.resize(bytes.size() - 20); },
                 {kPassphrase},
                 backup_messages::kWrongPassphrase},
        OpenCase{"NewerVersion",
                 [](auto& bytes) { bytes[8] = 0x7f; },
                 {kPassphrase},
                 backup_messages::kTooNew},
        OpenCase{"NotABackup",
                 [](auto& bytes) { bytes[0] = '{'; },
                 {kPassphrase},
                 backup_messages::kNotABackupFile}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  std::function<void(Device&)> breakIt;
};

class FailedImportTest : public DeviceTransferTest,
                         public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedImportTest, KeepsTheOldSetupWorking) {
  target.addAccount("m", "mastodon", "Old Alice", {{"access_token", "old-token"}});
  target.addPost("own-draft", PostStatus::draft);
  target.useS3Host("old-bucket", "old-s3-secret");
  AppSettings settings = target.services().settings();
  settings.themeMode = ThemeModeSetting::light;
  target.save(settings);
  const AppSettings before = target.services().settings();
  const auto accountsBefore = target.accounts().all();
  const auto keychainBefore = target.keychain->entries();
  const auto postsBefore = target.posts().all();

  const auto payload = openBackup(exportFrom(source, allParts()), {kPassphrase}).value;
  ASSERT_TRUE(payload);
  const DeviceImportChoices choices = everything(*payload);
  GetParam().breakIt(target);
  const auto imported = importInto(target, *payload, choices);
  target.keychain->failWritesWith(std::nullopt);

  EXPECT_FALSE(imported.value);
  ASSERT_TRUE(imported.error);
  EXPECT_TRUE(imported.error->message.startsWith("Could not import: "));
  EXPECT_EQ(target.services().settings(), before);
  EXPECT_EQ(target.accounts().all(), accountsBefore);
  EXPECT_EQ(target.keychain->entries(), keychainBefore);
  EXPECT_EQ(target.posts().all(), postsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedImportTest,
    ::testing::Values(FailureCase{"KeychainRefusesWrites",
                                [](Device& device) {
                                  device.keychain->failWritesWith("The keyring is locked");
                                }},
                    FailureCase{"SettingsCannotBeSaved",
                                [](Device& device) {
                                  // A folder where the lock file must go makes every settings write
                                  // fail.
                                  fs::remove(device.dataFolder() / "settings.json.lock");
                                  fs::create_directories(device.dataFolder() /
                                                         "settings.json.lock" / "x");
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

struct SentenceCase {
  const char* name;
  DeviceImportResult result;
  std::vector<std::string> sentences;
};

class ImportSentencesTest : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(ImportSentencesTest, SaysWhatArrived) {
  EXPECT_EQ(deviceImportSentences(GetParam().result), GetParam().sentences);
}

INSTANTIATE_TEST_SUITE_P(
    Results, ImportSentencesTest,
    ::testing::Values(SentenceCase{"Nothing", {}, {"Nothing new was imported."}},
                    SentenceCase{"OnlySettings", {.settingsTaken = true}, {"Imported settings."}},
                    SentenceCase{"OneAccountAndOnePost",
                                 {.report = {.added = 1, .postsImported = 1, .warnings = {}}},
                                 {"Imported 1 account and 1 post."}},
                    SentenceCase{
                        "WarningsAndMove",
                        {.report = {.replaced = 2, .warnings = {"X stays connected."}},
                         .mediaHostsTaken = 2,
                         .mode = BackupMode::move},
                        {"Imported 2 accounts and 2 media hosts.", "X stays connected.",
                         "On the other device, open Settings > Data & privacy and choose \"Remove "
                         "them here\" to finish the move."}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvara
