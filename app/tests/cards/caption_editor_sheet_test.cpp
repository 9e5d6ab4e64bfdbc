// The caption editor driven as a user would: every chip, swatch, slider and switch writes the
// post's caption style (or, for new posts, the default in the settings) at once, the words fall
// back to the post's caption, fonts come from the picker hook, and closing without a change
// changes nothing; the previews draw what was chosen; screenshots to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "media/caption_style.h"
#include "model/post_placement.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "ui/cards/caption_editor_sheet.h"
#include "ui/cards/caption_photo_preview.h"
#include "ui/characters/emoji_sheet.h"
#include "ui/compose/preview_pane.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/switch_field.h"
#include "widgets/toast.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::importPicture;
using testing_support::waitUntil;

constexpr const char* kPostText = "Morning swim at the lake\n\n#swim #lake";

// A post for Instagram and TikTok with a photo, and the editor opened on it.
struct CaptionSheetFixture {
  explicit CaptionSheetFixture(std::vector<std::string> networks = {"instagram", "tiktok"}) {
    f.services->settingsNotifier()->update([](const AppSettings& s) {
      return s.copyWith({.captionPhotoPlatforms = std::vector<std::string>{"instagram", "tiktok"}});
    });
    std::vector<std::string> ids;
    for (const auto& n : networks) ids.push_back(f.accountOn(n));
    f.composer().selectAccounts(ids);
    f.composer().setText(kPostText);
    f.composer().addMedia(
        {importPicture(*f.services, "lake.png", {600, 800}, QColor("#1E6FD9"), QColor("#9BD4FF"))});
    f.settle();
  }
  CaptionEditorSheet* open(bool defaults, std::optional<std::string> platform = "instagram",
                           CaptionEditorHooks hooks = {}, QSize size = {720, 860}) {
    // Its own window, in the compose window's family (where its toasts show).
    sheet = std::make_unique<CaptionEditorSheet>(*f.services, defaults, std::move(platform),
                                                 std::move(hooks), &f.window);
    sheet->setWindowFlag(Qt::Window);
    sheet->resize(size);
    sheet->show();
    f.settle();
    return sheet.get();
  }
  template <typename T = QWidget>
  T* find(const QString& name) {
    return sheet->findChild<T*>(name);
  }
  void click(const QString& name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    ASSERT_TRUE(button->isVisible()) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The style stored in the post, or nothing when the post has none of its own.
  std::optional<CaptionStyle> postStyle() {
    const auto& json = f.composer().state().captionStyle;
    if (!json) return std::nullopt;
    return CaptionStyle::fromJson(*json);
  }
  const Json& defaultJson() { return f.services->settingsNotifier()->state().captionStyle; }
  CaptionStyle defaultStyle() { return CaptionStyle::fromJson(defaultJson()); }
  void typeWords(const QString& text) {
    auto* edit = find<QPlainTextEdit>("caption-words");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }

  ComposeFixture f{ComposeScreenHooks{}, 1280, 900};
  std::unique_ptr<CaptionEditorSheet> sheet;
};

TEST(CaptionEditorSheet, EveryChipAndSwatchWritesThePostsStyle) {
  CaptionSheetFixture s;
  s.open(false);
  const Json defaultsBefore = s.defaultJson();
  const struct {
    const char* key;
    std::function<bool(const CaptionStyle&)> holds;
  } cases[] = {
      {"caption-placement-top", [](auto& c) { return c.placement == CaptionPlacement::top; }},
      {"caption-placement-middle", [](auto& c) { return c.placement == CaptionPlacement::middle; }},
      {"caption-placement-blockAbove",
       [](auto& c) { return c.placement == CaptionPlacement::blockAbove; }},
      {"caption-text-color-FFFF00", [](auto& c) { return c.textColor == 0xFFFFFF00u; }},
      {"caption-text-color-7D00FF", [](auto& c) { return c.textColor == 0xFF7D00FFu; }},
      {"caption-background-translucentLight",
       [](auto& c) { return c.background == CaptionBackground::translucentLight; }},
      {"caption-background-solid",
       [](auto& c) { return c.background == CaptionBackground::solid; }},
      {"caption-background-color-0A84FF", [](auto& c) { return c.backgroundColor == 0xFF0A84FFu; }},
      {"caption-alignment-right", [](auto& c) { return c.alignment == TextCardAlignment::right; }},
      {"caption-alignment-distributed",
       [](auto& c) { return c.alignment == TextCardAlignment::distributed; }},
      {"caption-font-timesNewRoman", [](auto& c) { return c.font == TextCardFont::timesNewRoman; }},
      {"caption-font-original", [](auto& c) { return c.font == TextCardFont::original; }},
      {"caption-bold", [](auto& c) { return c.bold; }},
      {"caption-shadow", [](auto& c) { return c.shadow; }},
      {"caption-bold", [](auto& c) { return !c.bold; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    s.click(c.key);
    const auto stored = s.postStyle();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(c.holds(*stored));
    // The sheet, its preview and the post agree; the chip shows the choice.
    EXPECT_EQ(*stored, s.sheet->style());
    EXPECT_EQ(s.sheet->preview()->style(), s.sheet->style());
    EXPECT_EQ(s.find<QAbstractButton>(c.key)->isChecked(),
              QString(c.key) != "caption-bold" || stored->bold);
  }
  // Earlier choices are kept by later ones.
  const CaptionStyle last = *s.postStyle();
  EXPECT_EQ(last.placement, CaptionPlacement::blockAbove);
  EXPECT_EQ(last.textColor, 0xFF7D00FFu);
  EXPECT_TRUE(last.shadow);
  // Only one choice chip of a kind is selected.
  EXPECT_FALSE(s.find<QAbstractButton>("caption-placement-top")->isChecked());
  EXPECT_FALSE(s.find<QAbstractButton>("caption-text-color-FFFF00")->isChecked());
  // A post's choices leave the default for new posts alone.
  EXPECT_EQ(s.defaultJson(), defaultsBefore);
}

TEST(CaptionEditorSheet, BackgroundShowsItsSwatchesAndOpacityOnlyWhereTheyApply) {
  CaptionSheetFixture s;
  s.open(false);
  auto* swatches = s.find<QAbstractButton>("caption-background-color-000000");
  auto* opacity = s.find<QSlider>("caption-opacity");
  ASSERT_NE(swatches, nullptr);
  ASSERT_NE(opacity, nullptr);
  const struct {
    const char* chip;
    bool swatches;
    bool opacity;
  } cases[] = {
      {"caption-background-none", false, false},
      {"caption-background-translucentDark", false, true},
      {"caption-background-solid", true, true},
      {"caption-background-translucentLight", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    s.click(c.chip);
    EXPECT_EQ(swatches->isVisible(), c.swatches);
    EXPECT_EQ(opacity->isVisible(), c.opacity);
  }
}

TEST(CaptionEditorSheet, SlidersShowTheirValueAndStoreIt) {
  CaptionSheetFixture s;
  s.open(false);
  const auto value = [&](const char* key) {
    return s.find<QLabel>(QString(key) + "-value")->text();
  };
  // Reset style: fitted size, 65 % opacity, 1.22 spacing, 30 px padding.
  EXPECT_TRUE(s.find<QAbstractButton>("caption-size-automatic")->isChecked());
  EXPECT_EQ(value("caption-size"), "100%");
  EXPECT_EQ(value("caption-opacity"), "65%");
  EXPECT_EQ(value("caption-line-spacing"), "1.22");
  EXPECT_EQ(value("caption-padding"), "30 px");

  // Turning the fitting off starts at 100 %; turning it on again clears the size.
  s.click("caption-size-automatic");
  ASSERT_TRUE(s.postStyle());
  EXPECT_EQ(s.postStyle()->textScale, std::optional<double>(1.0));
  EXPECT_FALSE(s.find<QAbstractButton>("caption-size-automatic")->isChecked());
  s.click("caption-size-automatic");
  EXPECT_FALSE(s.postStyle()->textScale.has_value());

  const struct {
    const char* key;
    int presses;
    QString shown;
    std::function<bool(const CaptionStyle&)> holds;
  } cases[] = {
      // Moving the size slider sets a size, which also ends the fitting.
      {"caption-size", 3, "130%",
       [](auto& c) { return c.textScale && std::abs(*c.textScale - 1.3) < 1e-9; }},
      {"caption-opacity", 5, "70%", [](auto& c) { return std::abs(c.opacity - 0.70) < 1e-9; }},
      {"caption-line-spacing", 2, "1.24",
       [](auto& c) { return std::abs(c.lineSpacing - 1.24) < 1e-9; }},
      {"caption-padding", 4, "34 px", [](auto& c) { return std::abs(c.padding - 34) < 1e-9; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto* slider = s.find<QSlider>(c.key);
    slider->setFocus();
    for (int i = 0; i < c.presses; ++i) QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(value(c.key), c.shown);
    ASSERT_TRUE(s.postStyle());
    EXPECT_TRUE(c.holds(*s.postStyle()));
  }
  EXPECT_FALSE(s.find<QAbstractButton>("caption-size-automatic")->isChecked());

  // Dragged, the preview follows at once and the post gets the value when it is let go.
  auto* padding = s.find<QSlider>("caption-padding");
  padding->setSliderDown(true);
  padding->setValue(80);
  EXPECT_EQ(value("caption-padding"), "80 px");
  EXPECT_EQ(s.sheet->preview()->style().padding, 80);
  EXPECT_EQ(s.postStyle()->padding, 34);
  padding->setSliderDown(false);
  EXPECT_EQ(s.postStyle()->padding, 80);
}

TEST(CaptionEditorSheet, WordsFallBackToTheCaptionWithoutTrailingTags) {
  CaptionSheetFixture s;
  s.open(false);
  auto* preview = s.sheet->preview();
  EXPECT_EQ(s.find<QPlainTextEdit>("caption-words")->placeholderText(), "Same as the caption");
  // A screen reader hears the label above the field, not only its placeholder.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(s.find<QPlainTextEdit>("caption-words"))
                ->text(QAccessible::Name),
            "Words on the photo");
  EXPECT_EQ(preview->words(), "Morning swim at the lake");

  s.typeWords("Cold water, warm heart");
  ASSERT_TRUE(s.postStyle());
  EXPECT_EQ(s.postStyle()->text, std::optional<std::string>("Cold water, warm heart"));
  EXPECT_EQ(preview->words(), "Cold water, warm heart");

  // Only spaces are no words.
  s.typeWords("   ");
  EXPECT_FALSE(s.postStyle()->text.has_value());
  EXPECT_EQ(preview->words(), "Morning swim at the lake");

  // "Use the caption" empties the field and the style's words.
  s.typeWords("Own words");
  EXPECT_TRUE(s.postStyle()->text.has_value());
  s.click("caption-use-caption");
  EXPECT_TRUE(s.find<QPlainTextEdit>("caption-words")->toPlainText().isEmpty());
  EXPECT_FALSE(s.postStyle()->text.has_value());
  EXPECT_EQ(preview->words(), "Morning swim at the lake");

  // The emoji button opens the character panel over this sheet, and closes it again.
  s.click("caption-words-emoji");
  s.f.settle();
  ASSERT_NE(openEmojiPanel(), nullptr);
  EXPECT_EQ(openEmojiPanel()->window(), s.sheet->window());
  s.click("caption-words-emoji");
  s.f.settle();
  EXPECT_EQ(openEmojiPanel(), nullptr);

  // A post opened with its own words shows them in the field.
  s.typeWords("Kept words");
  s.open(false);
  EXPECT_EQ(s.find<QPlainTextEdit>("caption-words")->toPlainText(), "Kept words");
}

TEST(CaptionEditorSheet, UseTheDefaultAndSaveAsDefault) {
  CaptionSheetFixture s;
  const CaptionStyle stored = CaptionStyle{}.copyWith(
      {.placement = CaptionPlacement::top, .textColor = 0xFFFFFF00u, .bold = true});
  s.f.services->settingsNotifier()->update(
      [&](const AppSettings& a) { return a.copyWith({.captionStyle = stored.toJson()}); });
  s.open(false);
  // The post has no style of its own yet: the default is in force.
  EXPECT_EQ(s.sheet->style(), stored);

  s.typeWords("Just for this post");
  s.click("caption-placement-middle");
  s.click("caption-save-default");
  // The default takes the look, never the words.
  EXPECT_FALSE(s.defaultJson().contains("text"));
  EXPECT_EQ(s.defaultStyle().placement, CaptionPlacement::middle);
  EXPECT_TRUE(s.defaultStyle().bold);
  // Said once the settings are stored, not before.
  ASSERT_TRUE(
      waitUntil([&] { return s.f.toasts->message() == "Saved as the default caption style"; }));

  s.click("caption-alignment-left");
  s.click("caption-reset");
  EXPECT_EQ(s.find<QAbstractButton>("caption-reset")->text(), "Use the default");
  ASSERT_TRUE(s.postStyle());
  EXPECT_EQ(*s.postStyle(), s.defaultStyle());
  EXPECT_TRUE(s.find<QPlainTextEdit>("caption-words")->toPlainText().isEmpty());
  EXPECT_TRUE(s.find<QAbstractButton>("caption-placement-middle")->isChecked());
}

TEST(CaptionEditorSheet, DefaultModeEditsTheSettingWithoutWords) {
  CaptionSheetFixture s;
  // A stored default that somehow carries words (written by hand, or by an older version).
  Json withWords = CaptionStyle{}.toJson();
  withWords["text"] = "Stray words";
  s.f.services->settingsNotifier()->update(
      [&](const AppSettings& a) { return a.copyWith({.captionStyle = withWords}); });
  s.open(true);
  EXPECT_EQ(s.find<QLabel>("caption-editor-title")->text(), "Default caption style");
  // No networks and no words field for the default.
  EXPECT_EQ(s.find<QPlainTextEdit>("caption-words"), nullptr);
  EXPECT_EQ(s.find<QWidget>("caption-on-photo-switch-instagram"), nullptr);
  EXPECT_EQ(s.find<QWidget>("caption-save-default"), nullptr);
  EXPECT_EQ(s.sheet->preview()->words(), "Your caption, on your photo.");

  s.click("caption-shadow");
  EXPECT_FALSE(s.defaultJson().contains("text"));
  EXPECT_TRUE(s.defaultStyle().shadow);
  // The post keeps its own (no) style.
  EXPECT_FALSE(s.postStyle().has_value());

  s.click("caption-background-solid");
  s.click("caption-background-color-FF2D55");
  EXPECT_EQ(s.defaultStyle().backgroundColor, 0xFFFF2D55u);
  EXPECT_EQ(s.find<QAbstractButton>("caption-reset")->text(), "Reset");
  s.click("caption-reset");
  EXPECT_EQ(s.defaultStyle(), CaptionStyle{});
  EXPECT_EQ(s.defaultStyle().padding, 30);
  EXPECT_EQ(s.defaultStyle().opacity, 0.65);
}

TEST(CaptionEditorSheet, NetworkSwitchesTurnTheCaptionOnAndOff) {
  CaptionSheetFixture s({"instagram", "tiktok"});
  s.f.composer().setPlacement(s.f.accountOn("instagram"), PostPlacement::feedAndStory);
  s.f.settle();
  s.open(false, "instagram");
  auto* instagram = s.find<TlSwitchField>("caption-on-photo-switch-instagram");
  auto* tiktok = s.find<TlSwitchField>("caption-on-photo-switch-tiktok");
  auto* story = s.find<TlSwitchField>("caption-on-story");
  ASSERT_NE(instagram, nullptr);
  ASSERT_NE(tiktok, nullptr);
  ASSERT_NE(story, nullptr);
  EXPECT_EQ(instagram->labelWidget()->text(), "Write the caption on the Instagram photo");
  EXPECT_TRUE(instagram->value());
  EXPECT_TRUE(tiktok->value());
  EXPECT_TRUE(story->value());

  const auto platforms = [&] {
    return s.f.services->settingsNotifier()->state().captionPhotoPlatforms;
  };
  s.click("caption-on-photo-switch-tiktok");
  EXPECT_FALSE(s.f.composer().state().captionOnPhoto.at("tiktok"));
  EXPECT_EQ(platforms(), std::vector<std::string>{"instagram"});
  EXPECT_FALSE(tiktok->value());
  s.click("caption-on-photo-switch-tiktok");
  EXPECT_TRUE(s.f.composer().state().captionOnPhoto.at("tiktok"));
  EXPECT_EQ(platforms(), (std::vector<std::string>{"instagram", "tiktok"}));

  // The story follows Instagram's caption, and has a setting of its own.
  s.click("caption-on-photo-switch-instagram");
  EXPECT_FALSE(story->value());
  s.click("caption-on-photo-switch-instagram");
  EXPECT_TRUE(story->value());
  s.click("caption-on-story");
  EXPECT_FALSE(s.f.services->settingsNotifier()->state().captionOnStory);
  EXPECT_FALSE(story->value());
}

TEST(CaptionEditorSheet, SwitchesOnlyForTheOpenedNetworkAndTheOnesThePostGoesTo) {
  // TikTok alone, opened for TikTok: no Instagram switch, no story switch.
  CaptionSheetFixture s({"tiktok", "mastodon"});
  s.open(false, "tiktok");
  EXPECT_NE(s.find<QWidget>("caption-on-photo-switch-tiktok"), nullptr);
  EXPECT_EQ(s.find<QWidget>("caption-on-photo-switch-instagram"), nullptr);
  EXPECT_EQ(s.find<QWidget>("caption-on-story"), nullptr);
  // Opened for Instagram although the post does not go there: its switch is offered too.
  s.open(false, "instagram");
  EXPECT_NE(s.find<QWidget>("caption-on-photo-switch-instagram"), nullptr);
  // Instagram as a feed post only: no story switch.
  EXPECT_EQ(s.find<QWidget>("caption-on-story"), nullptr);
}

TEST(CaptionEditorSheet, FontsComeFromTheChipsAndThePicker) {
  CaptionSheetFixture s;
  Json inter = Json::object();
  inter["family"] = "Inter";
  int asked = 0;
  std::optional<CaptionStyle> answer;
  CaptionEditorHooks hooks;
  hooks.pickFont = [&](QWidget*, const std::optional<std::string>& platform,
                       const CaptionStyle& style) {
    ++asked;
    EXPECT_EQ(platform, std::optional<std::string>("instagram"));
    EXPECT_EQ(style.font, TextCardFont::platform);
    return answer;
  };
  s.open(false, "instagram", hooks);
  EXPECT_TRUE(s.find<QAbstractButton>("caption-font-platform")->isChecked());
  EXPECT_EQ(s.find<QAbstractButton>("caption-font-original")->text(), "Inter");
  EXPECT_FALSE(s.find<QWidget>("caption-custom-font")->isVisible());

  // Cancelled: nothing changes, not even the post's (absent) style.
  s.click("caption-more-fonts");
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(s.postStyle().has_value());

  answer = s.sheet->style();
  answer->customFont = inter;
  s.click("caption-more-fonts");
  ASSERT_TRUE(s.postStyle());
  EXPECT_EQ(s.postStyle()->customFont, std::optional<Json>(inter));
  auto* custom = s.find<QAbstractButton>("caption-custom-font");
  EXPECT_TRUE(custom->isVisible());
  EXPECT_TRUE(custom->isChecked());
  EXPECT_EQ(custom->text(), "Inter");
  EXPECT_FALSE(s.find<QAbstractButton>("caption-font-platform")->isChecked());

  // A built-in chip drops the custom font.
  s.click("caption-font-arial");
  EXPECT_FALSE(s.postStyle()->customFont.has_value());
  EXPECT_EQ(s.postStyle()->font, TextCardFont::arial);
  EXPECT_FALSE(custom->isVisible());

  // Without a picker there is no "More fonts…".
  s.open(false, "instagram");
  EXPECT_EQ(s.find<QWidget>("caption-more-fonts"), nullptr);
}

TEST(CaptionEditorSheet, AMissingCustomFontIsNamedWithItsFallbackAndOffered) {
  CaptionSheetFixture s;
  Json missing = Json::object();
  missing["family"] = "Nowhere Grotesk";
  missing["path"] = "/nonexistent/NowhereGrotesk.ttf";
  s.f.composer().setCaptionStyle(
      CaptionStyle{}.copyWith({.font = TextCardFont::original, .customFont = missing}).toJson());
  std::optional<Json> offered;
  CaptionEditorHooks hooks;
  hooks.missingFontButton = [&](QWidget* parent, const Json& font) {
    offered = font;
    auto* b = new QLabel(QStringLiteral("Download"), parent);
    b->setObjectName(QStringLiteral("missing-font-download"));
    return static_cast<QWidget*>(b);
  };
  s.open(false, "instagram", hooks);
  auto* note = s.find<QLabel>("caption-font-missing-note");
  ASSERT_TRUE(waitUntil([&] { return note->isVisible(); }));
  EXPECT_EQ(note->text(), "Nowhere Grotesk is not on this device, so the caption uses Inter here.");
  EXPECT_EQ(offered, std::optional<Json>(missing));
  EXPECT_NE(s.find<QWidget>("missing-font-download"), nullptr);
  // The preview draws in the fallback meanwhile; a built-in font takes the note away.
  s.click("caption-font-timesNewRoman");
  EXPECT_FALSE(note->isVisible());
  EXPECT_EQ(s.find<QWidget>("missing-font-download"), nullptr);

  // With each network's own font, the fallback is the network's.
  s.f.composer().setCaptionStyle(
      CaptionStyle{}.copyWith({.font = TextCardFont::platform, .customFont = missing}).toJson());
  s.open(false, "tiktok", hooks);
  note = s.find<QLabel>("caption-font-missing-note");
  ASSERT_TRUE(waitUntil([&] { return note->isVisible(); }));
  EXPECT_EQ(note->text(),
            "Nowhere Grotesk is not on this device, so the caption uses TikTok Sans here.");
}

TEST(CaptionEditorSheet, OpensAsABottomSheetOnCompactWindows) {
  CaptionSheetFixture s;
  const struct {
    int windowWidth;
    const char* form;
  } cases[] = {{1280, "dialog"}, {600, "bottom"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windowWidth);
    s.f.window.resize(c.windowWidth, 900);
    s.f.settle();
    QString form;
    QSize size;
    testing_support::whenModal<QDialog>([&](QDialog* dialog) {
      form = dialog->property("sheetForm").toString();
      size = dialog->size();
      QTest::mouseClick(dialog->findChild<QAbstractButton*>("caption-done"), Qt::LeftButton);
    });
    showCaptionEditorSheet(&s.f.window, *s.f.services, false, "instagram");
    EXPECT_EQ(form, c.form);
    if (form == "dialog") {
      EXPECT_LE(size.width(), 720);
      EXPECT_LE(size.height(), 860);
    } else {
      EXPECT_EQ(size.width(), c.windowWidth);
      // Along the bottom, as tall as the window lets the long content be.
      EXPECT_EQ(size.height(), 900);
    }
  }
}

TEST(CaptionEditorSheet, ClosingWithoutAChangeChangesNothing) {
  CaptionSheetFixture s;
  const Json defaultsBefore = s.defaultJson();
  const auto choicesBefore = s.f.composer().state().captionOnPhoto;
  bool shown = false;
  testing_support::whenModal<QDialog>([&](QDialog* dialog) {
    shown = dialog->findChild<CaptionEditorSheet*>() != nullptr;
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  showCaptionEditorSheet(&s.f.window, *s.f.services, false, "instagram");
  EXPECT_TRUE(shown);
  EXPECT_FALSE(s.postStyle().has_value());
  EXPECT_EQ(s.f.composer().state().captionOnPhoto, choicesBefore);
  EXPECT_EQ(s.defaultJson(), defaultsBefore);

  // Done keeps what was chosen.
  testing_support::whenModal<QDialog>([&](QDialog* dialog) {
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("caption-placement-top"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("caption-done"), Qt::LeftButton);
  });
  showCaptionEditorSheet(&s.f.window, *s.f.services, false, "instagram");
  ASSERT_TRUE(s.postStyle());
  EXPECT_EQ(s.postStyle()->placement, CaptionPlacement::top);
}

TEST(CaptionEditorSheet, ThePreviewPillOpensTheEditorForItsNetwork) {
  CaptionSheetFixture s({"instagram"});
  s.f.services->settingsNotifier()->update([](const AppSettings& a) {
    return a.copyWith({.captionPhotoPlatforms = std::vector<std::string>{}});
  });
  const std::string id = s.f.accountOn("instagram");
  PreviewPane* pane = s.f.screen->previewPane();
  QAbstractButton* pill = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    pill = pane->cardFor(id)
               ? pane->cardFor(id)->findChild<QAbstractButton*>("caption-on-photo-instagram")
               : nullptr;
    return pill && !pill->isChecked();
  }));
  EXPECT_TRUE(pill->toolTip().contains("Write your caption on the first photo"));
  int opened = 0;
  bool switchOn = false;
  const auto closeWhenOpen = [&] {
    testing_support::whenModal<QDialog>([&](QDialog* dialog) {
      ++opened;
      auto* field = dialog->findChild<TlSwitchField*>("caption-on-photo-switch-instagram");
      switchOn = field && field->value();
      QTest::mouseClick(dialog->findChild<QAbstractButton*>("caption-done"), Qt::LeftButton);
    });
  };
  // Off: the caption is turned on for the post, then the editor opens.
  closeWhenOpen();
  QTest::mouseClick(pill, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return opened == 1; }));
  EXPECT_TRUE(switchOn);
  EXPECT_TRUE(s.f.composer().state().captionOnPhoto.at("instagram"));
  EXPECT_EQ(s.f.services->settingsNotifier()->state().captionPhotoPlatforms,
            std::vector<std::string>{"instagram"});
  // On: tapping opens the editor and leaves the caption on.
  ASSERT_TRUE(waitUntil([&] {
    pill = pane->cardFor(id)->findChild<QAbstractButton*>("caption-on-photo-instagram");
    return pill && pill->isChecked();
  }));
  EXPECT_TRUE(pill->toolTip().contains("click to change how, or to turn it off"));
  closeWhenOpen();
  QTest::mouseClick(pill, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return opened == 2; }));
  EXPECT_TRUE(s.f.composer().state().captionOnPhoto.at("instagram"));
}

