// The designed card's text blocks: the words each shows, the style, the direction estimate,
// automatic fitting and line cuts, groups stacked by anchor and clamped into the frame,
// editor placement in free bands, what drawnWords reports, and the painted waveform.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "media/card_text_layout.h"
#include "support/card_designs.h"

namespace tolvara {
namespace {

const QSizeF kSquare(1080, 1080);

using testing_support::blockOf;
using testing_support::withBlocks;

CardDesignPainter painterOf(const CardDesign& design, CardTexts texts = {}) {
  CardDesignPainterInput input;
  input.design = design;
  input.texts = std::move(texts);
  return CardDesignPainter(input);
}

const QString kManyWords = QString("many words that keep on going and going ").repeated(30);

TEST(CardTextLayoutTest, WordsOfEachRole) {
  CardTextBlock custom = blockOf(CardBlockRole::custom);
  custom.text = "  own words ";
  CardTextBlock loud = blockOf(CardBlockRole::title);
  loud.uppercase = true;
  const CardTextBlock signature = blockOf(CardBlockRole::signature);
  const CardTextBlock artist = blockOf(CardBlockRole::artist);
  const CardDesignPainter plain = painterOf({}, {{CardBlockRole::title, "Night Drive"}});
  EXPECT_EQ(plain.wordsOf(custom), "own words");
  EXPECT_EQ(plain.wordsOf(loud), "NIGHT DRIVE");
  EXPECT_EQ(plain.wordsOf(signature), "TOLVARA");
  EXPECT_EQ(plain.wordsOf(artist), "");
  EXPECT_EQ(painterOf({}, {{CardBlockRole::signature, "Made by Ana"}}).wordsOf(signature),
            "Made by Ana");
  // An empty signature entry hides the signature block.
  const CardDesign withSignature = withBlocks({signature});
  EXPECT_EQ(painterOf(withSignature).placedBlocks(kSquare).size(), 1U);
  EXPECT_TRUE(
      painterOf(withSignature, {{CardBlockRole::signature, ""}}).placedBlocks(kSquare).empty());
}

TEST(CardTextLayoutTest, StyleWeightsFontsAndSpacing) {
  CardTextBlock block = blockOf(CardBlockRole::postText);
  for (const auto& [weight, drawn] :
       {std::pair{650, 600}, std::pair{50, 100}, std::pair{1000, 900}, std::pair{100, 100}}) {
    block.weight = weight;
    EXPECT_EQ(cardBlockStyle(block, 40, std::nullopt).weight, drawn) << weight;
  }
  block.letterSpacing = 0.1;
  block.lineHeight = 1.5;
  block.italic = true;
  block.color = 0x80102030;
  const PictureTextStyle style = cardBlockStyle(block, 40, std::nullopt);
  EXPECT_DOUBLE_EQ(*style.letterSpacing, 4.0);
  EXPECT_DOUBLE_EQ(style.lineHeight, 1.5);
  EXPECT_TRUE(style.italic);
  EXPECT_EQ(style.color, QColor(0x10, 0x20, 0x30, 0x80));
  EXPECT_EQ(style.families.front(), "Inter");
  EXPECT_EQ(style.families.back(), "Inter");
  EXPECT_TRUE(style.families.contains("Noto Color Emoji"));
  // "Each network's own" font follows the network.
  block.font = TextCardFont::platform;
  EXPECT_EQ(cardBlockStyle(block, 40, std::string("tiktok")).families.front(), "TikTok Sans");
  EXPECT_EQ(cardBlockStyle(block, 40, std::string("instagram")).families.front(), "Instagram Sans");
  EXPECT_EQ(cardBlockStyle(block, 40, std::string("mastodon")).families.front(), "Inter");
}

TEST(CardTextLayoutTest, DirectionEstimate) {
  struct Case {
    const char* words;
    Qt::LayoutDirection direction;
  };
  const Case cases[] = {
      {"שלום עולם טוב and more", Qt::RightToLeft},           // three of five
      {"مرحبا one two three four", Qt::LeftToRight},         // one of five
      {"مرحبا سلام one two three", Qt::LeftToRight},         // two of five is not above 0.4
      {"שלום http://example.org 123 abc", Qt::RightToLeft},  // link and digits not counted
      {"123 456", Qt::LeftToRight},
      {"", Qt::LeftToRight},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cardWordsDirection(QString::fromUtf8(c.words)), c.direction) << c.words;
}

TEST(CardTextLayoutTest, AutoFitShrinksToItsFloorThenCutsLines) {
  struct Case {
    double size;
    double floorSize;  // card lengths
  };
  for (const Case& c : {Case{30, 12}, Case{120, 40}, Case{300, 100}}) {
    CardTextBlock words = blockOf(CardBlockRole::postText);
    words.size = c.size;
    words.autoFit = true;
    words.maxHeight = 0.2;
    const auto placed =
        painterOf(withBlocks({words}), {{CardBlockRole::postText, kManyWords.repeated(4)}})
            .placedBlocks(kSquare);
    ASSERT_EQ(placed.size(), 1U);
    EXPECT_DOUBLE_EQ(placed[0].size, c.floorSize) << c.size;
    // Still too tall: cut to whole lines within the limit (920 × 0.2).
    EXPECT_EQ(placed[0].lines, static_cast<int>(920 * 0.2 / (c.floorSize * 1.25)));
    EXPECT_TRUE(placed[0].exceeded);
    EXPECT_LE(placed[0].box.height(), 920 * 0.2 + 0.5);
  }
  // Short words keep their size; the own line limit is never exceeded by the cut.
  CardTextBlock words = blockOf(CardBlockRole::postText);
  words.size = 64;
  words.maxLines = 2;
  words.maxHeight = 0.5;
  const auto limited =
      painterOf(withBlocks({words}), {{CardBlockRole::postText, kManyWords}}).placedBlocks(kSquare);
  EXPECT_EQ(limited[0].lines, 2);
  EXPECT_DOUBLE_EQ(limited[0].size, 64);
  const auto drawn =
      painterOf(withBlocks({words}), {{CardBlockRole::postText, kManyWords}}).drawnWords(kSquare);
  ASSERT_TRUE(drawn.has_value());
  EXPECT_TRUE(drawn->clipped);
  EXPECT_DOUBLE_EQ(drawn->size, 64);
  EXPECT_FALSE(drawn->wordsDropped);
  EXPECT_FALSE(drawn->handleDropped);
}

TEST(CardTextLayoutTest, GroupsStackByAnchorAndShareTheHeight) {
  // A title that does not fit and a fitting text in the same group: the text's limit is its
  // share of the frame minus the title and its gap.
  CardTextBlock title = blockOf(CardBlockRole::title, CardAnchor::topLeft);
  title.size = 100;
  title.gapBefore = 30;
  CardTextBlock words = blockOf(CardBlockRole::postText, CardAnchor::topLeft);
  words.autoFit = true;
  words.maxHeight = 0.5;
  words.gapBefore = 40;
  CardTextBlock empty = blockOf(CardBlockRole::artist, CardAnchor::topLeft);  // no words
  CardTextBlock handle = blockOf(CardBlockRole::handle, CardAnchor::bottomRight);
  handle.size = 40;
  handle.width = 0.5;
  const CardTexts texts{{CardBlockRole::title, "Title"},
                        {CardBlockRole::postText, kManyWords},
                        {CardBlockRole::handle, "@ana"}};
  const auto placed =
      painterOf(withBlocks({title, empty, words, handle}), texts).placedBlocks(kSquare);
  ASSERT_EQ(placed.size(), 3U);
  EXPECT_EQ(placed[0].index, 0);
  EXPECT_EQ(placed[1].index, 2);
  EXPECT_EQ(placed[2].index, 3);
  EXPECT_EQ(placed[0].box.topLeft(), QPointF(80, 80));
  // The empty block adds nothing: the words follow the title by their own gap.
  EXPECT_NEAR(placed[1].box.top(), 80 + placed[0].box.height() + 40, 1e-9);
  EXPECT_LE(placed[1].box.height(), 920 * 0.5 - placed[0].box.height() - 30 + 0.5);
  // A group at the bottom right ends at the frame's bottom and right edges.
  EXPECT_NEAR(placed[2].box.bottom(), 1000, 1e-9);
  EXPECT_NEAR(placed[2].box.right(), 1000, 1e-9);

  // The text's limit never goes below 8 % of the frame.
  title.size = 320;
  const auto squeezed =
      painterOf(withBlocks({title, words}),
                {{CardBlockRole::title, "A B C D E F G H"}, {CardBlockRole::postText, kManyWords}})
          .placedBlocks(kSquare);
  EXPECT_GT(squeezed[1].box.height(), 0.0);
  EXPECT_LE(squeezed[1].box.height(), 0.08 * 920 + 0.5);
  EXPECT_GE(squeezed[1].lines, 1);
}

TEST(CardTextLayoutTest, OffsetsMoveOneBlockAndAreClampedIntoTheFrame) {
  CardTextBlock first = blockOf(CardBlockRole::title, CardAnchor::topLeft);
  first.size = 40;
  first.offsetX = 2;   // far past the right edge
  first.offsetY = -1;  // above the top
  first.width = 0.5;
  CardTextBlock second = blockOf(CardBlockRole::artist, CardAnchor::topLeft);
  second.size = 40;
  const auto placed = painterOf(withBlocks({first, second}),
                                {{CardBlockRole::title, "One"}, {CardBlockRole::artist, "Two"}})
                          .placedBlocks(kSquare);
  ASSERT_EQ(placed.size(), 2U);
  EXPECT_NEAR(placed[0].box.left(), 1000 - placed[0].box.width(), 1e-9);
  EXPECT_NEAR(placed[0].box.top(), 80, 1e-9);
  // The second block is stacked from the first one's unshifted place.
  EXPECT_NEAR(placed[1].box.top(), 80 + placed[0].box.height() + 20, 1e-9);
  EXPECT_NEAR(placed[1].box.left(), 80, 1e-9);
}

// A design whose visible cover fills the middle of the frame, with the words placed by the
// editor at `anchor`.
CardDesign editorDesign(CardAnchor anchor) {
  CardDesign design;
  design.cover.visible = true;
  design.cover.size = 0.3;
  design.cover.anchor = CardAnchor::center;
  design.cover.offsetY = 0.1;  // the band above is taller than the band below
  CardTextBlock words = blockOf(CardBlockRole::postText, anchor);
  words.size = 40;
  design.blocks = {words};
  design.placeWords = true;
  return design;
}

TEST(CardTextLayoutTest, EditorPlacedWordsTakeAFreeBand) {
  CardDesignPainterInput input;
  input.texts = {{CardBlockRole::postText, "Short words"}};
  input.coverShown = true;
  // The cover spans 276 … 1 … its square: 920 × 0.3 = 276 tall, centred 92 lower.
  const double coverTop = 80 + (920 - 276) / 2.0 + 92;
  const double coverBottom = coverTop + 276;
  struct Case {
    CardAnchor anchor;
    double top;  // of the words' box, or its bottom for the bottom row
    bool bottom;
  };
  for (const Case& c :
       {Case{CardAnchor::topCenter, 80, false}, Case{CardAnchor::bottomCenter, 1000, true}}) {
    input.design = editorDesign(c.anchor);
    const auto placed = CardDesignPainter(input).placedBlocks(kSquare);
    ASSERT_EQ(placed.size(), 1U);
    if (c.bottom) {
      EXPECT_NEAR(placed[0].box.bottom(), c.top, 1e-9);
      EXPECT_GE(placed[0].box.top(), coverBottom + 24 - 1e-9);
    } else {
      EXPECT_NEAR(placed[0].box.top(), c.top, 1e-9);
      EXPECT_LE(placed[0].box.bottom(), coverTop - 24 + 1e-9);
    }
  }
  // The middle row takes the tallest band (above the cover) and centres the words in it.
  input.design = editorDesign(CardAnchor::center);
  const auto middle = CardDesignPainter(input).placedBlocks(kSquare);
  ASSERT_EQ(middle.size(), 1U);
  EXPECT_NEAR(middle[0].box.center().y(), (80 + coverTop - 24) / 2, 1e-9);
  // Without the cover shown, the whole frame is free.
  input.coverShown = false;
  EXPECT_NEAR(CardDesignPainter(input).placedBlocks(kSquare)[0].box.center().y(), 540, 1e-9);

  // Words that cannot fit any band are dropped and reported; the floor of fitting is 28.
  input.coverShown = true;
  input.design = editorDesign(CardAnchor::topCenter);
  input.design.cover.size = 1;
  input.design.cover.offsetY = 0;
  input.design.blocks[0].size = 120;
  input.design.blocks[0].autoFit = true;
  input.texts = {{CardBlockRole::postText, kManyWords}};
  const auto dropped = CardDesignPainter(input).drawnWords(kSquare);
  ASSERT_TRUE(dropped.has_value());
  EXPECT_TRUE(dropped->wordsDropped);
  EXPECT_DOUBLE_EQ(dropped->size, 0);
  EXPECT_TRUE(CardDesignPainter(input).placedBlocks(kSquare).empty());
  // With room for a few lines they fit down to 28 card lengths, not a third of 120.
  input.design.cover.size = 0.3;
  input.design.cover.offsetY = 0.1;
  const auto fitted = CardDesignPainter(input).placedBlocks(kSquare);
  ASSERT_EQ(fitted.size(), 1U);
  EXPECT_DOUBLE_EQ(fitted[0].size, 28);
}

TEST(CardTextLayoutTest, EditorPlacedHandleAndDrawnWordsFlags) {
  CardDesignPainterInput input;
  CardTextBlock handle = blockOf(CardBlockRole::handle, CardAnchor::bottomLeft);
  handle.size = 40;
  CardTextBlock words = blockOf(CardBlockRole::postText, CardAnchor::topLeft);
  words.size = 50;
  input.design.blocks = {words, handle};
  input.texts = {{CardBlockRole::postText, "Hello"}, {CardBlockRole::handle, "@ana"}};
  // Both flags off: nothing is editor-placed, nothing dropped.
  auto drawn = CardDesignPainter(input).drawnWords(kSquare);
  ASSERT_TRUE(drawn.has_value());
  EXPECT_EQ(*drawn, (CardDrawnWords{false, false, false, 50}));
  // The handle placed by the editor at the bottom of the free frame.
  input.design.placeHandle = true;
  auto placed = CardDesignPainter(input).placedBlocks(kSquare);
  ASSERT_EQ(placed.size(), 2U);
  EXPECT_EQ(placed[1].index, 1);
  EXPECT_NEAR(placed[1].box.bottom(), 1000, 1e-9);
  // A waveform filling the frame leaves no band: the handle is dropped.
  input.design.waveform.visible = true;
  input.design.waveform.height = 1;
  input.waveform = std::vector<double>{0.5, 1.0};
  drawn = CardDesignPainter(input).drawnWords(kSquare);
  EXPECT_TRUE(drawn->handleDropped);
  EXPECT_FALSE(drawn->wordsDropped);
  // No visible post text: nothing to report.
  input.design.blocks[0].visible = false;
  EXPECT_FALSE(CardDesignPainter(input).drawnWords(kSquare).has_value());
}

// Rows of `image` holding a pixel of at least `alpha`, and the count of such pixels.
std::pair<std::pair<int, int>, int> inkOf(const QImage& image, int alpha) {
  int first = -1;
  int last = -1;
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) < alpha) continue;
      if (first < 0) first = y;
      last = y;
      ++count;
    }
  }
  return {{first, last}, count};
}

