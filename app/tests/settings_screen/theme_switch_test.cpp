// Switching the theme and other segmented choices on the settings page: the page stays where the
// person was reading, and every entry of "On this page" and every row keeps a look drawn in the
// theme now in force, readable in dark.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "settings_fixture.h"
#include "theme/accent_choice.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/color_swatch_field.h"
#include "widgets/ui_zoom.h"

namespace tolvara::settings_tests {
namespace {

AppSettings withMode(ThemeModeSetting mode) {
  AppSettings s;
  s.themeMode = mode;
  return s;
}

// The settings page in a window whose theme follows the stored settings, as the application's.
class ThemeSwitchPage : public SettingsFixture {
 public:
  ThemeSwitchPage() : SettingsFixture(1180, 900) {
    TolvaraApp::applyTheme(withMode(ThemeModeSetting::light));
    QObject::connect(services->settingsNotifier(), &SettingsNotifier::changed, &guard,
                     [this] { TolvaraApp::applyTheme(services->settingsNotifier()->state()); });
    open();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    settle();
  }
  ~ThemeSwitchPage() override { TolvaraApp::applyTheme(AppSettings{}); }

  QScrollBar* bar() { return screen->body()->verticalScrollBar(); }

  // Scrolls so that `control` sits a little below the top of the page, as when a person reads it.
  void readAt(QWidget* control) {
    screen->body()->widget()->layout()->activate();
    const int y = control->mapTo(screen->body()->widget(), QPoint(0, 0)).y();
    bar()->setValue(y - 120);
    settle();
  }

  // Clicks the control the way a person does; the save and the theme change run to their end.
  void press(const QString& name) {
    auto* control = find<QAbstractButton>(name);
    ASSERT_NE(control, nullptr) << name.toStdString();
    QTest::mouseClick(control, Qt::LeftButton);
    saved();
    settle();
    QTest::qWait(30);
    settle();
  }

  std::vector<QPushButton*> entries() {
    std::vector<QPushButton*> out;
    for (const QString& title : screen->titles()) {
      auto* entry = find<QPushButton>("settings-contents-" + title);
      EXPECT_NE(entry, nullptr) << title.toStdString();
      if (entry) out.push_back(entry);
    }
    return out;
  }

  void shoot(const QString& name) {
    const QString folder = QDir::currentPath() + "/screenshots";
    QDir().mkpath(folder);
    const QImage shot = renderZoomed(&window, window.size(), 1.0);
    EXPECT_TRUE(shot.save(folder + "/" + name + ".png"));
  }
};

QColor pixelOf(QWidget* widget, QPoint at) {
  return widget->grab().toImage().pixelColor(at * widget->devicePixelRatioF());
}

// Close enough to the token: a few levels of rounding where the fill is blended.
void expectNear(const QColor& seen, const QColor& token, const std::string& what) {
  const int off = std::abs(seen.red() - token.red()) + std::abs(seen.green() - token.green()) +
                  std::abs(seen.blue() - token.blue());
  EXPECT_LE(off, 6) << what << ": " << hexColor(seen).toStdString() << " against "
                    << hexColor(token).toStdString();
}

// "On this page" in the theme's colours: the entry of the section shown on the highlight, the
// others in the text colour.
void expectEntriesDrawnIn(ThemeSwitchPage& f, const TlColors& tl) {
  const QString shown = f.screen->current().value_or(f.screen->titles().front());
  for (QPushButton* entry : f.entries()) {
    const bool selected = entry->objectName() == "settings-contents-" + shown;
    const std::string name = entry->objectName().toStdString();
    EXPECT_EQ(entry->palette().color(QPalette::ButtonText).rgb(),
              (selected ? tl.onHighlight : tl.text).rgb())
        << name;
    if (selected) expectNear(pixelOf(entry, QPoint(4, entry->height() / 2)), tl.highlight, name);
  }
}

// A segmented choice's ground: the chosen segment filled, the other on the surface.
void expectSegmentsDrawnIn(ThemeSwitchPage& f, const TlColors& tl) {
  for (const char* name : {"timestampDisplay-relative", "timestampDisplay-exact"}) {
    auto* segment = f.find<QPushButton>(name);
    ASSERT_NE(segment, nullptr);
    expectNear(pixelOf(segment, QPoint(4, segment->height() / 2)),
               segment->isChecked() ? tl.selectedFill() : tl.surface, name);
  }
}

TEST(ThemeSwitch, ChoosingDarkRestylesInPlaceAndKeepsThePageWhereItWas) {
  ThemeSwitchPage f;
  auto* dark = f.find<QAbstractButton>("themeMode-dark");
  ASSERT_NE(dark, nullptr);
  f.readAt(dark);
  const int before = f.bar()->value();
  ASSERT_GT(before, 0);
  auto* contents = f.find<QPushButton>("settings-contents-Appearance");
  ASSERT_NE(contents, nullptr);

  f.press("themeMode-dark");
  ASSERT_TRUE(currentTheme().tl.isDark);
  EXPECT_EQ(f.bar()->value(), before);
  // The entries are the same widgets, restyled: nothing on the page was built again around them.
  EXPECT_EQ(f.find<QPushButton>("settings-contents-Appearance"), contents);
  f.shoot("settings-after-switch-dark-1180");

  const TlColors& tl = currentTheme().tl;
  const QString shown = f.screen->current().value_or(f.screen->titles().front());
  expectEntriesDrawnIn(f, tl);
  // Under the pointer the chosen entry keeps its fill, so its dark text stays on yellow.
  auto* chosen = f.find<QPushButton>("settings-contents-" + shown);
  ASSERT_NE(chosen, nullptr);
  QTest::mouseMove(chosen, QPoint(chosen->width() / 2, chosen->height() / 2));
  f.settle();
  ASSERT_TRUE(chosen->underMouse());
  expectNear(pixelOf(chosen, QPoint(4, chosen->height() / 2)), tl.highlight, "hovered");

  f.press("themeMode-light");
  EXPECT_FALSE(currentTheme().tl.isDark);
  EXPECT_EQ(f.bar()->value(), before);
  EXPECT_EQ(
      contents->palette().color(QPalette::ButtonText).rgb(),
      (f.screen->current() == "Appearance" ? currentTheme().tl.onHighlight : currentTheme().tl.text)
          .rgb());
  f.shoot("settings-after-switch-light-1180");
}

TEST(ThemeSwitch, ASegmentedChoiceFarDownKeepsThePageWhereItWas) {
  ThemeSwitchPage f;
  auto* exact = f.find<QAbstractButton>("timestampDisplay-exact");
  ASSERT_NE(exact, nullptr);
  f.readAt(exact);
  const int before = f.bar()->value();
  ASSERT_GT(before, 0);

  f.press("timestampDisplay-exact");
  EXPECT_EQ(f.services->settings().timestampDisplay, TimestampDisplay::exact);
  EXPECT_EQ(f.bar()->value(), before);
  // The choice shows as made, and the keyboard stays on it.
  auto* shown = f.find<QAbstractButton>("timestampDisplay-exact");
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isChecked());
  EXPECT_TRUE(shown->hasFocus());

