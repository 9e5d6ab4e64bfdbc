// A target picker shown for the first time makes its account chips in the turn after it shows:
// one named chip per account, in the list's order, reached by Tab in that order, and working.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "compose/compose_fixture.h"
#include "ui/compose/target_picker.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

QStringList chipNames(const QWidget& window) {
  QStringList names;
  for (auto* w : window.findChildren<QWidget*>())
    if (w->objectName().startsWith(QStringLiteral("target-chip-")) && w->isVisibleTo(&window))
      names << w->objectName() + QLatin1Char('|') + w->accessibleName();
  return names;
}

// The chips in the order Tab visits them, starting from the window.
QStringList chipsInTabOrder(QWidget& window) {
  QStringList order;
  QWidget* w = &window;
  for (int i = 0; i < 500; ++i) {
    w = w->nextInFocusChain();
    if (w == &window) break;
    if (w->objectName().startsWith(QStringLiteral("target-chip-")) && w->isVisibleTo(&window))
      order << w->objectName();
  }
  return order;
}

TEST(TargetPickerFirstShow, MakesEveryAccountsChipOnceShownInTheTabOrderOfTheList) {
  ComposeFixture f({}, 700, 900);
  QWidget window;
  window.resize(700, 900);
  auto* layout = new QVBoxLayout(&window);
  auto* picker = new TargetPicker(*f.services, {});
  layout->addWidget(picker);
  layout->addStretch(1);
  window.show();
  EXPECT_TRUE(chipNames(window).isEmpty()) << "the chips wait for the turn after the showing";
  QStringList expected;
  for (const auto& e : picker->entries())
    expected << QStringLiteral("target-chip-") + QString::fromStdString(e.account.id);
  ASSERT_EQ(expected.size(), static_cast<int>(f.services->accounts()->state().items.size()));
  ASSERT_TRUE(waitUntil([&] { return chipNames(window).size() == expected.size(); }));
  QStringList shown;
  for (const QString& n : chipNames(window)) shown << n.section(QLatin1Char('|'), 0, 0);
  EXPECT_EQ(shown, expected);
  for (const QString& n : chipNames(window))
    EXPECT_FALSE(n.section(QLatin1Char('|'), 1).isEmpty())
        << "every chip is named: " << qPrintable(n);
  EXPECT_EQ(chipsInTabOrder(window), expected);
  // Working: Space on a chip turns its account off and on.
  const std::string first = f.services->accounts()->state().items.front().id;
  const auto chosen = [&] {
    const auto& selected = f.composer().state().selected;
    return std::count(selected.begin(), selected.end(), first) > 0;
  };
  auto* chip =
      window.findChild<QWidget*>(QStringLiteral("target-chip-") + QString::fromStdString(first));
  ASSERT_NE(chip, nullptr);
  const bool was = chosen();
  QTest::keyClick(chip, Qt::Key_Space);
  EXPECT_NE(chosen(), was);
}

}  // namespace
}  // namespace tolvara