QImage paintedBlock(const CardTextBlock& block) {
  QImage canvas(540, 540, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painterOf(withBlocks({block}), {{CardBlockRole::title, "HOLD"}}).paint(painter, {540, 540});
  return canvas;
}

TEST(CardTextLayoutTest, OutlineAndShadowDrawAroundTheLetters) {
  CardTextBlock block = blockOf(CardBlockRole::title);
  block.size = 160;
  const auto plain = inkOf(paintedBlock(block), 128);
  ASSERT_GT(plain.second, 0);
  // A black outline 8 card lengths wide: letters grow by half the stroke on every side.
  CardTextBlock outlined = block;
  outlined.outlineWidth = 8;
  const auto stroked = inkOf(paintedBlock(outlined), 128);
  EXPECT_GT(stroked.second, plain.second * 1.2);
  EXPECT_LT(stroked.first.first, plain.first.first);
  EXPECT_GT(stroked.first.second, plain.first.second);
  // A shadow 40 card lengths lower shows below the letters' last row.
  CardTextBlock shadowed = block;
  shadowed.shadowOffsetY = 40;
  shadowed.shadowBlur = 4;
  shadowed.shadowColor = 0xFF000000;
  const auto shade = inkOf(paintedBlock(shadowed), 64);
  EXPECT_GT(shade.first.second, plain.first.second + 12);
}

TEST(CardTextLayoutTest, PaintsBarsOfTheWaveformInItsRectangle) {
  CardDesignPainterInput input;
  input.design.margin = 0;
  input.design.waveform.visible = true;
  input.design.waveform.style = CardWaveformStyle::bars;
  input.design.waveform.bars = 8;
  input.design.waveform.thickness = 40;
  input.design.waveform.height = 0.5;
  input.design.waveform.color = 0xFFFF0000;
  input.waveform = std::vector<double>{1, 0, 0.5, 0, 1, 0, 0.5, 0};
  QImage canvas(1080, 1080, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    CardDesignPainter(input).paint(painter, kSquare);
  }
  // Bar i is centred at 135 × (i + 0.5); the rectangle is the bottom half.
  EXPECT_EQ(canvas.pixelColor(67, 560).red(), 255);   // full bar reaches near the top
  EXPECT_EQ(canvas.pixelColor(67, 530).alpha(), 0);   // above the rectangle
  EXPECT_EQ(canvas.pixelColor(337, 900).red(), 255);  // half bar
  EXPECT_EQ(canvas.pixelColor(337, 700).alpha(), 0);
  EXPECT_EQ(canvas.pixelColor(202, 1070).red(), 255);  // a silent bar keeps its minimum
  EXPECT_EQ(canvas.pixelColor(202, 1000).alpha(), 0);
  // Hidden layer or no levels: nothing.
  input.waveform = std::vector<double>{};
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    CardDesignPainter(input).paint(painter, kSquare);
  }
  EXPECT_EQ(canvas.pixelColor(67, 900).alpha(), 0);
}

}  // namespace
}  // namespace tolvara