TEST(CaptionEditorSheet, PreviewStandsBesideTheControlsOnlyWhenThereIsRoom) {
  CaptionSheetFixture s;
  const struct {
    int width;
    bool beside;
  } cases[] = {{720, true}, {560, true}, {480, false}, {420, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    s.open(false, "instagram", {}, QSize(c.width, 860));
    EXPECT_EQ(s.sheet->previewBeside(), c.beside);
    auto* preview = s.sheet->preview();
    EXPECT_LE(preview->width(), 260);
    EXPECT_LE(preview->height(), 340);
    const QPoint at = preview->mapTo(s.sheet.get(), QPoint(0, 0));
    auto* placeTop = s.find<QWidget>("caption-placement-top");
    const QPoint controls = placeTop->mapTo(s.sheet.get(), QPoint(0, 0));
    // Nothing is cut off at the side: the body fits the scrolling area.
    auto* scroll = s.find<QScrollArea>("caption-editor-scroll");
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    if (c.beside) {
      EXPECT_LT(at.x() + preview->width(), controls.x());
    } else {
      EXPECT_LT(at.y() + preview->height(), controls.y());
      // Centred above the controls.
      EXPECT_NEAR(preview->mapTo(scroll->widget(), QPoint(0, 0)).x() + preview->width() / 2.0,
                  scroll->widget()->width() / 2.0, 1);
    }
  }
}

TEST(CaptionColourNames, SwatchesByNameOthersByCode) {
  const struct {
    std::uint32_t argb;
    const char* name;
  } cases[] = {
      {0xFFFFFFFFu, "white"},   {0xFF000000u, "black"},   {0xFFFFFF00u, "yellow"},
      {0xFF7D00FFu, "purple"},  {0xFFFF3B30u, "red"},     {0xFFFF9500u, "orange"},
      {0xFF34C759u, "green"},   {0xFF0A84FFu, "blue"},    {0xFFFF2D55u, "pink"},
      {0xFF123456u, "#123456"}, {0x80000ABCu, "#000ABC"}, {0x00FFFFFFu, "#FFFFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(captionColourName(c.argb), c.name) << c.name;
  EXPECT_EQ(captionSwatchColours().size(), 9u);

  CaptionSheetFixture s;
  s.open(false);
  EXPECT_EQ(s.find<QWidget>("caption-text-color-FFFF00")->accessibleName(), "Text yellow");
  EXPECT_EQ(s.find<QWidget>("caption-background-color-0A84FF")->accessibleName(),
            "Background blue");
  EXPECT_EQ(s.find<QWidget>("caption-alignment-justify")->toolTip(),
            "Justify: Lines fill the width, except the last one");
  EXPECT_EQ(s.find<QWidget>("caption-placement-blockAbove")->toolTip(),
            "In a band above the photo, which is scaled to fit below it");
}

// ---- The previews ------------------------------------------------------------------------------

TEST(CaptionPhotoPreview, FrameFollowsTheNetworkAndThePhoto) {
  const auto photo = [](int w, int h) {
    MediaAttachment m;
    m.id = "p";
    m.mimeType = "image/png";
    m.width = w;
    m.height = h;
    return m;
  };
  const struct {
    const char* platform;
    std::optional<MediaAttachment> photo;
    double aspect;
  } cases[] = {
      {"instagram", photo(3000, 1000), 0.8}, {"tiktok", photo(3000, 1000), 1.91},
      {"tiktok", photo(1000, 4000), 0.5},    {"tiktok", photo(800, 600), 800.0 / 600.0},
      {"tiktok", std::nullopt, 0.8},
  };
  for (const auto& c : cases) {
    CaptionPhotoPreview preview;
    preview.setInputs(c.platform, c.photo, "Words", CaptionStyle{}, PhotoFitMode::pad);
    EXPECT_NEAR(preview.frameAspect(), c.aspect, 1e-9) << c.platform;
  }
}

TEST(CaptionPhotoPreview, DrawsTheCaptionWhereTheStyleSaysOnThePhoto) {
  ComposeFixture f;
  const MediaAttachment red =
      importPicture(*f.services, "red.png", {400, 500}, QColor("#E02020"), QColor("#E02020"));
  const auto colourAt = [](const QImage& image, double x, double y) {
    return image.pixelColor(static_cast<int>(image.width() * x),
                            static_cast<int>(image.height() * y));
  };
  const auto isBlue = [](const QColor& c) { return c.blue() > 200 && c.red() < 60; };
  const auto isRed = [](const QColor& c) { return c.red() > 200 && c.blue() < 60; };
  const CaptionStyle solidBlue = CaptionStyle{}.copyWith(
      {.background = CaptionBackground::solid, .backgroundColor = 0xFF0000FFu, .opacity = 1.0});

  CaptionPhotoPreview preview;
  preview.resize(200, 250);
  preview.setInputs("tiktok", red, "Words", solidBlue, PhotoFitMode::pad);
  preview.show();
  ASSERT_TRUE(waitUntil([&] { return isRed(colourAt(preview.grab().toImage(), 0.5, 0.1)); }));
  // Near the bottom: a solid box behind the words, the photo above it.
  QImage shot = preview.grab().toImage();
  bool boxBelow = false;
  for (double y = 0.6; y < 0.98; y += 0.02) boxBelow |= isBlue(colourAt(shot, 0.5, y));
  EXPECT_TRUE(boxBelow);
  EXPECT_TRUE(isRed(colourAt(shot, 0.5, 0.2)));

  // At the top instead.
  preview.setInputs("tiktok", red, "Words",
                    solidBlue.copyWith({.placement = CaptionPlacement::top}), PhotoFitMode::pad);
  shot = preview.grab().toImage();
  bool boxAbove = false;
  for (double y = 0.02; y < 0.4; y += 0.02) boxAbove |= isBlue(colourAt(shot, 0.5, y));
  EXPECT_TRUE(boxAbove);
  EXPECT_TRUE(isRed(colourAt(shot, 0.5, 0.8)));

  // In a band above: the band across the top in the background colour, the photo below it.
  preview.setInputs("tiktok", red, "Words",
                    solidBlue.copyWith({.placement = CaptionPlacement::blockAbove}),
                    PhotoFitMode::color);
  shot = preview.grab().toImage();
  EXPECT_TRUE(isBlue(colourAt(shot, 0.03, 0.03)));
  EXPECT_TRUE(isRed(colourAt(shot, 0.5, 0.8)));
}

TEST(CaptionBlockFrame, BandAboveTheMediumOverItsEdgeColoursOrAVideoMark) {
  ComposeFixture f;
  const auto isBlue = [](const QColor& c) { return c.blue() > 200 && c.red() < 60; };
  const CaptionStyle band = CaptionStyle{}.copyWith({.placement = CaptionPlacement::blockAbove,
                                                     .background = CaptionBackground::solid,
                                                     .backgroundColor = 0xFF0000FFu,
                                                     .opacity = 1.0});
  // A wide photo in a tall frame leaves room below it: the backdrop there runs to the photo's
  // bottom edge colour, tinted by the band's colour across the frame (half, at half opacity).
  const MediaAttachment wide =
      importPicture(*f.services, "wide.png", {800, 400}, QColor("#10C040"), QColor("#F0A000"));
  CaptionBlockFrame frame;
  frame.resize(216, 384);
  frame.setInputs(
      {"tiktok", wide, "Words", band.copyWith({.opacity = 0.5}), PhotoFitMode::color, 2.0});
  frame.show();
  const auto photo = CaptionPreviewPhoto::of(wide.path);
  ASSERT_TRUE(waitUntil([&] { return photo->done(); }));
  ASSERT_TRUE(photo->edgeColours().has_value());
  QImage shot = frame.grab().toImage();
  const QColor low = shot.pixelColor(108, 378);
  const QColor bottomEdge = photo->edgeColours()->second;
  EXPECT_NEAR(low.red(), bottomEdge.red() / 2, 24);
  EXPECT_NEAR(low.green(), bottomEdge.green() / 2, 24);
  EXPECT_NEAR(low.blue(), (bottomEdge.blue() + 255) / 2, 24);

  // A video: the band over a frame of the band's colour, as the compositor fills it; the video
  // is never cut to shape, so its place is black beside coloured sides, the play mark in the
  // middle of it.
  MediaAttachment video;
  video.id = "clip";
  video.path = "/nonexistent/clip.mp4";
  video.mimeType = "video/mp4";
  video.width = 1080;
  video.height = 1920;
  frame.setInputs({"tiktok", video, "Words", band, PhotoFitMode::crop, 1080.0 / 1920.0});
  shot = frame.grab().toImage();
  EXPECT_TRUE(isBlue(shot.pixelColor(108, 4)));
  EXPECT_TRUE(isBlue(shot.pixelColor(6, 370)));
  bool black = false;
  for (int y = 60; y < 360; y += 2) black |= shot.pixelColor(20, y).lightness() < 20;
  EXPECT_TRUE(black) << "the video's place";
  bool mark = false;
  for (int y = 160; y < 300; y += 2)
    for (int x = 80; x < 136; ++x) mark |= shot.pixelColor(x, y).lightness() > 120;
  EXPECT_TRUE(mark);
}

TEST(CaptionEditorSheet, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    for (const bool defaults : {false, true}) {
      CaptionSheetFixture s;
      s.f.composer().setPlacement(s.f.accountOn("instagram"), PostPlacement::feedAndStory);
      const QSize size(std::min(setting.width - 40, 720), 860);
      s.open(defaults, "instagram", {}, size);
      if (!defaults) {
        s.typeWords("Cold water, warm heart");
        s.click("caption-background-solid");
        s.click("caption-background-color-7D00FF");
      }
      QTest::qWait(300);  // the photo is read off the UI thread
      const QImage shot = renderZoomed(s.sheet.get(), size, setting.zoom);
      testing_support::saveScreenshot(shot, defaults ? "caption-editor-defaults" : "caption-editor",
                                      setting);
      testing_support::expectThemeBrightness(shot, setting.dark);
      testing_support::expectShownWithin(s.sheet.get(), QStringLiteral("caption-photo-preview"));
      testing_support::expectShownWithin(s.sheet.get(), QStringLiteral("caption-done"));
      if (!defaults)
        testing_support::expectShowsText(s.sheet.get(), QStringLiteral("Cold water, warm heart"));
    }
  });
}

// The band above the photo in a narrow sheet, and every control of a wide one at full height
// (with the font picker and a custom font missing on this device).
TEST(CaptionEditorSheet, NarrowAndFullScreenshots) {
  for (const bool dark : {false, true}) {
    AppSettings look;
    look.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(look);
    {
      CaptionSheetFixture s;
      const QSize size(480, 900);
      s.open(false, "tiktok", {}, size);
      s.click("caption-placement-blockAbove");
      QTest::qWait(300);
      testing_support::saveScreenshot(renderZoomed(s.sheet.get(), size, 1.0),
                                      "caption-editor-narrow", {dark, 480, 1.0});
    }
    CaptionSheetFixture s;
    Json missing = Json::object();
    missing["family"] = "Nowhere Grotesk";
    missing["path"] = "/nonexistent/NowhereGrotesk.ttf";
    s.f.composer().setCaptionStyle(CaptionStyle{}.copyWith({.customFont = missing}).toJson());
    CaptionEditorHooks hooks;
    hooks.pickFont = [](QWidget*, const std::optional<std::string>&, const CaptionStyle&) {
      return std::optional<CaptionStyle>();
    };
    const QSize size(720, 1500);
    s.open(false, "instagram", hooks, size);
    ASSERT_TRUE(waitUntil([&] { return s.find<QWidget>("caption-font-missing")->isVisible(); }));
    QTest::qWait(300);
    testing_support::saveScreenshot(renderZoomed(s.sheet.get(), size, 1.0), "caption-editor-full",
                                    {dark, 720, 1.0});
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara
