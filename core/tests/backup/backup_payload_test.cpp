#include <gtest/gtest.h>

#include "backup/backup_exception.h"
#include "backup/backup_export.h"
#include "backup/backup_import.h"
#include "backup/backup_payload.h"
#include "backup/passphrase_backup.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_post_repository.h"
#include "storage/in_memory_secret_store.h"

namespace tolvara {
namespace {

Timestamp at(int minutes) {
  using namespace std::chrono;
  return Timestamp{sys_days{year{2026} / 3 / 1}} + std::chrono::minutes(minutes);
}

ConnectedAccount account(const std::string& id, const std::string& platform = "mastodon",
                         PlatformTier tier = PlatformTier::openApi,
                         const std::string& name = "Name") {
  ConnectedAccount a;
  a.id = id;
  a.platformId = platform;
  a.tier = tier;
  a.displayName = name;
  a.createdAt = at(0);
  return a;
}

Post post(const std::string& id, PostStatus status) {
  Post p;
  p.id = id;
  p.text = "Text of " + id;
  p.createdAt = at(0);
  p.updatedAt = at(0);
  p.status = status;
  return p;
}

Json minimalPayload() {
  return Json{{"app", "TOLVARA"}, {"payloadVersion", 1}};
}

void expectFailure(const Json& payload, BackupErrorKind kind, const std::string& message) {
  try {
    (void)BackupPayload::parse(payload);
    ADD_FAILURE() << "parsed " << payload.dump();
  } catch (const BackupException& error) {
    EXPECT_EQ(error.kind(), kind) << payload.dump();
    EXPECT_EQ(error.what(), message);
  }
}

TEST(BackupPayloadTest, RejectsWhatIsNotAVersionOneBackup) {
  const std::string notBackup = "This file is not a TOLVARA backup.";
  expectFailure(Json{{"payloadVersion", 1}}, BackupErrorKind::invalidContent, notBackup);
  expectFailure(Json{{"app", "tolvara"}, {"payloadVersion", 1}}, BackupErrorKind::invalidContent,
                notBackup);
  expectFailure(Json{{"app", "TOLVARA"}, {"payloadVersion", "1"}}, BackupErrorKind::invalidContent,
                "The backup has no version.");
  expectFailure(Json{{"app", "TOLVARA"}, {"payloadVersion", 1.0}}, BackupErrorKind::invalidContent,
                "The backup has no version.");
  expectFailure(Json{{"app", "TOLVARA"}}, BackupErrorKind::invalidContent,
                "The backup has no version.");
  expectFailure(Json{{"app", "TOLVARA"}, {"payloadVersion", 2}}, BackupErrorKind::tooNew,
                "This backup was made by a newer TOLVARA. Update TOLVARA here first.");
  Json older = minimalPayload();
  older["payloadVersion"] = 0;
  EXPECT_NO_THROW((void)BackupPayload::parse(older));
}

TEST(BackupPayloadTest, ReadsEachEntryOnItsOwn) {
  Json payload = minimalPayload();
  Json good = {{"account", account("a").toJson()},
               {"secrets", {{"access_token", "t"}, {"expires_in", 3600}, {"scope", "write"}}}};
  Json badTier = account("b").toJson();
  badTier["tier"] = "HandOff";
  Json noId = account("").toJson();
  payload["accounts"] = Json::array({good, 5, Json{{"account", badTier}}, Json{{"account", noId}},
                                     Json{{"account", account("c").toJson()}, {"secrets", "x"}}});
  Json badPost = post("q", PostStatus::draft).toJson();
  badPost["status"] = "unknown";
  payload["posts"] = Json::array({post("p", PostStatus::draft).toJson(), badPost, "text"});
  payload["fromDevice"] = {{"platform", "linux"}, {"label", 7}};
  payload["mode"] = "move";
  payload["exportedAt"] = "2026-03-01T00:00:00Z";
  payload["settings"] = {{"theme", "dark"}};
  payload["mediaHosts"] = "none";

  const BackupPayload parsed = BackupPayload::parse(payload);
  ASSERT_EQ(parsed.accounts.size(), 2u);
  EXPECT_EQ(parsed.accounts[0].secrets, (SecretMap{{"access_token", "t"}, {"scope", "write"}}));
  EXPECT_TRUE(parsed.accounts[1].secrets.empty());
  ASSERT_EQ(parsed.posts.size(), 1u);
  EXPECT_EQ(parsed.skipped, 5);
  EXPECT_EQ(parsed.fromDevice, (BackupDevice{"linux", "", std::nullopt}));
  EXPECT_EQ(parsed.mode, BackupMode::move);
  EXPECT_EQ(parsed.exportedAt, at(0));
  EXPECT_EQ(parsed.settings, (Json{{"theme", "dark"}}));
  EXPECT_EQ(parsed.mediaHosts, std::nullopt);

  const BackupPayload bare = BackupPayload::parse(minimalPayload());
  EXPECT_EQ(bare.mode, BackupMode::copy);
  EXPECT_EQ(bare.fromDevice, std::nullopt);
  EXPECT_EQ(bare.skipped, 0);
}

class BackupExportTest : public ::testing::Test {
 protected:
  BackupExportTest() {
    accounts.upsert(account("a"));
    accounts.upsert(account("b", "x"));
    secrets.write("a", {{"access_token", "secret-a"}});
    posts.upsert(post("draft", PostStatus::draft));
    posts.upsert(post("scheduled", PostStatus::scheduled));
    posts.upsert(post("published", PostStatus::published));
  }
  BackupSelection selection() const {
    BackupSelection selection;
    selection.device = {"linux", "0.1.0", "Laptop"};
    selection.now = at(5);
    return selection;
  }
  static std::vector<std::string> postIds(const Json& payload) {
    std::vector<std::string> ids;
    for (const Json& p : payload["posts"]) ids.push_back(p["id"]);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  InMemoryAccountRepository accounts;
  InMemoryPostRepository posts;
  InMemorySecretStore secrets;
};

TEST_F(BackupExportTest, WritesTheKeysInOrderWithEmptyListsWhenNothingIsIncluded) {
  BackupSelection nothing = selection();
  nothing.accountIds = std::set<std::string>{};
  const Json payload = collectBackup(nothing, accounts, posts, secrets);
  std::vector<std::string> keys;
  for (const auto& item : payload.items()) keys.push_back(item.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"app", "payloadVersion", "exportedAt", "fromDevice", "mode",
                                      "accounts", "mediaHosts", "settings", "posts"}));
  EXPECT_EQ(payload["accounts"], Json::array());
  EXPECT_EQ(payload["posts"], Json::array());
  EXPECT_EQ(payload["mediaHosts"], nullptr);
  EXPECT_EQ(payload["exportedAt"], "2026-03-01T00:05:00.000Z");
  EXPECT_EQ(payload["fromDevice"],
            (Json{{"platform", "linux"}, {"appVersion", "0.1.0"}, {"label", "Laptop"}}));
  EXPECT_EQ(payload["mode"], "copy");
}

TEST_F(BackupExportTest, SelectsAccountsWithTheirSecretsAndPostsByKind) {
  BackupSelection chosen = selection();
  chosen.accountIds = std::set<std::string>{"b"};
  chosen.includePending = true;
  Json payload = collectBackup(chosen, accounts, posts, secrets);
  ASSERT_EQ(payload["accounts"].size(), 1u);
  EXPECT_EQ(payload["accounts"][0]["secrets"], Json::object());
  EXPECT_EQ(postIds(payload), (std::vector<std::string>{"draft", "scheduled"}));

  BackupSelection history = selection();
  history.includeHistory = true;
  payload = collectBackup(history, accounts, posts, secrets);
  EXPECT_EQ(payload["accounts"].size(), 2u);
  EXPECT_EQ(payload["accounts"][0]["secrets"], (Json{{"access_token", "secret-a"}}));
  EXPECT_EQ(postIds(payload), (std::vector<std::string>{"published"}));
}

TEST_F(BackupExportTest, SurvivesSealingAndParsing) {
  BackupSelection all = selection();
  all.includePending = all.includeHistory = true;
  all.settings = Json{{"k", 1}};
  const Json payload = collectBackup(all, accounts, posts, secrets);
  const BackupPayload parsed =
      BackupPayload::parse(decryptBackup(encryptBackup(payload, "pw"), "pw"));
  EXPECT_EQ(parsed.accounts.size(), 2u);
  EXPECT_EQ(parsed.accounts[0].account, accounts.get("a"));
  EXPECT_EQ(parsed.accounts[0].secrets, secrets.read("a"));
  EXPECT_EQ(parsed.posts.size(), 3u);
  EXPECT_EQ(parsed.settings, (Json{{"k", 1}}));
  EXPECT_EQ(parsed.exportedAt, at(5));
}

class RotatingAdapter : public PlatformAdapter {
 public:
  PlatformDescriptor makeDescriptor() const override { return {}; }
  std::vector<ConnectSpec> connectSpecs() const override { return {ConnectSpec{}}; }
  ConnectResult connect(PlatformTier, const FormValues&, AdapterContext&) override { return {}; }
  PublishResult publishPost(const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                            AdapterContext&) override {
    return {};
  }
  std::optional<bool> rotatesRefreshTokensFor(const ConnectedAccount&) const override {
    return true;
  }
};

class BackupImportTest : public ::testing::Test {
 protected:
  BackupImportTest() {
    registry.add("x", std::make_shared<RotatingAdapter>());
    registry.add("tumblr", std::make_shared<RotatingAdapter>());
  }
  static BackupAccount entry(ConnectedAccount account, SecretMap secrets = {{"t", "1"}}) {
    return {std::move(account), std::move(secrets)};
  }
  ImportSelection selectAll(const BackupPayload& payload) {
    ImportSelection selection;
    selection.candidates = previewImport(payload, accounts.all(), registry);
    for (const auto& c : selection.candidates)
      selection.selected.insert(c.backupAccount.account.id);
    selection.importPosts = true;
    selection.mediaFolder = "/data/tolvara/media";
    return selection;
  }