  f.press("timestampDisplay-relative");
  EXPECT_EQ(f.services->settings().timestampDisplay, TimestampDisplay::relative);
  EXPECT_EQ(f.bar()->value(), before);
}

// Every text of the navigation and of the rows reads at 4.5:1 or better on what it stands on,
// once the theme was switched to dark while the page was open.
TEST(ThemeSwitch, TextsReadInDarkAfterTheSwitch) {
  ThemeSwitchPage f;
  f.press("themeMode-dark");
  const TlColors& tl = currentTheme().tl;
  ASSERT_TRUE(tl.isDark);
  const QString shown = f.screen->current().value_or(f.screen->titles().front());
  for (QPushButton* entry : f.entries()) {
    const bool selected = entry->objectName() == "settings-contents-" + shown;
    const QColor ground = selected ? tl.highlight : tl.background;
    EXPECT_GE(contrastRatio(entry->palette().color(QPalette::ButtonText), ground), 4.5)
        << entry->objectName().toStdString();
  }
  int labels = 0;
  for (auto* label : f.screen->findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().trimmed().isEmpty()) continue;
    if (label->objectName() != "setting-row-title" && label->objectName() != "setting-row-help" &&
        label->objectName() != "settings-section-title")
      continue;
    ++labels;
    EXPECT_GE(contrastRatio(label->palette().color(QPalette::WindowText), tl.surface), 4.5)
        << label->text().toStdString();
  }
  EXPECT_GT(labels, 20);
  expectSegmentsDrawnIn(f, tl);
}

