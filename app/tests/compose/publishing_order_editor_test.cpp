// The publishing order editor offscreen, driven as a user would: groups and positions, dragging
// a row by its handle and how the rows move meanwhile, moving from the keyboard, the reset,
// accounts added later, no accounts, the application's hook, and screenshots.
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <set>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "state/app_settings.h"
#include "state/providers.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "theme/theme.h"
#include "ui/compose/publishing_order_editor.h"
#include "ui/sheets/sheet_dialog.h"
#include "ui/shell/router.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;
using testing_support::whenModal;

// Animation time that moves only when the test steps it, so every frame of a motion can be
// looked at on a busy machine.
class SteppedAnimationTime : public QAnimationDriver {
 public:
  SteppedAnimationTime() { install(); }
  ~SteppedAnimationTime() override { uninstall(); }
  qint64 elapsed() const override { return now_; }
  // Animations join the timer from the event loop, so it runs before the time moves.
  void step(qint64 ms) {
    QCoreApplication::processEvents();
    now_ += ms;
    advance();
  }
  // Steps 10 ms at a time until `done`; the time it took, or -1 after two seconds.
  int stepUntil(const std::function<bool()>& done) {
    for (int took = 0; took <= 2000; took += 10) {
      if (done()) return took;
      step(10);
    }
    return -1;
  }

 private:
  qint64 now_ = 0;
};

// The drag's motions take 200 ms; a motion joins the animation timer on the step after it starts.
bool tookTheMotion(int took) {
  return took >= 200 && took <= 230;
}

bool between(int value, int a, int b) {
  return value > std::min(a, b) && value < std::max(a, b);
}

ConnectedAccount account(const std::string& id, const std::string& platform, PlatformTier tier,
                         int age) {
  ConnectedAccount a;
  a.id = id;
  a.platformId = platform;
  a.tier = tier;
  a.displayName = id;
  a.handle = "@" + id;
  a.createdAt = Timestamp{} + std::chrono::hours(24 * (100 - age));
  return a;
}

std::vector<ConnectedAccount> fourAccounts() {
  return {account("masto", "mastodon", PlatformTier::openApi, 4),
          account("insta", "instagram", PlatformTier::handoff, 3),
          account("sky", "bluesky", PlatformTier::openApi, 2),
          account("gram", "telegram", PlatformTier::openApi, 1)};
}

struct EditorFixture {
  explicit EditorFixture(std::vector<ConnectedAccount> accounts = fourAccounts(),
                         std::set<std::string> inPost = {}) {
    setAccounts(std::move(accounts));
    editor = new PublishingOrderEditor(*f.services, std::move(inPost), &f.window);
    editor->resize(560, 760);
    editor->show();
    editor->raise();
    f.settle();
  }
  ~EditorFixture() { delete editor; }
  void setAccounts(std::vector<ConnectedAccount> accounts) {
    LiveListState<ConnectedAccount> state;
    state.items = std::move(accounts);
    state.loaded = true;
    f.services->accounts()->setState(std::move(state));
  }
  // The shown widget of that name (a replaced row may wait for deletion beside it).
  template <typename T = QWidget>
  T* shown(const QString& name) {
    T* found = nullptr;
    for (T* candidate : editor->findChildren<T*>(name))
      if (!found || candidate->isVisible()) found = candidate;
    return found;
  }
  QWidget* row(const std::string& id) { return shown(PublishingOrderEditor::rowKey(id)); }
  QWidget* handle(const std::string& id) {
    return shown(QString("publishing-order-handle-") + QString::fromStdString(id));
  }
  QString position(const std::string& id) {
    auto* label = shown<QLabel>(QString("publishing-order-position-") + QString::fromStdString(id));
    return label ? label->text() : QString();
  }
  // Presses a row's handle, moves over the middle of `over` (its lower quarter when `below`),
  // and releases there.
  void drag(const std::string& id, const std::string& over, bool below = false) {
    QWidget* grip = handle(id);
    QWidget* target = row(over);
    ASSERT_TRUE(grip && target);
    // Points on the screen, taken before anything moves: the held row and its handle follow
    // the pointer and the other rows make way.
    const QPoint start = grip->mapToGlobal(QPoint(grip->width() / 2, grip->height() / 2));
    const QPoint end =
        target->mapToGlobal(QPoint(10, below ? target->height() * 3 / 4 : target->height() / 2));
    QTest::mousePress(grip, Qt::LeftButton, {}, grip->mapFromGlobal(start));
    for (int step = 1; step <= 3; ++step) moveHeld(grip, start + (end - start) * step / 3);
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(end));
    // The dropped row settles into its place before the list is built again.
    EXPECT_TRUE(waitUntil([&] { return !editor->moving(); }));
    f.settle();
  }
  // Moves the pointer that holds `grip` to `global`.
  static void moveHeld(QWidget* grip, const QPoint& global) {
    QMouseEvent move(QEvent::MouseMove, QPointF(grip->mapFromGlobal(global)), QPointF(global),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
  }
  // Where `y` within the row `over` is on the screen.
  QPoint over(const std::string& id, int y) { return row(id)->mapToGlobal(QPoint(10, y)); }
  qreal lift(const std::string& id) { return row(id)->property("lift").toReal(); }
  std::vector<std::string> stored() { return f.services->settings().publishingOrder; }
  void waitForStored(const std::vector<std::string>& order) {
    EXPECT_TRUE(waitUntil([&] { return stored() == order; }))
        << "stored: " << ::testing::PrintToString(stored());
  }

  ComposeFixture f;
  PublishingOrderEditor* editor = nullptr;
};

