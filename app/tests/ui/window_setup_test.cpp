// The window's size at start, from the display it opens on.
#include <gtest/gtest.h>

#include "main/window_setup.h"

namespace tolvara {
namespace {

TEST(WindowSetup, SizeFollowsTheDisplay) {
  struct Case {
    QSizeF display;
    QSizeF window;
  };
  for (const Case& c : {Case{{1440, 900}, {1320, 774}}, Case{{1280, 800}, {1177.6, 688}},
                        Case{{400, 500}, {420, 560}}, Case{{0, 0}, {1320, 860}},
                        Case{{3840, 2160}, {1320, 860}}}) {
    const QSizeF size = windowSizeFor(c.display);
    EXPECT_NEAR(size.width(), c.window.width(), 1e-9) << c.display.width();
    EXPECT_NEAR(size.height(), c.window.height(), 1e-9) << c.display.width();
  }
}

}  // namespace
}  // namespace tolvara
