// "Text cards": each control's setting is in "settings.json" at the next start and the card rules
// that read it (signature, handle, look) answer with it.
#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QLabel>

#include "media/card_templates.h"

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

}  // namespace
}  // namespace tolvara::settings_tests
