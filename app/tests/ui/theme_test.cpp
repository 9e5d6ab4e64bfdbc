// Design tokens: the palettes, accent shades, chrome styles, high contrast, seamless surfaces,
// and what the palette and the style sheet are made of.
#include <gtest/gtest.h>

#include <QApplication>

#include "theme/color_math.h"
#include "theme/readable_ink.h"
#include "theme/theme.h"
#include "theme/theme_switch.h"
#include "theme/tl_colors.h"

namespace tolvara {
namespace {

QString hex(const QColor& c) {
  return hexColor(c);
}

struct TokenCase {
  const char* name;
  QColor TlColors::*token;
  const char* light;
  const char* dark;
};

TEST(ThemeTokens, PalettesHoldTheirConstants) {
  const TokenCase cases[] = {
      {"background", &TlColors::background, "#F6F4FA", "#0D0916"},
      {"surface", &TlColors::surface, "#FFFFFF", "#15101F"},
      {"surfaceRaised", &TlColors::surfaceRaised, "#FFFFFF", "#1D1729"},
      {"surfaceSunken", &TlColors::surfaceSunken, "#EFEBF6", "#100C19"},
      {"border", &TlColors::border, "#E4DFEE", "#2A2338"},
      {"text", &TlColors::text, "#170B2B", "#F4F1FA"},
      {"textMuted", &TlColors::textMuted, "#5F5674", "#ADA5C0"},
      {"textFaint", &TlColors::textFaint, "#746C88", "#867E9A"},
      {"accent", &TlColors::accent, "#7D00FF", "#AA65FF"},
      {"accentStrong", &TlColors::accentStrong, "#7D00FF", "#7D00FF"},
      {"chrome", &TlColors::chrome, "#16062F", "#110524"},
      {"chromeSelected", &TlColors::chromeSelected, "#241044", "#211040"},
      {"chromeTextMuted", &TlColors::chromeTextMuted, "#B8ADD0", "#AA9DC6"},
      {"chromeIndicator", &TlColors::chromeIndicator, "#FFFF00", "#FFFF00"},
      {"onChromeBadge", &TlColors::onChromeBadge, "#120424", "#120424"},
      {"danger", &TlColors::danger, "#C63439", "#FF6369"},
      {"success", &TlColors::success, "#0B7E4E", "#3DD68C"},
      {"warning", &TlColors::warning, "#9C6300", "#FFB547"},
      {"info", &TlColors::info, "#276ACC", "#5EA8FF"},
      {"infoSoft", &TlColors::infoSoft, "#E5EFFD", "#13233A"},
  };
  const TlColors light = TlColors::light();
  const TlColors dark = TlColors::dark();
  for (const auto& c : cases) {
    EXPECT_EQ(hex(light.*c.token), c.light) << c.name;
    EXPECT_EQ(hex(dark.*c.token), c.dark) << c.name;
  }
  EXPECT_EQ(light.chromeBorder.alpha(), 0);
  EXPECT_FALSE(light.isDark);
  EXPECT_TRUE(dark.isDark);
  // Soft accent: 9 % over white (light), 16 % of the dark shade over the dark surface.
  EXPECT_EQ(hex(light.accentSoft), hex(layerOver(QColor(0x7D, 0x00, 0xFF), 0.09, Qt::white)));
  EXPECT_EQ(hex(dark.accentSoft),
            hex(layerOver(QColor(0x9D, 0x4D, 0xFF), 0.16, QColor(0x15, 0x10, 0x1F))));
}

TEST(ThemeTokens, AccentShades) {
  // The amber shade is lighter than text may be on the page: its ink is darkened.
  EXPECT_EQ(hex(TlColors::light(AccentChoice::amber).accent), "#A16100");
  EXPECT_EQ(hex(TlColors::light(AccentChoice::amber).accentStrong), "#C77800");
  EXPECT_EQ(hex(TlColors::dark(AccentChoice::amber).accent), "#FFB02E");
  // Custom without a colour behaves as the brand purple.
  EXPECT_EQ(hex(TlColors::light(AccentChoice::custom).accent), "#7D00FF");
  // A pale yellow is darkened until it reads on white, and stays as light as it can.
  const QColor pale(0xFF, 0xF5, 0x9D);
  const AccentShades shades = accentShadesOf(pale);
  EXPECT_GE(contrastRatio(shades.onLight, Qt::white), 4.5);
  // The first of the 25 steps towards black that reads wins: the step before it does not.
  int step = -1;
  for (int i = 0; i < 25 && step < 0; ++i)
    if (mixColors(pale, Qt::black, i / 25.0) == shades.onLight) step = i;
  ASSERT_GT(step, 0);
  EXPECT_LT(contrastRatio(mixColors(pale, Qt::black, (step - 1) / 25.0), Qt::white), 4.5);
  EXPECT_NE(hex(shades.onLight), hex(pale));
  EXPECT_GE(contrastRatio(shades.onDark, QColor(0x15, 0x10, 0x1F)), 4.5);
  const TlColors custom = TlColors::light(AccentChoice::custom, pale);
  EXPECT_EQ(hex(custom.accent),
            hex(inkReaching(shades.onLight, {custom.accentSoft, custom.background})));
}

// Ink moves the least it can: not at all when it reads, else to the first level that reads, away
// from the ground (lighter on dark grounds, darker on light ones).
TEST(ThemeTokens, InkReachingMovesTheLeast) {
  const QColor white(Qt::white);
  const QColor dark(0x15, 0x10, 0x1F);
  EXPECT_EQ(inkReaching(QColor(0x17, 0x0B, 0x2B), {white}), QColor(0x17, 0x0B, 0x2B));
  struct Case {
    QColor ink;
    QColor ground;
    bool lighter;
  };
  const Case cases[] = {{QColor(0x8E, 0x87, 0xA1), white, false},
                        {QColor(0xFF, 0xB0, 0x2E), white, false},
                        {QColor(0x76, 0x6E, 0x8A), dark, true},
                        {QColor(0x7D, 0x00, 0xFF), dark, true}};
  for (const auto& c : cases) {
    const QColor ink = inkReaching(c.ink, {c.ground});
    EXPECT_GE(contrastRatio(ink, c.ground), 4.5) << hex(c.ink).toStdString();
    EXPECT_EQ(relativeLuminance(ink) > relativeLuminance(c.ink), c.lighter);
    // One level less does not read.
    bool found = false;
    for (int step = 1; step <= 255 && !found; ++step)
      if (mixColors(c.ink, c.lighter ? white : QColor(Qt::black), step / 255.0) == ink) {
        found = true;
        EXPECT_LT(contrastRatio(
                      mixColors(c.ink, c.lighter ? white : QColor(Qt::black), (step - 1) / 255.0),
                      c.ground),
                  4.5);
      }
    EXPECT_TRUE(found) << hex(c.ink).toStdString();
  }
  // Every ground counts.
  const QColor both = inkReaching(QColor(0x9D, 0x4D, 0xFF), {dark, QColor(0x2B, 0x1A, 0x43)});
  EXPECT_GE(contrastRatio(both, dark), 4.5);
  EXPECT_GE(contrastRatio(both, QColor(0x2B, 0x1A, 0x43)), 4.5);
}

// Body text reads at 4.5:1 in every theme and accent: the faintest text on the page and on
// sheets, accent and tone inks on their soft fills and on sheets.
TEST(ThemeTokens, TextInksReachBodyContrast) {
  for (const bool isDark : {false, true})
    for (const AccentChoice accent : accentPresets()) {
      const TlColors t = isDark ? TlColors::dark(accent) : TlColors::light(accent);
      SCOPED_TRACE(accentLabel(accent).toStdString() + (isDark ? " dark" : " light"));
      for (const QColor& ground : {t.background, t.surface, t.surfaceRaised}) {
        EXPECT_GE(contrastRatio(t.textFaint, ground), 4.5) << hex(ground).toStdString();
        EXPECT_GE(contrastRatio(t.textMuted, ground), 4.5) << hex(ground).toStdString();
      }
      EXPECT_GE(contrastRatio(t.accent, t.accentSoft), 4.5);
      const std::pair<QColor, QColor> tones[] = {{t.success, t.successSoft},
                                                 {t.warning, t.warningSoft},
                                                 {t.danger, t.dangerSoft},
                                                 {t.info, t.infoSoft}};
      for (const auto& [ink, soft] : tones) {
        EXPECT_GE(contrastRatio(ink, soft), 4.5) << hex(ink).toStdString();
        EXPECT_GE(contrastRatio(ink, t.surface), 4.5) << hex(ink).toStdString();
      }
      EXPECT_GE(contrastRatio(t.accent, isDark ? t.surfaceRaised : t.background), 4.5);
    }
}

TEST(ThemeTokens, ColorChrome) {
  const TlColors white = TlColors::light().withColorChrome(Qt::white);
  EXPECT_EQ(hex(white.chrome), "#FFFFFF");
  EXPECT_EQ(hex(white.chromeText), "#120424");
  EXPECT_GE(contrastRatio(white.chromeTextMuted, white.chrome), 4.5);

  // A grey on which neither white nor the brand ink reaches 4.5.
  const QColor grey(0x77, 0x77, 0x77);
  const TlColors mid = TlColors::light().withColorChrome(grey);
  EXPECT_EQ(hex(mid.chromeText), "#FFFFFF");
  EXPECT_EQ(hex(mid.chrome), hex(accentShadesOf(grey).onLight));
  EXPECT_GE(contrastRatio(mid.chromeText, mid.chrome), 4.5);
  EXPECT_EQ(mid.chromeBorder.alpha(), 0);
}

TEST(ThemeTokens, ThemeAndTransparentChrome) {
  const TlColors light = TlColors::light();
  const TlColors themed = light.withThemeChrome();
  EXPECT_EQ(themed.chrome, light.surface);
  EXPECT_EQ(themed.chromeSelectedText, light.accent);
  EXPECT_EQ(themed.chromeBadge, light.warning);
  // Without a tint the see-through chrome takes the surface's hue, fully transparent.
  const TlColors clear = light.withTransparentChrome(std::nullopt);
  EXPECT_EQ(clear.chrome.alpha(), 0);
  EXPECT_EQ(hex(clear.chrome), hex(light.surface));
  // A tint is mixed towards the surface until text reads on it.
  const QColor tinted = light.seeThroughTint(QColor(0x10, 0x10, 0x80));
  EXPECT_GE(contrastRatio(light.text, tinted), 4.5);
}

TEST(ThemeTokens, HighContrastAndSeamless) {
  const TlColors hc = TlColors::light().withHighContrast();
  EXPECT_EQ(hex(hc.border), "#857D99");
  EXPECT_EQ(hex(hc.text), "#0B0418");
  EXPECT_EQ(hex(hc.danger), "#B3261E");
  EXPECT_EQ(hex(TlColors::dark().withHighContrast().danger), "#FF6369");  // light palette only

  ThemeOptions options;
  options.highContrast = true;
  options.seamless = true;
  const Theme both = buildTheme(options);
  EXPECT_EQ(both.tl.border.alpha(), 0);
  EXPECT_TRUE(both.tl.seamless);
  EXPECT_EQ(hex(both.tl.divider), "#857D99");  // separators stay visible
}

TEST(ThemeTokens, SquareCornersAndDensity) {
  ThemeOptions options;
  options.cornerStyle = CornerStyle::square;
  options.density = InterfaceDensity::compact;
  const Theme square = buildTheme(options);
  EXPECT_EQ(Radii::circular(14), 0);
  EXPECT_TRUE(square.dense);
  EXPECT_EQ(square.navigationBarHeight(), 60);
  EXPECT_TRUE(square.styleSheet().contains(QStringLiteral("border-radius: 0px")));
  EXPECT_FALSE(square.styleSheet().contains(QStringLiteral("border-radius: 14px")));

  const Theme rounded = buildTheme({});
  EXPECT_EQ(Radii::circular(14), 14);
  EXPECT_EQ(rounded.navigationBarHeight(), 68);
  EXPECT_TRUE(rounded.styleSheet().contains(QStringLiteral("border-radius: 14px")));
}

TEST(ThemeTokens, PaletteAndStyleSheetComeFromTheTokens) {
  for (bool dark : {false, true}) {
    ThemeOptions options;
    options.dark = dark;
    options.accent = AccentChoice::ocean;
    const Theme theme = buildTheme(options);
    const QPalette palette = theme.palette();
    EXPECT_EQ(palette.color(QPalette::Window), theme.tl.background);
    EXPECT_EQ(palette.color(QPalette::WindowText), theme.tl.text);
    EXPECT_EQ(palette.color(QPalette::Highlight), theme.tl.accentStrong);
    EXPECT_EQ(palette.color(QPalette::Link), theme.tl.accent);
    const QString sheet = theme.styleSheet();
    EXPECT_TRUE(sheet.contains(hex(theme.tl.background))) << dark;
    EXPECT_TRUE(sheet.contains(hex(theme.tl.accentStrong))) << dark;
    EXPECT_TRUE(sheet.contains(hex(theme.tl.surfaceRaised))) << dark;
  }
  // The accent chrome of the light palette is the strong accent darkened by 30 %.
  ThemeOptions accent;
  accent.chrome = NavigationChromeStyle::accent;
  const Theme a = buildTheme(accent);
  EXPECT_EQ(hex(a.tl.chrome),
            hex(TlColors::light()
                    .withColorChrome(mixColors(QColor(0x7D, 0x00, 0xFF), Qt::black, 0.3))
                    .chrome));
}

// The rules of dark apply to the widgets marked dark: the mark goes on the subject of every
// selector, before its pseudo-states and sub-controls, wherever it stands in the rule.
TEST(ThemeTokens, DarkRulesAreScopedToWidgetsMarkedDark) {
  const struct {
    const char* sheet;
    const char* scoped;
  } cases[] = {
      {"QLabel { color: red; }", "QLabel[tlScheme=\"dark\"] { color: red; }\n"},
      {"QPushButton[tlRole=\"text\"]:hover { background: red; }",
       "QPushButton[tlRole=\"text\"][tlScheme=\"dark\"]:hover { background: red; }\n"},
      {"QMenu::item:selected { background: red; }",
       "QMenu[tlScheme=\"dark\"]::item:selected { background: red; }\n"},
      {"QScrollArea#rail > QWidget > QWidget { border: none; }",
       "QScrollArea#rail > QWidget > QWidget[tlScheme=\"dark\"] { border: none; }\n"},
      {"QDialog QPushButton:focus, QWidget#tolvara-app { color: red; }",
       "QDialog QPushButton[tlScheme=\"dark\"]:focus, QWidget#tolvara-app[tlScheme=\"dark\"] "
       "{ color: red; }\n"},
      {"QFrame[tlOwnStyle=\"a:b, c\"]:checked { color: red; }",
       "QFrame[tlOwnStyle=\"a:b, c\"][tlScheme=\"dark\"]:checked { color: red; }\n"},
      {"QLabel { color: red; } QFrame { border: none; }",
       "QLabel[tlScheme=\"dark\"] { color: red; }\nQFrame[tlScheme=\"dark\"] { border: none; }\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scopedToScheme(QString::fromUtf8(c.sheet), QStringLiteral("dark")),
              QString::fromUtf8(c.scoped))
        << c.sheet;
}

// Light and dark share one application style sheet, so switching between them sets no new sheet
// (which would polish every widget again); another accent makes another sheet.
TEST(ThemeTokens, LightAndDarkShareOneApplicationStyleSheet) {
  ThemeOptions light;
  ThemeOptions dark;
  dark.dark = true;
  const QString sheet = applicationStyleSheet(light);
  EXPECT_EQ(sheet, applicationStyleSheet(dark));
  EXPECT_TRUE(sheet.contains(hex(buildTheme(light).tl.surface)));
  EXPECT_TRUE(sheet.contains(hex(buildTheme(dark).tl.surface)));
  ThemeOptions ocean = dark;
  ocean.accent = AccentChoice::ocean;
  EXPECT_NE(applicationStyleSheet(ocean), sheet);
}

TEST(ThemeTokens, SelectedFillReachesItsContrast) {
  for (AccentChoice accent : accentPresets()) {
    for (bool dark : {false, true}) {
      const TlColors tl = dark ? TlColors::dark(accent) : TlColors::light(accent);
      const QColor reference = dark ? QColor(0x1D, 0x17, 0x29) : QColor(0xEF, 0xEB, 0xF6);
      EXPECT_GE(contrastRatio(tl.selectedFill(), reference), 3.04)
          << accentLabel(accent).toStdString();
    }
  }
}

TEST(ThemeTokens, TypeScaleFamilies) {
  const Theme theme = buildTheme({});
  EXPECT_EQ(theme.text.displayLarge.family, "Bricolage");
  EXPECT_EQ(theme.text.displayLarge.size, 56);
  EXPECT_EQ(theme.text.titleLarge.family, "Bricolage");
  EXPECT_EQ(theme.text.titleMedium.family, "Inter");
  EXPECT_EQ(theme.text.bodySmall.size, 12.5);
  EXPECT_EQ(theme.text.labelSmall.weight, 600);
}

}  // namespace
}  // namespace tolvara
