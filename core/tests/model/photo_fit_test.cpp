#include "model/photo_fit.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

using P = FitProblem;
using Mode = PhotoFitMode;

MediaAttachment photo(std::optional<std::int64_t> width, std::optional<std::int64_t> height,
                      std::string mime = "image/jpeg", std::int64_t bytes = 1000) {
  MediaAttachment a;
  a.id = "m1";
  a.path = "media/m1.jpg";
  a.mimeType = std::move(mime);
  a.sizeBytes = bytes;
  a.width = width;
  a.height = height;
  a.altText = "A cat";
  a.fileName = "cat.jpg";
  return a;
}

// The shot-sharing art site: 4:3 only, three types, 8 MiB, 800 x 600 or 400 x 300.
PhotoFit artSite() {
  PhotoFit fit;
  fit.minAspect = 4.0 / 3.0;
  fit.maxAspect = 4.0 / 3.0;
  fit.mimeTypes = std::set<std::string>{"image/png", "image/jpeg", "image/gif"};
  fit.maxBytes = 8388608;
  fit.exactSizes = std::vector<PixelSize>{{800, 600}, {400, 300}};
  fit.label = "Dribbble";
  return fit;
}

PhotoFit portrait() {
  PhotoFit fit;
  fit.minAspect = 0.8;
  fit.maxAspect = 1.91;
  return fit;
}

TEST(PhotoFit, OnlyStillPicturesOrIncludedGifsHaveProblems) {
  auto fit = portrait();
  fit.mimeTypes = std::set<std::string>{"image/jpeg"};
  fit.maxBytes = 10;
  for (const char* mime : {"video/mp4", "audio/mpeg", "image/gif"}) {
    const auto media = photo(100, 1000, mime, 1'000'000);
    EXPECT_TRUE(fit.problemsOf(media).empty()) << mime;
    EXPECT_EQ(fit.describe(media, Mode::pad), "") << mime;
  }
  fit.includeGifs = true;
  const auto gif = photo(1000, 1000, "image/gif", 5);
  EXPECT_TRUE(fit.fits(gif));
  EXPECT_FALSE(PhotoFit::canFit(gif));
  EXPECT_EQ(fit.problemsOf(gif), std::vector<P>{P::fileType});
  EXPECT_EQ(fit.describe(gif, Mode::pad), "made a still JPEG");
  EXPECT_EQ(fit.fittedMimeType(gif), "image/jpeg");
}

