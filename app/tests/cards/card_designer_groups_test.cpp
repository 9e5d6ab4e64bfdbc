// The card designer's control groups driven as a user would: chips, switches, sliders, colour
// swatches, the anchor grid and the block list, each checked against the design the edits leave.
// The designer is stood in for by a context over a local design that rebuilds the column when
// asked. Screenshots of every group, light and dark, in a 420-wide column.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "model/media_attachment.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "support/screen_checks.h"
#include "support/screen_workspace.h"
#include "support/screenshots.h"
#include "support/wait_until.h"
#include "ui/cards/card_anchor_grid.h"
#include "ui/cards/card_designer_blocks.h"
#include "ui/cards/card_designer_context.h"
#include "ui/cards/card_designer_rows.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/color_swatch_field.h"
#include "widgets/layout_clearing.h"
#include "widgets/selection_marks.h"
#include "widgets/switch_field.h"

namespace tolvara {
namespace {

using Group = void (*)(CardDesignerContext&, const CardDesign&, QVBoxLayout*);

CardTextBlock groupsBlock(CardBlockRole role, std::string text = {}) {
  CardTextBlock block;
  block.role = role;
  block.text = std::move(text);
  return block;
}

CardDesign groupsDesign(CardKind kind = CardKind::text, std::vector<CardTextBlock> blocks = {}) {
  CardDesign design;
  design.kind = kind;
  design.blocks = std::move(blocks);
  return design;
}

// A column of one group over a design held here, as the designer holds it.
class GroupsFixture {
 public:
  GroupsFixture(Group group, std::optional<CardDesign> start, CardKind kind = CardKind::text,
                CardDesignerScope scope = CardDesignerScope::post)
      : workspace_(WorkspaceMode::demo, 420, 900),
        design(std::move(start)),
        context{.services = *workspace_.services,
                .kind = kind,
                .scope = scope,
                .current = {},
                .edit = {},
                .apply = {},
                .block = {},
                .setBlock = {},
                .layoutElement = {},
                .setLayoutElement = {},
                .frame = {},
                .frameNetwork = {},
                .frameSize = {},
                .pickFont = {},
                .rebuild = {}},
        group_(group) {
    context.current = [this]() -> const std::optional<CardDesign>& { return design; };
    context.edit = [this](const std::function<CardDesign(CardDesign)>& change) {
      ++edits;
      if (design) design = change(*design);
    };
    context.apply = [this](std::optional<CardDesign> next) {
      ++applies;
      design = std::move(next);
    };
    context.block = [this] { return block; };
    context.setBlock = [this](int b) { block = b; };
    context.layoutElement = [this] { return element; };
    context.setLayoutElement = [this](int e) { element = e; };
    context.frame = [] { return CardDesignerFrame::portrait; };
    context.frameNetwork = [] { return std::string("instagram"); };
    context.frameSize = [] { return QSize(1080, 1350); };
    context.rebuild = [this] { build(); };
    page = new QWidget;
    page->setObjectName(QStringLiteral("groups-page"));
    column = new QVBoxLayout(page);
    column->setContentsMargins(12, 0, 24, 16);
    column->setSpacing(0);
    build();
    workspace_.show(page);
  }

  void build() {
    ++rebuilds;
    clearLayout(column);
    if (design) group_(context, *design, column);
    column->addStretch(1);
  }

  // Also deletes the rows a rebuild replaced, so finding by name sees only what is shown.
  void settle() { workspace_.settle(); }

  template <typename T = QWidget>
  T* find(const QString& name) {
    settle();
    return page->findChild<T*>(name);
  }
  template <typename T>
  std::vector<T*> all() {
    settle();
    std::vector<T*> out;
    for (T* w : page->findChildren<T*>())
      if (w->isVisibleTo(page)) out.push_back(w);
    return out;
  }
  CardSliderRow* slider(const QString& label, int nth = 0) {
    for (CardSliderRow* row : all<CardSliderRow>())
      if (row->accessibleName() == label && nth-- == 0) return row;
    return nullptr;
  }
  ColorSwatchField* colour(const QString& label, int nth = 0) {
    for (ColorSwatchField* field : all<ColorSwatchField>())
      if (field->accessibleName() == label && nth-- == 0) return field;
    return nullptr;
  }
  std::vector<QString> sliderLabels() {
    std::vector<QString> labels;
    for (CardSliderRow* row : all<CardSliderRow>()) labels.push_back(row->accessibleName());
    return labels;
  }
  bool shows(const QString& text) {
    for (QLabel* label : all<QLabel>())
      if (label->text() == text) return true;
    return false;
  }
  void click(const QString& name) {
    QWidget* widget = find(name);
    ASSERT_NE(widget, nullptr) << name.toStdString();
    ASSERT_TRUE(widget->isVisibleTo(page)) << name.toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {},
                      QPoint(widget->width() / 2, widget->height() / 2));
    settle();
  }
  void pickSwatch(ColorSwatchField* field, quint32 argb) {
    ASSERT_NE(field, nullptr);
    for (ColorSwatch* swatch : field->swatches())
      if (swatch->argb() == argb) QTest::mouseClick(swatch, Qt::LeftButton);
    settle();
  }
  void typeHex(ColorSwatchField* field, const QString& digits) {
    ASSERT_NE(field, nullptr);
    field->hexField()->selectAll();
    QTest::keyClicks(field->hexField(), digits);
    settle();
  }
  const CardDesign& now() const { return *design; }

 private:
  testing_support::ScreenWorkspace workspace_;