// Light or dark builds none of the Appearance rows again: the same controls take the new theme's
// shades and inks in place, and the theme choice still answers every press, back and forth.
TEST(ThemeSwitch, TheAppearanceRowsStayAndTakeTheNewThemeInPlace) {
  ThemeSwitchPage f;
  auto* ocean = f.find<ColorSwatch>("accent-ocean");
  auto* dark = f.find<QPushButton>("themeMode-dark");
  auto* light = f.find<QPushButton>("themeMode-light");
  ASSERT_TRUE(ocean && dark && light);
  const AccentShades shades = accentShades(AccentChoice::ocean);
  // The icon of a segment as the theme in force inks it, chosen or not.
  const auto inked = [](QPushButton* segment, TlIcon icon) {
    const TlColors& tl = currentTheme().tl;
    const QColor ink = segment->isChecked() ? tl.onAccent : tl.text;
    return segment->icon().pixmap(16).toImage() == iconOf(icon, 16, ink).pixmap(16).toImage();
  };
  // The control: the rows as built in light.
  EXPECT_EQ(ocean->argb(), shades.onLight.rgba());
  EXPECT_TRUE(inked(light, TlIcon::sun));
  EXPECT_TRUE(inked(dark, TlIcon::moon));

  for (const ThemeModeSetting mode :
       {ThemeModeSetting::dark, ThemeModeSetting::light, ThemeModeSetting::dark}) {
    const bool toDark = mode == ThemeModeSetting::dark;
    SCOPED_TRACE(toDark ? "to dark" : "to light");
    f.press(toDark ? "themeMode-dark" : "themeMode-light");
    EXPECT_EQ(f.services->settings().themeMode, mode);
    ASSERT_EQ(currentTheme().tl.isDark, toDark);
    EXPECT_EQ(f.find<ColorSwatch>("accent-ocean"), ocean) << "the accent row was built again";
    EXPECT_EQ(f.find<QPushButton>("themeMode-dark"), dark) << "the theme row was built again";
    EXPECT_EQ(ocean->argb(), (toDark ? shades.onDark : shades.onLight).rgba());
    EXPECT_EQ(dark->isChecked(), toDark);
    EXPECT_TRUE(inked(light, TlIcon::sun));
    EXPECT_TRUE(inked(dark, TlIcon::moon));
  }
  f.shoot("settings-appearance-in-place-dark-1180");
}

// A page hidden while the theme changes (another page was open) is restyled when it is next shown:
// its navigation, texts and choices are in the new theme's colours once it is open again, after a
// single switch and after two that cancel out.
TEST(ThemeSwitch, APageHiddenDuringTheSwitchShowsTheNewThemeWhenOpened) {
  ThemeSwitchPage f;
  const auto whileHidden = [&f](std::initializer_list<ThemeModeSetting> modes) {
    f.screen->hide();
    f.settle();
    for (ThemeModeSetting mode : modes) {
      TolvaraApp::applyTheme(withMode(mode));
      f.settle();
    }
    f.screen->show();
    f.settle();
  };
  const auto expectDrawnIn = [&f](const TlColors& tl, const char* when) {
    SCOPED_TRACE(when);
    expectEntriesDrawnIn(f, tl);
    int labels = 0;
    for (auto* label : f.screen->findChildren<QLabel*>()) {
      if (!label->isVisible() || label->objectName() != "setting-row-title") continue;
      ++labels;
      EXPECT_GE(contrastRatio(label->palette().color(QPalette::WindowText), tl.surface), 4.5)
          << label->text().toStdString();
    }
    EXPECT_GT(labels, 10);
    expectSegmentsDrawnIn(f, tl);
  };

  whileHidden({ThemeModeSetting::dark});
  ASSERT_TRUE(currentTheme().tl.isDark);
  expectDrawnIn(currentTheme().tl, "opened after a switch to dark");
  f.shoot("settings-opened-after-switch-dark-1180");
  whileHidden({ThemeModeSetting::light, ThemeModeSetting::dark});
  expectDrawnIn(currentTheme().tl, "opened after light and back to dark");
  whileHidden({ThemeModeSetting::light});
  ASSERT_FALSE(currentTheme().tl.isDark);
  expectDrawnIn(currentTheme().tl, "opened after a switch to light");
}

// A check box on a dark surface: its box stands out at 3:1 (what a control's outline needs), both
// unticked and ticked, and the tick reads on its fill.
TEST(CheckBoxLook, StandsOutInDark) {
  TolvaraApp::applyTheme(withMode(ThemeModeSetting::dark));
  const TlColors& tl = currentTheme().tl;
  QWidget surface;
  surface.setAutoFillBackground(true);
  QPalette ground = surface.palette();
  ground.setColor(QPalette::Window, tl.surface);
  surface.setPalette(ground);
  auto* box = new QCheckBox(QStringLiteral("I have written the passphrase down"), &surface);
  surface.resize(320, 40);
  box->move(8, 8);
  surface.show();
  QApplication::processEvents();
  for (const bool ticked : {false, true}) {
    box->setChecked(ticked);
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    ASSERT_FALSE(indicator.isEmpty());
    const QImage shot = box->grab().toImage();
    double strongest = 0;
    for (int y = indicator.top(); y <= indicator.bottom(); ++y)
      for (int x = indicator.left(); x <= indicator.right(); ++x)
        strongest = std::max(
            strongest,
            contrastRatio(shot.pixelColor(QPoint(x, y) * box->devicePixelRatioF()), tl.surface));
    EXPECT_GE(strongest, 3.0) << (ticked ? "ticked" : "unticked");
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara::settings_tests
