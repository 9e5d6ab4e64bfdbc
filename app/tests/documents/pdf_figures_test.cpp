// Which page regions become figures, how large they render, and their fingerprints.
#include "documents/pdf_figures.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

constexpr double pageWidth = 600;
constexpr double pageHeight = 800;

std::vector<double> charactersIn(const PdfBox& box, int count) {
  std::vector<double> characters;
  for (int i = 0; i < count; ++i) {
    const double x = box.left + 1 + (i % 50) * 2;
    const double y = box.top + 1 + (i / 50) * 5;
    characters.insert(characters.end(), {65, x, y, x + 1.5, y + 4, 4, 400, 0});
  }
  return characters;
}

TEST(PdfFigureCandidates, KeepsPicturesOfUsefulSizeAndTheirAltText) {
  struct Case {
    std::string name;
    PdfBox box;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"a photo", {100, 100, 300, 250}, true},
      {"narrower than 20 points", {100, 100, 119, 400}, false},
      {"lower than 20 points", {100, 100, 400, 119}, false},
      {"below 0.4 % of the page", {100, 100, 140, 140}, false},
      {"a page background", {0, 0, 600, 800}, false},
      {"reaching off the page, clamped", {-500, -500, 300, 300}, true},
  };
  for (const Case& c : cases) {
    const auto candidates =
        pdfFigureCandidates({{c.box, 4}}, {}, pageWidth, pageHeight, {}, {{4, "A boat"}});
    ASSERT_EQ(candidates.size(), c.kept ? 1u : 0u) << c.name;
    if (c.kept) {
      EXPECT_TRUE(candidates[0].raster);
      EXPECT_EQ(candidates[0].alt, "A boat");
      EXPECT_GE(candidates[0].box.left, 0);
      EXPECT_GE(candidates[0].box.top, 0);
    }
  }
  EXPECT_EQ(pdfFigureCandidates({{{100, 100, 300, 250}, -1}}, {}, pageWidth, pageHeight, {},
                                {{-1, "no id"}})[0]
                .alt,
            std::nullopt);
}

TEST(PdfFigureCandidates, AChartOfTouchingDrawingsIsAFigureAndASingleRuleIsNot) {
  const std::vector<PdfBox> chart = {
      {100, 300, 130, 400}, {140, 260, 170, 400}, {180, 330, 210, 400}, {90, 400, 220, 400}};
  const auto candidates = pdfFigureCandidates({}, chart, pageWidth, pageHeight, {}, {});
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_FALSE(candidates[0].raster);
  EXPECT_EQ(candidates[0].box, (PdfBox{90, 260, 220, 400}));

  EXPECT_TRUE(
      pdfFigureCandidates({}, {{50, 400, 550, 401}}, pageWidth, pageHeight, {}, {}).empty());
  // Three parts too small to be a chart (under 60 x 40 points).
  EXPECT_TRUE(pdfFigureCandidates({}, {{10, 10, 20, 20}, {22, 10, 30, 20}, {32, 10, 40, 20}},
                                  pageWidth, pageHeight, {}, {})
                  .empty());
  // Parts more than 4 points apart do not cluster.
  EXPECT_TRUE(
      pdfFigureCandidates({}, {{100, 100, 150, 200}, {155, 100, 200, 200}, {205, 100, 250, 200}},
                          pageWidth, pageHeight, {}, {})
          .empty());
}

TEST(PdfFigureCandidates, MergesAPictureWithTheDrawingOverIt) {
  const std::vector<PdfBox> frame = {{95, 95, 305, 100}, {95, 95, 100, 255}, {300, 95, 305, 255}};
  const auto candidates = pdfFigureCandidates({{{100, 100, 300, 250}, 1}}, frame, pageWidth,
                                              pageHeight, {}, {{1, "Framed"}});
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_TRUE(candidates[0].raster);
  EXPECT_EQ(candidates[0].alt, "Framed");
  EXPECT_EQ(candidates[0].box, (PdfBox{95, 95, 305, 255}));
}