 public:
  std::optional<CardDesign> design;
  int block = 0;
  int element = -1;
  int edits = 0;
  int applies = 0;
  int rebuilds = 0;
  CardDesignerContext context;
  QWidget* page = nullptr;
  QVBoxLayout* column = nullptr;

 private:
  Group group_;
};

// --- Background ---------------------------------------------------------------------------------

TEST(CardDesignerBackground, SwitchingTheFillChangesOnlyItsKindAndShowsTheStoredStops) {
  CardDesign start = groupsDesign();
  start.background.color = 0xFF112233;
  start.background.colors = {0xFFFF3B30, 0xFF0A84FF};
  GroupsFixture f(addBackgroundControls, start);
  ASSERT_NE(f.colour("Colour"), nullptr);
  EXPECT_EQ(f.colour("Colour")->value(), 0xFF112233u);

  f.click("card-fill-linear");
  CardDesign expected = start;
  expected.background.kind = CardFillKind::linear;
  EXPECT_EQ(f.now(), expected);
  ASSERT_NE(f.colour("Colour 1"), nullptr);
  EXPECT_EQ(f.colour("Colour 1")->value(), 0xFFFF3B30u);
  EXPECT_EQ(f.colour("Colour 2")->value(), 0xFF0A84FF);
  EXPECT_EQ(f.colour("Colour 3"), nullptr);
  EXPECT_NE(f.find<QSlider>("card-gradient-angle"), nullptr);
  EXPECT_EQ(f.slider("Centre across"), nullptr);

  f.click("card-fill-radial");
  EXPECT_EQ(f.find<QSlider>("card-gradient-angle"), nullptr);
  for (const char* label : {"Centre across", "Centre down", "Radius"})
    EXPECT_NE(f.slider(label), nullptr) << label;
  f.slider("Radius")->moveTo(1.234);
  EXPECT_DOUBLE_EQ(f.now().background.radius, 1.23);
  f.slider("Centre down")->moveTo(0.3);
  EXPECT_DOUBLE_EQ(f.now().background.centerY, 0.3);
}

TEST(CardDesignerBackground, ThreeColoursAddsBlackAndForgetsTheOldThirdWhenTurnedOff) {
  CardDesign start = groupsDesign();
  start.background.kind = CardFillKind::linear;
  start.background.colors = {0xFFFF3B30, 0xFF0A84FF};
  GroupsFixture f(addBackgroundControls, start);
  f.click("card-gradient-three");
  EXPECT_EQ(f.now().background.colors,
            (std::vector<std::uint32_t>{0xFFFF3B30, 0xFF0A84FF, 0xFF000000}));
  f.pickSwatch(f.colour("Colour 3"), 0xFF34C759);
  EXPECT_EQ(f.now().background.colors[2], 0xFF34C759u);
  f.click("card-gradient-three");
  EXPECT_EQ(f.now().background.colors, (std::vector<std::uint32_t>{0xFFFF3B30, 0xFF0A84FF}));
  EXPECT_EQ(f.colour("Colour 3"), nullptr);
  f.click("card-gradient-three");
  EXPECT_EQ(f.now().background.colors[2], 0xFF000000u);
  // A second stop changed by its hex digits leaves the others alone.
  f.typeHex(f.colour("Colour 2"), "ABCDEF");
  EXPECT_EQ(f.now().background.colors,
            (std::vector<std::uint32_t>{0xFFFF3B30, 0xFFABCDEF, 0xFF000000}));
}

TEST(CardDesignerBackground, SlidersStoreTheirRoundedValues) {
  CardDesign start = groupsDesign();
  start.background.kind = CardFillKind::linear;
  GroupsFixture f(addBackgroundControls, start);
  auto* angle = f.find<QSlider>("card-gradient-angle");
  ASSERT_NE(angle, nullptr);
  angle->setFocus();
  QTest::keyClick(angle, Qt::Key_End);
  EXPECT_DOUBLE_EQ(f.now().background.angle, 360);
  QTest::keyClick(angle, Qt::Key_Left);
  EXPECT_DOUBLE_EQ(f.now().background.angle, 359);
  EXPECT_EQ(f.slider("Angle")->valueLabel()->text(), QStringLiteral("359°"));
  f.slider("Grain")->moveTo(0.456);
  EXPECT_DOUBLE_EQ(f.now().background.grain, 0.46);
  EXPECT_EQ(f.slider("Grain")->valueLabel()->text(), QStringLiteral("46%"));
  f.slider("Vignette")->moveTo(2.0);  // past the end: clamped
  EXPECT_DOUBLE_EQ(f.now().background.vignette, 1.0);
  EXPECT_NE(f.find<QSlider>("card-vignette"), nullptr);
  // A wheel turned over a slider scrolls the column; it never edits the design.
  auto* grain = f.find<QSlider>("card-grain");
  ASSERT_NE(grain, nullptr);
  const CardDesign before = f.now();
  const QPointF at(grain->width() / 2.0, grain->height() / 2.0);
  QWheelEvent wheel(at, grain->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(grain, &wheel);
  EXPECT_EQ(f.now(), before);
}

TEST(CardDesignerBackground, PatternRowsFollowThePattern) {
  struct Case {
    const char* chip;
    std::vector<QString> sliders;  // after Fill's and before Finish's
  };
  const std::vector<Case> cases = {
      {"card-pattern-none", {}},
      {"card-pattern-stripes", {"Opacity", "Spacing", "Thickness", "Angle"}},
      {"card-pattern-dots", {"Opacity", "Spacing", "Dot size"}},
      {"card-pattern-grid", {"Opacity", "Spacing", "Thickness"}},
  };
  GroupsFixture f(addBackgroundControls, groupsDesign());
  for (const Case& c : cases) {
    f.click(c.chip);
    std::vector<QString> expected = c.sliders;
    expected.push_back("Grain");
    expected.push_back("Vignette");
    EXPECT_EQ(f.sliderLabels(), expected) << c.chip;
    EXPECT_EQ(f.colour("Pattern") != nullptr, !c.sliders.empty()) << c.chip;
  }
  EXPECT_EQ(f.now().background.pattern, CardPattern::grid);
  f.slider("Spacing")->moveTo(100.6);
  EXPECT_DOUBLE_EQ(f.now().background.patternScale, 101);
}

TEST(CardDesignerBackground, PatternColourAndOpacityEachKeepTheOther) {
  CardDesign start = groupsDesign();
  start.background.pattern = CardPattern::dots;
  start.background.patternColor = 0x33FFFFFF;
  GroupsFixture f(addBackgroundControls, start);
  // The row shows the colour made opaque.
  EXPECT_EQ(f.colour("Pattern")->value(), 0xFFFFFFFFu);
  EXPECT_EQ(f.slider("Opacity")->valueLabel()->text(), QStringLiteral("20%"));
  f.pickSwatch(f.colour("Pattern"), 0xFFFF3B30);
  EXPECT_EQ(f.now().background.patternColor, 0x33FF3B30u);
  f.slider("Opacity")->moveTo(0.5);
  EXPECT_EQ(f.now().background.patternColor, 0x80FF3B30u);
  f.pickSwatch(f.colour("Pattern"), 0xFF0A84FF);
  EXPECT_EQ(f.now().background.patternColor, 0x800A84FFu);
}

TEST(CardDesignerBackground, PhotoFillRowsByKindAndScope) {
  CardDesign start = groupsDesign();
  start.background.kind = CardFillKind::image;
  {
    GroupsFixture f(addBackgroundControls, start);
    EXPECT_TRUE(
        f.shows("The card's background photo, with its placement, colours, blur, "
                "dimming, tint and gradient."));
    // No photo sheet to open: no button that would do nothing.
    EXPECT_EQ(f.find("card-designer-photo"), nullptr);
    int opened = 0;
    f.context.openPhotoSheet = [&](QWidget*) { ++opened; };
    f.build();
    f.click("card-designer-photo");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(f.sliderLabels(), (std::vector<QString>{"Grain", "Vignette"}));
    EXPECT_NE(f.colour("Colour"), nullptr);
  }
  {
    GroupsFixture f(addBackgroundControls, start, CardKind::text, CardDesignerScope::defaults);
    f.context.openPhotoSheet = [](QWidget*) {};
    f.build();
    EXPECT_TRUE(
        f.shows("Each post's card background photo. Without one, the card is the colour "
                "below."));
    EXPECT_EQ(f.find("card-designer-photo"), nullptr);
  }
  {
    CardDesign audio = start;
    audio.kind = CardKind::audio;
    GroupsFixture f(addBackgroundControls, audio, CardKind::audio);
    EXPECT_EQ(f.sliderLabels(), (std::vector<QString>{"Blur", "Dimming", "Zoom", "Across", "Down",
                                                      "Grain", "Vignette"}));
    f.slider("Zoom")->moveTo(2.37);
    EXPECT_DOUBLE_EQ(f.now().background.photoZoom, 2.4);
    EXPECT_EQ(f.slider("Zoom")->valueLabel()->text(), QStringLiteral("2.4×"));
    f.slider("Blur")->moveTo(12.4);
    EXPECT_DOUBLE_EQ(f.now().background.photoBlur, 12);
    f.slider("Across")->moveTo(-0.25);
    EXPECT_DOUBLE_EQ(f.now().background.photoOffsetX, -0.25);
    f.slider("Dimming")->moveTo(0.9);
    EXPECT_DOUBLE_EQ(f.now().background.photoDimming, 0.8);
  }
}

// --- Cover --------------------------------------------------------------------------------------

TEST(CardDesignerCover, SwitchShowsTheRowsAndCornersBelongToTheRoundedShape) {
  GroupsFixture f(addCoverControls, groupsDesign());
  EXPECT_TRUE(f.sliderLabels().empty());
  auto* visible = f.find<TlSwitchField>("card-cover-visible");
  ASSERT_NE(visible, nullptr);
  EXPECT_EQ(visible->text(), QStringLiteral("Show the photo as a framed picture"));
  f.click("card-cover-visible");
  EXPECT_TRUE(f.now().cover.visible);
  EXPECT_EQ(f.sliderLabels(), (std::vector<QString>{"Size", "Corners", "Rotation", "Width",
                                                    "Strength", "Softness", "Drop"}));
  f.click("card-cover-shape-vinyl");
  EXPECT_EQ(f.now().cover.shape, CardCoverShape::vinyl);
  EXPECT_EQ(f.slider("Corners"), nullptr);
  f.find<QSlider>("card-cover-rotation")->setValue(0);  // the left end
  EXPECT_DOUBLE_EQ(f.now().cover.rotation, -180);
  f.slider("Rotation")->moveTo(44.6);
  EXPECT_DOUBLE_EQ(f.now().cover.rotation, 45);
  EXPECT_EQ(f.slider("Rotation")->valueLabel()->text(), QStringLiteral("45°"));
  f.slider("Size")->moveTo(0.555);
  EXPECT_DOUBLE_EQ(f.now().cover.size, 0.56);
  f.slider("Drop")->moveTo(-30);
  EXPECT_DOUBLE_EQ(f.now().cover.shadowOffsetY, -30);
  f.typeHex(f.colour("Colour"), "7D00FF");
  EXPECT_EQ(f.now().cover.borderColor, 0xFF7D00FFu);
  f.click("card-cover-visible");
  EXPECT_FALSE(f.now().cover.visible);
  EXPECT_TRUE(f.sliderLabels().empty());
}

TEST(CardDesignerCover, AudioCardsTalkOfCoverArt) {
  GroupsFixture f(addCoverControls, groupsDesign(CardKind::audio), CardKind::audio);
  auto* visible = f.find<TlSwitchField>("card-cover-visible");
  ASSERT_NE(visible, nullptr);
  EXPECT_EQ(visible->text(), QStringLiteral("Show the cover art"));
  EXPECT_EQ(visible->subtitleWidget()->text(),
            QStringLiteral("The track's cover art, else the post's photo. A record shows even "
                           "without one."));
}

// --- Waveform -----------------------------------------------------------------------------------

TEST(CardDesignerWaveform, ColourRowJoinsColourAndOpacity) {
  CardDesign start = groupsDesign();
  start.waveform.visible = true;
  start.waveform.color = 0xFFFFFF00;
  start.waveform.opacity = 0.5;
  GroupsFixture f(addWaveformControls, start);
  EXPECT_EQ(f.colour("Colour")->value(), 0xFFFFFF00u);
  EXPECT_EQ(f.slider("Opacity")->valueLabel()->text(), QStringLiteral("50%"));
  f.pickSwatch(f.colour("Colour"), 0xFFFF2D55);
  EXPECT_EQ(f.now().waveform.color, 0xFFFF2D55u);  // stored opaque
  EXPECT_DOUBLE_EQ(f.now().waveform.opacity, 0.5);
  f.slider("Opacity")->moveTo(0.3);
  EXPECT_EQ(f.now().waveform.color, 0xFFFF2D55u);
  EXPECT_DOUBLE_EQ(f.now().waveform.opacity, 0.3);
  f.find<QSlider>("card-waveform-bars")->setValue(100);  // 8 + 100
  EXPECT_EQ(f.now().waveform.bars, 108);
  EXPECT_EQ(f.slider("Bars")->valueLabel()->text(), QStringLiteral("108"));
  f.click("card-waveform-style-dots");
  EXPECT_EQ(f.now().waveform.style, CardWaveformStyle::dots);
  f.slider("Height")->moveTo(0.01);
  EXPECT_DOUBLE_EQ(f.now().waveform.height, 0.03);
  f.click("card-waveform-visible");
  EXPECT_FALSE(f.now().waveform.visible);
  EXPECT_TRUE(f.sliderLabels().empty());
}

TEST(CardDesignerWaveform, SubtitleSaysWhatTheWaveIsShapedBy) {
  struct Case {
    CardKind kind;
    CardDesignerScope scope;
    const char* subtitle;
  };
  const std::vector<Case> cases = {
      {CardKind::text, CardDesignerScope::post, "A decorative wave, shaped by your words."},
      {CardKind::audio, CardDesignerScope::defaults,
       "Measured from WAV and AIFF files; a decorative wave for other formats."},
      // The demo post has no sound attached.
      {CardKind::audio, CardDesignerScope::post,
       "Measured from WAV and AIFF files; a decorative wave for other formats."},
  };
  for (const Case& c : cases) {
    GroupsFixture f(addWaveformControls, groupsDesign(c.kind), c.kind, c.scope);
    auto* visible = f.find<TlSwitchField>("card-waveform-visible");
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->subtitleWidget()->text(), QString::fromUtf8(c.subtitle));
  }
}

TEST(CardDesignerWaveform, ThePostsSoundSaysWhetherItIsMeasured) {
  struct Case {
    const char* mimeType;
    std::optional<std::string> fileName;
    const char* subtitle;
  };
  const std::vector<Case> cases = {
      {"audio/wav", "Take 3.wav", "Measured from Take 3.wav."},
      {"audio/aiff", std::nullopt, "Measured from the sound file."},
      {"audio/mpeg", "Night Drive.mp3",
       "Decorative: TOLVARA measures WAV and AIFF files, and draws a wave shaped by this file for "
       "other formats."},
  };
  for (const Case& c : cases) {
    GroupsFixture f(addWaveformControls, groupsDesign(CardKind::audio), CardKind::audio);
    MediaAttachment sound;
    sound.id = "sound";
    sound.path = "/nowhere/sound";
    sound.mimeType = c.mimeType;
    sound.fileName = c.fileName;
    f.context.services.composer()->notifier()->addMedia({sound});
    f.build();
    auto* visible = f.find<TlSwitchField>("card-waveform-visible");
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->subtitleWidget()->text(), QString::fromUtf8(c.subtitle)) << c.mimeType;
  }
}

