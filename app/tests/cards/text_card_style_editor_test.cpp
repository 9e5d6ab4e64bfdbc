// The text card style editor driven control by control: what each stores in the composer (and,
// for shape and layout, the settings), the notes it words, the fold, reset, the colour choices
// and the design mode. Screenshots to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "media/card_design_edits.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "support/card_designs.h"
#include "support/open_guide.h"
#include "support/screen_checks.h"
#include "support/screen_workspace.h"
#include "support/screenshots.h"
#include "support/wait_until.h"
#include "ui/cards/text_card_style_editor.h"
#include "ui/cards/text_card_words_fit.h"
#include "widgets/selection_marks.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ScreenWorkspace;
using testing_support::templateDesign;

// What the editor asked the colour dialog, and the answer the "user" gives.
struct ColourAsked {
  QString title;
  std::optional<QColor> current;
  std::optional<QString> defaultLabel;
  QColor initial;
};

struct StyleEditor : ScreenWorkspace {
  explicit StyleEditor(const std::function<void(TextCardStyleEditorOptions&)>& adjust = {},
                       const std::function<void(ComposerNotifier&)>& before = {})
      : ScreenWorkspace(WorkspaceMode::demo, 760, 900) {
    if (before) before(composer());
    TextCardStyleEditorOptions options;
    options.keyPrefix = QStringLiteral("style");
    options.defaultHandles = {QStringLiteral("@ada@mastodon.social"),
                              QStringLiteral("ada.bsky.social")};
    options.pickColour = [this](QWidget*, std::optional<QColor> current,
                                const std::optional<QString>& defaultLabel, QColor initial,
                                const QString& title) {
      asked.push_back({title, current, defaultLabel, initial});
      return answer;
    };
    options.measureFit = [this](WordsFitAsker&, const WordsFitAsker::Answer& answer) {
      answer(measure);
    };
    if (adjust) adjust(options);
    editor = new TextCardStyleEditor(*services, options);
    show(editor);
    settle();
  }
  ~StyleEditor() override { close(); }

  ComposerNotifier& composer() { return *services->composer()->notifier(); }
  const TextCardStyle& style() { return composer().state().textCardStyle; }
  const AppSettings& settings() { return services->settingsNotifier()->state(); }
  template <typename T = QWidget>
  T* get(const QString& suffix) {
    auto* w = find<T>(QStringLiteral("style-") + suffix);
    EXPECT_NE(w, nullptr) << suffix.toStdString();
    return w;
  }
  bool shown(const QString& suffix) {
    auto* w = find<QWidget>(QStringLiteral("style-") + suffix);
    return w && w->isVisibleTo(editor);
  }
  void click(const QString& suffix) {
    auto* b = get<QAbstractButton>(suffix);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisibleTo(editor)) << suffix.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    settle();
  }
  void slide(const QString& suffix, int position) {
    auto* s = get<QSlider>(suffix);
    ASSERT_NE(s, nullptr);
    s->setValue(position);
    settle();
  }
  void type(const QString& suffix, const QString& text) {
    auto* field = get<QLineEdit>(suffix);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    settle();
  }
  QString text(const QString& suffix) {
    auto* label = get<QLabel>(suffix);
    return label ? label->text() : QString();
  }
  void unfold() {
    if (!editor->expanded()) click("more");
  }

  TextCardStyleEditor* editor = nullptr;
  std::vector<ColourAsked> asked;
  std::optional<CardColourAnswer> answer;
  std::optional<TextCardFitMeasure> measure;
};

