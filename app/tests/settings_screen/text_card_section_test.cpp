// "Text cards": each control's setting is in "settings.json" at the next start and the card rules
// that read it (signature, handle, look) answer with it.
#include <QAbstractButton>
#include <QDialog>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPlainTextEdit>
#include <fstream>

#include "compose/media_fixture.h"
#include "fonts/caption_font_reference.h"
#include "media/caption_style.h"
#include "media/card_templates.h"
#include "media/font_references.h"
#include "support/screenshots.h"
#include "support/sfnt_builder.h"
#include "support/temp_folder.h"
#include "ui/cards/caption_editor_sheet.h"
#include "ui/cards/caption_photo_preview.h"
#include "ui/cards/font_picker_sheet.h"
#include "widgets/toast.h"
#include "widgets/ui_zoom.h"

#include "settings_fixture.h"

namespace tolvara::settings_tests {
namespace {

void store(SettingsFixture& f, const AppSettings::Changes& change) {
  bool done = false;
  f.services->settingsNotifier()->update(
      [change](const AppSettings& s) { return s.copyWith(change); },
      [&](const std::optional<QString>&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  f.settle();
}

TEST(TextCardSection, ControlsReachTheNextStartAndTheCardRules) {
  struct Case {
    const char* control;
    std::function<bool(const AppSettings&)> changed;
  };
  const std::vector<Case> cases{
      {"textCards", [](const AppSettings& s) { return !s.textCards; }},
      {"text-card-every-network-setting",
       [](const AppSettings& s) { return s.textCardEveryNetwork; }},
      {"text-card-signature-instagram",
       [](const AppSettings& s) {
         return !s.textCardBranded("instagram") && s.textCardBranded("tiktok") &&
                s.textCardPlainPlatforms == std::vector<std::string>{"instagram"};
       }},
      {"text-card-handle-snapchat",
       [](const AppSettings& s) {
         return !s.textCardShowsHandle("snapchat") && s.textCardShowsHandle("pinterest");
       }},
      {"text-card-theme-light",
       [](const AppSettings& s) { return s.textCardTheme == TextCardTheme::light; }},
      {"text-card-font-timesNewRoman",
       [](const AppSettings& s) { return s.textCardFont == TextCardFont::timesNewRoman; }},
      {"text-card-alignment-distributed",
       [](const AppSettings& s) { return s.textCardAlignment == TextCardAlignment::distributed; }},
      {"text-card-shape-wide",
       [](const AppSettings& s) { return s.textCardShape == TextCardShape::wide; }},
      {"text-card-layout-panel",
       [](const AppSettings& s) { return s.textCardLayout == TextCardLayout::panel; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    SettingsFixture f;
    f.open();
    ASSERT_FALSE(c.changed(f.services->settings()));
    f.click(c.control);
    f.saved();
    EXPECT_TRUE(c.changed(f.services->settings()));
    EXPECT_TRUE(c.changed(f.restart()));
  }
}

TEST(TextCardSection, NetworkChipsShowTheOppositeOfTheListAndToggleBothWays) {
  SettingsFixture f;
  f.open();
  for (const char* id : {"instagram", "tiktok", "pinterest", "snapchat"}) {
    EXPECT_TRUE(f.find<QAbstractButton>(QString("text-card-signature-") + id)->isChecked()) << id;
    EXPECT_TRUE(f.find<QAbstractButton>(QString("text-card-handle-") + id)->isChecked()) << id;
  }
  // Networks this copy cannot post to yet still go by their names, not their ids.
  for (const auto& [id, name] :
       std::vector<std::pair<const char*, const char*>>{{"instagram", "Instagram"},
                                                        {"tiktok", "TikTok"},
                                                        {"pinterest", "Pinterest"},
                                                        {"snapchat", "Snapchat"}})
    EXPECT_EQ(f.find<QAbstractButton>(QString("text-card-signature-") + id)->accessibleName(),
              QString(name));
  f.click("text-card-signature-instagram");
  f.saved();
  f.settle();
  EXPECT_FALSE(f.find<QAbstractButton>("text-card-signature-instagram")->isChecked());
  f.click("text-card-signature-instagram");
  f.saved();
  EXPECT_TRUE(f.restart().textCardPlainPlatforms.empty());
  EXPECT_TRUE(f.services->settings().textCardBranded("instagram"));
}

TEST(TextCardSection, ABuiltInFontReplacesAnImportedOneInTheSameChange) {
  SettingsFixture f;
  AppSettings::Changes imported;
  imported.textCardFont = TextCardFont::arial;
  imported.textCardCustomFont = Json{{"family", "Lobster"}, {"file", "lobster.ttf"}};
  store(f, imported);
  f.open();
  // While a font of the user's is set, no built-in font shows as chosen, not even the stored one.
  EXPECT_FALSE(f.find<QAbstractButton>("text-card-font-arial")->isChecked());
  int changes = 0;
  QObject::connect(f.services->settingsNotifier(), &SettingsNotifier::changed, [&] { ++changes; });
  f.click("text-card-font-arial");
  f.saved();
  EXPECT_EQ(changes, 1);
  const AppSettings& next = f.restart();
  EXPECT_EQ(next.textCardFont, TextCardFont::arial);
  EXPECT_TRUE(next.textCardCustomFont.empty());
  f.settle();
  EXPECT_TRUE(f.find<QAbstractButton>("text-card-font-arial")->isChecked());
}

TEST(TextCardSection, WithCardsOffTheirControlsAreDisabledAndThePicturesFaded) {
  SettingsFixture f;
  f.open();
  EXPECT_TRUE(f.find<QWidget>("text-card-every-network-setting")->isEnabled());
  EXPECT_EQ(f.find<QWidget>("textCardTheme")->graphicsEffect(), nullptr);
  f.click("textCards");
  f.saved();
  f.settle();
  for (const char* name :
       {"text-card-every-network-setting", "text-card-signature-tiktok", "text-card-handle-tiktok",
        "text-card-theme-light", "text-card-font-arial", "text-card-alignment-center",
        "text-card-shape-square", "text-card-layout-panel", "text-card-design-setting"})
    EXPECT_FALSE(f.find<QWidget>(name)->isEnabled()) << name;
  EXPECT_TRUE(f.find<QWidget>("audio-card-design-setting")->isEnabled())
      << "sound video pictures do not depend on text cards";
  for (const char* row : {"textCardTheme", "textCardFont"}) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(f.find<QWidget>(row)->graphicsEffect());
    ASSERT_NE(effect, nullptr) << row;
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.45);
  }
  // The stored choices stay as they were.
  EXPECT_EQ(f.restart().textCardEveryNetwork, false);
}

// The designer row names the stored designs: a template's label, or the classic card for a design
// that cannot be read.
TEST(TextCardSection, CardDesignerRowNamesTheStoredDesigns) {
  SettingsFixture f;
  AppSettings::Changes change;
  change.textCardDesign = cardTemplateById(std::string("neon"))->design(CardKind::text).toJson();
  change.audioCardDesign = Json::parse(R"({"kind":"hologram"})");
  store(f, change);
  f.open();
  QStringList texts;
  for (auto* label : f.find<QWidget>("cardDesigner")->findChildren<QLabel*>()) {
    texts << label->text();
  }
  EXPECT_TRUE(texts.join('|').contains(
      "Text cards: Neon. Sound videos: the classic card. Each post can change it under its "
      "preview."))
      << texts.join('|').toStdString();
}

// "Edit style" opens the caption editor for the default of new posts: no network switches and no
// words, and what is chosen there is the stored default the row then shows.
TEST(TextCardSection, CaptionOnPhotosEditsTheStoredDefaultStyle) {
  SettingsFixture f;
  f.open();
  auto* preview = f.find<CaptionPhotoPreview>("caption-style-preview");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->height(), 132);
  EXPECT_EQ(preview->words(), "Your caption, on your photo.");
  EXPECT_EQ(preview->style().placement, CaptionPlacement::bottom);

  bool opened = false;
  testing_support::whenModal<QDialog>([&](QDialog* dialog) {
    auto* sheet = dialog->findChild<CaptionEditorSheet*>();
    ASSERT_NE(sheet, nullptr);
    opened = true;
    EXPECT_EQ(dialog->findChild<QLabel*>("caption-editor-title")->text(), "Default caption style");
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("caption-words"), nullptr);
    EXPECT_EQ(dialog->findChild<QWidget*>("caption-on-photo-switch-tiktok"), nullptr);
    EXPECT_EQ(dialog->findChild<QWidget*>("caption-save-default"), nullptr);
    EXPECT_EQ(sheet->preview()->words(), "Your caption, on your photo.");
    for (const char* control : {"caption-placement-top", "caption-background-solid",
                                "caption-background-color-FFFF00", "caption-font-arial"}) {
      auto* button = dialog->findChild<QAbstractButton*>(control);
      ASSERT_NE(button, nullptr) << control;
      QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    auto* done = dialog->findChild<QAbstractButton*>("caption-done");
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
  });
  f.click("caption-style-edit");
  ASSERT_TRUE(opened);
  f.saved();

  const CaptionStyle stored = CaptionStyle::fromJson(f.restart().captionStyle);
  EXPECT_EQ(stored.placement, CaptionPlacement::top);
  EXPECT_EQ(stored.background, CaptionBackground::solid);
  EXPECT_EQ(stored.backgroundColor, 0xFFFFFF00u);
  EXPECT_EQ(stored.font, TextCardFont::arial);
  EXPECT_FALSE(stored.text) << "the default never carries words";
  f.settle();
  preview = f.find<CaptionPhotoPreview>("caption-style-preview");
  EXPECT_EQ(preview->style().placement, CaptionPlacement::top);
  EXPECT_EQ(preview->style().background, CaptionBackground::solid);
}

// A default the settings file cannot take is said, and the editor shows the stored one again.
TEST(TextCardSection, ADefaultCaptionStyleThatCannotBeStoredIsSaidAndPutBack) {
  SettingsFixture f;
  f.open();
  const std::filesystem::path blocked = f.services->storage()->root() / "settings.json";
  QString told;
  bool topAfter = true;
  testing_support::whenModal<QDialog>([&](QDialog* dialog) {
    // The settings file can no longer be written.
    std::filesystem::remove(blocked);
    std::filesystem::create_directories(blocked / "in-the-way");
    auto* top = dialog->findChild<QAbstractButton*>("caption-placement-top");
    ASSERT_NE(top, nullptr);
    QTest::mouseClick(top, Qt::LeftButton, {}, top->rect().center());
    EXPECT_TRUE(waitUntil([&] { return f.toasts->showing(); }));
    told = f.toasts->message();
    topAfter = top->isChecked();
    dialog->findChild<QAbstractButton*>("caption-done")->click();
  });
  f.click("caption-style-edit");
  EXPECT_TRUE(told.startsWith("Could not save the default caption style: ")) << told.toStdString();
  EXPECT_FALSE(topAfter) << "the sheet shows the stored default again";
  EXPECT_EQ(CaptionStyle::fromJson(f.services->settings().captionStyle).placement,
            CaptionPlacement::bottom);
  std::filesystem::remove_all(blocked);
}

// "More fonts…" opens the font list; a font file imported there becomes the card font, shown
// chosen on that tile, and a built-in font picked there replaces it again.
TEST(TextCardSection, AFontImportedFromMoreFontsIsTheChosenTile) {
  // No fonts installed here: the list holds the built-in ones and what is imported.
  testing::TempFolder installed;
  CaptionFonts::instance().setInstalledFontDirectories({installed.path()});
  testing::TempFolder picked;
  const std::filesystem::path file = picked.path() / "fixture-regular.ttf";
  std::ofstream(file, std::ios::binary) << testing::fontFixture("fixture-regular.ttf");

  SettingsFixture f;
  f.open();
  auto* more = f.find<QAbstractButton>("text-card-font-more-setting");
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->text(), "More fonts…");
  EXPECT_FALSE(more->isChecked());
  EXPECT_TRUE(f.find<QAbstractButton>("text-card-font-original")->isChecked());

  // The person imports a font file in the list the tile opens.
  const auto inTheList = [](const std::function<void(QDialog*, FontPickerSheet*)>& act) {
    testing_support::whenModal<QDialog>([act](QDialog* dialog) {
      auto* sheet = dialog->findChild<FontPickerSheet*>();
      ASSERT_NE(sheet, nullptr);
      act(dialog, sheet);
    });
  };
  QString title;
  inTheList([&](QDialog* dialog, FontPickerSheet* sheet) {
    title = dialog->windowTitle();
    sheet->setFilePicker([&](QWidget*) { return QString::fromStdString(file.string()); });
    auto* import = sheet->findChild<QAbstractButton*>("font-import");
    ASSERT_NE(import, nullptr);
    QTest::mouseClick(import, Qt::LeftButton, {}, import->rect().center());
  });
  f.click("text-card-font-more-setting");
  f.saved();
  EXPECT_EQ(title, "Text card font");
  {
    const AppSettings& next = f.restart();
    const auto custom = CaptionFontReference::tryParse(next.textCardCustomFont);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->family, "Fixture Mono");
    EXPECT_TRUE(custom->fileId);
    EXPECT_EQ(next.textCardFont, TextCardFont::original) << "kept as the fallback";
  }
  f.settle();
  more = f.find<QAbstractButton>("text-card-font-more-setting");
  EXPECT_EQ(more->text(), "Fixture Mono");
  EXPECT_EQ(more->accessibleName(), "Fixture Mono");
  EXPECT_TRUE(more->isChecked());
  for (const char* builtIn : {"text-card-font-original", "text-card-font-arial"})
    EXPECT_FALSE(f.find<QAbstractButton>(builtIn)->isChecked()) << builtIn;

