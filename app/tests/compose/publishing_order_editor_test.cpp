// The publishing order editor offscreen, driven as a user would: groups and positions, dragging
// a row by its handle, moving from the keyboard, the reset, accounts added later, no accounts,
// the application's hook, and screenshots.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <set>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "state/app_settings.h"
#include "state/providers.h"
#include "support/screenshots.h"
#include "theme/theme.h"
#include "ui/compose/publishing_order_editor.h"
#include "ui/compose/sheet_dialog.h"
#include "ui/shell/router.h"
#include "ui/shell/tolvara_app.h"
#include "ui/shell/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;
using testing_support::whenModal;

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
    const QPoint start(grip->width() / 2, grip->height() / 2);
    QTest::mousePress(grip, Qt::LeftButton, {}, start);
    const int y = below ? target->height() * 3 / 4 : target->height() / 2;
    for (int step = 1; step <= 3; ++step) {
      const QPoint end = grip->mapFromGlobal(target->mapToGlobal(QPoint(10, y)));
      QMouseEvent move(QEvent::MouseMove, QPointF(start + (end - start) * step / 3),
                       QPointF(grip->mapToGlobal(start + (end - start) * step / 3)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(grip, &move);
    }
    const QPoint end = grip->mapFromGlobal(target->mapToGlobal(QPoint(10, y)));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, end);
    f.settle();
  }
  std::vector<std::string> stored() { return f.services->settings().publishingOrder; }
  void waitForStored(const std::vector<std::string>& order) {
    EXPECT_TRUE(waitUntil([&] { return stored() == order; }))
        << "stored: " << testing::PrintToString(stored());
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
  });
}

}  // namespace
}  // namespace tolvara
