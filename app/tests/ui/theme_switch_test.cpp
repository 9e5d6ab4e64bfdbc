// Switching between light and dark in the whole frame, as a person does under Settings >
// Appearance, with every page visited before: once the switch has run out, each page (the one
// shown at the switch, and every other as it is opened later) has, widget for widget, the
// colours of a frame built from the start in the new theme, and draws the same pixels. Both
// ways; a screenshot of each page in each theme after the switch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QThread>
#include <functional>
#include <map>
#include <vector>

#include "state/app_services.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "support/screenshots.h"
#include "support/wait_until.h"
#include "theme/theme.h"
#include "theme/theme_switch.h"
#include "ui/app_frame_fixture.h"
#include "ui/shell/app_section.h"
#include "ui/shell/router.h"

namespace tolvara {
// Named, not anonymous: the tests of this folder are compiled as one unit.
namespace theme_switch_checks {

using testing_support::AppFrameFixture;
using testing_support::waitUntil;

// Runs the event loop until a moment passes with nothing of a switch left to do.
void settle() {
  waitUntil([] { return !themeSwitchPending(); });
  QElapsedTimer quiet;
  quiet.start();
  while (quiet.elapsed() < 300) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(2);
  }
}

void chooseTheme(AppServices& services, bool dark) {
  services.settingsNotifier()->update(
      [dark](const AppSettings& s) {
        AppSettings::Changes c;
        c.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
        return s.copyWith(c);
      },
      nullptr);
}

void open(TolvaraApp* frame, AppSection section) {
  frame->shell()->goToSection(section);
  settle();
}

// What a widget shows of the theme: the colours of its palette the style and the sheet draw with.
struct Look {
  std::vector<QRgb> colours;
  bool operator==(const Look&) const = default;
};

Look lookOf(const QWidget* widget) {
  // Not the placeholder ink: a field's owner sets its own when it restyles, which a field just
  // made does not have yet; the pixels compared below include it.
  static constexpr QPalette::ColorRole kRoles[] = {
      QPalette::Window,    QPalette::WindowText,      QPalette::Base,
      QPalette::Text,      QPalette::Button,          QPalette::ButtonText,
      QPalette::Highlight, QPalette::HighlightedText, QPalette::AlternateBase};
  Look look;
  for (QPalette::ColorRole role : kRoles)
    look.colours.push_back(widget->palette().color(QPalette::Active, role).rgba());
  return look;
}

// Where a widget stands in its frame, by class, name and place among its like siblings: the same
// in two frames built from the same workspace.
QString pathOf(const QWidget* widget, const QWidget* top) {
  QStringList parts;
  for (const QWidget* w = widget; w && w != top; w = w->parentWidget()) {
    int index = 0;
    if (const QObject* parent = w->parent()) {
      for (const QObject* sibling : parent->children()) {
        if (sibling == w) break;
        if (sibling->metaObject() == w->metaObject() && sibling->objectName() == w->objectName())
          ++index;
      }
    }
    parts.prepend(QStringLiteral("%1#%2[%3]")
                      .arg(QLatin1String(w->metaObject()->className()), w->objectName())
                      .arg(index));
  }
  return parts.join(QLatin1Char('/'));
}

// The looks of the widgets shown and the picture of a frame.
struct Snapshot {
  std::map<QString, Look> looks;
  QImage picture;
};

Snapshot snapshotOf(TolvaraApp* frame) {
  Snapshot shot;
  for (const QWidget* w : frame->findChildren<QWidget*>())
    if (w->isVisible()) shot.looks.emplace(pathOf(w, frame), lookOf(w));
  shot.picture = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return shot;
}

struct Comparison {
  int compared = 0;
  QStringList differing;
  double pixelsDiffering = 1;  // share of the frame's pixels
};

Comparison compare(const Snapshot& tested, const Snapshot& reference) {
  Comparison result;
  for (const auto& [path, look] : reference.looks) {
    const auto it = tested.looks.find(path);
    if (it == tested.looks.end()) continue;
    ++result.compared;
    if (it->second == look) continue;
    QString roles;
    for (std::size_t i = 0; i < look.colours.size(); ++i)
      if (look.colours[i] != it->second.colours[i])
        roles += QStringLiteral(" role %1: %2 not %3")
                     .arg(i)
                     .arg(it->second.colours[i], 8, 16)
                     .arg(look.colours[i], 8, 16);
    result.differing << path.section(QLatin1Char('/'), -2) + roles;
  }
  const QImage& a = tested.picture;
  const QImage& b = reference.picture;
  if (a.size() != b.size()) return result;
  qint64 differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d = std::abs(qRed(lineA[x]) - qRed(lineB[x])) +
                    std::abs(qGreen(lineA[x]) - qGreen(lineB[x])) +
                    std::abs(qBlue(lineA[x]) - qBlue(lineB[x]));
      if (d > 24) ++differing;
    }
  }
  result.pixelsDiffering =
      static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
  return result;
}