TEST(PhotoFit, ProblemsTable) {
  auto pixels = PhotoFit{};
  pixels.maxPixels = 1000000;
  auto sideSum = PhotoFit{};
  sideSum.maxSideSum = 2000;
  auto typed = portrait();
  typed.mimeTypes = std::set<std::string>{"image/jpeg"};
  typed.maxBytes = 500;
  struct Case {
    const char* name;
    PhotoFit fit;
    MediaAttachment media;
    std::vector<P> expected;
  };
  const Case cases[] = {
      {"within tolerance below min", portrait(), photo(7953, 10000), {}},
      {"just too tall", portrait(), photo(79, 100), {P::tooTall}},
      {"within tolerance above max", portrait(), photo(1914, 1000), {}},
      {"too wide", portrait(), photo(1920, 1000), {P::tooWide}},
      {"unknown size: no aspect or pixel problem",
       typed,
       photo(std::nullopt, 100, "image/png", 501),
       {P::fileType, P::fileSize}},
      {"zero height has no ratio", typed, photo(100, 0, "image/jpeg", 500), {}},
      {"mime compared as stored", typed, photo(1000, 1000, "image/JPEG", 500), {P::fileType}},
      {"size at the limit is fine", typed, photo(1000, 1000, "image/jpeg", 500), {}},
      {"exactly max pixels is too many", pixels, photo(1000, 1000), {P::pixels}},
      {"one pixel fewer is fine", pixels, photo(999, 1001), {}},
      {"side sum over", sideSum, photo(1001, 1000), {P::pixels}},
      {"side sum at limit", sideSum, photo(1000, 1000), {}},
      {"art site: only pixels", artSite(), photo(1600, 1200), {P::pixels}},
      {"art site: exact size", artSite(), photo(800, 600), {}},
      {"every problem in order",
       typed,
       photo(100, 1000, "image/webp", 501),
       {P::tooTall, P::fileType, P::fileSize}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fit.problemsOf(c.media), c.expected) << c.name;
}

TEST(PhotoFit, FittedSizeTable) {
  auto pixels = PhotoFit{};
  pixels.maxPixels = 1000000;
  auto sideSum = portrait();
  sideSum.maxSideSum = 1800;
  auto both = PhotoFit{};
  both.minAspect = 2.0;
  both.maxAspect = 1.0;  // contradictory bounds: the max target wins
  struct Case {
    const char* name;
    PhotoFit fit;
    MediaAttachment media;
    Mode mode;
    std::optional<PixelSize> expected;
  };
  const Case cases[] = {
      {"pad to 4:5", portrait(), photo(1000, 2000), Mode::pad, PixelSize{1600, 2000}},
      {"colour fill is padding", portrait(), photo(1000, 2000), Mode::color, PixelSize{1600, 2000}},
      {"crop to 4:5", portrait(), photo(1000, 2000), Mode::crop, PixelSize{1000, 1250}},
      {"off keeps the ratio", portrait(), photo(1000, 2000), Mode::off, PixelSize{1000, 2000}},
      {"pad a wide photo", portrait(), photo(3820, 1000), Mode::pad, PixelSize{3820, 2000}},
      {"crop a wide photo", portrait(), photo(3820, 1000), Mode::crop, PixelSize{1910, 1000}},
      {"pixels: 1000 x 1000 under one million", pixels, photo(1000, 1000), Mode::pad,
       PixelSize{999, 999}},
      {"side sum scales after padding", sideSum, photo(1000, 2000), Mode::pad,
       PixelSize{800, 1000}},
      {"max target wins", both, photo(1500, 1000), Mode::crop, PixelSize{1000, 1000}},
      {"art site picks the first exact size", artSite(), photo(1600, 1200), Mode::pad,
       PixelSize{800, 600}},
      {"art site keeps an accepted size", artSite(), photo(400, 300), Mode::crop,
       PixelSize{400, 300}},
      {"never below one pixel", sideSum, photo(1, 10000), Mode::off, PixelSize{1, 1799}},
      {"unknown width", portrait(), photo(std::nullopt, 100), Mode::pad, std::nullopt},
      {"zero height", portrait(), photo(100, 0), Mode::pad, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fit.fittedSize(c.media, c.mode), c.expected) << c.name;
}

TEST(PhotoFit, DescribeTable) {
  auto everything = portrait();
  everything.mimeTypes = std::set<std::string>{"image/jpeg"};
  everything.maxBytes = 100;
  everything.maxPixels = 100000;
  auto both = PhotoFit{};
  both.minAspect = 2.0;
  both.maxAspect = 1.0;
  struct Case {
    const char* name;
    PhotoFit fit;
    MediaAttachment media;
    Mode mode;
    const char* expected;
  };
  const Case cases[] = {
      {"borders", portrait(), photo(1000, 2000), Mode::pad, "given borders to 4:5"},
      {"cropped", portrait(), photo(1000, 2000), Mode::crop, "cropped to 4:5"},
      {"colour", portrait(), photo(1000, 2000), Mode::color, "given a colour fill to 4:5"},
      {"too wide names the max", portrait(), photo(3000, 1000), Mode::pad,
       "given borders to 1.91:1"},
      {"tooTall names the min even when both break", both, photo(1500, 1000), Mode::crop,
       "cropped to 2:1"},
      {"art site resize", artSite(), photo(1600, 1200), Mode::pad, "resized to 800 x 600"},
      {"all phrases in order", everything, photo(1000, 2000, "image/png", 101), Mode::pad,
       "given borders to 4:5, made a JPEG, scaled down, made smaller"},
      {"unknown size still converted and shrunk", everything,
       photo(std::nullopt, std::nullopt, "image/png", 101), Mode::pad, "made a JPEG, made smaller"},
      {"no problem", portrait(), photo(1000, 1000), Mode::pad, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fit.describe(c.media, c.mode), c.expected) << c.name;
}

TEST(PhotoFit, RatioLabels) {
  struct Case {
    double ratio;
    const char* label;
  };
  const Case cases[] = {
      {1.0, "1:1"},    {1.7777, "16:9"}, {0.8, "4:5"},     {0.5625, "9:16"},
      {1.3333, "4:3"}, {0.805, "4:5"},   {0.81, "1:1.23"}, {1.91, "1.91:1"},
      {2.5, "2.5:1"},  {3.0, "3:1"},     {0.4, "1:2.5"},   {1.125, "1.13:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(PhotoFit::ratioLabel(c.ratio), c.label) << c.ratio;
}

TEST(PhotoFit, StandInCarriesTheFittedShape) {
  auto fit = portrait();
  fit.mimeTypes = std::set<std::string>{"image/jpeg"};
  fit.maxBytes = 5000;
  auto media = photo(1000, 2000, "image/png", 9000);
  media.generated = true;
  media.durationMs = 5;
  media.fitKey = "old";
  media.audioCodec = "opus";
  media.renderParameters = Json{{"k", 1}};
  media.derivedFrom = "original";

  MediaAttachment expected;
  expected.id = "m1";
  expected.path = "media/m1.jpg";
  expected.mimeType = "image/jpeg";
  expected.sizeBytes = 5000;
  expected.width = 1000;
  expected.height = 1250;
  expected.altText = "A cat";
  expected.fileName = "cat.jpg";
  expected.generated = true;
  expected.derivedFrom = "m1";
  EXPECT_EQ(fit.standIn(media, Mode::crop), expected);

  // Unknown size keeps the attachment's own; a small file keeps its size.
  const auto unknown = fit.standIn(photo(std::nullopt, 50, "image/jpeg", 10), Mode::pad);
  EXPECT_FALSE(unknown.width);
  EXPECT_EQ(unknown.height, 50);
  EXPECT_EQ(unknown.sizeBytes, 10);
}

TEST(PhotoFit, KeyIdentifiesRuleAndMode) {
  EXPECT_EQ(artSite().keyFor(Mode::pad),
            "pad|1.3333333333333333|1.3333333333333333|image/gif,image/jpeg,image/png|8388608|||"
            "800x600,400x300");
  auto plain = PhotoFit{};
  plain.minAspect = 1.0;
  plain.maxSideSum = 4000;
  EXPECT_EQ(plain.keyFor(Mode::crop), "crop|1.0|||||4000");
  EXPECT_EQ(PhotoFit{}.keyFor(Mode::off), "off||||||");

  auto relabelled = artSite().copyWith({.label = "Other"});
  relabelled.includeGifs = true;
  EXPECT_EQ(relabelled.keyFor(Mode::color), artSite().keyFor(Mode::color));
  EXPECT_NE(artSite().keyFor(Mode::color), artSite().keyFor(Mode::crop));
  EXPECT_NE(artSite().copyWith({.maxBytes = 1}).keyFor(Mode::pad), artSite().keyFor(Mode::pad));
}

TEST(PhotoFit, FromRulesAndCopyWith) {
  MediaRules rules;
  rules.imageTypes = {"image/jpeg", "image/png"};
  rules.imageMaxBytes = 2000000;
  rules.videoMaxBytes = 5;
  auto fit = PhotoFit::fromRules(rules);
  PhotoFit expected;
  expected.mimeTypes = std::set<std::string>{"image/jpeg", "image/png"};
  expected.maxBytes = 2000000;
  EXPECT_EQ(fit, expected);
  EXPECT_FALSE(PhotoFit::fromRules(MediaRules{}).mimeTypes);
  EXPECT_FALSE(PhotoFit::fromRules(MediaRules{}).maxBytes);
  EXPECT_FALSE(PhotoFit::fromRules(MediaRules{}).includeGifs);
  rules.gifsAsVideo = true;  // a network that takes GIFs only as videos has them fitted
  EXPECT_TRUE(PhotoFit::fromRules(rules).includeGifs);

  auto narrowed = artSite().copyWith({.label = "Bluesky",
                                      .minAspect = 0.5,
                                      .maxAspect = 2.0,
                                      .maxBytes = 10,
                                      .maxPixels = 20,
                                      .maxSideSum = 30});
  EXPECT_EQ(narrowed.label, "Bluesky");
  EXPECT_EQ(narrowed.minAspect, 0.5);
  EXPECT_EQ(narrowed.maxAspect, 2.0);
  EXPECT_EQ(narrowed.maxBytes, 10);
  EXPECT_EQ(narrowed.maxPixels, 20);
  EXPECT_EQ(narrowed.maxSideSum, 30);
  EXPECT_EQ(narrowed.mimeTypes, artSite().mimeTypes);
  EXPECT_EQ(narrowed.exactSizes, artSite().exactSizes);
  EXPECT_EQ(artSite().copyWith({}), artSite());
}

}  // namespace
}  // namespace tolvara