  AdapterRegistry registry;
  InMemoryAccountRepository accounts;
  InMemoryPostRepository posts;
  InMemorySecretStore secrets;
};

TEST_F(BackupImportTest, MatchesByIdOrAHandoffAccountByNameAndChoosesDefaults) {
  accounts.upsert(account("same", "mastodon"));
  accounts.upsert(account("local-snap", "snapchat", PlatformTier::handoff, "Me"));
  accounts.upsert(account("local-api", "mastodon", PlatformTier::openApi, "Api"));
  BackupPayload payload;
  payload.accounts = {entry(account("same")),
                      entry(account("other-snap", "snapchat", PlatformTier::handoff, "Me"), {}),
                      entry(account("other-api", "mastodon", PlatformTier::openApi, "Api")),
                      entry(account("x1", "x"))};
  const auto candidates = previewImport(payload, accounts.all(), registry);
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[0].match->id, "same");
  EXPECT_EQ(candidates[0].defaultChoice(), ImportChoice::replace);
  EXPECT_EQ(candidates[1].match->id, "local-snap");
  EXPECT_EQ(candidates[1].defaultChoice(), ImportChoice::keep);
  EXPECT_FALSE(candidates[2].match);  // only hand-off accounts are recognised by name
  EXPECT_EQ(candidates[2].defaultChoice(), ImportChoice::add);
  EXPECT_TRUE(candidates[3].singleDevice);
  EXPECT_FALSE(candidates[0].singleDevice);