TEST(PdfFigureCandidates, AFramedBoxOfTextIsNotAFigure) {
  const PdfBox box{100, 100, 400, 300};
  const std::vector<PdfBox> frame = {
      {100, 100, 400, 101}, {100, 100, 101, 300}, {399, 100, 400, 300}, {100, 299, 400, 300}};
  EXPECT_TRUE(
      pdfFigureCandidates({}, frame, pageWidth, pageHeight, charactersIn(box, 151), {}).empty());
  EXPECT_EQ(
      pdfFigureCandidates({}, frame, pageWidth, pageHeight, charactersIn(box, 150), {}).size(), 1u);
}

TEST(PdfFigureCandidates, OrdersFiguresByTopThenLeft) {
  const auto candidates = pdfFigureCandidates(
      {{{300, 400, 500, 500}, -1}, {{50, 400, 250, 500}, -1}, {{50, 50, 250, 150}, -1}}, {},
      pageWidth, pageHeight, {}, {});
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0].box.top, 50);
  EXPECT_EQ(candidates[1].box.left, 50);
  EXPECT_EQ(candidates[2].box.left, 300);
}

TEST(PdfFigureCandidates, LargestImageShareCountsUnclampedPictures) {
  EXPECT_DOUBLE_EQ(pdfLargestImageShare({}, pageWidth, pageHeight), 0);
  EXPECT_NEAR(
      pdfLargestImageShare({{{0, 0, 600, 790}, -1}, {{0, 0, 10, 10}, -1}}, pageWidth, pageHeight),
      0.9875, 1e-9);
  EXPECT_DOUBLE_EQ(pdfLargestImageShare({{{10, 10, 5, 5}, -1}}, pageWidth, pageHeight), 0);
}

TEST(PdfRenderSize, LongerSideIsAtMost2000Pixels) {
  struct Case {
    PdfBox box;
    int width;
    int height;
  };
  const std::vector<Case> cases = {
      {{0, 0, 300, 200}, 600, 400},      // two pixels a point at most
      {{0, 0, 1500, 1000}, 2000, 1334},  // the longer side 2000 pixels
      {{10, 10, 6010, 110}, 3000, 50},   // half a pixel a point at least
      {{0, 0, 0.2, 0.2}, 1, 1},
  };
  for (const Case& c : cases) {
    const auto size = pdfRenderSize(c.box);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
  }
  EXPECT_FALSE(pdfRenderSize({0, 0, 0, 100}));
  EXPECT_FALSE(pdfRenderSize({0, 0, 1e9, 100}));  // would not fit in memory
}

TEST(PdfFigureFingerprint, EqualForEqualLookingRendersOnly) {
  const auto fingerprint = [](int width, int height, unsigned char shade) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width * height * 3), shade);
    return pdfFigureFingerprint(rgb.data(), width, height, width * 3);
  };
  // Colours are compared in steps of 8.
  EXPECT_EQ(fingerprint(40, 30, 200), fingerprint(40, 30, 207));
  EXPECT_NE(fingerprint(40, 30, 200), fingerprint(40, 30, 208));
  // The size counts in steps of 4 pixels.
  EXPECT_NE(fingerprint(40, 30, 200), fingerprint(44, 30, 200));
  // FNV-1a of (0, 0, 0, 0, 0): a 1 x 1 black pixel.
  std::uint32_t expected = 2166136261u;
  for (int i = 0; i < 5; ++i) expected *= 16777619u;
  EXPECT_EQ(fingerprint(1, 1, 0), expected);
  // Large renders sample about 4096 pixels: a change off the sampled grid goes unseen.
  std::vector<unsigned char> rgb(2000 * 1000 * 3, 255);
  const std::uint32_t before = pdfFigureFingerprint(rgb.data(), 2000, 1000, 6000);
  rgb[3] = 0;  // pixel 1 of row 0; the step is 488 pixels
  EXPECT_EQ(pdfFigureFingerprint(rgb.data(), 2000, 1000, 6000), before);
  rgb[488 * 3] = 0;
  EXPECT_NE(pdfFigureFingerprint(rgb.data(), 2000, 1000, 6000), before);
}

}  // namespace
}  // namespace tolvara
