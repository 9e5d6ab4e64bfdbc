// The walk's focus check: a control whose look does not change with the focus is reported, also
// after the second look the walk takes once the page has rested; a control with a ring is not.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "a11y/a11y_walk.h"

namespace tolvara {
namespace {

using testing_support::WalkChecks;
using testing_support::WalkFinding;
using testing_support::WalkTotals;

class FixtureButton : public QAbstractButton {
 public:
  FixtureButton(const QString& name, bool ring, QWidget* parent)
      : QAbstractButton(parent), ring_(ring) {
    setObjectName(name);
    setAccessibleName(name);
    setText(name);
    setFixedSize(120, 32);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x33, 0x33, 0x66));
    if (ring_ && hasFocus()) {
      p.setPen(QPen(Qt::yellow, 2));
      p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
  }

 private:
  bool ring_;
};

TEST(WalkFocusCheck, ReportsOnlyTheControlThatLooksTheSameWithAndWithoutTheFocus) {
  QWidget window;
  window.resize(320, 200);
  auto* column = new QVBoxLayout(&window);
  column->addWidget(new FixtureButton(QStringLiteral("no-ring"), false, &window));
  column->addWidget(new FixtureButton(QStringLiteral("ring"), true, &window));
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  std::vector<WalkFinding> findings;
  WalkTotals totals;
  testing_support::walkScope(
      &window, &window, QStringLiteral("fixture"),
      WalkChecks{.names = false, .tabbing = false, .focusShown = true, .contrast = false},
      findings, totals);

  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].check, QStringLiteral("focus"));
  EXPECT_TRUE(findings[0].control.contains(QStringLiteral("no-ring")))
      << findings[0].line().toStdString();
}

}  // namespace
}  // namespace tolvara