TEST(PublishingOrderEditor, AutomaticAccountsComeFirstAndHandOffsContinueTheCount) {
  EditorFixture e(fourAccounts(), {"sky"});
  EXPECT_EQ(e.editor->listed(), (std::vector<std::string>{"masto", "sky", "gram", "insta"}));
  EXPECT_EQ(e.position("masto"), "1");
  EXPECT_EQ(e.position("gram"), "3");
  EXPECT_EQ(e.position("insta"), "4");
  EXPECT_NE(e.shown("publishing-order-in-post-sky"), nullptr);
  EXPECT_EQ(e.shown("publishing-order-in-post-masto"), nullptr);
  EXPECT_TRUE(e.row("sky")->accessibleName().endsWith(", @sky, in this post"))
      << e.row("sky")->accessibleName().toStdString();
  EXPECT_TRUE(e.row("sky")->accessibleName().startsWith("2. "));
  EXPECT_EQ(e.handle("sky")->toolTip(), "Drag to move");
  EXPECT_FALSE(e.editor->findChild<QPushButton*>("publishing-order-reset")->isEnabled());
}

TEST(PublishingOrderEditor, DraggingMovesWithinTheGroupAndSavesAtOnce) {
  {
    EditorFixture e;
    e.drag("masto", "sky");
    e.waitForStored({"sky", "masto", "gram", "insta"});
    EXPECT_EQ(e.position("masto"), "2");
  }
  {
    EditorFixture e;
    e.drag("masto", "gram", true);
    e.waitForStored({"sky", "gram", "masto", "insta"});
    EXPECT_EQ(e.editor->listed(), (std::vector<std::string>{"sky", "gram", "masto", "insta"}));
  }
  {
    // A hand-off dragged over the automatic accounts stays first among the hand-offs.
    auto accounts = fourAccounts();
    accounts.push_back(account("tok", "tiktok", PlatformTier::handoff, 0));
    EditorFixture e(accounts);
    e.drag("tok", "masto");
    e.waitForStored({"masto", "sky", "gram", "tok", "insta"});
    EXPECT_EQ(e.position("tok"), "4");
  }
}