  // Closing the list changes nothing.
  inTheList([](QDialog*, FontPickerSheet* sheet) {
    sheet->findChild<QAbstractButton*>("font-picker-cancel")->click();
  });
  f.click("text-card-font-more-setting");
  f.saved();
  EXPECT_EQ(CaptionFontReference::tryParse(f.restart().textCardCustomFont)->family, "Fixture Mono");

  // A built-in font from the list replaces the imported one.
  inTheList([](QDialog*, FontPickerSheet* sheet) {
    QAbstractButton* row = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (row = sheet->findChild<QAbstractButton*>("font-builtin-arial")); }));
    row->click();
  });
  f.click("text-card-font-more-setting");
  f.saved();
  {
    const AppSettings& next = f.restart();
    EXPECT_EQ(next.textCardFont, TextCardFont::arial);
    EXPECT_TRUE(next.textCardCustomFont.empty());
  }
  f.settle();
  EXPECT_EQ(f.find<QAbstractButton>("text-card-font-more-setting")->text(), "More fonts…");
  EXPECT_TRUE(f.find<QAbstractButton>("text-card-font-arial")->isChecked());
  CaptionFonts::instance().setInstalledFontDirectories({});
}

// The font row with an imported font chosen and the caption row under the shapes, as a person
// sees them in each theme and width.
TEST(TextCardSection, ScreenshotsOfTheFontAndCaptionRows) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& at) {
    if (at.zoom != 1.0) return;
    SettingsFixture f(at.width, 1000);
    const CaptionFontReference font =
        importCaptionFont(f.services->storage()->root(), "fixture-regular.ttf",
                          testing::fontFixture("fixture-regular.ttf"));
    AppSettings::Changes change;
    change.textCardCustomFont = font.toJson();
    change.captionStyle = CaptionStyle{}.copyWith({.placement = CaptionPlacement::top}).toJson();
    store(f, change);
    auto* screen = f.open();
    auto* more = f.find<QAbstractButton>("text-card-font-more-setting");
    ASSERT_TRUE(
        waitUntil([&] { return CaptionFonts::instance().registeredAlias(font).has_value(); }));
    f.settle();
    EXPECT_TRUE(more->isChecked());
    EXPECT_EQ(more->text(), "Fixture Mono");
    auto* edit = f.find<QWidget>("caption-style-edit");
    screen->body()->ensureWidgetVisible(f.find<QWidget>("captionStyle"), 0, 0);
    f.settle();
    // The whole caption row, its preview and its button are on the page.
    const QRect viewport = screen->body()->viewport()->rect();
    for (QWidget* shown : {edit, f.find<QWidget>("caption-style-preview")})
      EXPECT_TRUE(viewport.contains(
          QRect(shown->mapTo(screen->body()->viewport(), QPoint(0, 0)), shown->size())))
          << shown->objectName().toStdString();
    EXPECT_EQ(f.find<CaptionPhotoPreview>("caption-style-preview")->style().placement,
              CaptionPlacement::top);
    testing_support::saveScreenshot(renderZoomed(&f.window, QSize(at.width, 1000), 1.0),
                                    "settings-text-cards-fonts-caption", at);
  });
}

}  // namespace
}  // namespace tolvara::settings_tests