// --- Text ---------------------------------------------------------------------------------------

TEST(CardDesignerBlocks, NamesNumberSharedRolesAndCutLongWords) {
  using R = CardBlockRole;
  const std::string words24 = "abcdefghijklmnopqrstuvwx";
  const std::string words16 = "abcdefghijklmnop";
  // Sixteen characters, one of them a family emoji made of seven code points.
  const std::string emoji16 =
      "abcdefghijklmn\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80"
      "\x8D\xF0\x9F\x91\xA7o";
  const CardDesign design = groupsDesign(
      CardKind::text, {groupsBlock(R::postText), groupsBlock(R::handle), groupsBlock(R::postText),
                       groupsBlock(R::custom, "  " + words24), groupsBlock(R::custom, words16),
                       groupsBlock(R::custom, "   "), groupsBlock(R::custom, emoji16)});
  const std::vector<QString> expected = {
      "Post text 1",
      "@handle",
      "Post text 2",
      QString::fromStdString(words24.substr(0, 15)) + QStringLiteral("…"),
      QString::fromStdString(words16),
      // Blank words: named by the role, numbered among the four custom blocks.
      "Your own words 3",
      QString::fromStdString(emoji16),
  };
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(cardBlockName(design, i), expected[i]) << i;
}

TEST(CardDesignerBlocks, WeightsGoToTheNearestHundredTheLighterOnATie) {
  const std::vector<std::pair<double, int>> cases = {{100, 100}, {149, 100}, {150, 100}, {151, 200},
                                                     {650, 600}, {651, 700}, {900, 900}, {40, 100}};
  for (const auto& [value, weight] : cases) EXPECT_EQ(nearestCardWeight(value), weight) << value;
}

TEST(CardDesignerText, WithoutBlocksOnlyTheLabelAndAdd) {
  GroupsFixture f(addTextControls, groupsDesign());
  EXPECT_NE(f.find("card-block-add"), nullptr);
  EXPECT_EQ(f.find("card-block-visible"), nullptr);
  EXPECT_TRUE(f.sliderLabels().empty());
}

TEST(CardDesignerText, AddedBlocksTakeTheLastBlocksPlaceAndColour) {
  GroupsFixture f(addTextControls, groupsDesign());
  auto* menu = f.find<QMenu>("card-block-add-menu");
  ASSERT_NE(menu, nullptr);
  QStringList offered;
  for (QAction* action : menu->actions()) offered << action->text();
  EXPECT_EQ(offered, (QStringList{"Post text", "@handle", "TOLVARA signature", "Your own words"}));
  f.find<QAction>("card-block-add-custom")->trigger();
  ASSERT_EQ(f.now().blocks.size(), 1u);
  const CardTextBlock first = f.now().blocks[0];
  EXPECT_EQ(first.role, CardBlockRole::custom);
  EXPECT_EQ(first.text, "Your words");
  EXPECT_EQ(first.anchor, CardAnchor::bottomLeft);
  EXPECT_EQ(first.color, 0xFFFFFFFFu);
  EXPECT_DOUBLE_EQ(first.size, 40);
  EXPECT_FALSE(first.autoFit);
  EXPECT_EQ(f.block, 0);
  EXPECT_EQ(f.applies, 1);  // one step

  f.design->blocks[0].anchor = CardAnchor::topRight;
  f.design->blocks[0].color = 0xFFFF3B30;
  f.build();
  f.find<QAction>("card-block-add-postText")->trigger();
  ASSERT_EQ(f.now().blocks.size(), 2u);
  const CardTextBlock& second = f.now().blocks[1];
  EXPECT_EQ(second.anchor, CardAnchor::topRight);
  EXPECT_EQ(second.color, 0xFFFF3B30u);
  EXPECT_TRUE(second.text.empty());
  EXPECT_DOUBLE_EQ(second.size, 80);
  EXPECT_TRUE(second.autoFit);
  EXPECT_EQ(second.weight, 600);
  EXPECT_DOUBLE_EQ(second.lineHeight, 1.25);
  EXPECT_EQ(second.shadowColor, 0x99000000u);
  EXPECT_DOUBLE_EQ(second.gapBefore, 20);
  EXPECT_EQ(f.block, 1);
  auto* chip = f.find<OptionPill>("card-block-1");
  ASSERT_NE(chip, nullptr);
  EXPECT_TRUE(chip->selected());
  EXPECT_EQ(chip->text(), QStringLiteral("Post text"));
}

TEST(CardDesignerText, AudioCardsOfferTheirOwnRolesAndAddStopsAtTheStoredLimit) {
  GroupsFixture f(
      addTextControls,
      groupsDesign(CardKind::audio, std::vector<CardTextBlock>(kMaxCardBlocks - 1,
                                                               groupsBlock(CardBlockRole::title))),
      CardKind::audio);
  QStringList offered;
  for (QAction* action : f.find<QMenu>("card-block-add-menu")->actions()) offered << action->text();
  EXPECT_EQ(offered, (QStringList{"Title", "Artist", "Album and year", "@handle",
                                  "TOLVARA signature", "Your own words"}));
  EXPECT_TRUE(f.find("card-block-add")->isEnabled());
  f.find<QAction>("card-block-add-artist")->trigger();
  ASSERT_EQ(f.now().blocks.size(), kMaxCardBlocks);
  // A block past the limit would be dropped when the design is read again.
  EXPECT_FALSE(f.find("card-block-add")->isEnabled());
  f.find<QAction>("card-block-add-artist")->trigger();
  EXPECT_EQ(f.now().blocks.size(), kMaxCardBlocks);
}

TEST(CardDesignerText, EarlierLaterAndRemoveKeepTheSelectionOnTheBlock) {
  using R = CardBlockRole;
  GroupsFixture f(addTextControls,
                  groupsDesign(CardKind::text, {groupsBlock(R::postText), groupsBlock(R::handle),
                                                groupsBlock(R::signature)}));
  const auto roles = [&f] {
    std::vector<R> out;
    for (const auto& b : f.now().blocks) out.push_back(b.role);
    return out;
  };
  EXPECT_FALSE(f.find("card-block-earlier")->isEnabled());
  EXPECT_TRUE(f.find("card-block-later")->isEnabled());
  f.click("card-block-later");
  EXPECT_EQ(roles(), (std::vector<R>{R::handle, R::postText, R::signature}));
  EXPECT_EQ(f.block, 1);
  f.click("card-block-2");
  EXPECT_EQ(f.block, 2);
  EXPECT_FALSE(f.find("card-block-later")->isEnabled());
  f.click("card-block-earlier");
  EXPECT_EQ(roles(), (std::vector<R>{R::handle, R::signature, R::postText}));
  EXPECT_EQ(f.block, 1);
  f.click("card-block-0");
  f.click("card-block-remove");
  EXPECT_EQ(roles(), (std::vector<R>{R::signature, R::postText}));
  EXPECT_EQ(f.block, 0);
  EXPECT_TRUE(f.find<OptionPill>("card-block-0")->selected());
  f.click("card-block-1");
  f.click("card-block-remove");
  EXPECT_EQ(roles(), (std::vector<R>{R::signature}));
  EXPECT_EQ(f.block, 0);
  f.click("card-block-remove");
  EXPECT_TRUE(f.now().blocks.empty());
  EXPECT_EQ(f.find("card-block-visible"), nullptr);
}

