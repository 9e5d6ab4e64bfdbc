#include "sync/store_sync_sources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/post.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_post_repository.h"
#include "storage/in_memory_secret_store.h"
#include "storage/json_post_repository.h"
#include "support/temp_folder.h"
#include "sync/sync_hash.h"

namespace tolvara {
namespace {

const Timestamp kCreated = *parseTimestamp("2026-03-01T09:00:00Z");
const Timestamp kUpdated = *parseTimestamp("2026-03-02T10:30:00Z");

ConnectedAccount account(const std::string& id, std::optional<std::string> lastError = {}) {
  ConnectedAccount a;
  a.id = id;
  a.platformId = "mastodon";
  a.displayName = "Account " + id;
  a.createdAt = kCreated;
  a.config = Json{{"instance", "example.social"}};
  a.lastError = std::move(lastError);
  return a;
}

TEST(AccountsSyncSource, SharesAccountsWithoutThisDevicesLastError) {
  auto here = std::make_shared<InMemoryAccountRepository>();
  here->upsert(account("a1", "The token expired."));
  here->upsert(account("a2"));
  AccountsSyncSource source(here);

  const auto items = source.snapshot();
  ASSERT_EQ(items.size(), 2u);
  const SyncItem& first = items.at("a1");
  EXPECT_FALSE(first.at);
  EXPECT_FALSE(first.value.contains("lastError"));
  Json expected = account("a1").toJson();
  EXPECT_EQ(first.value, expected);
  EXPECT_EQ(localOnlyAccountFields().size(), 1u);
  EXPECT_TRUE(localOnlyAccountFields().contains("lastError"));

  // Another device renamed it; this device's own problem with the account stays.
  Json renamed = expected;
  renamed["displayName"] = "Renamed";
  source.apply("a1", renamed);
  const auto stored = here->get("a1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->displayName, "Renamed");
  EXPECT_EQ(stored->lastError, "The token expired.");

  // Round trip into an empty device, and a deletion.
  auto there = std::make_shared<InMemoryAccountRepository>();
  AccountsSyncSource other(there);
  for (const auto& [id, item] : source.snapshot()) other.apply(id, item.value);
  EXPECT_EQ(other.snapshot().at("a1").value, source.snapshot().at("a1").value);
  EXPECT_FALSE(there->get("a1")->lastError);
  other.apply("a2", std::nullopt);
  EXPECT_FALSE(there->get("a2"));
  EXPECT_ANY_THROW(other.apply("a3", Json::array()));
}

TEST(SecretsSyncSource, OffersOnlyNonEmptySecretsOfKnownAccounts) {
  auto accounts = std::make_shared<InMemoryAccountRepository>();
  auto secrets = std::make_shared<InMemorySecretStore>();
  accounts->upsert(account("a1"));
  accounts->upsert(account("a2"));
  secrets->write("a1", {{"accessToken", "t-1"}});
  secrets->write("a2", {});
  secrets->write("gone", {{"accessToken", "t-old"}});
  SecretsSyncSource source(accounts, secrets);

  const auto items = source.snapshot();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.at("a1").value, (Json{{"accessToken", "t-1"}}));
  EXPECT_FALSE(items.at("a1").at);

  // Values that are not texts arrive as their text form.
  source.apply("a2", Json{{"accessToken", "t-2"}, {"expiresIn", 3600}, {"pkce", true}});
  EXPECT_EQ(secrets->read("a2"),
            (SecretMap{{"accessToken", "t-2"}, {"expiresIn", "3600"}, {"pkce", "true"}}));
  source.apply("a1", std::nullopt);
  EXPECT_FALSE(secrets->read("a1"));
  EXPECT_THROW(source.apply("a1", Json("t-3")), JsonReadError);
  EXPECT_FALSE(secrets->read("a1"));
}

Post post(const std::string& id) {
  Post p;
  p.id = id;
  p.text = "Hello " + id;
  p.createdAt = kCreated;
  p.updatedAt = kUpdated;
  PostTarget target;
  target.accountId = "a1";
  p.targets.push_back(target);
  return p;
}

TEST(PostsSyncSource, RoundTripsPostsWithTheirUpdateTime) {
  auto here = std::make_shared<InMemoryPostRepository>();
  here->upsert(post("p1"));
  PostsSyncSource source(here);
  const auto items = source.snapshot();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.at("p1").at, kUpdated);
  EXPECT_EQ(items.at("p1").value, post("p1").toJson());

