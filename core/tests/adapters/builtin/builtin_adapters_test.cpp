#include "adapters/builtin/builtin_adapters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "adapters/mastodon/mastodon_fixture.h"
#include "model/post_variant.h"
#include "support/fake_image_codec.h"

namespace tolvara {
namespace {

// All networks in UI order with their display names. Only some have adapters yet; the built
// list must be exactly those, in this order.
const std::vector<std::pair<std::string, std::string>> kRegistryOrder{
    {"mastodon", "Mastodon"},
    {"bluesky", "Bluesky"},
    {"misskey", "Misskey"},
    {"nostr", "Nostr"},
    {"lemmy", "Lemmy"},
    {"matrix", "Matrix"},
    {"x", "X (Twitter)"},
    {"threads", "Threads"},
    {"facebook", "Facebook"},
    {"linkedin", "LinkedIn"},
    {"reddit", "Reddit"},
    {"tumblr", "Tumblr"},
    {"parler", "Parler"},
    {"instagram", "Instagram"},
    {"tiktok", "TikTok"},
    {"youtube_posts", "YouTube Posts"},
    {"pinterest", "Pinterest"},
    {"snapchat", "Snapchat"},
    {"youtube", "YouTube videos"},
    {"rumble", "Rumble"},
    {"odysee", "Odysee"},
    {"bitchute", "BitChute"},
    {"telegram", "Telegram"},
    {"discord", "Discord"},
    {"whatsapp", "WhatsApp"},
    {"wordpress", "WordPress"},
    {"ghost", "Ghost"},
    {"emdash", "EmDash"},
    {"writefreely", ""},  // named after the hosted service
    {"micropub", "Micropub (IndieWeb / Micro.blog)"},
    {"devto", "DEV Community"},
    {"hashnode", "Hashnode"},
    {"substack", "Substack Notes"},
    {"locals", "Locals"},
    {"google_business", "Google Business Profile"},
    {"deviantart", "DeviantArt"},
    {"dribbble", "Dribbble"},
    {"pixelfed", "Pixelfed"},
    {"flickr", "Flickr"},
    {"inkbunny", "Inkbunny"},
    {"behance", "Behance"},
    {"artstation", "ArtStation"},
    {"cara", "Cara"},
    {"pixiv", "pixiv"},
    {"itaku", "Itaku"},
    {"newgrounds", "Newgrounds"},
    {"furaffinity", "Fur Affinity"},
    {"weasyl", "Weasyl"},
    {"kofi", "Ko-fi"},
    {"artfol", "Artfol"},
    {"fivehundredpx", "500px"},
};

TEST(BuiltinAdapters, FollowTheRegistryOrderWithTheirDisplayNames) {
  const auto adapters = builtinAdapters();
  ASSERT_FALSE(adapters.empty());
  EXPECT_EQ(adapters.front()->descriptor().id, "mastodon");
  auto next = kRegistryOrder.begin();
  for (const auto& adapter : adapters) {
    const PlatformDescriptor descriptor = adapter->descriptor();
    next = std::find_if(next, kRegistryOrder.end(),
                        [&](const auto& entry) { return entry.first == descriptor.id; });
    ASSERT_NE(next, kRegistryOrder.end()) << descriptor.id << " is unknown or out of order";
    if (!next->second.empty()) {
      EXPECT_EQ(descriptor.displayName, next->second);
    }
    ++next;
  }
}

TEST(BuiltinAdapters, EveryCallBuildsIndependentObjects) {
  const auto first = builtinAdapters();
  const auto second = builtinAdapters();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_NE(first[i].get(), second[i].get());

  const auto registryA = builtinRegistry();
  const auto registryB = builtinRegistry();
  EXPECT_NE(registryA->require("mastodon").get(), registryB->require("mastodon").get());
}

TEST(BuiltinAdapters, TheRegistryHoldsEveryAdapterUnderItsOwnId) {
  const auto adapters = builtinAdapters();
  std::set<std::string> ids;
  for (const auto& adapter : adapters) ids.insert(adapter->descriptor().id);
  EXPECT_EQ(ids.size(), adapters.size());

  const auto registry = builtinRegistry();  // a duplicate id would throw here
  EXPECT_EQ(registry->all().size(), adapters.size());
  for (const auto& id : ids) EXPECT_TRUE(registry->lookup(id)) << id;
  EXPECT_EQ(registry->lookup("myspace"), nullptr);
  EXPECT_NE(registry->lookup("linkedin"), nullptr);
  EXPECT_NE(registry->lookup("micropub"), nullptr);
}

TEST(BuiltinAdapters, MetaNetworksAreBuiltIn) {
  const auto registry = builtinRegistry();
  for (const char* id : {"facebook", "threads", "instagram"})
    EXPECT_TRUE(registry->lookup(id)) << id;
}

TEST(BuiltinAdapters, TheMediaPlatformsAreBuilt) {
  const auto registry = builtinRegistry();
  for (const char* id : {"tumblr", "reddit", "pinterest"})
    EXPECT_NE(registry->lookup(id), nullptr) << id;
}

// The built Mastodon adapter sends a sound's cover beside it once the application hands in a
// picture codec, and goes without it otherwise.
class BuiltinMastodonCoverTest : public MastodonFixture {
 protected:
  PublishResult publishSong(const BuiltinAdapterServices& services) {
    files["song"] = std::string(4096, 's');
    const Bytes cover = testing::fakePicture(testing::FakeFormat::jpeg, 600, 600);
    files["song-cover"] = std::string(cover.begin(), cover.end());
    MediaAttachment song{
        .id = "song", .path = "/media/song.mp3", .mimeType = "audio/mpeg", .sizeBytes = 4096};
    song.fileName = "song.mp3";
    song.audioTags = AudioTags{.title = "Blue", .artist = "Nina", .coverPath = "/media/c.jpg"};
    PostVariant variant = post("Listen");
    variant.media = {song};
    const auto adapter = builtinRegistry(services)->require("mastodon");
    auto context = makeContext();
    return adapter->publish(variant, account(), secrets, *context);
  }
};

TEST_F(BuiltinMastodonCoverTest, SendsTheCoverWithACodec) {
  const PublishResult result =
      publishSong({.imageCodec = std::make_shared<testing::FakeImageCodec>()});
  ASSERT_TRUE(result.success) << result.toString();
  const auto uploads = server.requestsTo("POST", "/api/v2/media");
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_EQ(uploads[0].files.size(), 2u);
  EXPECT_EQ(uploads[0].files[1].name, "thumbnail");
  EXPECT_EQ(uploads[0].files[1].fileName, "cover.jpg");
  EXPECT_EQ(uploads[0].files[1].contentType, "image/jpeg");
}

TEST_F(BuiltinMastodonCoverTest, GoesWithoutTheCoverWithoutACodec) {
  const PublishResult result = publishSong({});
  ASSERT_TRUE(result.success) << result.toString();
  const auto uploads = server.requestsTo("POST", "/api/v2/media");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].files.size(), 1u);
}