TEST(CardDesignerText, AStaleSelectionIsClampedToTheLastBlock) {
  GroupsFixture f(addTextControls,
                  groupsDesign(CardKind::text, {groupsBlock(CardBlockRole::postText),
                                                groupsBlock(CardBlockRole::handle)}));
  f.block = 7;
  f.build();
  EXPECT_TRUE(f.find<OptionPill>("card-block-1")->selected());
  f.find<QSlider>("card-block-size")->setValue(100 - 12);
  EXPECT_DOUBLE_EQ(f.now().blocks[1].size, 100);
  EXPECT_DOUBLE_EQ(f.now().blocks[0].size, 64);
}

TEST(CardDesignerText, StyleRowsEditTheSelectedBlock) {
  GroupsFixture f(addTextControls,
                  groupsDesign(CardKind::text, {groupsBlock(CardBlockRole::postText),
                                                groupsBlock(CardBlockRole::handle)}));
  f.click("card-block-1");
  f.find<QSlider>("card-block-weight")->setValue(650 - 100);
  EXPECT_EQ(f.now().blocks[1].weight, 600);
  EXPECT_EQ(f.slider("Weight")->valueLabel()->text(), QStringLiteral("600"));
  f.click("card-block-italic");
  f.click("card-block-uppercase");
  EXPECT_TRUE(f.now().blocks[1].italic);
  EXPECT_TRUE(f.now().blocks[1].uppercase);
  f.click("card-block-italic");
  EXPECT_FALSE(f.now().blocks[1].italic);
  EXPECT_FALSE(f.find<OptionPill>("card-block-italic")->selected());
  f.click("card-block-alignment-distributed");
  EXPECT_EQ(f.now().blocks[1].alignment, TextCardAlignment::distributed);
  EXPECT_TRUE(f.find<OptionPill>("card-block-alignment-distributed")->selected());
  EXPECT_EQ(f.find("card-block-alignment-justify")->toolTip(),
            QStringLiteral("Lines fill the width, except the last one"));
  f.slider("Letter spacing")->moveTo(-0.057);
  EXPECT_DOUBLE_EQ(f.now().blocks[1].letterSpacing, -0.06);
  EXPECT_EQ(f.slider("Letter spacing")->valueLabel()->text(), QStringLiteral("-6"));
  f.slider("Line height")->moveTo(1.5);
  EXPECT_EQ(f.slider("Line height")->valueLabel()->text(), QStringLiteral("1.50"));
  f.slider("Most lines")->moveTo(0);
  EXPECT_EQ(f.slider("Most lines")->valueLabel()->text(), QStringLiteral("Any"));
  f.slider("Most lines")->moveTo(3);
  EXPECT_EQ(f.now().blocks[1].maxLines, 3);
  f.slider("Most height")->moveTo(0.01);
  EXPECT_DOUBLE_EQ(f.now().blocks[1].maxHeight, 0.05);
  f.find<QSlider>("card-block-outline")->setValue(6);
  EXPECT_DOUBLE_EQ(f.now().blocks[1].outlineWidth, 6);
  f.pickSwatch(f.colour("Colour"), 0xFFFFFF00);
  EXPECT_EQ(f.now().blocks[1].outlineColor, 0xFFFFFF00u);
  f.slider("Opacity", 1)->moveTo(1);  // the shadow's
  EXPECT_EQ(f.now().blocks[1].shadowColor, 0xFF000000u);
  f.pickSwatch(f.colour("Words"), 0xFF7D00FF);
  EXPECT_EQ(f.now().blocks[1].color, 0xFF7D00FFu);
  f.click("card-block-autofit");
  EXPECT_TRUE(f.now().blocks[1].autoFit);
  f.click("card-block-visible");
  EXPECT_FALSE(f.now().blocks[1].visible);
  // The first block was never touched.
  EXPECT_EQ(f.now().blocks[0], groupsBlock(CardBlockRole::postText));
}

