// The sheet of results that came in while the window was away, worked with keys alone: Tab
// reaches every button in the order they stand and comes round, Escape closes the sheet and the
// buttons answer Space.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "support/wait_until.h"
#include "ui/shell/first_start_prompts.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

std::vector<UnseenResult> results() {
  return {{"p1", Timestamp(std::chrono::milliseconds(10)), "Posted to 2 of 3",
           {"Bluesky: the server refused the picture"}},
          {"p2", Timestamp(std::chrono::milliseconds(20)), "Posted everywhere", {}}};
}

struct ShownSheet {
  ShownSheet() {
    window.resize(1180, 800);
    window.show();
    sheet = new UnseenResultsDialog(&window, results());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == sheet.data(); }));
    close = sheet->findChild<QPushButton*>(QStringLiteral("unseen-results-close"));
    activity = sheet->findChild<QPushButton*>(QStringLiteral("unseen-results-activity"));
  }
  // The control a key goes to: the focused one, else the sheet.
  QWidget* target() const {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused : sheet.data();
  }
  void press(Qt::Key key) const {
    QTest::keyClick(target(), key);
    QApplication::processEvents();
  }

  QWidget window;
  QPointer<UnseenResultsDialog> sheet;
  QPushButton* close = nullptr;
  QPushButton* activity = nullptr;
};

TEST(ResultsSheetKeys, TabReachesEveryButtonInOrderAndComesRound) {
  ShownSheet shown;
  ASSERT_NE(shown.close, nullptr);
  ASSERT_NE(shown.activity, nullptr);
  std::vector<QWidget*> order;
  for (int i = 0; i < 12; ++i) {
    shown.press(Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  const auto closeAt = std::find(order.begin(), order.end(), shown.close);
  ASSERT_NE(closeAt, order.end()) << "Tab never reaches Close";
  ASSERT_NE(std::find(order.begin(), order.end(), shown.activity), order.end())
      << "Tab never reaches See Activity";
  // "See Activity" stands right of "Close": Tab goes from one to the other, then round the sheet.
  ASSERT_NE(closeAt + 1, order.end());
  EXPECT_EQ(*(closeAt + 1), shown.activity);
  for (QWidget* w : order)
    EXPECT_TRUE(w && shown.sheet->isAncestorOf(w)) << "Tab left the sheet";
  // Shift+Tab goes back the same way.
  shown.activity->setFocus(Qt::TabFocusReason);
  shown.press(Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), shown.close);
}

TEST(ResultsSheetKeys, EscapeClosesAndSpacePressesTheFocusedButton) {
  {
    ShownSheet shown;
    int result = -1;
    QObject::connect(shown.sheet, &QDialog::finished, [&](int r) { result = r; });
    shown.press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !shown.sheet || !shown.sheet->isVisible(); }));
    EXPECT_EQ(result, QDialog::Rejected);
  }
  {
    ShownSheet shown;
    int result = -1;
    QObject::connect(shown.sheet, &QDialog::finished, [&](int r) { result = r; });
    shown.activity->setFocus(Qt::TabFocusReason);
    shown.press(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, QDialog::Accepted) << "\"See Activity\" goes to Activity";
  }
}

}  // namespace
}  // namespace tolvara