TEST(AdapterDescriptorTest, EveryBuiltInAdapterKeepsTheDescriptorItMakes) {
  for (const auto& adapter : builtinAdapters()) {
    const PlatformDescriptor& kept = adapter->descriptor();
    EXPECT_EQ(&kept, &adapter->descriptor()) << kept.id;
    EXPECT_EQ(kept, adapter->makeDescriptor()) << kept.id;
    EXPECT_FALSE(kept.id.empty());
  }
}

// Checks read the account's limits as they are at the call, not as an earlier call found them:
// an account whose own limits change between two checks of one adapter (a server that raised its
// limit, a media server cleared) is checked under the new ones, and back again.
TEST(AdapterDescriptorTest, ChecksReadTheAccountsOwnLimitsAsTheyAreAtEachCall) {
  struct Case {
    std::string platform;
    Json first;   // the account's config at the first and third check
    Json second;  // at the second check
    bool longTextFailsFirst;
    bool longTextFailsSecond;
  };
  const std::string words(400, 'a');
  const Case cases[] = {
      // Control: the network's own limits, whatever the config.
      {"bluesky", Json::object(), Json{{"label", "other"}}, true, true},
      {"mastodon", Json{{"instance", "https://m.example"}, {"maxCharacters", 20}},
       Json{{"instance", "https://m.example"}, {"maxCharacters", 5000}}, true, false},
      {"mastodon", Json{{"instance", "https://m.example"}, {"maxCharacters", 5000}},
       Json{{"instance", "https://m.example"}, {"maxCharacters", 20}}, false, true},
      // Through the shared rules check.
      {"misskey", Json{{"maxNoteTextLength", 100}}, Json{{"maxNoteTextLength", 3000}}, true, false},
      {"misskey", Json{{"maxNoteTextLength", 3000}}, Json{{"maxNoteTextLength", 100}}, false, true},
  };
  const auto adapters = builtinAdapters();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform + " " + c.first.dump());
    const auto adapter = std::find_if(adapters.begin(), adapters.end(),
                                      [&](const auto& a) { return a->id() == c.platform; });
    ASSERT_NE(adapter, adapters.end());
    ConnectedAccount account;
    account.id = "acct";
    account.platformId = c.platform;
    account.tier = (*adapter)->descriptor().defaultTier;
    PostVariant variant;
    variant.text = words;
    const auto fails = [&](const Json& config) {
      account.config = config;
      bool tooLong = false;
      for (const auto& issue : (*adapter)->validate(variant, account))
        tooLong = tooLong || issue.code == "text.too_long";
      // What the checks read is what the account's descriptor says.
      const auto limit = (*adapter)->descriptorForAccount(account).text.maxLength;
      EXPECT_EQ(tooLong, limit && *limit < 400) << config.dump();
      return tooLong;
    };
    EXPECT_EQ(fails(c.first), c.longTextFailsFirst);
    EXPECT_EQ(fails(c.second), c.longTextFailsSecond);
    EXPECT_EQ(fails(c.first), c.longTextFailsFirst);
  }
}

// An account's own descriptor is its network's with what the account changes, and nothing where
// the network's holds: a Nostr account without a media server of its own needs the public host.
TEST(AdapterDescriptorTest, AnAccountHasItsOwnDescriptorOnlyWhereItsLimitsDiffer) {
  const auto adapters = builtinAdapters();
  const auto nostr = std::find_if(adapters.begin(), adapters.end(),
                                  [](const auto& a) { return a->id() == "nostr"; });
  ASSERT_NE(nostr, adapters.end());
  ConnectedAccount account;
  account.platformId = "nostr";
  account.tier = PlatformTier::openApi;
  account.config = Json::object();
  EXPECT_FALSE((*nostr)->ownDescriptorFor(account));
  EXPECT_EQ((*nostr)->descriptorForAccount(account), (*nostr)->descriptor());
  account.config = Json{{"nip96Server", ""}};
  const auto own = (*nostr)->ownDescriptorFor(account);
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->media.needsPublicUrl);
  EXPECT_FALSE((*nostr)->descriptor().media.needsPublicUrl);
  EXPECT_EQ((*nostr)->descriptorForAccount(account), *own);
}

}  // namespace
}  // namespace tolvara
