// Zoom steps, the percentage label, and the keys and wheel that change the zoom.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <limits>

#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

TEST(UiZoomSteps, InOutAndValid) {
  struct Case {
    double from, in, out;
  };
  const std::vector<Case> cases = {
      {1.0, 1.1, 0.9},     {1.1, 1.25, 1.0}, {3.0, 3.0, 2.5},
      {0.5, 0.67, 0.5},    {1.3, 1.5, 1.25},  // a stored value between steps
      {0.6699, 0.75, 0.5}, {2.9, 3.0, 2.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(zoomIn(c.from), c.in) << c.from;
    EXPECT_DOUBLE_EQ(zoomOut(c.from), c.out) << c.from;
  }
  EXPECT_EQ(zoomSteps().size(), 13u);
  EXPECT_DOUBLE_EQ(validZoom(std::numeric_limits<double>::quiet_NaN()), 1.0);
  EXPECT_DOUBLE_EQ(validZoom(std::numeric_limits<double>::infinity()), 1.0);
  EXPECT_DOUBLE_EQ(validZoom(7), 3.0);
  EXPECT_DOUBLE_EQ(validZoom(0.1), 0.5);
  EXPECT_DOUBLE_EQ(validZoom(1.3), 1.3);
  EXPECT_EQ(zoomLabel(0.67), "67%");
  EXPECT_EQ(zoomLabel(2.5), "250%");
  EXPECT_EQ(zoomLabel(1.0), "100%");
}

struct ZoomFixture {
  ZoomFixture() {
    window.resize(400, 300);
    window.show();
  }
  QWidget window;
  std::vector<double> reported;
  UiZoom zoom{&window, 1.0, [this](double z) { reported.push_back(z); }};
};

TEST(UiZoomInput, CtrlKeysStepAndAltDoesNothing) {
  ZoomFixture f;
  QTest::keyClick(&f.window, Qt::Key_Equal, Qt::ControlModifier);
  QTest::keyClick(&f.window, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.25);
  QTest::keyClick(&f.window, Qt::Key_Plus, Qt::ControlModifier | Qt::AltModifier);
  QTest::keyClick(&f.window, Qt::Key_Plus);
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.25);
  QTest::keyClick(&f.window, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.1);
  QTest::keyClick(&f.window, Qt::Key_0, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.0);
  EXPECT_EQ(f.reported, (std::vector<double>{1.1, 1.25, 1.1, 1.0}));
  EXPECT_TRUE(f.zoom.label()->isVisible());
  EXPECT_EQ(f.zoom.label()->text(), "100%");
  // A repeated key-down steps again.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier, QString(), true);
  EXPECT_TRUE(f.zoom.handleKey(repeat));
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.1);
}

TEST(UiZoomInput, WheelStepsAtMostOncePer90MsInOneDirection) {
  ZoomFixture f;
  f.zoom.setZoomFromOutside(1.25);
  const auto wheel = [](int dy, Qt::KeyboardModifiers mods) {
    return QWheelEvent(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, dy), Qt::NoButton,
                       mods, Qt::NoScrollPhase, false);
  };
  qint64 now = 1000;
  f.zoom.setWheelClock([&now] { return now; });
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(f.zoom.handleWheel(wheel(120, Qt::ControlModifier)));
    now += 20;
  }
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.5);
  // A change of direction applies at once.
  EXPECT_TRUE(f.zoom.handleWheel(wheel(-120, Qt::ControlModifier)));
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.25);
  now += 89;
  EXPECT_TRUE(f.zoom.handleWheel(wheel(-120, Qt::ControlModifier)));
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.25);
  now += 1;
  EXPECT_TRUE(f.zoom.handleWheel(wheel(-120, Qt::ControlModifier)));
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.1);
  // Without Ctrl the wheel scrolls as usual.
  EXPECT_FALSE(f.zoom.handleWheel(wheel(120, Qt::NoModifier)));
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.1);
}

TEST(UiZoomSteps, ZoomingOutStopsAtTheLowestStep) {
  struct Case {
    double zoom, lowest, out;
  };
  for (const Case& c : {Case{1.0, 1.0, 1.0}, Case{1.1, 1.0, 1.0}, Case{0.75, 0.67, 0.67},
                        Case{0.67, 0.67, 0.67}, Case{1.0, 0.5, 0.9}}) {
    EXPECT_DOUBLE_EQ(zoomOut(c.zoom, c.lowest), c.out) << c.zoom << " " << c.lowest;
  }
}

// These tests run on a desktop of one device pixel per logical pixel, where Qt's widgets do not
// paint below 100 %.
TEST(UiZoomInput, OnAOneToOneDesktopZoomEndsAtFullSize) {
  ZoomFixture f;
  ASSERT_DOUBLE_EQ(lowestZoom(), 1.0);
  QTest::keyClick(&f.window, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.0);
  EXPECT_DOUBLE_EQ(f.window.windowHandle()->devicePixelRatio(), 1.0);
  EXPECT_TRUE(f.reported.empty());
  EXPECT_EQ(f.zoom.label()->text(), "100%");
  // A smaller zoom stored on another computer shows and applies as 100 % here.
  f.zoom.setZoomFromOutside(1.5);
  f.zoom.setZoomFromOutside(0.5);
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.0);
  EXPECT_DOUBLE_EQ(f.window.windowHandle()->devicePixelRatio(), 1.0);
  EXPECT_DOUBLE_EQ(zoomInForce(0.5), 1.0);
  EXPECT_DOUBLE_EQ(zoomInForce(2.5), 2.5);
}

TEST(UiZoomInput, OutsideValueIsShownButNotReportedAndDisabledIgnoresKeys) {
  ZoomFixture f;
  f.zoom.setZoomFromOutside(1.5);
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.5);
  EXPECT_TRUE(f.reported.empty());
  EXPECT_EQ(f.zoom.label()->text(), "150%");
  f.zoom.setEnabled(false);
  EXPECT_DOUBLE_EQ(f.zoom.effectiveZoom(), 1.0);
  QTest::keyClick(&f.window, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(f.zoom.zoom(), 1.5);
}

}  // namespace
}  // namespace tolvara
