// Screens outside Settings take their colours from the theme in force: a switch between light and
// dark restyles an open screen in place, checked on the pixels each one draws after the switch,
// without the screen being built again. Screenshots of both for a person to look at.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "post_screens_fixture.h"
#include "theme/theme.h"
#include "ui/accounts/accounts_screen.h"
#include "ui/posts/activity_screen.h"
#include "widgets/toast.h"

namespace tolvara {
namespace {

using testing_support::applyLook;
using testing_support::PostScreensFixture;

bool nearColour(const QColor& a, const QColor& b, int tolerance = 18) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
             std::abs(a.blue() - b.blue()) <=
         tolerance;
}

QWidget* namedPrefix(QWidget* root, const QString& prefix) {
  for (auto* w : root->findChildren<QWidget*>())
    if (w->objectName().startsWith(prefix)) return w;
  return nullptr;
}

struct Probe {
  const char* what;
  // Opens the screen in the window; returns the widget whose look is checked.
  std::function<QWidget*(PostScreensFixture&)> open;
  // What the widget draws now, read from its pixels.
  std::function<QColor(QWidget*)> drawn;
  // The token the widget must draw in the theme in force.
  std::function<QColor(const TlColors&)> token;
};

QColor fillAt(QWidget* widget, QPoint at) {
  return widget->grab().toImage().pixelColor(at);
}

QWidget* openActivity(PostScreensFixture& f, const QString& name) {
  f.show(new ActivityScreen(*f.services));
  return f.find<QWidget>(name);
}

TEST(ScreensFollowTheTheme, ASwitchRestylesOpenScreensInPlace) {
  const std::vector<Probe> probes{
      {"Activity's unselected filter fills with the surface",
       [](PostScreensFixture& f) { return openActivity(f, "activity-filter-published"); },
       [](QWidget* w) {
         return fillAt(w, {8, w->height() / 2});
       },
       [](const TlColors& tl) { return tl.surface; }},
      {"Activity's selected filter fills with the selected colour",
       [](PostScreensFixture& f) { return openActivity(f, "activity-filter-all"); },
       [](QWidget* w) {
         return fillAt(w, {w->width() - 8, w->height() / 2});
       },
       [](const TlColors& tl) { return tl.selectedFill(); }},
      {"Activity's figures are written in the text colour",
       [](PostScreensFixture& f) { return openActivity(f, "stat-value"); },
       // The colour the style gives its text.
       [](QWidget* w) { return w->palette().color(w->foregroundRole()); },
       [](const TlColors& tl) { return tl.text; }},
      {"An account card fills with the surface",
       [](PostScreensFixture& f) {
         f.show(new AccountsScreen(*f.services));
         return namedPrefix(&f.window, QStringLiteral("account-card-"));
       },
       [](QWidget* w) {
         return fillAt(w, {8, w->height() / 2});
       },
       [](const TlColors& tl) { return tl.surface; }},
      {"A toast is the inverted surface",
       [](PostScreensFixture& f) {
         auto* page = new QWidget;
         f.show(page);
         showToast(page, QStringLiteral("Saved"));
         f.settle();
         return f.find<QWidget>("toast");
       },
       [](QWidget* w) {
         return fillAt(w, {16, w->height() / 2});
       },
       [](const TlColors& tl) { return tl.isDark ? tl.text : QColor(0x22, 0x1A, 0x30); }},
  };
  for (const auto& probe : probes) {
    SCOPED_TRACE(probe.what);
    applyLook(false);
    PostScreensFixture f(1180, 900);
    QPointer<QWidget> widget = probe.open(f);
    ASSERT_NE(widget, nullptr);
    f.settle();
    const TlColors light = currentTheme().tl;
    EXPECT_TRUE(nearColour(probe.drawn(widget), probe.token(light)))
        << probe.drawn(widget).name().toStdString() << " in light";
    applyLook(true);
    f.settle();
    // The same widget, not one built again for the new theme.
    ASSERT_FALSE(widget.isNull());
    const TlColors dark = currentTheme().tl;
    ASSERT_FALSE(nearColour(probe.token(light), probe.token(dark)));
    EXPECT_TRUE(nearColour(probe.drawn(widget), probe.token(dark)))
        << probe.drawn(widget).name().toStdString() << " in dark, want "
        << probe.token(dark).name().toStdString();
    applyLook(false);
    f.settle();
    EXPECT_TRUE(nearColour(probe.drawn(widget), probe.token(light)))
        << probe.drawn(widget).name().toStdString() << " back in light";
  }
}

// The screens as they look after a switch made while they were open.
TEST(ScreensFollowTheTheme, ScreenshotsAfterASwitch) {
  struct Screen {
    const char* name;
    std::function<QWidget*(AppServices&)> make;
  };
  const std::vector<Screen> screens{
      {"activity", [](AppServices& s) { return new ActivityScreen(s); }},
      {"accounts", [](AppServices& s) { return new AccountsScreen(s); }},
  };
  for (const auto& screen : screens) {
    applyLook(false);
    PostScreensFixture f(1180, 900);
    f.show(screen.make(*f.services));
    for (const bool dark : {true, false}) {
      applyLook(dark);
      f.settle();
      QTest::qWait(30);
      const QString file = QStringLiteral("%1/switched-%2-%3.png")
                               .arg(PostScreensFixture::screenshotFolder(),
                                    QString::fromLatin1(screen.name), dark ? "dark" : "light");
      EXPECT_TRUE(f.window.grab().toImage().save(file)) << file.toStdString();
    }
  }
  applyLook(false);
}

}  // namespace
}  // namespace tolvara
