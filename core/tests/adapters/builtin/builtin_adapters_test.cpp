#include "adapters/builtin/builtin_adapters.h"

#include <gtest/gtest.h>

#include <set>

#include "adapters/mastodon/mastodon_fixture.h"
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

}  // namespace
}  // namespace tolvara