TEST(CardDesignerText, WordsFieldEditsTheCustomBlockAndNamesItsChip) {
  GroupsFixture f(addTextControls,
                  groupsDesign(CardKind::text, {groupsBlock(CardBlockRole::postText),
                                                groupsBlock(CardBlockRole::custom, "Hi")}));
  EXPECT_EQ(f.find("card-block-words-0"), nullptr);
  f.click("card-block-1");
  ASSERT_NE(f.find("card-block-words-1"), nullptr);
  auto* field = f.find<QPlainTextEdit>("card-block-text-1");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->textCursor().position(), 2);
  field->setFocus();
  QTest::keyClicks(field, " there");
  EXPECT_EQ(f.now().blocks[1].text, "Hi there");
  EXPECT_EQ(f.find<OptionPill>("card-block-1")->text(), QStringLiteral("Hi there"));
  // The field is typed in, not rebuilt under the cursor.
  EXPECT_EQ(f.find<QPlainTextEdit>("card-block-text-1"), field);
  EXPECT_TRUE(field->hasFocus());
}

TEST(CardDesignerText, FontButtonAsksThePickerAndABuiltInFontClearsTheCustomOne) {
  CardTextBlock block = groupsBlock(CardBlockRole::postText);
  block.customFont = CaptionFontReference{"Nowhere Sans", std::nullopt, std::nullopt, std::nullopt};
  GroupsFixture f(addTextControls, groupsDesign(CardKind::text, {block}));
  std::vector<std::string> offered;
  f.context.missingFontButton = [&offered](QWidget* parent, const CaptionFontReference& font) {
    offered.push_back(font.family);
    auto* button = new QPushButton(QStringLiteral("Download"), parent);
    button->setObjectName(QStringLiteral("font-download"));
    return button;
  };
  f.build();
  EXPECT_EQ(offered, std::vector<std::string>{"Nowhere Sans"});
  // Without a font list there is no button to press.
  EXPECT_EQ(f.find("card-block-font"), nullptr);
  // The warning waits for the check, then says what is drawn instead.
  auto* missing = f.find("card-block-font-missing");
  ASSERT_NE(missing, nullptr);
  ASSERT_TRUE(testing_support::waitUntil([&] { return missing->isVisibleTo(f.page); }, 30000));
  EXPECT_TRUE(f.shows("Nowhere Sans is not on this device, so TOLVARA (Inter) is drawn instead."));
  EXPECT_TRUE(f.find("font-download")->isVisibleTo(f.page));

  std::optional<CardTextBlock> asked;
  f.context.pickFont =
      [&](QWidget*, const CardTextBlock& b,
          std::function<void(TextCardFont, std::optional<CaptionFontReference>)> chosen) {
        asked = b;
        chosen(TextCardFont::timesNewRoman, std::nullopt);
      };
  f.build();
  auto* button = f.find<QPushButton>("card-block-font");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Nowhere Sans"));
  f.click("card-block-font");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->customFont->family, "Nowhere Sans");
  EXPECT_EQ(f.now().blocks[0].font, TextCardFont::timesNewRoman);
  EXPECT_FALSE(f.now().blocks[0].customFont);
  EXPECT_EQ(f.find("card-block-font-missing"), nullptr);
  EXPECT_NE(f.find<QPushButton>("card-block-font")->text(), QStringLiteral("Nowhere Sans"));

  f.context.pickFont =
      [](QWidget*, const CardTextBlock&,
         std::function<void(TextCardFont, std::optional<CaptionFontReference>)> chosen) {
        chosen(TextCardFont::arial, CaptionFontReference{"Inter", {}, {}, {}});
      };
  f.click("card-block-font");
  EXPECT_EQ(f.now().blocks[0].customFont->family, "Inter");
  // The built-in font stays what it was under the custom one.
  EXPECT_EQ(f.now().blocks[0].font, TextCardFont::timesNewRoman);
}

// --- Layout -------------------------------------------------------------------------------------

TEST(CardDesignerLayout, ElementsAreTheShownLayersThenTheBlocks) {
  CardDesign start = groupsDesign();
  start.cover.visible = true;
  start.waveform.visible = true;
  GroupsFixture f(addLayoutControls, start);
  EXPECT_NE(f.find("card-layout-element--2"), nullptr);
  EXPECT_NE(f.find("card-layout-element--1"), nullptr);
  EXPECT_EQ(f.find("card-layout-element-0"), nullptr);
  EXPECT_EQ(f.find<OptionPill>("card-layout-element--2")->text(), QStringLiteral("Photo"));
  // The designer starts on the waveform.
  EXPECT_TRUE(f.find<OptionPill>("card-layout-element--1")->selected());
  EXPECT_NE(f.find("card-layout-width"), nullptr);
  // The cover has no width.
  f.click("card-layout-element--2");
  EXPECT_EQ(f.element, -2);
  EXPECT_EQ(f.find("card-layout-width"), nullptr);
  f.click("card-layout-element--1");
  EXPECT_EQ(f.element, -1);
  ASSERT_NE(f.find("card-layout-width"), nullptr);
  f.slider("Width")->moveTo(0.05);
  EXPECT_DOUBLE_EQ(f.now().waveform.width, 0.1);
  // Hiding the placed waveform moves Layout to the first remaining element.
  f.design->waveform.visible = false;
  f.build();
  EXPECT_TRUE(f.find<OptionPill>("card-layout-element--2")->selected());
  EXPECT_EQ(f.find("card-layout-element--1"), nullptr);
}