TEST(PublishingOrderEditor,
     AHeldRowLiftsFollowsThePointerAndTheOthersMakeWayUnlessMotionIsReduced) {
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    qputenv("TOLVARA_REDUCE_MOTION", reduced ? "1" : "0");
    TolvaraApp::applyTheme(AppSettings{});
    EditorFixture e;
    SteppedAnimationTime time;
    QWidget* masto = e.row("masto");
    QWidget* sky = e.row("sky");
    QWidget* gram = e.row("gram");
    const int first = masto->y();
    const int second = sky->y();
    const int third = gram->y();
    ASSERT_LT(first, second);
    ASSERT_LT(second, third);
    EXPECT_EQ(e.lift("masto"), 0.0);

    // Pressing the handle lifts the row: its border fades in over 200 ms.
    QWidget* grip = e.handle("masto");
    QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(grip->width() / 2, grip->height() / 2));
    EXPECT_TRUE(e.editor->moving());
    if (!reduced) {
      bool partly = false;
      const int took = time.stepUntil([&] {
        partly = partly || (e.lift("masto") > 0.0 && e.lift("masto") < 1.0);
        return e.lift("masto") == 1.0;
      });
      EXPECT_TRUE(partly);
      EXPECT_TRUE(tookTheMotion(took)) << took;
    }
    EXPECT_EQ(e.lift("masto"), 1.0);

    // Held over the upper part of the third row: the row follows the pointer at once, and the
    // two it passed slide up one place each, through the heights between.
    const int heldAt = third + gram->height() / 4 - grip->height() / 2 - grip->y();
    const QPoint held = e.over("gram", gram->height() / 4);
    EditorFixture::moveHeld(grip, held);
    EXPECT_EQ(masto->y(), heldAt);
    if (!reduced) {
      EXPECT_EQ(sky->y(), second);
      // The slide takes 200 ms; its last few are less than a pixel.
      auto* slide = sky->findChild<QAbstractAnimation*>();
      ASSERT_NE(slide, nullptr);
      EXPECT_EQ(slide->duration(), 200);
      bool skyBetween = false;
      bool gramBetween = false;
      const int took = time.stepUntil([&] {
        skyBetween = skyBetween || between(sky->y(), second, first);
        gramBetween = gramBetween || between(gram->y(), third, second);
        return sky->y() == first && gram->y() == second;
      });
      EXPECT_TRUE(skyBetween);
      EXPECT_TRUE(gramBetween);
      EXPECT_TRUE(took > 100 && took <= 230) << took;
    }
    EXPECT_EQ(sky->y(), first);
    EXPECT_EQ(gram->y(), second);
    EXPECT_EQ(masto->y(), heldAt);
    EXPECT_TRUE(e.stored().empty());

    // Released: the order is written at once, and the row settles into the third place while
    // its border fades out; then the list shows the new order.
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(held));
    e.waitForStored({"sky", "gram", "masto", "insta"});
    if (!reduced) {
      ASSERT_TRUE(e.editor->moving());
      bool settling = false;
      bool fading = false;
      const int took = time.stepUntil([&] {
        if (!e.editor->moving()) return true;
        settling = settling || between(masto->y(), heldAt, third);
        const qreal lift = masto->property("lift").toReal();
        fading = fading || (lift > 0.0 && lift < 1.0);
        return false;
      });
      EXPECT_TRUE(settling);
      EXPECT_TRUE(fading);
      EXPECT_TRUE(tookTheMotion(took)) << took;
    }
    EXPECT_FALSE(e.editor->moving());
    e.f.settle();
    EXPECT_EQ(e.editor->listed(), (std::vector<std::string>{"sky", "gram", "masto", "insta"}));
    EXPECT_EQ(e.position("masto"), "3");
    EXPECT_EQ(e.row("masto")->y(), third);
    EXPECT_EQ(e.lift("masto"), 0.0);
  }
  qunsetenv("TOLVARA_REDUCE_MOTION");
  TolvaraApp::applyTheme(AppSettings{});
}

TEST(PublishingOrderEditor, KeyboardAndActionsMoveOnePlace) {
  EditorFixture e;
  EXPECT_EQ(e.row("masto")->findChild<QAction*>("publishing-order-up-masto"), nullptr);
  EXPECT_EQ(e.row("gram")->findChild<QAction*>("publishing-order-down-gram"), nullptr);
  e.row("masto")->setFocus();
  QTest::keyClick(e.row("masto"), Qt::Key_Down, Qt::AltModifier);
  e.waitForStored({"sky", "masto", "gram", "insta"});
  // Focus follows the moved row, so a second press moves it on.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), PublishingOrderEditor::rowKey("masto"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
  e.waitForStored({"sky", "gram", "masto", "insta"});
  auto* up = e.row("masto")->findChild<QAction*>("publishing-order-up-masto");
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->text(), "Move up");
  up->trigger();
  e.waitForStored({"sky", "masto", "gram", "insta"});
}

