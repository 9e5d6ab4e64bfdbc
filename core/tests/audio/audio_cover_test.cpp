#include "audio/audio_cover.h"

#include <gtest/gtest.h>

#include "support/fake_image_codec.h"

namespace tolvara {
namespace {

using testing::FakeFormat;
using testing::FakeImageCodec;
using testing::fakePicture;

TEST(AudioCover, IsTheTagsCoverAsAnUploadAttachment) {
  MediaAttachment sound{.id = "s1", .path = "/m/s1.mp3", .mimeType = "audio/mpeg"};
  EXPECT_EQ(audioCover(sound), std::nullopt);
  sound.audioTags = AudioTags{.title = "T", .coverPath = ""};
  EXPECT_EQ(audioCover(sound), std::nullopt);

  sound.audioTags = AudioTags{.title = "T", .coverPath = "/m/c.png", .coverMimeType = "image/png"};
  MediaAttachment png{.id = "s1-cover", .path = "/m/c.png", .mimeType = "image/png"};
  png.fileName = "cover.png";
  EXPECT_EQ(audioCover(sound), png);

  sound.audioTags = AudioTags{.coverPath = "/m/c"};
  MediaAttachment jpeg{.id = "s1-cover", .path = "/m/c", .mimeType = "image/jpeg"};
  jpeg.fileName = "cover.jpg";
  EXPECT_EQ(audioCover(sound), jpeg);
}

TEST(AudioCoverForUpload, PassesSmallCoversOnAndReencodesTheRest) {
  struct Case {
    const char* name;
    Bytes picture;
    std::optional<std::string> mimeType;  // none: no cover
    bool unchanged;
    ImageSize size;  // of the result
  };
  const std::vector<Case> cases{
      {"small PNG",
       fakePicture(FakeFormat::png, 1000, 1000, 300'000),
       "image/png",
       true,
       {1000, 1000}},
      {"small JPEG at the side limit",
       fakePicture(FakeFormat::jpeg, 1400, 10),
       "image/jpeg",
       true,
       {1400, 10}},
      {"wide JPEG", fakePicture(FakeFormat::jpeg, 3000, 2000), "image/jpeg", false, {1400, 933}},
      {"tall PNG", fakePicture(FakeFormat::png, 1000, 3000), "image/jpeg", false, {467, 1400}},
      {"PNG over 1 MiB",
       fakePicture(FakeFormat::png, 800, 800, 1'048'577),
       "image/jpeg",
       false,
       {800, 800}},
      {"WebP", fakePicture(FakeFormat::webp, 500, 500), "image/jpeg", false, {500, 500}},
      {"undecodable", fakePicture(FakeFormat::garbage, 10, 10), std::nullopt, false, {}},
      {"zero width", fakePicture(FakeFormat::webp, 0, 10), std::nullopt, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeImageCodec codec;
    const auto cover = audioCoverForUploadSync(c.picture, codec);
    ASSERT_EQ(cover.has_value(), c.mimeType.has_value());
    if (!cover) continue;
    EXPECT_EQ(cover->mimeType, *c.mimeType);
    if (c.unchanged) {
      EXPECT_EQ(cover->bytes, c.picture);
      EXPECT_EQ(codec.decodes, 0) << "a cover that fits is only read to its header";
    } else {
      EXPECT_LT(cover->bytes.size(), kUploadCoverMaxBytes);
    }
    const auto parsed = FakeImageCodec::parse(cover->bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ((ImageSize{parsed->width, parsed->height}), c.size);
  }
}

TEST(AudioCoverForUpload, AFailingHeaderReadMeansReencoding) {
  FakeImageCodec codec;
  codec.headerThrows = true;
  const auto cover = audioCoverForUploadSync(fakePicture(FakeFormat::png, 100, 100), codec);
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->mimeType, "image/jpeg");
  EXPECT_EQ(codec.decodes, 1);
}

TEST(AudioThumbnailJpeg, OrientsScalesDropsAlphaAndStepsDownInQuality) {
  FakeImageCodec codec;
  // Stored 3000 × 2000 but turned by EXIF: the picture is upright 2000 × 3000.
  const auto thumb = audioThumbnailJpegSync(fakePicture(FakeFormat::png, 3000, 2000, 0, 4, 6),
                                            kThumbnailMaxSide, kThumbnailMaxBytes, codec);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(codec.scaledTo, (ImageSize{213, 320}));
  EXPECT_EQ(codec.alphaDrops, 1);
  EXPECT_EQ(FakeImageCodec::parse(*thumb)->channels, 3);
  EXPECT_EQ(codec.qualitiesTried, std::vector<int>{88});

  // Encoded size is width × height × quality / 1000: 100 × 100 gives 880, 760, 640, 520, 400.
  struct Case {
    std::size_t maxBytes;
    std::vector<int> tried;
    bool found;
  };
  const std::vector<Case> cases{
      {881, {88}, true},
      {880, {88, 76}, true},
      {641, {88, 76, 64}, true},
      {401, {88, 76, 64, 52, 40}, true},
      {400, {88, 76, 64, 52, 40}, false},
  };
  for (const auto& c : cases) {
    FakeImageCodec small;
    const auto jpeg =
        audioThumbnailJpegSync(fakePicture(FakeFormat::jpeg, 100, 100), 320, c.maxBytes, small);
    EXPECT_EQ(jpeg.has_value(), c.found) << c.maxBytes;
    EXPECT_EQ(small.qualitiesTried, c.tried) << c.maxBytes;
    EXPECT_FALSE(small.scaledTo) << "a picture within the side limit is not scaled";
    if (jpeg) {
      EXPECT_LT(jpeg->size(), c.maxBytes);
    }
  }
}

TEST(AudioThumbnailJpeg, AnyFailureGivesNone) {
  struct ThrowingCodec : FakeImageCodec {
    std::optional<Bytes> encodeJpeg(const Image&, int) const override {
      throw std::runtime_error("encoder broke");
    }
  };
  ThrowingCodec throwing;
  EXPECT_EQ(audioThumbnailJpegSync(fakePicture(FakeFormat::jpeg, 10, 10), 320, 204'800, throwing),
            std::nullopt);
  FakeImageCodec codec;
  EXPECT_EQ(audioThumbnailJpegSync(Bytes{}, 320, 204'800, codec), std::nullopt);
  EXPECT_EQ(audioThumbnailJpegSync(fakePicture(FakeFormat::jpeg, 10, 10), 0, 204'800, codec),
            std::nullopt);
}

TEST(CoverPreparer, AppliesTheUploadRulesThroughTheCodec) {
  auto codec = std::make_shared<FakeImageCodec>();
  const CoverPreparer prepare = coverPreparerFor(codec);
  ASSERT_TRUE(prepare);
  const auto cover = prepare(fakePicture(FakeFormat::jpeg, 3000, 2000));
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->mimeType, "image/jpeg");
  EXPECT_EQ(codec->scaledTo, (ImageSize{1400, 933}));
  EXPECT_FALSE(coverPreparerFor(nullptr));
}

}  // namespace
}  // namespace tolvara