  const ImportReport report = applyBackup(payload, selectAll(payload), accounts, posts, secrets);
  EXPECT_EQ(report.added, 2);
  EXPECT_EQ(report.replaced, 1);
  EXPECT_EQ(accounts.all().size(), 5u);  // the hand-off account was kept, not duplicated
}

TEST_F(BackupImportTest, AReplacedAccountKeepsTheLocalIdAndIsEnabled) {
  accounts.upsert(account("local-snap", "snapchat", PlatformTier::handoff, "Me"));
  ConnectedAccount incoming = account("other-snap", "snapchat", PlatformTier::handoff, "Me");
  incoming.enabled = false;
  incoming.handle = "@me";
  BackupPayload payload;
  payload.accounts = {entry(incoming, {{"note", "n"}})};
  ImportSelection selection = selectAll(payload);
  selection.choices["other-snap"] = ImportChoice::replace;
  const ImportReport report = applyBackup(payload, selection, accounts, posts, secrets);
  EXPECT_EQ(report.replaced, 1);
  const auto stored = accounts.get("local-snap");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->handle, "@me");
  EXPECT_TRUE(stored->enabled);
  EXPECT_EQ(secrets.read("local-snap"), (SecretMap{{"note", "n"}}));
  EXPECT_EQ(accounts.get("other-snap"), std::nullopt);
}