  auto there = std::make_shared<InMemoryPostRepository>();
  PostsSyncSource other(there);
  other.apply("p1", items.at("p1").value);
  EXPECT_EQ(there->get("p1"), post("p1"));
  other.apply("p1", std::nullopt);
  EXPECT_FALSE(there->get("p1"));
  EXPECT_ANY_THROW(other.apply("p2", Json("not a post")));

  // The headings and lists of a document reach the other device with the words.
  Post styled = post("p3");
  styled.blockStyles = {{.text = "Hello p3", .kind = TextBlockKind::heading, .level = 2}};
  here->upsert(styled);
  other.apply("p3", source.snapshot().at("p3").value);
  EXPECT_EQ(there->get("p3"), styled);
}

// Each store source stores a value from the file only while its item is still what the pass
// saw (its hash in the snapshot; nothing for no item), and answers false otherwise.
TEST(StoreSyncSources, ApplyIfStoresOnlyWhileTheItemIsAsSeen) {
  auto accounts = std::make_shared<InMemoryAccountRepository>();
  auto secrets = std::make_shared<InMemorySecretStore>();
  auto posts = std::make_shared<InMemoryPostRepository>();
  accounts->upsert(account("a1"));
  secrets->write("a1", {{"accessToken", "t-1"}});
  posts->upsert(post("p1"));
  AccountsSyncSource accountSource(accounts);
  SecretsSyncSource secretSource(accounts, secrets);
  PostsSyncSource postSource(posts);
  std::vector<SyncSource*> sources = {&accountSource, &secretSource, &postSource};
  std::map<SyncSource*, std::map<std::string, SyncItem>> seen;
  for (SyncSource* source : sources) seen[source] = source->snapshot();
  const auto hashSeen = [&](SyncSource* source, const std::string& id) {
    return std::optional<std::string>(syncHash(seen[source].at(id).value));
  };

  // Changed here since the snapshot: nothing is stored.
  ConnectedAccount renamed = account("a1");
  renamed.displayName = "Renamed here";
  accounts->upsert(renamed);
  secrets->write("a1", {{"accessToken", "t-2"}});
  Post published = post("p1");
  published.status = PostStatus::published;
  posts->upsert(published);
  EXPECT_FALSE(accountSource.applyIf("a1", account("a1").toJson(), hashSeen(&accountSource, "a1")));
  EXPECT_FALSE(
      secretSource.applyIf("a1", Json{{"accessToken", "t-9"}}, hashSeen(&secretSource, "a1")));
  EXPECT_FALSE(postSource.applyIf("p1", post("p1").toJson(), hashSeen(&postSource, "p1")));
  EXPECT_FALSE(postSource.applyIf("p1", std::nullopt, hashSeen(&postSource, "p1")));
  EXPECT_EQ(accounts->get("a1")->displayName, "Renamed here");
  EXPECT_EQ(secrets->read("a1"), (SecretMap{{"accessToken", "t-2"}}));
  EXPECT_EQ(posts->get("p1")->status, PostStatus::published);

  // Still as seen: stored. An item that was not here is stored while it is still not here.
  for (SyncSource* source : sources) seen[source] = source->snapshot();
  EXPECT_TRUE(accountSource.applyIf("a1", account("a1").toJson(), hashSeen(&accountSource, "a1")));
  EXPECT_TRUE(
      secretSource.applyIf("a1", Json{{"accessToken", "t-9"}}, hashSeen(&secretSource, "a1")));
  EXPECT_TRUE(postSource.applyIf("p1", std::nullopt, hashSeen(&postSource, "p1")));
  EXPECT_EQ(accounts->get("a1")->displayName, "Account a1");
  EXPECT_EQ(secrets->read("a1"), (SecretMap{{"accessToken", "t-9"}}));
  EXPECT_FALSE(posts->get("p1"));
  EXPECT_TRUE(postSource.applyIf("p2", post("p2").toJson(), std::nullopt));
  EXPECT_FALSE(postSource.applyIf("p2", post("p2").toJson(), std::nullopt));
}

// Many posts received at once go to the posts' file in one write, each only while it is as the
// pass saw it; the one-at-a-time fallback of a source answers nothing.
TEST(PostsSyncSource, ManyPostsAreStoredInOneWriteEachWhileAsSeen) {
  testing::TempFolder folder;
  auto posts = std::make_shared<JsonPostRepository>(
      JsonFile(folder / "posts.json", JsonFile::kMainFileWriteAttempts));
  posts->upsert(post("p1"));
  posts->upsert(post("p4"));
  PostsSyncSource source(posts);
  const auto seen = source.snapshot();
  Post published = post("p4");
  published.status = PostStatus::published;
  posts->upsert(published);  // changed here since the snapshot
  int announced = 0;
  const auto subscription = posts->changes().subscribe([&] { ++announced; });
  // Every write of the file, by any store, counts in its lock file.
  const auto writes = [&] {
    return JsonFile(folder / "posts.json", JsonFile::kMainFileWriteAttempts).stamp()->generation;
  };
  const auto writesBefore = writes();

  Post edited = post("p1");
  edited.text = "edited there";
  const std::vector<Json> values = {edited.toJson(), post("p2").toJson(), post("p3").toJson(),
                                    post("p4").toJson()};
  const auto answers = source.applyAllIf({
      {"p1", &values[0], syncHash(seen.at("p1").value)},
      {"p2", &values[1], std::nullopt},
      {"p3", &values[2], syncHash(values[2])},  // not here any more
      {"p4", &values[3], syncHash(seen.at("p4").value)},
  });
  ASSERT_TRUE(answers);
  EXPECT_EQ(*answers, (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(writes() - writesBefore, 1u) << "the posts were not stored in one write";
  EXPECT_EQ(announced, 1) << "the posts were not stored in one change";
  JsonPostRepository reread(JsonFile(folder / "posts.json", JsonFile::kMainFileWriteAttempts));
  EXPECT_EQ(reread.get("p1"), edited);
  EXPECT_EQ(reread.get("p2"), post("p2"));
  EXPECT_FALSE(reread.get("p3"));
  EXPECT_EQ(reread.get("p4")->status, PostStatus::published);

  CallbackSyncSource oneAtATime(
      "setting", true, [] { return std::map<std::string, SyncItem>{}; },
      [](const std::string&, const std::optional<Json>&) {},
      [](const std::string&) { return true; });
  EXPECT_FALSE(oneAtATime.applyAllIf({{"s1", &values[0], std::nullopt}}));
}

Json target(const char* account, const char* status, Json result = nullptr) {
  Json t{{"accountId", account}, {"status", status}};
  if (!result.is_null()) t["result"] = std::move(result);
  return t;
}

TEST(PostsSyncSource, RemapMergesTargetsOfMergedAccounts) {
  PostsSyncSource source(std::make_shared<InMemoryPostRepository>());
  const SyncAccountIdMap aToB{{"A", "B"}};
  const Json value{
      {"id", "p1"},
      {"text", "hi"},
      {"targets",
       Json::array(
           {target("A", "published", Json{{"remoteId", "r1"}}), "odd", target("C", "pending"),
            target("B", "failed", Json{{"remoteId", "r2"}, {"threadRemoteIds", {"r3"}}})})}};
  const auto remapped = source.remapAccountIds("p1", value, aToB);
  ASSERT_TRUE(remapped);
  const Json expectedTargets = Json::array(
      {target("B", "published",
              Json{{"remoteId", "r1"}, {"additionalRemoteIds", Json::array({"r2", "r3"})}}),
       "odd", target("C", "pending")});
  EXPECT_EQ((*remapped)["targets"], expectedTargets);
  EXPECT_EQ((*remapped)["text"], "hi");

  // Nothing to do: the engine must see that nothing changed.
  struct Unchanged {
    const char* name;
    Json value;
  };
  const std::vector<Unchanged> unchanged = {
      {"not an object", Json::array()},
      {"no targets list", Json{{"id", "p2"}, {"targets", "A"}}},
      {"no target of a merged account", Json{{"id", "p3"}, {"targets", {target("C", "pending")}}}},
      {"account id that is not a text", Json{{"id", "p4"}, {"targets", {Json{{"accountId", 7}}}}}},
  };
  for (const auto& c : unchanged) {
    EXPECT_FALSE(source.remapAccountIds("x", c.value, aToB)) << c.name;
  }
}

TEST(PostsSyncSource, MergeTargetsKeepsTheFurtherTargetAndEveryRemoteId) {
  struct Case {
    const char* name;
    Json a;
    Json b;
    Json merged;
  };
  const Json own{{"remoteId", "own"}};
  const Json pendingResult{{"remoteId", "p"}, {"resumable", true}};
  const std::vector<Case> cases = {
      {"published keeps its own result", target("B", "published", own),
       target("B", "pending", pendingResult),
       target("B", "published",
              Json{{"remoteId", "own"}, {"additionalRemoteIds", Json::array({"p"})}})},
      {"published without a result takes the other's", target("B", "published"),
       target("B", "pending", pendingResult), target("B", "published", pendingResult)},
      {"the later one wins on rank", target("B", "failed"), target("B", "handedOff"),
       target("B", "handedOff")},
      {"the earlier one wins a tie", target("B", "heldByPlatform", Json{{"remoteId", "x"}}),
       target("B", "handedOff", Json{{"remoteId", "x"}}),
       target("B", "heldByPlatform", Json{{"remoteId", "x"}})},
      {"resumable beats failed",
       target("B", "failed", Json{{"remoteId", "f"}, {"seriesRemoteIds", {"s", 3, "f"}}}),
       target("B", "failed", Json{{"resumable", true}}),
       target("B", "failed",
              Json{{"resumable", true}, {"additionalRemoteIds", Json::array({"f", "s"})}})},
      {"earlier additional ids stay first",
       target("B", "published", Json{{"remoteId", "w"}, {"additionalRemoteIds", {"x"}}}),
       target("B", "publishing", Json{{"remoteId", "y"}, {"additionalRemoteIds", {"x", "w"}}}),
       target("B", "published",
              Json{{"remoteId", "w"}, {"additionalRemoteIds", Json::array({"x", "y"})}})},
      {"a loser without live ids adds nothing", target("B", "published", own),
       target("B", "pending", Json{{"error", "x"}}), target("B", "published", own)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PostsSyncSource::mergeTargets(c.a, c.b), c.merged) << c.name;
  }
}

TEST(TargetProgress, RanksAndLiveRemoteIds) {
  EXPECT_EQ(targetProgressRank(target("A", "published")), 6);
  EXPECT_EQ(targetProgressRank(target("A", "heldByPlatform")), 5);
  EXPECT_EQ(targetProgressRank(target("A", "handedOff")), 5);
  EXPECT_EQ(targetProgressRank(target("A", "publishing")), 4);
  EXPECT_EQ(targetProgressRank(target("A", "awaitingHandoff")), 3);
  EXPECT_EQ(targetProgressRank(target("A", "pending", Json{{"resumable", true}})), 2);
  EXPECT_EQ(targetProgressRank(target("A", "failed", Json{{"resumable", true}})), 1);
  EXPECT_EQ(targetProgressRank(target("A", "failed", Json{{"resumable", "yes"}})), 0);
  EXPECT_EQ(targetProgressRank(target("A", "cancelled")), 0);
  EXPECT_EQ(liveRemoteIds(Json::array({"a"})), std::vector<std::string>{});
  EXPECT_EQ(liveRemoteIds(Json{{"remoteId", "a"},
                               {"threadRemoteIds", {"b", "a"}},
                               {"additionalRemoteIds", "c"},
                               {"seriesRemoteIds", {"d", nullptr}}}),
            (std::vector<std::string>{"a", "b", "d"}));
}

}  // namespace
}  // namespace tolvara
