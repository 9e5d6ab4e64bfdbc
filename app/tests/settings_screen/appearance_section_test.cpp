// "Appearance": each control's setting is in "settings.json" at the next start, and the frame
// that reads it (theme, backdrop, zoom) follows at once. Also the colour dialog and its helpers.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <filesystem>

#include "settings_fixture.h"
#include "support/test_pictures.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "ui/settings/color_choice_dialog.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/color_wheel.h"
#include "widgets/ui_zoom.h"

namespace tolvara::settings_tests {
namespace {

// The application frame over the fixture's workspace: it applies the theme, the backdrop and the
// zoom the settings ask for. Never shown, so no first-start question opens.
struct FrameWatch {
  explicit FrameWatch(AppServices& services) : app(std::make_unique<TolvaraApp>(services)) {}
  ~FrameWatch() {
    app.reset();
    TolvaraApp::applyTheme(AppSettings{});
  }
  std::unique_ptr<TolvaraApp> app;
};

QByteArray pngBytes(const QColor& colour) {
  return testing_support::solidPng(40, 30, colour);
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(AppearanceSection, IsTheFirstSection) {
  SettingsFixture f;
  f.open();
  ASSERT_FALSE(f.screen->titles().isEmpty());
  EXPECT_EQ(f.screen->titles().front(), QString("Appearance"));
  EXPECT_EQ(f.screen->titles().indexOf("Text cards"), 3);
}

TEST(AppearanceSection, ControlsReachTheNextStartAndTheFrameFollowsAtOnce) {
  struct Case {
    const char* control;
    std::function<bool(const AppSettings&)> stored;
    // What the frame shows after the change (the theme, the shell or the zoom).
    std::function<bool(TolvaraApp&)> applied;
  };
  const QColor defaultAccent = TlColors::light().accent;
  const QColor defaultChrome = TlColors::light().chrome;
  const std::vector<Case> cases{
      {"themeMode-dark", [](const AppSettings& s) { return s.themeMode == ThemeModeSetting::dark; },
       [](TolvaraApp&) { return currentTheme().tl.isDark; }},
      {"accent-ocean", [](const AppSettings& s) { return s.accent == AccentChoice::ocean; },
       [defaultAccent](TolvaraApp&) { return currentTheme().tl.accent != defaultAccent; }},
      {"navigationChrome-theme",
       [](const AppSettings& s) { return s.navigationChrome == NavigationChromeStyle::theme; },
       [defaultChrome](TolvaraApp&) { return currentTheme().tl.chrome != defaultChrome; }},
      {"cornerStyle-square",
       [](const AppSettings& s) { return s.cornerStyle == CornerStyle::square; },
       [](TolvaraApp&) { return currentTheme().squareCorners && Radii::circular(10) == 0; }},
      {"interfaceDensity-compact",
       [](const AppSettings& s) { return s.interfaceDensity == InterfaceDensity::compact; },
       [](TolvaraApp&) { return currentTheme().dense; }},
      {"seamlessSurfaces", [](const AppSettings& s) { return s.seamlessSurfaces; },
       [](TolvaraApp&) { return currentTheme().tl.seamless; }},
      {"compactPreviews", [](const AppSettings& s) { return s.compactPreviews; },
       [](TolvaraApp&) { return true; }},
      {"zoom-in", [](const AppSettings& s) { return s.uiZoom == 1.1; },
       [](TolvaraApp& app) { return app.zoom()->zoom() == 1.1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    SettingsFixture f;
    FrameWatch frame(*f.services);
    f.open();
    ASSERT_FALSE(c.stored(f.services->settings()));
    ASSERT_FALSE(currentTheme().tl.isDark);
    f.click(c.control);
    f.saved();
    EXPECT_TRUE(c.stored(f.services->settings()));
    EXPECT_TRUE(c.applied(*frame.app));
    EXPECT_TRUE(c.stored(f.restart()));
  }
}

TEST(AppearanceSection, ZoomButtonsStopAtTheEndsAndResetOnlyAwayFromFullSize) {
  struct Case {
    double zoom;
    bool out, in, reset;
    const char* label;
  };
  // On this 1x desktop a stored 50 % (from a computer with a 2x screen) shows as the lowest
  // zoom here, 100 %.
  ASSERT_DOUBLE_EQ(lowestZoom(), 1.0);
  const std::vector<Case> cases{{0.5, false, true, false, "100%"},
                                {1.1, true, true, true, "110%"},
                                {1.0, false, true, false, "100%"},
                                {3.0, true, false, true, "300%"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoom);
    SettingsFixture f;
    f.open();
    AppSettings::Changes change;
    change.uiZoom = c.zoom;
    bool done = false;
    f.services->settingsNotifier()->update(
        [change](const AppSettings& s) { return s.copyWith(change); },
        [&](const std::optional<QString>&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    f.settle();
    EXPECT_EQ(f.find<QWidget>("zoom-out")->isEnabled(), c.out);
    EXPECT_EQ(f.find<QWidget>("zoom-in")->isEnabled(), c.in);
    EXPECT_EQ(f.find<QWidget>("zoom-reset")->isEnabled(), c.reset);
    EXPECT_EQ(f.find<QLabel>("zoom-label")->text(), QString(c.label));
    if (c.reset) {
      f.click("zoom-reset");
      f.saved();
      EXPECT_EQ(f.restart().uiZoom, 1.0);
    }
  }
}

TEST(AppearanceSection, OwnNavigationColourIsAskedForAndCancellingKeepsTheStyle) {
  SettingsFixture f;
  FrameWatch frame(*f.services);
  std::vector<ColorChoiceRequest> asked;
  std::optional<quint32> answer;
  SettingsScreenHooks hooks;
  hooks.chooseColor = [&](QWidget*, const ColorChoiceRequest& request) {
    asked.push_back(request);
    return answer;
  };
  f.open(hooks);

  f.click("navigationChrome-custom");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, QString("Navigation bar color"));
  EXPECT_EQ(asked[0].swatches.size(), 21u);
  EXPECT_EQ(asked[0].swatches.front(), 0xFF16062Fu);
  f.saved();
  f.settle();
  EXPECT_EQ(f.services->settings().navigationChrome, NavigationChromeStyle::brand);
  EXPECT_TRUE(f.find<QRadioButton>("navigationChrome-brand")->isChecked());
  EXPECT_FALSE(f.find<QRadioButton>("navigationChrome-custom")->isChecked());
  EXPECT_EQ(f.find<QWidget>("navigation-chrome-color"), nullptr);

  answer = 0xFF2E7D32;
  f.click("navigationChrome-custom");
  f.saved();
  ASSERT_TRUE(f.waitShown([&] { return f.find<QWidget>("navigation-chrome-color") != nullptr; }));
  EXPECT_EQ(f.find<QLabel>("navigationChromeColor-label")->text(), QString("#2E7D32"));
  EXPECT_EQ(currentTheme().tl.chrome,
            TlColors::light().withColorChrome(QColor::fromRgba(0xFF2E7D32)).chrome);
  const AppSettings& next = f.restart();
  EXPECT_EQ(next.navigationChrome, NavigationChromeStyle::custom);
  EXPECT_EQ(next.navigationChromeColor, std::optional<std::uint32_t>(0xFF2E7D32));

  // With a colour stored, choosing the style again asks nothing; the row's button changes it.
  f.click("navigationChrome-brand");
  f.saved();
  f.click("navigationChrome-custom");
  f.saved();
  EXPECT_EQ(asked.size(), 2u);
  answer = 0xFF546E7A;
  f.click("navigationChromeColor-custom");
  f.saved();
  EXPECT_EQ(asked.back().initial, std::optional<quint32>(0xFF2E7D32));
  EXPECT_EQ(f.restart().navigationChromeColor, std::optional<std::uint32_t>(0xFF546E7A));
}

TEST(AppearanceSection, SeeThroughNavigationSetsOpacityAndTintAndTheShellShowsIt) {
  SettingsFixture f;
  FrameWatch frame(*f.services);
  std::optional<quint32> answer;
  std::vector<ColorChoiceRequest> asked;
  SettingsScreenHooks hooks;
  hooks.chooseColor = [&](QWidget*, const ColorChoiceRequest& request) {
    asked.push_back(request);
    return answer;
  };
  f.open(hooks);
  f.click("navigationChrome-transparent");
  f.saved();
  ASSERT_TRUE(f.waitShown([&] { return f.find<QWidget>("see-through-navigation") != nullptr; }));
  // Without a background picture there is nothing to blur.
  EXPECT_NE(f.find<QSlider>("navigationChromeOpacity"), nullptr);
  EXPECT_EQ(f.find<QSlider>("navigationChromeBlur"), nullptr);
  EXPECT_EQ(f.find<SettingRow>("see-through-navigation")->helpLabel()->text(),
            QString("Opacity 0% shows the page color. Blur frosts a background picture, when you "
                    "set one below."));
  EXPECT_EQ(f.find<QLabel>("navigationChromeTint-label")->text(), QString("Page color"));

  f.find<QSlider>("navigationChromeOpacity")->setValue(7);
  f.saved();
  EXPECT_DOUBLE_EQ(f.services->settings().navigationChromeOpacity, 0.35);
  ASSERT_TRUE(frame.app->shell()->look().seeThrough.has_value());
  EXPECT_DOUBLE_EQ(frame.app->shell()->look().seeThrough->opacity, 0.35);
  f.settle();
  EXPECT_EQ(f.find<QLabel>("navigationChromeOpacity-value")->text(), QString("35%"));

  answer = 0xFFD6338A;
  f.click("navigationChromeTint-custom");
  f.saved();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, QString("See-through tint"));
  EXPECT_EQ(asked[0].resetLabel, std::optional<QString>("Use the page color"));
  EXPECT_EQ(asked[0].swatches, accentSwatches());
  EXPECT_EQ(f.services->settings().navigationChromeTint, std::optional<std::uint32_t>(0xFFD6338A));

  answer = 0;  // the reset
  f.click("navigationChromeTint-custom");
  f.saved();
  const AppSettings& next = f.restart();
  EXPECT_FALSE(next.navigationChromeTint.has_value());
  EXPECT_DOUBLE_EQ(next.navigationChromeOpacity, 0.35);
  EXPECT_EQ(next.navigationChrome, NavigationChromeStyle::transparent);
}

TEST(AppearanceSection, CustomAccentColourIsStoredWithTheChoiceAndGetsItsOwnSwatch) {
  SettingsFixture f;
  FrameWatch frame(*f.services);
  std::optional<quint32> answer;
  SettingsScreenHooks hooks;
  hooks.chooseColor = [&](QWidget*, const ColorChoiceRequest& request) {
    EXPECT_EQ(request.title, QString("Your accent color"));
    EXPECT_EQ(request.swatches.size(), 18u);
    return answer;
  };
  f.open(hooks);
  EXPECT_EQ(f.find<QWidget>("accent-custom"), nullptr);
  f.click("accent-custom-color");  // cancelled
  f.saved();
  EXPECT_EQ(f.services->settings().accent, AccentChoice::tolvara);

  answer = 0xFF0F9F6E;
  f.click("accent-custom-color");
  f.saved();
  ASSERT_TRUE(f.waitShown([&] { return f.find<QWidget>("accent-custom") != nullptr; }));
  EXPECT_EQ(f.find<QWidget>("accent-custom")->toolTip(), QString("Your color (#0F9F6E)"));
  EXPECT_EQ(currentTheme().tl.accent,
            TlColors::light(AccentChoice::custom, QColor::fromRgba(0xFF0F9F6E)).accent);
  const AppSettings& next = f.restart();
  EXPECT_EQ(next.accent, AccentChoice::custom);
  EXPECT_EQ(next.customAccentColor, std::optional<std::int64_t>(0xFF0F9F6E));

  // Back to a preset keeps the colour for later.
  f.click("accent-jade");
  f.saved();
  EXPECT_EQ(f.restart().customAccentColor, std::optional<std::int64_t>(0xFF0F9F6E));
  EXPECT_FALSE(f.find<QAbstractButton>("accent-custom")->isChecked());
}

TEST(AppearanceSection, BackgroundPictureIsSavedShownReplacedAndRemoved) {
  QTemporaryDir files;
  const QString plain = files.filePath("photo");  // decodes, but has no extension
  const QString second = files.filePath("second.PNG");
  const QString notPicture = files.filePath("notes.png");
  writeFile(plain, pngBytes(Qt::darkCyan));
  writeFile(second, pngBytes(Qt::darkRed));
  writeFile(notPicture, "just words");
  SettingsFixture f;
  FrameWatch frame(*f.services);
  QString next;
  QStringList titles;
  SettingsScreenHooks hooks;
  hooks.chooseFile = [&](QWidget*, const QString& title, const QStringList& extensions) {
    titles << title;
    EXPECT_EQ(extensions, QStringList({"jpg", "jpeg", "png", "webp", "gif", "bmp"}));
    return next.isEmpty() ? std::optional<QString>() : std::optional<QString>(next);
  };
  f.open(hooks);
  EXPECT_EQ(f.find<QWidget>("background-thumbnail"), nullptr);
  EXPECT_EQ(f.find<QSlider>("backgroundBlur"), nullptr);

  // No file chosen: nothing changes and the control works again.
  f.click("backgroundImage-image");
  f.saved();
  EXPECT_FALSE(f.services->settings().backgroundImagePath.has_value());
  ASSERT_TRUE(f.waitShown([&] { return f.find<QWidget>("backgroundImage-image")->isEnabled(); }));

  next = plain;
  f.click("backgroundImage-image");
  ASSERT_TRUE(f.waitShown([&] { return f.find<QWidget>("background-thumbnail") != nullptr; }));
  f.saved();
  const std::string first = f.services->settings().backgroundImagePath.value_or("");
  EXPECT_EQ(std::filesystem::path(first).extension(), ".img");
  EXPECT_EQ(std::filesystem::path(first).parent_path().filename(), "appearance");
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_EQ(frame.app->shell()->look().backgroundImagePath, QString::fromStdString(first));
  EXPECT_EQ(titles.back(), QString("Choose a background picture"));

  // Not a picture: told so, and the stored picture stays.
  next = notPicture;
  f.click("background-choose");
  ASSERT_TRUE(f.waitShown(
      [&] { return f.toast() == QString("Choose a picture (JPEG, PNG, WebP, GIF or BMP)"); }));
  EXPECT_EQ(f.services->settings().backgroundImagePath, std::optional<std::string>(first));

  // Another picture replaces the file of the first.
  next = second;
  ASSERT_TRUE(f.waitShown([&] { return f.find<QWidget>("background-choose")->isEnabled(); }));
  f.click("background-choose");
  ASSERT_TRUE(f.waitShown([&] {
    return f.services->settings().backgroundImagePath != std::optional<std::string>(first);
  }));
  f.saved();
  const std::string replaced = *f.services->settings().backgroundImagePath;
  EXPECT_EQ(std::filesystem::path(replaced).extension(), ".png");
  ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(first); }));

  f.settle();
  f.find<QSlider>("backgroundBlur")->setValue(12);
  f.saved();
  f.settle();
  f.find<QSlider>("backgroundDim")->setValue(13);
  f.saved();
  EXPECT_DOUBLE_EQ(frame.app->shell()->look().backgroundBlur, 12);
  EXPECT_DOUBLE_EQ(frame.app->shell()->look().backgroundDim, 0.65);
  const AppSettings& stored = f.restart();
  EXPECT_EQ(stored.backgroundImagePath, std::optional<std::string>(replaced));
  EXPECT_DOUBLE_EQ(stored.backgroundBlur, 12);
  EXPECT_DOUBLE_EQ(stored.backgroundDim, 0.65);

  f.settle();
  f.click("background-remove");
  f.saved();
  EXPECT_FALSE(f.restart().backgroundImagePath.has_value());
  ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(replaced); }));
  EXPECT_FALSE(frame.app->shell()->look().backgroundImagePath.has_value());
}

