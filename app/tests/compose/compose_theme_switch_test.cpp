// Switching from light to dark while the compose screen is open: the page, the editor card, the
// action bar, the previews and the schedule sheet paint with the new colours, checked on grabbed
// pixels; screenshots of both for a person to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "compose/compose_fixture.h"
#include "state/app_settings.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "ui/compose/composer_action_bar.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "ui/compose/schedule_sheet.h"
#include "ui/compose/thread_part_editors.h"
#include "ui/shell/tolvara_app.h"
#include "support/screenshots.h"
#include "widgets/composer_budget.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

bool nearColour(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
             std::abs(a.blue() - b.blue()) <=
         tolerance;
}

// Whether the widget, as drawn now, has pixels of this colour (its text, or its fill).
bool draws(QWidget* widget, const QColor& colour, int tolerance = 18) {
  const QImage image = widget->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (nearColour(image.pixelColor(x, y), colour, tolerance)) return true;
  return false;
}

// The colour at a point well inside the widget, away from its edges and text.
QColor fillOf(QWidget* widget, QPoint at = {6, 6}) {
  return widget->grab().toImage().pixelColor(at);
}

struct ThemeSwitchFixture {
  ThemeSwitchFixture() {
    testing_support::applyLightOrDark(false);
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor("#3a7bd5"));
    photo = files.filePath("blue.png");
    picture.save(photo);
    ComposeScreenHooks hooks;
    hooks.pickMedia = [this](QWidget*) { return std::optional<QStringList>(QStringList{photo}); };
    f.emplace(std::move(hooks), 1180, 1000);
    QTest::mouseClick(f->find<QAbstractButton>("editor-add-media"), Qt::LeftButton);
    // The photo is copied on a worker and attached when the copy is done.
    EXPECT_TRUE(waitUntil([&] { return f->composer().state().media.size() == 1; }));
    f->settle();
    auto* text = f->find<PostTextEdit>("editor-text");
    text->setFocus();
    QTest::keyClicks(text, "Spring release https://tolvara.app #release");
    f->composer().setContentWarning("Spoilers");
    f->composer().setLink("https://tolvara.app/blog");
    QTest::mouseClick(f->find<QAbstractButton>("thread-add-part"), Qt::LeftButton);
    f->settle();
    QTest::keyClicks(f->find<PostTextEdit>("part-text-1"), "And a second part");
    f->composer().setSchedule(Timestamp(std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(48))));
    waitUntil([&] { return f->screen->editor()->budget()->view().used > 10; });
    f->settle();
  }
  ~ThemeSwitchFixture() {
    f.reset();
    testing_support::applyLightOrDark(false);
  }
  QTemporaryDir files;
  QString photo;
  std::optional<ComposeFixture> f;
};

TEST(ComposeThemeSwitch, EveryPartTakesTheDarkColours) {
  ThemeSwitchFixture s;
  ComposeFixture& f = *s.f;
  const TlColors light = currentTheme().tl;
  testing_support::applyLightOrDark(true);
  f.settle();
  // Parts made again for the new colours replace the old ones, which go at the next turn.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  f.settle();
  const TlColors& dark = currentTheme().tl;
  ASSERT_NE(light.surface, dark.surface);

  // The editor card: its fill, the content-warning strip, the link chip and the typed text.
  EXPECT_EQ(fillOf(f.screen->editor(), {f.screen->editor()->width() / 2, 120}), dark.surface);
  EXPECT_EQ(fillOf(f.find<QWidget>("editor-warning-strip"), {200, 4}), dark.warningSoft);
  auto* chip = f.find<QWidget>("editor-link-chip");
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(fillOf(chip, {4, chip->height() / 2}), mixColors(dark.surface, dark.accent, 0.14));
  auto* text = f.find<PostTextEdit>("editor-text");
  EXPECT_TRUE(draws(text, dark.text, 60));
  // The dark surface the field paints under its text is within a few shades of the light ink:
  // the ink is looked for without it.
  text->setOpaqueBackground(QColor());
  EXPECT_FALSE(draws(text, light.text, 30));
  text->setOpaqueBackground(dark.surface);

  // The action bar and its schedule chip.
  EXPECT_EQ(fillOf(f.screen->actionBar(), {3, 20}), dark.surface);
  auto* scheduleChip = f.find<QWidget>("composer-schedule-chip");
  ASSERT_TRUE(scheduleChip->isVisible());
  EXPECT_EQ(fillOf(scheduleChip, {scheduleChip->width() / 2, 3}), dark.surface);

  // The previews beside the editor.
  const auto& previews = f.previews().previews();
  ASSERT_FALSE(previews.empty());
  auto* preview =
      f.find<QWidget>(QStringLiteral("preview-") + QString::fromStdString(previews[0].account.id));
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(fillOf(preview, {preview->width() / 2, preview->height() - 4}), dark.surface);
}

TEST(ComposeThemeSwitch, ScreenshotsBeforeAndAfter) {
  ThemeSwitchFixture s;
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    testing_support::applyLightOrDark(dark);
    s.f->settle();
    QTest::qWait(300);
    const QString name =
        folder + QStringLiteral("/compose-theme-switch-%1.png").arg(dark ? "dark" : "light");
    EXPECT_TRUE(s.f->window.grab().save(name)) << name.toStdString();
  }
}

TEST(ComposeThemeSwitch, AnOpenScheduleSheetFollows) {
  testing_support::applyLightOrDark(false);
  ScheduleSheet sheet(std::nullopt, QDateTime::currentDateTime(), false);
  sheet.resize(560, 700);
  sheet.show();
  QApplication::processEvents();
  testing_support::applyLightOrDark(true);
  QApplication::processEvents();
  EXPECT_EQ(fillOf(&sheet, {sheet.width() - 3, 3}), currentTheme().tl.surface);
  EXPECT_TRUE(draws(sheet.findChild<QLabel*>("schedule-title"), currentTheme().tl.text, 60));
  testing_support::applyLightOrDark(false);
}

}  // namespace
}  // namespace tolvara
