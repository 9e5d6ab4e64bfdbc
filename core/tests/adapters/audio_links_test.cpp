#include "adapters/audio_links.h"

#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"

namespace tolvara {
namespace {

struct FakeHost : MediaHost {
  bool temporary = false;
  std::vector<std::string> uploaded, deleted;
  std::string id() const override { return "fake"; }
  std::string name() const override { return "Catbox"; }
  std::optional<std::int64_t> maxBytes() const override { return 100; }
  std::string verifiedMessage() const override { return "ok"; }
  HostedMedia upload(const MediaAttachment& file, const std::string&,
                     std::optional<std::chrono::seconds>, const TolvaraHttp*) override {
    uploaded.push_back(file.id);
    HostedMedia hosted{.hostId = "fake", .url = "https://files.example/" + file.id};
    if (temporary) hosted.expiresAt = Timestamp{} + std::chrono::hours(1);
    return hosted;
  }
  void delete_(const HostedMedia& media) override { deleted.push_back(media.url); }
  void verify() override {}
};

MediaAttachment sound(std::string id, std::string fileName, std::string mime,
                      std::optional<AudioTags> tags = std::nullopt) {
  MediaAttachment m{.id = std::move(id), .mimeType = std::move(mime)};
  m.fileName = std::move(fileName);
  m.audioTags = std::move(tags);
  return m;
}

class AudioLinksTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::unique_ptr<AdapterContext> context(bool withHost = true) {
    return std::make_unique<AdapterContext>(
        nullptr, TolvaraHttp(), withHost ? host : nullptr, nullptr,
        [](const MediaAttachment&) { return std::string("bytes"); });
  }
};

TEST_F(AudioLinksTest, LabelsFromTagsOrFileName) {
  EXPECT_EQ(audioLinkLabel(sound("a", "track.final.flac", "audio/flac")), "track.final (FLAC)");
  EXPECT_EQ(audioLinkLabel(sound("a", "[demo].mp3", "audio/mpeg")), "demo (MP3)");
  EXPECT_EQ(audioLinkLabel(
                sound("a", "x.mp3", "audio/mpeg", AudioTags{.title = "Song", .artist = "Band"})),
            "Band – Song (MP3)");
  EXPECT_EQ(audioLinkLabel(sound("a", "", "audio/mpeg")), "Listen (MP3)");
}

TEST_F(AudioLinksTest, TwoSoundsBecomeMarkdownLinesUnderTheText) {
  PostVariant variant{
      .text = "Listen  ",
      .media = {sound("s1", "a.mp3", "audio/mpeg", AudioTags{.title = "Song", .artist = "Band"}),
                sound("s2", "b.flac", "audio/flac"),
                MediaAttachment{.id = "img", .mimeType = "image/png"}}};
  auto ctx = context();
  const auto linked = withAudioLinks(variant, *ctx, true, "Lemmy");
  EXPECT_EQ(linked.text,
            "Listen\n\n[Band – Song (MP3)](https://files.example/s1)\n[b "
            "(FLAC)](https://files.example/s2)");
  ASSERT_EQ(linked.media.size(), 1u);
  EXPECT_EQ(linked.media[0].id, "img");
}

TEST_F(AudioLinksTest, AThreadWithAnEmptyLastPartGetsTheLinksAsThatPart) {
  PostVariant variant{
      .text = "one", .threadParts = {"one", "  "}, .media = {sound("s1", "a.mp3", "audio/mpeg")}};
  auto ctx = context();
  const auto linked = withAudioLinks(variant, *ctx, false, "Nostr");
  EXPECT_EQ(linked.threadParts, (std::vector<std::string>{"one", "https://files.example/s1"}));
}

TEST_F(AudioLinksTest, OneSoundBecomesTheLinkCard) {
  PostVariant variant{
      .text = "New track",
      .media = {sound("s1", "a.mp3", "audio/mpeg",
                      AudioTags{.title = "Song", .artist = "Band", .album = "LP", .year = 2024})}};
  auto ctx = context();
  const auto linked = withAudioLinks(variant, *ctx, false, "Bluesky", true);
  EXPECT_EQ(linked.link, "https://files.example/s1");
  EXPECT_EQ(linked.text, "New track");
  EXPECT_EQ(linked.extra["linkTitle"], "Band – Song");
  EXPECT_EQ(linked.extra["linkDescription"], "LP · 2024");
}

TEST_F(AudioLinksTest, TemporaryLinksAreRefusedAndLeaveNoCopy) {
  host->temporary = true;
  PostVariant variant{.text = "x", .media = {sound("s1", "a.mp3", "audio/mpeg")}};
  auto ctx = context();
  try {
    (void)withAudioLinks(variant, *ctx, true, "Lemmy");
    FAIL();
  } catch (const AdapterException& e) {
    EXPECT_EQ(e.error().kind, PublishErrorKind::configuration);
    EXPECT_EQ(e.error().message,
              "Catbox only makes temporary links, but the link in a Lemmy post stays. Choose a "
              "media host with lasting links in Settings > Media hosting.");
  }
  EXPECT_EQ(host->deleted, std::vector<std::string>{"https://files.example/s1"});
}

TEST_F(AudioLinksTest, NoMediaHostIsAConfigurationError) {
  PostVariant variant{.text = "x", .media = {sound("s1", "a.mp3", "audio/mpeg")}};
  auto ctx = context(false);
  EXPECT_THROW((void)withAudioLinks(variant, *ctx, true, "Lemmy"), AdapterException);
  EXPECT_THROW((void)hostArticleAudio(variant, *ctx, "Ghost"), AdapterException);
  auto withHost = context();
  EXPECT_EQ(hostArticleAudio(variant, *withHost, "Ghost")[0].url, "https://files.example/s1");
}

}  // namespace
}  // namespace tolvara