// A frame built in the theme now in force, beside the one under test, showing `section`.
std::unique_ptr<TolvaraApp> referenceFrame(AppServices& services, QSize size, AppSection section) {
  auto frame = std::make_unique<TolvaraApp>(services);
  frame->resize(size);
  frame->show();
  open(frame.get(), section);
  // What the page loads on workers (quotas, previews) has arrived in the frame under test long ago.
  QElapsedTimer loading;
  loading.start();
  while (loading.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  settle();
  return frame;
}

// Caret blinks and the like draw a few pixels apart; a page in the other theme differs in most.
constexpr double kSamePicture = 0.01;

TEST(ThemeSwitch, EveryPageEndsInTheNewThemeBothWays) {
  AppFrameFixture fixture;
  TolvaraApp* frame = fixture.app;
  frame->resize(1400, 900);
  chooseTheme(*fixture.services, false);
  settle();
  ASSERT_FALSE(currentTheme().tl.isDark);
  // Every page is built, then Settings is shown, where the choice is made.
  for (AppSection section : allSections()) open(frame, section);
  ASSERT_EQ(frame->router()->currentSection(), AppSection::settings);
  // Settings first (shown at the switch), then the pages hidden during it.
  std::vector<AppSection> order{AppSection::settings};
  for (AppSection section : allSections())
    if (section != AppSection::settings) order.push_back(section);

  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "to dark" : "to light");
    const Snapshot before = snapshotOf(frame);
    chooseTheme(*fixture.services, dark);
    settle();
    ASSERT_EQ(currentTheme().tl.isDark, dark);
    for (AppSection section : order) {
      SCOPED_TRACE(sectionInfo(section).name.toStdString());
      open(frame, section);
      const Snapshot reference =
          snapshotOf(referenceFrame(*fixture.services, frame->size(), section).get());
      if (section == AppSection::settings) {
        // The control: the page as it was before the switch differs from the reference in most
        // widgets and pixels, so the comparison tells one theme from the other.
        const Comparison old = compare(before, reference);
        EXPECT_GT(old.differing.size(), old.compared / 2);
        EXPECT_GT(old.pixelsDiffering, 0.5);
      }
      const Comparison same = compare(snapshotOf(frame), reference);
      EXPECT_GT(same.compared, 40);
      EXPECT_TRUE(same.differing.isEmpty())
          << same.differing.size() << " of " << same.compared << " widgets differ, e.g.\n"
          << same.differing.mid(0, 8).join(QLatin1Char('\n')).toStdString();
      EXPECT_LT(same.pixelsDiffering, kSamePicture);
      const QString name = QStringLiteral("theme-switch-%1-%2.png")
                               .arg(sectionInfo(section).name, dark ? "dark" : "light");
      EXPECT_TRUE(frame->grab().save(QDir(testing_support::screenshotFolder()).filePath(name)));
    }
    open(frame, AppSection::settings);
  }
}

// Light or dark is no input of the composer's previews nor of its sign-in warning: a switch from
// Settings, with the composer built behind it, builds no preview again. The control, another
// setting, does.
TEST(ThemeSwitch, LightOrDarkBuildsNoPreviewAgain) {
  AppFrameFixture fixture;
  TolvaraApp* frame = fixture.app;
  frame->resize(1400, 900);
  chooseTheme(*fixture.services, false);
  settle();
  open(frame, AppSection::compose);
  open(frame, AppSection::settings);
  int built = 0;
  QObject::connect(fixture.services->composer()->previews(), &ComposerPreviews::changed, frame,
                   [&built] { ++built; });
  AppServices& services = *fixture.services;
  struct Case {
    const char* what;
    std::function<void()> change;
    bool builds;
  };
  const Case cases[] = {
      {"text cards turned over (the control)",
       [&services] {
         services.settingsNotifier()->update(
             [](const AppSettings& s) {
               AppSettings::Changes c;
               c.textCards = !s.textCards;
               return s.copyWith(c);
             },
             nullptr);
       },
       true},
      {"dark", [&services] { chooseTheme(services, true); }, false},
      {"light", [&services] { chooseTheme(services, false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    built = 0;
    c.change();
    settle();
    EXPECT_EQ(built > 0, c.builds) << built << " builds";
  }
  EXPECT_FALSE(currentTheme().tl.isDark);
}

}  // namespace theme_switch_checks
}  // namespace tolvara