TEST(TextCardStyleSummary, NamesWhatTheStyleChanges) {
  const struct {
    TextCardStyle::Changes change;
    const char* summary;
  } cases[] = {
      {{}, "Shape, size, colours, line spacing, place and margins"},
      {{.textSize = 1.25, .lineSpacing = 1.5, .margin = 100},
       "words 125% · spacing 1.50 · margins 100 px"},
      {{.backgroundColor = 0xFF112233, .textPosition = TextCardTextPosition::bottom},
       "own colours · words at the bottom"},
      {{.shape = TextCardShape::wide, .layout = TextCardLayout::panel, .attribution = "- Ada"},
       "Landscape 1.91:1 · quote card · attribution"},
      {{.handleColor = 0xFFFF0000}, "handle styled"},
      {{.handlePosition = TextCardHandlePosition::topLeft}, "handle styled"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(textCardStyleSummary(TextCardStyle{}.copyWith(c.change)), c.summary) << c.summary;
}

TEST(TextCardFitWarning, FirstThatApplies) {
  const auto measure = [](bool cut, bool noWords, bool noHandle, std::optional<QString> place) {
    TextCardFitMeasure m;
    m.wanted = 96;
    m.reached = 61.6;
    m.cut = cut;
    m.noRoomForWords = noWords;
    m.noRoomForHandle = noHandle;
    m.place = std::move(place);
    m.network = QStringLiteral("Mastodon");
    return m;
  };
  const struct {
    TextCardFitMeasure m;
    std::optional<QString> warning;
  } cases[] = {
      {measure(true, true, true, QStringLiteral("Top")),
       "No room for the words on Mastodon: Top shows them, or smaller margins or a smaller "
       "handle make room"},
      {measure(false, true, false, std::nullopt),
       "No room for the words on Mastodon: smaller margins or a smaller handle make room"},
      {measure(true, false, true, std::nullopt),
       "No room for the handle on Mastodon: smaller margins or a smaller handle make room"},
      {measure(true, false, false, QStringLiteral("Bottom")),
       "Too long for this place on Mastodon: cut at 62 px. Bottom shows every word"},
      {measure(true, false, false, std::nullopt),
       "Too long for this card on Mastodon: cut at 62 px. Shorter words or smaller margins make "
       "room"},
      {measure(false, false, false, QStringLiteral("Top")), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(textCardFitWarning(c.m), c.warning);
}

TEST(TextCardStyleEditor, ClassicControlsStoreInTheComposerAtOnce) {
  StyleEditor e;
  EXPECT_FALSE(e.editor->expanded());  // the default style opens folded
  EXPECT_FALSE(e.shown("text-size"));
  e.unfold();
  ASSERT_TRUE(e.shown("text-size"));

  e.slide("handle-size", 137);  // kept to 0.05 steps
  EXPECT_DOUBLE_EQ(e.style().handleSize, 1.35);
  EXPECT_EQ(e.text("handle-size-value"), "135%");
  e.click("handle-corner-topRight");
  EXPECT_EQ(e.style().handlePosition, TextCardHandlePosition::topRight);
  EXPECT_TRUE(e.get<OptionPill>("handle-corner-topRight")->selected());
  EXPECT_FALSE(e.get<OptionPill>("handle-corner-automatic")->selected());

  e.slide("text-size", 55);
  EXPECT_DOUBLE_EQ(e.style().textSize, 0.55);
  e.click("text-size-smaller");  // 0.45 is below the range
  EXPECT_DOUBLE_EQ(e.style().textSize, 0.5);
  e.click("text-size-larger");
  EXPECT_DOUBLE_EQ(e.style().textSize, 0.6);
  EXPECT_EQ(e.get<QSlider>("text-size")->value(), 60);

  e.slide("line-spacing", 173);
  EXPECT_DOUBLE_EQ(e.style().lineSpacing, 1.75);
  EXPECT_EQ(e.text("line-spacing-value"), "1.75");

  e.slide("margin", 99);  // margins go in steps of 4
  EXPECT_DOUBLE_EQ(e.style().margin, 100);
  EXPECT_EQ(e.text("margin-value"), "100 px");

  EXPECT_TRUE(e.get<OptionPill>("position-center")->selected());
  e.click("position-bottom");
  EXPECT_EQ(e.style().textPosition, TextCardTextPosition::bottom);

  // Shape and layout also become the settings of new posts.
  e.click("shape-square");
  EXPECT_EQ(e.style().shape, TextCardShape::square);
  EXPECT_TRUE(testing_support::waitUntil(
      [&] { return e.settings().textCardShape == TextCardShape::square; }));
  e.click("layout-panel");
  EXPECT_EQ(e.style().layout, TextCardLayout::panel);
  EXPECT_TRUE(testing_support::waitUntil(
      [&] { return e.settings().textCardLayout == TextCardLayout::panel; }));

  // The attribution is stored cleaned; its clear button shows only while there is one.
  EXPECT_FALSE(e.shown("attribution-clear"));
  e.type("attribution", "  - Ada Lovelace  ");
  EXPECT_EQ(e.style().attribution, "- Ada Lovelace");
  e.click("attribution-clear");
  EXPECT_FALSE(e.style().attribution);
  EXPECT_TRUE(e.get<QLineEdit>("attribution")->text().isEmpty());
  e.type("attribution", "   ");
  EXPECT_FALSE(e.style().attribution);

  EXPECT_EQ(e.get<QWidget>("summary")->accessibleName(),
            "Square 1:1 · quote card · words 60% · words at the bottom · spacing 1.75 · margins "
            "100 px · handle styled");
}

TEST(TextCardStyleEditor, HandleFieldAndItsNotes) {
  StyleEditor e;
  EXPECT_EQ(e.get<QLineEdit>("handle")->placeholderText(), "@ada@mastodon.social, ada.bsky.social");
  EXPECT_EQ(e.text("handle-note"), "Empty: each network shows its own handle.");
  EXPECT_FALSE(e.shown("handle-reset"));

  e.type("handle", "  @tolvara ");
  EXPECT_EQ(e.style().handle, "@tolvara");
  EXPECT_EQ(e.text("handle-note"), "In place of @ada@mastodon.social · ada.bsky.social");
  EXPECT_TRUE(e.shown("handle-reset"));
  // A handle is a change: the reset is offered.
  EXPECT_TRUE(e.get<QAbstractButton>("reset")->isEnabled());

  e.type("handle", "");
  EXPECT_FALSE(e.style().handle);
  EXPECT_EQ(e.text("handle-note"), "Empty: each network shows its own handle.");

  e.type("handle", "@x");
  e.click("handle-reset");
  EXPECT_FALSE(e.style().handle);
  EXPECT_TRUE(e.get<QLineEdit>("handle")->text().isEmpty());

  // An edit made elsewhere reaches the field.
  e.composer().setTextCardStyle(e.style().copyWith({.handle = "@elsewhere"}));
  e.settle();
  EXPECT_EQ(e.get<QLineEdit>("handle")->text(), "@elsewhere");

  const struct {
    bool hidden;
    std::vector<QString> hiddenOn;
    const char* firstLine;
  } cases[] = {
      {true, {}, "Show @handle is off, so no card shows it. Turn Show @handle on to use this."},
      {false,
       {QStringLiteral("Bluesky"), QStringLiteral("Threads")},
       "Stays off on Bluesky, Threads, where Show @handle is off."},
  };
  for (const auto& c : cases) {
    StyleEditor notes([&](TextCardStyleEditorOptions& o) {
      o.handleHidden = c.hidden;
      o.handleHiddenOn = c.hiddenOn;
      o.everyNetwork = true;
    });
    EXPECT_EQ(notes.text("handle-note"),
              QString::fromUtf8(c.firstLine) + "\nEmpty: each network shows its own handle.");
  }
}

TEST(TextCardStyleEditor, FoldAndReset) {
  // A style that differs only in shape and layout opens folded and counts as unchanged.
  StyleEditor e({}, [](ComposerNotifier& c) {
    c.setTextCardStyle(TextCardStyle{}.copyWith(
        {.shape = TextCardShape::landscape, .layout = TextCardLayout::panel}));
  });
  EXPECT_FALSE(e.editor->expanded());
  EXPECT_FALSE(e.get<QAbstractButton>("more")->isChecked());
  EXPECT_FALSE(e.get<QAbstractButton>("reset")->isEnabled());

  e.unfold();
  EXPECT_TRUE(e.get<QAbstractButton>("more")->isChecked());
  // Tab goes from the header into the controls just unfolded, and from the last one to reset.
  const auto nextTab = [](QWidget* from) {
    QWidget* w = from->nextInFocusChain();
    while (w != from && !(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
    return w;
  };
  EXPECT_EQ(nextTab(e.get("more")), e.get("handle-size"));
  EXPECT_EQ(nextTab(e.get("attribution-clear")), e.get("reset"));
  e.slide("text-size", 150);
  e.type("handle", "@me");
  e.type("attribution", "- Me");
  e.click("position-top");
  ASSERT_TRUE(e.get<QAbstractButton>("reset")->isEnabled());
  e.click("reset");
  // Back to default, the chosen shape and layout kept; the fields emptied.
  EXPECT_EQ(e.style(), TextCardStyle{}.copyWith(
                           {.shape = TextCardShape::landscape, .layout = TextCardLayout::panel}));
  EXPECT_TRUE(e.get<QLineEdit>("handle")->text().isEmpty());
  EXPECT_TRUE(e.get<QLineEdit>("attribution")->text().isEmpty());
  EXPECT_FALSE(e.get<QAbstractButton>("reset")->isEnabled());

  // A style changed beyond the fold opens unfolded.
  StyleEditor changed({}, [](ComposerNotifier& c) {
    c.setTextCardStyle(TextCardStyle{}.copyWith({.margin = 120}));
  });
  EXPECT_TRUE(changed.editor->expanded());
  EXPECT_TRUE(changed.shown("margin"));
}

TEST(TextCardStyleEditor, HowItWorksOpensTheTextCardGuide) {
  StyleEditor e;
  e.click("guide");
  GuideSheet* sheet = testing_support::openGuideSheet();
  EXPECT_TRUE(testing_support::showsGuide(sheet, "text-cards.md"));
  if (sheet) sheet->close();
}

TEST(TextCardStyleEditor, ColourChoices) {
  StyleEditor e([](TextCardStyleEditorOptions& o) { o.expanded = true; });
  // Words: the theme's colour to start with, "The theme's" as the no-colour choice.
  EXPECT_EQ(e.get<QAbstractButton>("text-colour")->text(), "Words: theme's");
  e.answer = CardColourAnswer{QColor(0xFF34C759)};
  e.click("text-colour");
  ASSERT_EQ(e.asked.size(), 1u);
  EXPECT_EQ(e.asked[0].title, "Colour of the words");
  EXPECT_EQ(e.asked[0].defaultLabel, "The theme's");
  EXPECT_FALSE(e.asked[0].current);
  EXPECT_EQ(e.style().textColor, 0xFF34C759u);
  EXPECT_EQ(e.get<QAbstractButton>("text-colour")->text(), "Words: #34C759");

  // The handle follows the words until it has its own colour; "Like the words" clears it.
  EXPECT_EQ(e.get<QAbstractButton>("handle-colour")->text(), "Handle: like the words");
  e.answer = CardColourAnswer{QColor(0xFFFF3B30)};
  e.click("handle-colour");
  EXPECT_EQ(e.asked.back().title, "Handle colour");
  EXPECT_EQ(e.asked.back().initial.rgba(), 0xFF34C759u);
  EXPECT_EQ(e.style().handleColor, 0xFFFF3B30u);
  e.answer = CardColourAnswer{};
  e.click("handle-colour");
  EXPECT_EQ(e.asked.back().current->rgba(), 0xFFFF3B30u);
  EXPECT_FALSE(e.style().handleColor);

  // Cancelling changes nothing.
  e.answer.reset();
  e.click("text-colour");
  EXPECT_EQ(e.style().textColor, 0xFF34C759u);

  // The card colour, and its no-colour choice.
  e.answer = CardColourAnswer{QColor::fromRgba(0x80102030)};
  e.click("background-colour");
  EXPECT_EQ(e.asked.back().title, "Colour of the card");
  EXPECT_EQ(e.asked.back().defaultLabel, "The theme's");
  EXPECT_EQ(e.style().backgroundColor, 0xFF102030u);  // opaque
  e.answer = CardColourAnswer{};
  e.click("background-colour");
  EXPECT_FALSE(e.style().backgroundColor);

  // Over a photo that fills the card there is no card colour, and "Automatic" is the default.
  TextCardBackground photo;
  photo.fit = TextCardBackgroundFit::cover;
  photo.textColor = TextCardTextColor::black;
  StyleEditor overPhoto([&](TextCardStyleEditorOptions& o) {
    o.expanded = true;
    o.background = photo;
  });
  EXPECT_EQ(overPhoto.find<QWidget>("style-background-colour"), nullptr);
  EXPECT_EQ(overPhoto.get<QAbstractButton>("text-colour")->text(), "Words: #000000");
  overPhoto.answer.reset();
  overPhoto.click("text-colour");
  EXPECT_EQ(overPhoto.asked.back().defaultLabel, "Automatic");
  EXPECT_EQ(overPhoto.asked.back().current->rgba(), 0xFF000000u);
  photo.fit = TextCardBackgroundFit::contain;
  StyleEditor wholePhoto([&](TextCardStyleEditorOptions& o) {
    o.expanded = true;
    o.background = photo;
  });
  EXPECT_NE(wholePhoto.find<QWidget>("style-background-colour"), nullptr);
}

TEST(TextCardStyleEditor, SizeNoteOnAClassicCard) {
  const struct {
    double reached;
    std::optional<QString> note;
  } cases[] = {
      {1.2, QStringLiteral("As large as fits on Mastodon: 120%")},
      {1.003, QStringLiteral("Already as large as these words fit on Mastodon")},
      {1.49, std::nullopt},
  };
  for (const auto& c : cases) {
    StyleEditor e([](TextCardStyleEditorOptions& o) { o.expanded = true; },
                  [](ComposerNotifier& n) {
                    n.setTextCardStyle(TextCardStyle{}.copyWith({.textSize = 1.5}));
                  });
    TextCardFitMeasure m;
    m.wanted = 1.5;
    m.reached = c.reached;
    m.network = QStringLiteral("Mastodon");
    e.measure = m;
    e.slide("margin", 100);  // any change measures again
    EXPECT_EQ(e.shown("text-size-note"), c.note.has_value()) << c.reached;
    if (c.note) {
      EXPECT_EQ(e.text("text-size-note"), *c.note);
    }
  }
}

TEST(TextCardStyleEditor, DesignMode) {
  const CardDesign minimal = templateDesign("minimal");
  StyleEditor e([&](TextCardStyleEditorOptions& o) { o.design = minimal; },
                [&](ComposerNotifier& c) { c.setTextCardDesign(minimal.toJson()); });
  EXPECT_FALSE(e.editor->expanded());  // a design opens folded
  EXPECT_EQ(e.get<QWidget>("summary")->accessibleName(),
            "Size, colours, line spacing, place and margins of the design");
  EXPECT_FALSE(e.get<QAbstractButton>("reset")->isEnabled());
  e.unfold();
  EXPECT_TRUE(e.shown("design-note"));
  EXPECT_EQ(e.find<QWidget>("style-handle-corner-automatic"), nullptr);
  EXPECT_EQ(e.find<QWidget>("style-shape-square"), nullptr);  // no card controls

  const auto design = [&] {
    return CardDesign::tryParse(*e.composer().state().textDesign(e.settings()));
  };
  e.slide("text-size", 130);
  EXPECT_DOUBLE_EQ(CardDesignEdits(*design()).wordsSize(), 130);
  ASSERT_TRUE(e.composer().state().textCardDesignBeforeEdits);
  e.click("text-size-larger");
  EXPECT_DOUBLE_EQ(CardDesignEdits(*design()).wordsSize(), 138);
  e.click("position-top");
  EXPECT_EQ(CardDesignEdits(*design()).wordsPosition(), TextCardTextPosition::top);
  e.slide("margin", 57);
  EXPECT_DOUBLE_EQ(design()->margin, 56);
  e.click("handle-corner-topLeft");
  EXPECT_EQ(CardDesignEdits(*design()).handlePosition(), TextCardHandlePosition::topLeft);
  e.answer = CardColourAnswer{QColor(0xFF0A84FF)};
  e.click("text-colour");
  EXPECT_FALSE(e.asked.back().defaultLabel);  // no "no colour" choice on a design
  EXPECT_EQ(CardDesignEdits(*design()).wordsColor(), 0xFF0A84FFu);
  e.click("background-colour");
  EXPECT_EQ(e.asked.back().title, "Colour of the card");
  EXPECT_EQ(CardDesignEdits(*design()).cardColor(), 0xFF0A84FFu);

  // Reset returns the design as it was before the edits.
  ASSERT_TRUE(e.get<QAbstractButton>("reset")->isEnabled());
  e.click("reset");
  EXPECT_EQ(*design(), minimal);
  EXPECT_FALSE(e.composer().state().textCardDesignBeforeEdits);
}

TEST(TextCardStyleEditor, DesignsWithoutWordsOrOverAPhoto) {
  CardDesign noWords = templateDesign("minimal");
  std::vector<CardTextBlock> blocks;
  for (const auto& b : noWords.blocks)
    if (b.role != CardBlockRole::postText) blocks.push_back(b);
  noWords = noWords.copyWith({.blocks = blocks});
  StyleEditor e(
      [&](TextCardStyleEditorOptions& o) {
        o.design = noWords;
        o.expanded = true;
      },
      [&](ComposerNotifier& c) { c.setTextCardDesign(noWords.toJson()); });
  EXPECT_EQ(e.text("no-words"), "This design has no block for your words; add one in Design card.");
  for (const char* gone : {"text-size", "line-spacing", "position-top", "text-colour"})
    EXPECT_EQ(e.find<QWidget>(QStringLiteral("style-") + gone), nullptr) << gone;
  EXPECT_TRUE(e.shown("margin"));

  CardDesign photo = templateDesign("minimal");
  photo = photo.copyWith({.background = photo.background.copyWith({.kind = CardFillKind::image})});
  StyleEditor overPhoto(
      [&](TextCardStyleEditorOptions& o) {
        o.design = photo;
        o.expanded = true;
      },
      [&](ComposerNotifier& c) { c.setTextCardDesign(photo.toJson()); });
  EXPECT_TRUE(overPhoto.shown("text-colour"));
  EXPECT_EQ(overPhoto.find<QWidget>("style-background-colour"), nullptr);
}

TEST(TextCardStyleEditor, TheFitWarningShowsOnlyWhileFolded) {
  CardDesign placed = templateDesign("minimal").copyWith({.placeWords = true});
  StyleEditor e([&](TextCardStyleEditorOptions& o) { o.design = placed; },
                [&](ComposerNotifier& c) { c.setTextCardDesign(placed.toJson()); });
  TextCardFitMeasure m;
  m.wanted = 96;
  m.reached = 40;
  m.cut = true;
  m.network = QStringLiteral("Threads");
  e.measure = m;
  e.composer().setTextCardStyle(e.style().copyWith({.handle = "@me"}));
  e.settle();
  ASSERT_TRUE(e.shown("fit-warning-row"));
  EXPECT_EQ(e.text("fit-warning"),
            "Too long for this card on Threads: cut at 40 px. Shorter words or smaller margins "
            "make room");
  e.unfold();
  EXPECT_FALSE(e.shown("fit-warning-row"));
  // Unfolded, the warning is the words size note instead.
  EXPECT_EQ(e.text("text-size-note"), e.text("fit-warning"));
}

TEST(TextCardStyleEditor, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    if (setting.zoom != 1.0) return;
    StyleEditor e(
        [](TextCardStyleEditorOptions& o) {
          o.expanded = true;
          o.handleHiddenOn = {QStringLiteral("Bluesky")};
        },
        [](ComposerNotifier& c) {
          c.setTextCardStyle(TextCardStyle{}.copyWith({.textSize = 1.5,
                                                       .textColor = 0xFFFFFF00,
                                                       .handle = "@tolvara",
                                                       .attribution = "- Ada Lovelace"}));
        });
    TextCardFitMeasure m;
    m.wanted = 1.5;
    m.reached = 1.2;
    m.network = QStringLiteral("Mastodon");
    e.measure = m;
    e.slide("margin", 120);
    const QImage shot = renderZoomed(e.editor, QSize(std::min(setting.width, 520), 1100), 1.0);
    testing_support::saveScreenshot(shot, "text-card-style-editor", setting);
    testing_support::expectThemeBrightness(shot, setting.dark);
    for (const char* words : {"@tolvara", "Ada Lovelace", "Mastodon"})
      testing_support::expectShowsText(e.editor, QString::fromUtf8(words));
    testing_support::expectNothingPastTheRightEdge(e.editor);
  });
}

}  // namespace
}  // namespace tolvara
