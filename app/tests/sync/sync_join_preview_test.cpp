// The words of a join preview, and the identity text that recognises one sync storage again.
#include <gtest/gtest.h>

#include <functional>

#include "state/sync_join_preview.h"
#include "util/timestamp.h"

namespace tolvara {
namespace {

const Timestamp kOld = *parseTimestamp("2025-01-01T00:00:00Z");
const Timestamp kNewer = *parseTimestamp("2026-01-01T00:00:00Z");

SyncPreview sides(SyncSeed seed, int here, int file) {
  SyncPreview preview;
  preview.seed = seed;
  preview.here.accounts = here;
  preview.file.accounts = file;
  return preview;
}

void receive(SyncPreview& preview, const std::string& kind, int n) {
  for (int i = 0; i < n; ++i) {
    preview.received[kind + ":r" + std::to_string(i)] = Json::object();
  }
}

void send(SyncPreview& preview, const std::string& kind, int n) {
  for (int i = 0; i < n; ++i) preview.sentKeys.insert(kind + ":s" + std::to_string(i));
}

Json host(const std::string& id, const std::string& bucket) {
  return Json{{"id", id}, {"config", {{"bucket", bucket}}}, {"secrets", Json::object()}};
}

constexpr const char* kKept = "Nothing is deleted: what only one side has is kept.";
constexpr const char* kKeptApart =
    "Apart from that, nothing is deleted: what only one side has is kept.";

TEST(SyncJoinPreviewTest, SentencesFollowWhatJoiningWouldDo) {
  const struct {
    const char* name;
    std::function<SyncPreview()> preview;
    bool chosen;
    SyncJoinSummary expected;
  } cases[] = {
      {"this device wins and sends",
       [] {
         auto p = sides(SyncSeed::thisDevice, 3, 1);
         send(p, "account", 2);
         send(p, "setting", 5);
         return p;
       },
       false,
       {"This device's setup will be used (it has more accounts: 3 against 1 in the sync file).",
        {"The sync file gets 2 accounts and 5 settings from this device.", kKept},
        "Use the sync file's setup instead"}},
      {"the file wins and nothing comes",
       [] { return sides(SyncSeed::file, 1, 2); },
       false,
       {"This device already has everything the sync file has.",
        {"Where the two differ, the sync file's setup wins (it has more accounts: 2 against 1 on "
         "this device).",
         kKept},
        "Use this device's setup instead"}},
      {"one other device",
       [] {
         auto p = sides(SyncSeed::file, 0, 1);
         receive(p, "account", 1);
         receive(p, "post", 2);
         p.devices = {"Laptop (Linux)"};
         return p;
       },
       false,
       {"This device gets 1 account and 2 posts from Laptop (Linux).",
        {"Where the two differ, the sync file's setup wins (it has more accounts: 1 against 0 on "
         "this device).",
         kKept},
        "Use this device's setup instead"}},
      {"three other devices, this device wins as chosen",
       [] {
         auto p = sides(SyncSeed::thisDevice, 1, 1);
         receive(p, "post", 1);
         receive(p, "setting", 3);
         p.devices = {"A", "B", "C"};
         return p;
       },
       true,
       {"This device's setup will be used (as you chose).",
        {"This device also gets 3 settings and 1 post from A and 2 other devices.", kKept},
        "Use the sync file's setup instead"}},
      {"equal counts, no oldest on either side",
       [] { return sides(SyncSeed::file, 2, 2); },
       false,
       {"This device already has everything the sync file has.",
        {"Where the two differ, the sync file's setup wins (both have 2 accounts, so the sync "
         "file stays as it is).",
         kKept},
        "Use this device's setup instead"}},
      {"equal counts, the winner's connection older",
       [] {
         auto p = sides(SyncSeed::thisDevice, 1, 1);
         p.here.oldest = kOld;
         p.file.oldest = kNewer;
         return p;
       },
       false,
       {"This device's setup will be used (both have 1 account, and its oldest connection is "
        "older).",
        {kKept},
        "Use the sync file's setup instead"}},
      {"one account connected on both",
       [] {
         auto p = sides(SyncSeed::thisDevice, 2, 1);
         p.merges = {{"a-here", "a-file"}};
         return p;
       },
       false,
       {"This device's setup will be used (it has more accounts: 2 against 1 in the sync file).",
        {"1 account connected on both becomes one, with the newer sign-in.", kKept},
        "Use the sync file's setup instead"}},
      {"duplicates only",
       [] {
         auto p = sides(SyncSeed::thisDevice, 4, 1);
         p.merges = {{"d1", "k1"}, {"d2", "k2"}};
         p.localMerges = {"d1", "d2"};
         return p;
       },
       false,
       {"This device's setup will be used (it has more accounts: 4 against 1 in the sync file).",
        {"The sync file holds 2 accounts twice (two devices connected them at the same moment): "
         "each becomes one, with the newer sign-in.",
         kKept},
        "Use the sync file's setup instead"}},
      {"a main host replaced by the same service",
       [] {
         auto p = sides(SyncSeed::file, 1, 1);
         p.file.oldest = kOld;
         p.received["mediaHosts:all"] = Json{{"main", host("s3", "theirs")}, {"fallback", nullptr}};
         p.replaced["mediaHosts:all"] = Json{{"main", host("s3", "mine")}, {"fallback", nullptr}};
         return p;
       },
       false,
       {"This device gets 1 media host.",
        {"Where the two differ, the sync file's setup wins (both have 1 account, and its oldest "
         "connection is older).",
         "This device's main media host (S3-compatible bucket) is replaced by the sync file's own "
         "S3-compatible bucket (other settings and keys) and removed: both slots are taken.",
         kKeptApart},
        "Use this device's setup instead"}},
      {"a host the registry does not know moves slots in the file",
       [] {
         auto p = sides(SyncSeed::thisDevice, 1, 0);
         p.sentKeys.insert("mediaHosts:all");
         p.sent["mediaHosts:all"] =
             Json{{"main", host("catbox", "x")}, {"fallback", host("mystery", "y")}};
         p.overwritten["mediaHosts:all"] =
             Json{{"main", host("mystery", "y")}, {"fallback", nullptr}};
         return p;
       },
       false,
       {"This device's setup will be used (it has more accounts: 1 against 0 in the sync file).",
        {"The sync file gets 1 media host from this device.",
         "Your other devices' main media host (mystery) moves to the fallback slot.", kKept},
        "Use the sync file's setup instead"}},
  };
  for (const auto& c : cases) {
    const SyncJoinSummary summary = describeJoinPreview(c.preview(), c.chosen);
    EXPECT_EQ(summary.headline, c.expected.headline) << c.name;
    EXPECT_EQ(summary.details, c.expected.details) << c.name;
    EXPECT_EQ(summary.switchLabel, c.expected.switchLabel) << c.name;
  }
}

TEST(SyncJoinPreviewTest, StorageIdentityNamesTheProviderAndWhereItPoints) {
  const struct {
    const char* name;
    std::optional<std::string> provider;
    std::map<std::string, std::string> config;
    bool pickedFile;
    std::string expected;
  } cases[] = {
      {"no provider", std::nullopt, {{"folder", "/x"}}, false, ""},
      {"unknown provider", "nowhere", {{"folder", "/x"}}, false, ""},
      {"folder",
       "folder",
       {{"folder", " /home/me/Sync "}},
       false,
       "Any other synced folder\n/home/me/Sync"},
      {"picked file", "dropbox", {{"bookmark", "bm"}, {"target", "T"}}, true, "Dropbox\nbm\nT"},
      {"drive",
       "googledrive-direct",
       {{"clientId", "id.apps"}},
       false,
       "Google Drive (direct)\nid.apps"},
      {"webdav",
       "webdav",
       {{"url", "https://dav.example/files//"}, {"username", "  me "}},
       false,
       "Any WebDAV server\nhttps://dav.example/files\nme"},
      {"s3 with slashed folder",
       "aws",
       {{"endpoint", "https://s3.example/"}, {"bucket", "b"}, {"folder", "//a/b//"}},
       false,
       "Amazon S3\nhttps://s3.example\nb\na/b"},
      {"empty parts stay in place", "aws", {{"bucket", "b"}}, false, "Amazon S3\n\nb\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(syncStorageIdentity(c.provider, c.config, c.pickedFile), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tolvara
