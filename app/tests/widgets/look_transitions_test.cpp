// Changes of look that blend over 140 ms (tool buttons, tappable cards, the ring's figure), and
// that reduced motion shows at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include "support/wait_until.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/char_ring.h"
#include "widgets/surfaces.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

class LookTransitions : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ThemeOptions options;
    options.reduceMotion = GetParam();
    ThemeHost::instance().setTheme(buildTheme(options));
  }
  void TearDown() override { ThemeHost::instance().setTheme(buildTheme({})); }
  bool reduced() const { return GetParam(); }
};

bool closeTo(const QColor& a, const QColor& b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Paints `widget` over the surface colour and answers the colour at `at`.
QColor paintedAt(QWidget& widget, QPoint at) {
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(currentTheme().tl.surface);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image.pixelColor(at);
}

TEST_P(LookTransitions, ToolButtonFillBlendsIntoTheSelectedLook) {
  const TlColors& tl = currentTheme().tl;
  ToolButton button(TlIcon::photo, "Photo", 34);
  button.show();
  const QPoint edge(17, 2);  // inside the fill, outside the icon
  ASSERT_TRUE(closeTo(paintedAt(button, edge), tl.surface));
  button.setSelected(true);
  const QColor target = layerOver(tl.accentSoft, 1, tl.surface);
  if (reduced()) {
    EXPECT_TRUE(closeTo(paintedAt(button, edge), target));
  } else {
    // At the start of the blend the old look still shows, at its end the new one.
    EXPECT_TRUE(closeTo(paintedAt(button, edge), tl.surface))
        << paintedAt(button, edge).name().toStdString();
    EXPECT_TRUE(waitUntil([&] { return closeTo(paintedAt(button, edge), target); }, 1000));
  }
  button.setSelected(true);  // no change, no new blend
  EXPECT_TRUE(closeTo(paintedAt(button, edge), target));
}

TEST_P(LookTransitions, TappableCardBorderBlendsPlainCardChangesAtOnce) {
  const TlColors& tl = currentTheme().tl;
  for (const bool tappable : {true, false}) {
    TlCard card;
    card.setTappable(tappable);
    card.resize(200, 120);
    card.show();
    const QPoint border(100, 0);
    const QColor before = paintedAt(card, border);
    card.setSelected(true);
    const QColor selected = paintedAt(card, border);
    if (tappable && !reduced()) {
      EXPECT_TRUE(closeTo(selected, before)) << selected.name().toStdString();
      EXPECT_TRUE(waitUntil([&] { return closeTo(paintedAt(card, border), tl.accent, 12); }, 1000));
    } else {
      EXPECT_TRUE(closeTo(selected, tl.accent, 12)) << selected.name().toStdString();
    }
  }
}

TEST_P(LookTransitions, RingFigureCrossFades) {
  CharRing ring(24);
  ring.setValues(270, 280, 1);
  ring.resize(ring.sizeHint());
  ring.show();
  EXPECT_FALSE(ring.fadingNumber());
  ring.setValues(271, 280, 1);
  EXPECT_EQ(ring.view().number, QString("9"));
  if (reduced()) {
    EXPECT_FALSE(ring.fadingNumber());
  } else {
    EXPECT_EQ(ring.fadingNumber(), QString("10"));
    EXPECT_FALSE(ring.grab().isNull());  // paints both figures
    EXPECT_TRUE(waitUntil([&] { return !ring.fadingNumber(); }, 1000));
  }
  // The same figure again starts nothing.
  ring.setValues(271, 280, 1);
  EXPECT_FALSE(ring.fadingNumber());
}

INSTANTIATE_TEST_SUITE_P(Motion, LookTransitions, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ReducedMotion" : "FullMotion";
                         });

}  // namespace
}  // namespace tolvara
