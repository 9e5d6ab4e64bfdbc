#include "adapters/audio_links.h"

#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "support/bytes_media_host.h"
#include "support/fake_image_codec.h"
#include "support/temp_folder.h"
#include "util/cancellation_signal.h"

namespace tolvara {
namespace {

struct FakeHost : testing::BytesMediaHost {
  bool temporary = false;
  std::vector<std::string> uploaded, deleted;
  std::vector<std::filesystem::path> handed;  // files given by path, for the host to stream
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
  HostedMedia uploadFile(const MediaAttachment& file, const std::filesystem::path& path,
                         std::optional<std::chrono::seconds> ttl, const TolvaraHttp* via) override {
    handed.push_back(path);
    return BytesMediaHost::uploadFile(file, path, ttl, via);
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

// Sound files lie on disk as the media library keeps them; reading one whole into memory
// fails the test.
class AudioLinksTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::map<std::string, std::string> files;  // by attachment id; "bytes" when not set
  testing::TempFolder folder;
  std::unique_ptr<AdapterContext> context(bool withHost = true) {
    return std::make_unique<AdapterContext>(
        nullptr, TolvaraHttp({.logger = Logger("http")}), withHost ? host : nullptr, nullptr,
        [](const MediaAttachment& media) {
          ADD_FAILURE() << media.id << " was read whole into memory";
          return std::string();
        },
        AdapterContextOptions{
            .log = Logger("adapter"), .locateMedia = [this](const MediaAttachment& media) {
              const auto given = files.find(media.id);
              folder.write(media.id, given == files.end() ? "bytes" : given->second);
              return folder / media.id;
            }});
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

TEST_F(AudioLinksTest, SoundsAreStreamedFromDiskAndMeasuredBeforeTheyAreSent) {
  files = {{"fits", std::string(100, 'a')},
           {"big", std::string(101, 'a')},
           {"nameless", std::string(101, 'a')}};
  auto ctx = context();
  const PostVariant fits{.text = "x", .media = {sound("fits", "fits.mp3", "audio/mpeg")}};
  EXPECT_EQ(hostArticleAudio(fits, *ctx, "Ghost")[0].url, "https://files.example/fits");
  EXPECT_EQ(host->handed, std::vector<std::filesystem::path>{folder / "fits"});

  struct Case {
    MediaAttachment media;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {sound("big", "big.flac", "audio/flac"), "big.flac is larger than Catbox accepts."},
           {MediaAttachment{.id = "nameless", .mimeType = "audio/mpeg"},
            "The sound file is larger than Catbox accepts."}}) {
    try {
      (void)withAudioLinks(PostVariant{.text = "x", .media = {c.media}}, *ctx, true, "Lemmy");
      ADD_FAILURE() << c.message;
    } catch (const AdapterException& e) {
      EXPECT_EQ(e.error().kind, PublishErrorKind::validation);
      EXPECT_EQ(e.error().message, c.message);
    }
  }
  EXPECT_EQ(host->uploaded, std::vector<std::string>{"fits"});
}

TEST_F(AudioLinksTest, NoMediaHostIsAConfigurationError) {
  PostVariant variant{.text = "x", .media = {sound("s1", "a.mp3", "audio/mpeg")}};
  auto ctx = context(false);
  EXPECT_THROW((void)withAudioLinks(variant, *ctx, true, "Lemmy"), AdapterException);
  EXPECT_THROW((void)hostArticleAudio(variant, *ctx, "Ghost"), AdapterException);
  auto withHost = context();
  EXPECT_EQ(hostArticleAudio(variant, *withHost, "Ghost")[0].url, "https://files.example/s1");
}

// The cover beside an uploaded sound: read through the context, converted, or left out with a
// warning when it cannot be used.
class AudioCoverPartTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> files;
  std::vector<std::string> warnings;
  std::shared_ptr<testing::FakeImageCodec> codec = std::make_shared<testing::FakeImageCodec>();

  std::unique_ptr<AdapterContext> context() {
    Logger log("adapter", [this](LogLevel level, std::string_view, std::string_view message,
                                 const std::exception*) {
      if (level == LogLevel::warn) warnings.emplace_back(message);
    });
    return std::make_unique<AdapterContext>(
        nullptr, TolvaraHttp({.logger = Logger("http")}), nullptr, nullptr,
        [this](const MediaAttachment& media) -> std::string {
          if (media.path == "/cancel") OperationCancelledException::raise(false);
          const auto it = files.find(media.path);
          if (it == files.end()) throw std::runtime_error("No such file: " + media.path);
          return it->second;
        },
        AdapterContextOptions{.log = log});
  }
  static std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
  static MediaAttachment withCover(std::string coverPath, std::string fileName = "song.mp3") {
    return sound("s1", std::move(fileName), "audio/mpeg",
                 AudioTags{.title = "T", .coverPath = std::move(coverPath)});
  }
};

TEST_F(AudioCoverPartTest, SendsAFittingCoverAsItIsAndReencodesALargeOne) {
  files["/c/small.png"] = text(testing::fakePicture(testing::FakeFormat::png, 600, 600));
  files["/c/big"] = text(testing::fakePicture(testing::FakeFormat::jpeg, 3000, 2000));
  auto ctx = context();

  EXPECT_EQ(audioCoverUploadPart(withCover("/c/small.png"), *ctx, *codec),
            (HttpFilePart{.field = "thumbnail",
                          .bytes = files["/c/small.png"],
                          .filename = "cover.png",
                          .contentType = "image/png"}));

  const auto big = audioCoverUploadPart(withCover("/c/big"), *ctx, *codec);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->filename, "cover.jpg");
  EXPECT_EQ(big->contentType, "image/jpeg");
  EXPECT_EQ(codec->scaledTo, (ImageSize{1400, 933}));
  EXPECT_TRUE(warnings.empty());

  EXPECT_EQ(audioCoverUploadPart(sound("s2", "plain.mp3", "audio/mpeg"), *ctx, *codec),
            std::nullopt);
  EXPECT_TRUE(warnings.empty()) << "no cover is nothing to warn about";
}

TEST_F(AudioCoverPartTest, AnUnusableCoverIsLeftOutWithAWarning) {
  files["/c/noise"] = "not a picture";
  auto ctx = context();
  EXPECT_EQ(audioCoverUploadPart(withCover("/c/noise"), *ctx, *codec), std::nullopt);
  EXPECT_EQ(audioCoverUploadPart(withCover("/c/missing", ""), *ctx, *codec), std::nullopt);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "The cover of song.mp3 is not a picture TOLVARA can read; the file goes without it",
                "Could not read the cover of s1: Could not read cover.jpg. Attach it again and "
                "retry."}));
}

TEST_F(AudioCoverPartTest, ACancelledReadIsNotSwallowed) {
  auto ctx = context();
  EXPECT_THROW((void)audioCoverUploadPart(withCover("/cancel"), *ctx, *codec),
               OperationCancelledException);
}

TEST_F(AudioCoverPartTest, TheHookIsEmptyWithoutACodec) {
  EXPECT_FALSE(audioCoverPartWith(nullptr));
  files["/c/small.png"] = text(testing::fakePicture(testing::FakeFormat::png, 10, 10));
  auto ctx = context();
  const auto hook = audioCoverPartWith(codec);
  ASSERT_TRUE(hook);
  EXPECT_EQ(hook(withCover("/c/small.png"), *ctx)->contentType, "image/png");
}

}  // namespace
}  // namespace tolvara