TEST(CardDesignerLayout, AnchorAndOffsetsMoveOnlyThePlacedElement) {
  CardDesign start = groupsDesign(
      CardKind::audio, {groupsBlock(CardBlockRole::title), groupsBlock(CardBlockRole::artist)});
  start.cover.visible = true;
  GroupsFixture f(addLayoutControls, start, CardKind::audio);
  EXPECT_EQ(f.find<OptionPill>("card-layout-element--2")->text(), QStringLiteral("Cover"));
  f.click("card-anchor-bottomRight");
  EXPECT_EQ(f.now().cover.anchor, CardAnchor::bottomRight);
  f.find<QSlider>("card-layout-x")->setValue(150);  // -1 + 1.5
  EXPECT_DOUBLE_EQ(f.now().cover.offsetX, 0.5);
  EXPECT_EQ(f.now().cover.anchor, CardAnchor::bottomRight);

  f.click("card-layout-element-1");
  EXPECT_EQ(f.element, 1);
  EXPECT_TRUE(f.find<CardAnchorCell>("card-anchor-center")->isChecked());
  EXPECT_TRUE(f.shows("Blocks at the same spot stack in their order. Change it in Text."));
  f.click("card-anchor-topLeft");
  f.slider("Down")->moveTo(-0.333);
  f.slider("Width")->moveTo(0.1);
  const CardTextBlock& artist = f.now().blocks[1];
  EXPECT_EQ(artist.anchor, CardAnchor::topLeft);
  EXPECT_DOUBLE_EQ(artist.offsetY, -0.33);
  EXPECT_DOUBLE_EQ(artist.width, 0.2);
  EXPECT_EQ(f.now().blocks[0], groupsBlock(CardBlockRole::title));
  EXPECT_DOUBLE_EQ(f.now().cover.offsetY, 0);
  // Audio cards have no pictures to keep clear of.
  EXPECT_EQ(f.find("card-place-clear"), nullptr);
}

TEST(CardDesignerLayout, KeepingClearSetsOnlyTheFlagsOfBlocksThatExist) {
  struct Case {
    std::vector<CardBlockRole> roles;
    bool words;
    bool handle;
  };
  using R = CardBlockRole;
  const std::vector<Case> cases = {
      {{R::postText}, true, false},
      {{R::handle, R::custom}, false, true},
      {{R::postText, R::handle}, true, true},
      {{R::custom}, false, false},
  };
  for (const Case& c : cases) {
    std::vector<CardTextBlock> blocks;
    for (R role : c.roles) blocks.push_back(groupsBlock(role));
    GroupsFixture f(addLayoutControls, groupsDesign(CardKind::text, blocks));
    f.click("card-place-clear");
    EXPECT_EQ(f.now().placeWords, c.words);
    EXPECT_EQ(f.now().placeHandle, c.handle);
    EXPECT_EQ(f.find<TlSwitchField>("card-place-clear")->value(), c.words || c.handle);
    f.click("card-place-clear");
    EXPECT_FALSE(f.now().placeWords);
    EXPECT_FALSE(f.now().placeHandle);
  }
}

TEST(CardDesignerLayout, MarginIsAWholeNumber) {
  GroupsFixture f(addLayoutControls, groupsDesign());
  EXPECT_EQ(f.find("card-layout-element--2"), nullptr);  // nothing to place
  f.slider("Margin")->moveTo(120.4);
  EXPECT_DOUBLE_EQ(f.now().margin, 120);
}

// --- The classic card ---------------------------------------------------------------------------

TEST(CardDesignerGroups, RowsLeftOverFromADesignNeverTurnTheClassicCardIntoOne) {
  const CardDesign start = groupsDesign(
      CardKind::text, {groupsBlock(CardBlockRole::postText), groupsBlock(CardBlockRole::handle)});
  GroupsFixture f(addTextControls, start);
  // The user went back to the classic card; the rows still on screen are pressed.
  f.design.reset();
  f.find<QSlider>("card-block-size")->setValue(50);
  f.click("card-block-later");
  f.click("card-block-remove");
  f.find<QAction>("card-block-add-custom")->trigger();
  EXPECT_FALSE(f.design);
  EXPECT_EQ(f.applies, 0);
}

// --- Pictures -----------------------------------------------------------------------------------

TEST(CardDesignerGroups, Screenshots) {
  CardDesign design = groupsDesign(
      CardKind::text, {groupsBlock(CardBlockRole::postText), groupsBlock(CardBlockRole::handle),
                       groupsBlock(CardBlockRole::custom, "Out now on every platform")});
  design.background.kind = CardFillKind::linear;
  design.background.pattern = CardPattern::stripes;
  design.cover.visible = true;
  design.waveform.visible = true;
  struct Shot {
    const char* name;
    Group group;
    int block;
  };
  const std::vector<Shot> shots = {
      {"card-designer-background", addBackgroundControls, 0},
      {"card-designer-cover", addCoverControls, 0},
      {"card-designer-waveform", addWaveformControls, 0},
      {"card-designer-text", addTextControls, 2},
      {"card-designer-layout", addLayoutControls, 0},
  };
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    for (const Shot& shot : shots) {
      GroupsFixture f(shot.group, design);
      f.block = shot.block;
      f.context.pickFont =
          [](QWidget*, const CardTextBlock&,
             std::function<void(TextCardFont, std::optional<CaptionFontReference>)>) {};
      f.build();
      f.settle();
      f.page->setAutoFillBackground(true);
      // The swatches and chips wrap, so the height follows the width.
      f.page->resize(420, f.page->hasHeightForWidth() ? f.page->heightForWidth(420)
                                                      : f.page->sizeHint().height());
      f.settle();
      const QImage picture = f.page->grab().toImage();
      testing_support::saveScreenshot(picture, shot.name, {dark, 420, 1.0});
      testing_support::expectThemeBrightness(picture, dark);
      testing_support::expectNothingPastTheRightEdge(f.page);
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara
