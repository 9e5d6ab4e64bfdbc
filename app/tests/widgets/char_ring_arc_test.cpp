// The length ring's arc: a change large enough to see moves the arc over a quarter of a second;
// one too small to see as motion (a few characters in a long post) is drawn at once and repaints
// the ring once, not at every step of an animation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QStaticText>

#include <cmath>
#include <optional>

#include "support/wait_until.h"
#include "theme/theme.h"
#include "widgets/char_ring.h"
#include "widgets/surfaces.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

class CharRingArc : public ::testing::Test {
 protected:
  void SetUp() override {
    ThemeOptions options;
    options.reduceMotion = false;
    ThemeHost::instance().setTheme(buildTheme(options));
  }
  void TearDown() override { ThemeHost::instance().setTheme(buildTheme({})); }
};

class PaintCount : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Longer than the ring's animation, however slowly the loop runs.
constexpr int kAfterAnimationMs = 1500;

TEST_F(CharRingArc, SmallChangesAreDrawnAtOnceLargeOnesMove) {
  struct Case {
    const char* name;
    int before, after, limit;
    bool moves;
  };
  // The ring is 24 px across: its arc is about 60 px round.
  const Case cases[] = {
      {"ten characters of 2,200", 1500, 1510, 2200, false},
      {"one character of 500", 300, 301, 500, false},
      {"ten characters of 500", 300, 310, 500, true},
      {"a paste of half the limit", 20, 160, 280, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharRing ring(24);
    ring.setValues(c.before, c.limit, 1, false);
    ring.resize(ring.sizeHint());
    ring.show();
    QApplication::processEvents();
    const double from = static_cast<double>(c.before) / c.limit;
    const double to = static_cast<double>(c.after) / c.limit;
    ASSERT_DOUBLE_EQ(ring.shownRatio(), from);

    PaintCount count;
    ring.installEventFilter(&count);
    ring.setValues(c.after, c.limit, 1, false);
    if (c.moves) {
      EXPECT_DOUBLE_EQ(ring.shownRatio(), from);
      EXPECT_TRUE(waitUntil([&] { return ring.shownRatio() == to; }, kAfterAnimationMs));
      EXPECT_GT(count.paints, 1);
    } else {
      EXPECT_DOUBLE_EQ(ring.shownRatio(), to);
      EXPECT_TRUE(waitUntil([&] { return count.paints > 0; }, kAfterAnimationMs));
      // No step of an animation follows the one repaint of the new arc.
      EXPECT_FALSE(waitUntil([&] { return count.paints > 1; }, 500));
    }
    EXPECT_DOUBLE_EQ(ring.shownRatio(), to);
  }
}

TEST_F(CharRingArc, SmallStepsDuringAMoveGoOnFromWhereTheArcIs) {
  CharRing ring(24);
  ring.setValues(20, 280, 1, false);
  ring.resize(ring.sizeHint());
  ring.show();
  QApplication::processEvents();
  ring.setValues(160, 280, 1, false);
  // One more character while the arc moves: the arc neither jumps to it nor stops short of it.
  ring.setValues(161, 280, 1, false);
  EXPECT_LT(ring.shownRatio(), 0.5);
  EXPECT_TRUE(waitUntil([&] { return ring.shownRatio() == 161.0 / 280; }, kAfterAnimationMs));
}

TEST_F(CharRingArc, AHiddenRingKeepsTheLatestValueOverAMoveItInterrupted) {
  CharRing ring(24);
  ring.setValues(20, 280, 1, false);
  ring.resize(ring.sizeHint());
  ring.show();
  QApplication::processEvents();
  ring.setValues(200, 280, 1, false);  // starts a move
  ring.hide();
  ring.setValues(40, 280, 1, false);
  EXPECT_DOUBLE_EQ(ring.shownRatio(), 40.0 / 280);
  // The interrupted move does not go on to the value it was given before.
  EXPECT_FALSE(waitUntil([&] { return ring.shownRatio() != 40.0 / 280; }, kAfterAnimationMs));
}

// Near the limit the figure changes at every keystroke and cross-fades each time: it takes a few
// even steps, not a repaint at every tick of the display, and ends on the new figure alone.
TEST_F(CharRingArc, TheFigureCrossFadesInAFewRepaints) {
  CharRing ring(24);
  ring.setValues(2000, 2200, 1);
  ring.resize(ring.sizeHint());
  ring.show();
  QApplication::processEvents();
  ASSERT_EQ(ring.view().number, QString("200"));
  PaintCount count;
  ring.installEventFilter(&count);
  ring.setValues(2001, 2200, 1);
  ASSERT_EQ(ring.fadingNumber(), QString("200"));
  EXPECT_TRUE(waitUntil([&] { return !ring.fadingNumber(); }, kAfterAnimationMs));
  QApplication::processEvents();
  EXPECT_GE(count.paints, 2);  // the fade shows between the figures
  EXPECT_LE(count.paints, 3);  // three steps, the first with the change; each tick would be nine
  EXPECT_EQ(ring.view().number, QString("199"));
}

// A keystroke in a long post moves the arc's end by far less than a pixel: the ring drawn for it
// is the one drawn before, and a change the eye can see is drawn anew.
TEST_F(CharRingArc, AMoveTooSmallToSeeDrawsTheSameArc) {
  const auto drawn = [](int used) {
    CharRing ring(24);
    ring.setValues(used, 2200, 1);  // below the figure's mark: the arc alone
    ring.resize(ring.sizeHint());
    return ring.grab().toImage();
  };
  const QImage before = drawn(1000);
  EXPECT_FALSE(drawn(1100) == before) << "control: a move of 16 degrees shows";
  EXPECT_TRUE(drawn(1001) == before) << "one character more drew another arc";
}

// The room the ring asks for holds its whole figure, however wide: a cut figure reads as another
// number.
TEST_F(CharRingArc, TheRoomAskedForHoldsTheWholeFigure) {
  struct Case {
    const char* name;
    int used;
    std::optional<int> limit;
    int parts;
  };
  const Case cases[] = {
      {"no figure below the mark", 10, 280, 1}, {"one digit left", 279, 280, 1},
      {"far over the limit", 12345, 280, 1},    {"a thread", 900, 280, 4},
      {"no limit", 123456, std::nullopt, 1},
  };
  CharRing ring(24);
  const QFontMetricsF metrics(monoFont(12, 600));  // the figure's face
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ring.setValues(c.used, c.limit, c.parts);
    const QString figure = ring.view().number.value_or(QString());
    const double needed =
        (c.limit ? 24 + (figure.isEmpty() ? 0 : 6) : 4) + metrics.horizontalAdvance(figure);
    EXPECT_GE(ring.sizeHint().width(), needed - 0.01) << figure.toStdString();
    EXPECT_LE(ring.sizeHint().width(), needed + 1) << figure.toStdString();
  }
}

// The count changes at nearly every keystroke, the form of its figure seldom: typing on measures
// no figure of a form measured before, and the room asked for is still the figure's own.
TEST_F(CharRingArc, AFigureIsMeasuredOncePerFormNotAtEveryCount) {
  const auto figureWidth = [](const QString& figure) {
    QStaticText text(figure);
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), monoFont(12, 600));
    return static_cast<int>(std::ceil(text.size().width()));
  };
  struct Case {
    const char* name;
    int firstUsed;
    std::optional<int> limit;
  };
  const Case cases[] = {
      {"four digits left", 1234, 5000},
      {"far over the limit", 12345, 280},
      {"no limit", 123456, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharRing ring(24);
    // The first figure of a form is measured, unless another ring measured one of it before.
    ring.setValues(c.firstUsed, c.limit, 1, true, true);
    const int measured = ring.figuresMeasured();
    EXPECT_LE(measured, 1);
    // Control: the same figure again.
    ring.setValues(c.firstUsed, c.limit, 1, true, true);
    EXPECT_EQ(ring.figuresMeasured(), measured);
    for (int used = c.firstUsed + 1; used < c.firstUsed + 50; ++used) {
      ring.setValues(used, c.limit, 1, true, true);
      const QString figure = ring.view().number.value_or(QString());
      ASSERT_EQ(ring.sizeHint().width(), (c.limit ? 24 + 6 : 4) + figureWidth(figure))
          << figure.toStdString();
    }
    EXPECT_EQ(ring.figuresMeasured(), measured) << "a figure of a form measured was measured again";
  }
}

// On a card the figure's fade repaints the ring alone: the card and what lies under it are not
// painted again at every step, and the ring looks as it does when they are.
TEST_F(CharRingArc, OverAnOpaqueBackdropTheFadeRepaintsTheRingAlone) {
  struct Case {
    const char* name;
    bool backdrop;
    QColor colour;  // invalid: the card's own fill
    bool ringAlone;
  };
  const Case cases[] = {
      {"control: no backdrop", false, {}, false},
      {"the card's fill", true, {}, true},
      {"a see-through backdrop", true, QColor(255, 0, 0, 128), false},
  };
  QImage plain;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlCard card;
    card.resize(200, 60);
    auto* ring = new CharRing(24, &card);
    if (c.backdrop) {
      const QColor colour = c.colour;
      ring->setBackdrop([&card, colour] { return colour.isValid() ? colour : card.fillColour(); });
    }
    ring->setValues(2000, 2200, 1);
    ring->setGeometry(QRect(QPoint(20, 18), ring->sizeHint()));
    card.show();
    QApplication::processEvents();
    waitUntil([] { return false; }, 300);  // the first frames are painted before the counting
    PaintCount cardPaints, ringPaints;
    card.installEventFilter(&cardPaints);
    ring->installEventFilter(&ringPaints);
    ring->setValues(2001, 2200, 1);
    EXPECT_TRUE(waitUntil([&] { return !ring->fadingNumber(); }, kAfterAnimationMs));
    QApplication::processEvents();
    EXPECT_GE(ringPaints.paints, 2);
    if (c.ringAlone) {
      EXPECT_EQ(cardPaints.paints, 0);
    } else {
      EXPECT_GE(cardPaints.paints, 2);
    }
    const QImage shown = card.grab().toImage();
    if (!c.backdrop) plain = shown;
    if (!c.colour.isValid()) {
      EXPECT_TRUE(shown == plain) << "the ring over the card's fill differs";
    }
  }
}

// A backdrop that turns see-through (another theme, a chosen card) has what lies beneath
// painted again under the ring.
TEST_F(CharRingArc, ABackdropThatTurnsSeeThroughHasTheCardPaintedAgain) {
  TlCard card;
  card.resize(200, 60);
  auto* ring = new CharRing(24, &card);
  QColor backdrop = Qt::white;
  ring->setBackdrop([&] { return backdrop; });
  ring->setValues(2000, 2200, 1);
  ring->setGeometry(QRect(QPoint(20, 18), ring->sizeHint()));
  card.show();
  QApplication::processEvents();
  ASSERT_TRUE(ring->testAttribute(Qt::WA_OpaquePaintEvent));
  PaintCount cardPaints;
  card.installEventFilter(&cardPaints);
  backdrop = QColor(255, 255, 255, 100);
  ring->update();
  EXPECT_TRUE(waitUntil([&] { return cardPaints.paints > 0; }, kAfterAnimationMs));
  EXPECT_FALSE(ring->testAttribute(Qt::WA_OpaquePaintEvent));
}

}  // namespace
}  // namespace tolvara