TEST(PublishingOrderEditor, ResetGoesBackToConnectionOrder) {
  EditorFixture e;
  e.drag("gram", "masto");
  e.waitForStored({"gram", "masto", "sky", "insta"});
  auto* reset = e.shown<QPushButton>("publishing-order-reset");
  ASSERT_TRUE(reset->isEnabled());
  QTest::mouseClick(reset, Qt::LeftButton);
  e.waitForStored({});
  EXPECT_FALSE(reset->isEnabled());
  EXPECT_EQ(e.editor->listed(), (std::vector<std::string>{"masto", "sky", "gram", "insta"}));
}

TEST(PublishingOrderEditor, AccountsConnectedLaterGoToTheEndOfTheirGroup) {
  EditorFixture e;
  e.drag("gram", "masto");
  e.waitForStored({"gram", "masto", "sky", "insta"});
  auto accounts = fourAccounts();
  accounts.insert(accounts.begin(), account("new", "nostr", PlatformTier::openApi, 9));
  e.setAccounts(accounts);
  e.f.settle();
  EXPECT_EQ(e.editor->listed(), (std::vector<std::string>{"gram", "masto", "sky", "new", "insta"}));
}

TEST(PublishingOrderEditor, WithoutAccountsAsksToConnectOne) {
  EditorFixture e(std::vector<ConnectedAccount>{});
  auto* empty = e.shown<QLabel>("publishing-order-empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), "Connect an account first.");
  EXPECT_TRUE(e.editor->listed().empty());
}

TEST(PublishingOrderEditor, TheApplicationOpensItFromTheTargetPicker) {
  ComposeFixture f;
  auto* app = new TolvaraApp(*f.services);
  app->resize(1180, 900);
  app->show();
  ASSERT_TRUE(app->router()->go("/compose"));
  f.settle();
  QAbstractButton* button = nullptr;
  for (auto* b : app->findChildren<QAbstractButton*>("target-picker-publishing-order"))
    if (b->isVisible()) button = b;
  ASSERT_NE(button, nullptr);
  std::vector<std::string> marked;
  whenModal<SheetDialog>([&](SheetDialog* dialog) {
    if (auto* editor = dialog->findChild<PublishingOrderEditor*>()) {
      for (const auto& id : editor->listed())
        if (editor->findChild<QWidget*>(QString("publishing-order-in-post-") +
                                        QString::fromStdString(id)))
          marked.push_back(id);
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>("publishing-order-done"), Qt::LeftButton);
  });
  QTest::mouseClick(button, Qt::LeftButton);
  auto selected = f.composer().state().selected;
  std::sort(selected.begin(), selected.end());
  std::sort(marked.begin(), marked.end());
  EXPECT_FALSE(marked.empty());
  EXPECT_EQ(marked, selected);
  delete app;
}

TEST(PublishingOrderEditor, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    const int width = setting.width;
    const double zoom = setting.zoom;
    auto accounts = fourAccounts();
    accounts[2].enabled = false;
    EditorFixture e(accounts, {"masto", "insta"});
    const QImage shot = renderZoomed(e.editor, QSize(std::min(width, 560), 640), zoom);
    testing_support::saveScreenshot(shot, "publishing-order", setting);
    testing_support::expectThemeBrightness(shot, setting.dark);
    for (const char* id : {"masto", "insta", "sky", "gram"})
      testing_support::expectShownWithin(e.editor, PublishingOrderEditor::rowKey(id));
    testing_support::expectNothingPastTheRightEdge(e.editor);

    // Halfway through a drag: the held row lifted over the second place, the second row
    // sliding up beneath it.
    SteppedAnimationTime time;
    QWidget* grip = e.handle("masto");
    QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(grip->width() / 2, grip->height() / 2));
    time.step(250);
    EditorFixture::moveHeld(grip, e.over("sky", e.row("sky")->height() * 3 / 4));
    time.step(60);
    const QImage held = renderZoomed(e.editor, QSize(std::min(width, 560), 640), zoom);
    testing_support::saveScreenshot(held, "publishing-order-dragging", setting);
    EXPECT_GT(e.lift("masto"), 0) << "the held row is lifted in the picture";
    EXPECT_NE(held, shot) << "the drag shows";
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->rect().center());
    time.step(250);
  });
}

}  // namespace
}  // namespace tolvara
