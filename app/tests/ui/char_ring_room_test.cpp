// The length ring keeps the room its figure needs beside a label that stretches, in a row too
// narrow for both: the figure is never cut.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

#include "widgets/char_ring.h"

namespace tolvara {
namespace {

TEST(CharRingRoom, TheFigureKeepsItsWidthInANarrowRow) {
  for (const int limit : {300, 5000, 100000}) {
    SCOPED_TRACE(limit);
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* name = new QLabel(QStringLiteral("Micropub · a site with a rather long name"), &row);
    layout->addWidget(name, 1);
    auto* ring = new CharRing(20, &row);
    layout->addWidget(ring);
    // The count always shows: the whole remaining figure, five digits for the largest limit.
    ring->setValues(10, limit, 1, true, true);
    ASSERT_TRUE(ring->view().number.has_value());
    row.resize(120, 40);
    row.show();
    QApplication::processEvents();
    EXPECT_GE(ring->width(), ring->sizeHint().width());
  }
}

}  // namespace
}  // namespace tolvara