TEST_F(BackupImportTest, CopyingRotatingSignInsWarnsOncePerNetwork) {
  BackupPayload payload;
  payload.accounts = {entry(account("x1", "x")), entry(account("x2", "x")),
                      entry(account("t1", "tumblr")), entry(account("m1", "mastodon")),
                      entry(account("x3", "x"), {})};
  ImportReport report = applyBackup(payload, selectAll(payload), accounts, posts, secrets);
  EXPECT_EQ(report.warnings,
            (std::vector<std::string>{
                "X stays connected on only one device: reconnect it on the device that should "
                "keep it.",
                "Tumblr stays connected on only one device: reconnect it on the device that "
                "should keep it."}));
  EXPECT_EQ(secrets.read("x3"), std::nullopt);  // an empty secret map is not written

  payload.mode = BackupMode::move;
  report = applyBackup(payload, selectAll(payload), accounts, posts, secrets);
  EXPECT_TRUE(report.warnings.empty());
}

TEST_F(BackupImportTest, OnlySelectedAccountsAreImported) {
  BackupPayload payload;
  payload.accounts = {entry(account("a")), entry(account("b"))};
  ImportSelection selection = selectAll(payload);
  selection.selected = {"b"};
  EXPECT_EQ(applyBackup(payload, selection, accounts, posts, secrets).added, 1);
  EXPECT_EQ(accounts.get("a"), std::nullopt);
}

TEST_F(BackupImportTest, PostsArriveAsDraftsWithoutMediaOrForeignPaths) {
  posts.upsert(post("here", PostStatus::draft));
  Post scheduled = post("scheduled", PostStatus::scheduled);
  scheduled.scheduledAt = at(90);
  MediaAttachment photo;
  photo.id = "m1";
  photo.path = "/home/other/photo.jpg";
  scheduled.media = {photo};
  PostTarget held;
  held.accountId = "x1";
  held.status = TargetStatus::heldByPlatform;
  PostTarget failed;
  failed.accountId = "m1";
  failed.status = TargetStatus::failed;
  failed.attempts = 2;
  failed.overrides.mediaIds = std::vector<std::string>{"m1"};
  failed.overrides.text = "own text";
  scheduled.targets = {held, failed};
  AudioTags outside;
  outside.title = "Song";
  outside.coverPath = "/etc/passwd";
  outside.coverMimeType = "image/jpeg";
  AudioTags climbing;
  climbing.coverPath = "/data/tolvara/media/../../../etc/shadow";
  AudioTags relative;
  relative.coverPath = "covers/a.jpg";
  AudioTags inside;
  inside.coverPath = "/data/tolvara/media/covers/a.jpg";
  scheduled.audioDetails = {{"a", outside}, {"b", climbing}, {"c", relative}, {"d", inside}};

  BackupPayload payload;
  payload.posts = {scheduled, post("here", PostStatus::published),
                   post("old", PostStatus::published)};
  const ImportReport report = applyBackup(payload, selectAll(payload), accounts, posts, secrets);
  EXPECT_EQ(report.postsImported, 2);
  EXPECT_EQ(posts.get("here")->status, PostStatus::draft);  // the local post is untouched

  const auto arrived = posts.get("scheduled");
  ASSERT_TRUE(arrived);
  EXPECT_EQ(arrived->status, PostStatus::draft);
  EXPECT_EQ(arrived->scheduledAt, at(90));
  EXPECT_TRUE(arrived->media.empty());
  ASSERT_EQ(arrived->targets.size(), 1u);
  EXPECT_EQ(arrived->targets[0].status, TargetStatus::failed);
  EXPECT_EQ(arrived->targets[0].attempts, 2);
  EXPECT_EQ(arrived->targets[0].overrides.mediaIds, std::nullopt);
  EXPECT_EQ(arrived->targets[0].overrides.text, "own text");
  EXPECT_EQ(arrived->audioDetails.at("a").title, "Song");
  EXPECT_EQ(arrived->audioDetails.at("a").coverPath, std::nullopt);
  EXPECT_EQ(arrived->audioDetails.at("a").coverMimeType, std::nullopt);
  EXPECT_EQ(arrived->audioDetails.at("b").coverPath, std::nullopt);
  EXPECT_EQ(arrived->audioDetails.at("c").coverPath, std::nullopt);
  EXPECT_EQ(arrived->audioDetails.at("d").coverPath, "/data/tolvara/media/covers/a.jpg");
  EXPECT_EQ(posts.get("old")->status, PostStatus::published);
}

}  // namespace
}  // namespace tolvara
