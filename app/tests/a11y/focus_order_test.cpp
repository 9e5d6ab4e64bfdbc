// Tab follows the layout of a part of the window kept in order, however late its controls were
// made: rows made again after the footer, a grid filled out of order, a scrolling column and a
// compound control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

#include "support/wait_until.h"
#include "widgets/focus_chain.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

QPushButton* button(const QString& name, QWidget* parent) {
  auto* b = new QPushButton(name, parent);
  b->setObjectName(name);
  b->setFocusPolicy(Qt::StrongFocus);
  return b;
}

// The names of the controls Tab visits from `first` until it comes round.
QStringList tabFrom(QWidget* first) {
  QStringList names;
  first->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  for (int i = 0; i < 30; ++i) {
    QWidget* now = QApplication::focusWidget();
    if (!now || (i > 0 && now == first)) break;
    // A spin box's field stands for the spin box.
    QWidget* parent = now->parentWidget();
    names << (parent && parent->focusProxy() == now ? parent : now)->objectName();
    QTest::keyClick(now, Qt::Key_Tab);
    QApplication::processEvents();
  }
  return names;
}

struct Page {
  Page() {
    window.resize(600, 800);
    auto* column = new QVBoxLayout(&window);
    owner = new QWidget(&window);
    column->addWidget(outside = button(QStringLiteral("outside"), &window));
    column->addWidget(owner);
    auto* page = new QVBoxLayout(owner);
    page->addWidget(button(QStringLiteral("top"), owner));
    rows = new QWidget(owner);
    rowsLayout = new QVBoxLayout(rows);
    page->addWidget(rows);
    // A grid filled from its end: read row by row all the same.
    auto* grid = new QGridLayout;
    grid->addWidget(button(QStringLiteral("grid-1-1"), owner), 1, 1);
    grid->addWidget(button(QStringLiteral("grid-1-0"), owner), 1, 0);
    grid->addWidget(button(QStringLiteral("grid-0-0"), owner), 0, 0);
    page->addLayout(grid);
    auto* scroll = new QScrollArea(owner);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* inside = new QWidget;
    auto* insideColumn = new QVBoxLayout(inside);
    auto* spin = new QSpinBox(inside);
    spin->setObjectName(QStringLiteral("spin"));
    insideColumn->addWidget(button(QStringLiteral("in-scroll"), inside));
    insideColumn->addWidget(spin);
    scroll->setWidget(inside);
    scroll->setWidgetResizable(true);
    page->addWidget(scroll);
    page->addWidget(button(QStringLiteral("footer"), owner));
    keepFocusInLayoutOrder(owner);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
  }
  // Makes the rows again, as a list rebuilt from its data does: last in the window's chain.
  void rebuildRows() {
    while (QLayoutItem* item = rowsLayout->takeAt(0)) delete item;
    qDeleteAll(rows->findChildren<QPushButton*>());
    auto* pair = new QHBoxLayout;
    pair->addWidget(button(QStringLiteral("row-left"), rows));
    pair->addWidget(button(QStringLiteral("row-right"), rows));
    rowsLayout->addLayout(pair);
  }

  QWidget window;
  QWidget* owner = nullptr;
  QWidget* outside = nullptr;
  QWidget* rows = nullptr;
  QVBoxLayout* rowsLayout = nullptr;
};

TEST(FocusOrder, TabFollowsTheLayoutThroughRebuiltRows) {
  Page page;
  page.rebuildRows();
  const QStringList expected{"outside",  "top",      "row-left",  "row-right", "grid-0-0",
                             "grid-1-0", "grid-1-1", "in-scroll", "spin",      "footer"};
  EXPECT_EQ(tabFrom(page.outside), expected);
  page.rebuildRows();
  EXPECT_EQ(tabFrom(page.outside), expected) << "made again, the rows keep their place";
  // Shift+Tab reads the same way back.
  page.window.findChild<QWidget*>(QStringLiteral("grid-0-0"))->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("row-right"));
}

TEST(FocusOrder, StopsInLayoutOrderCountACompoundControlOnce) {
  Page page;
  page.rebuildRows();
  QStringList names;
  for (QWidget* w : focusStopsInLayoutOrder(page.owner)) names << w->objectName();
  EXPECT_EQ(names, (QStringList{"top", "row-left", "row-right", "grid-0-0", "grid-1-0", "grid-1-1",
                                "in-scroll", "spin", "footer"}));
}

}  // namespace
}  // namespace tolvara