TEST(ColorHelpers, HexTextReadsThreeOrSixDigitsAndWritesSix) {
  const std::vector<std::pair<const char*, std::optional<quint32>>> cases{
      {"#abc", 0xFFAABBCC},    {"abc", 0xFFAABBCC},      {"  7d00ff ", 0xFF7D00FF},
      {"#7D00FF", 0xFF7D00FF}, {"#abcde", std::nullopt}, {"#abcdef0", std::nullopt},
      {"##abc", std::nullopt}, {"#ggg", std::nullopt},   {"", std::nullopt},
      {"12 345", std::nullopt}};
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parseHexColor(QString::fromUtf8(text)), expected) << text;
  EXPECT_EQ(hexColor(QColor::fromRgba(0x0000FF00)), QString("#00FF00"));
  EXPECT_EQ(hexColor(QColor::fromRgba(0xFF00000A)), QString("#00000A"));
}

TEST(ColorChoiceDialog, TypingPickingAndTheAnswers) {
  SettingsFixture f;
  ColorChoiceRequest request;
  request.title = "Your accent color";
  request.swatches = accentSwatches();
  request.resetLabel = "Use the page color";
  int previews = 0;
  request.preview = [&](quint32) {
    ++previews;
    return new QLabel("sample");
  };
  {
    ColorChoiceDialog dialog(request);
    EXPECT_FALSE(dialog.useButton()->isEnabled());
    dialog.hexField()->setText("#12");
    Q_EMIT dialog.hexField()->textEdited("#12");
    EXPECT_FALSE(dialog.picked().has_value());
    EXPECT_EQ(dialog.errorLabel()->text(), QString("Use six hex digits, like #7D00FF."));
    EXPECT_FALSE(dialog.useButton()->isEnabled());
    Q_EMIT dialog.hexField()->textEdited("#123");
    EXPECT_EQ(dialog.picked(), std::optional<quint32>(0xFF112233));
    EXPECT_TRUE(dialog.errorLabel()->isHidden());
    EXPECT_GT(previews, 0);
    // An unfinished code keeps the colour; an empty field shows no error.
    Q_EMIT dialog.hexField()->textEdited("#1234");
    EXPECT_EQ(dialog.picked(), std::optional<quint32>(0xFF112233));
    Q_EMIT dialog.hexField()->textEdited("");
    EXPECT_TRUE(dialog.errorLabel()->text().isEmpty());
    // A swatch writes its code into the field.
    auto* swatch = dialog.findChild<QAbstractButton*>("color-choice-swatch-0F9F6E");
    ASSERT_NE(swatch, nullptr);
    swatch->click();
    EXPECT_EQ(dialog.hexField()->text(), QString("#0F9F6E"));
    EXPECT_EQ(dialog.hexField()->cursorPosition(), 7);
    EXPECT_EQ(dialog.wheel()->color().rgb(), QColor::fromRgba(0xFF0F9F6E).rgb());
    EXPECT_TRUE(swatch->isChecked());
    dialog.useButton()->click();
    EXPECT_EQ(dialog.answer(), std::optional<quint32>(0xFF0F9F6E));
  }
  {
    request.initial = 0xFF5B3CC4;
    ColorChoiceDialog dialog(request);
    EXPECT_EQ(dialog.hexField()->text(), QString("#5B3CC4"));
    dialog.findChild<QPushButton*>("color-choice-reset")->click();
    EXPECT_EQ(dialog.answer(), std::optional<quint32>(0));
  }
  {
    ColorChoiceDialog dialog(request);
    dialog.findChild<QPushButton*>("color-choice-cancel")->click();
    EXPECT_FALSE(dialog.answer().has_value());
  }
}

}  // namespace
}  // namespace tolvara::settings_tests
