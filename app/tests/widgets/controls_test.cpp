// The controls screens are built from: badges, selection marks, the anchored menu, the switch
// field, colour picking, the passphrase field and the page-layout components.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <string>

#include "support/wait_until.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "widgets/anchored_menu.h"
#include "widgets/badges.h"
#include "widgets/char_ring.h"
#include "widgets/color_swatch_field.h"
#include "widgets/color_wheel.h"
#include "widgets/host_window.h"
#include "widgets/page_layout.h"
#include "widgets/passphrase_input.h"
#include "widgets/return_presses_buttons.h"
#include "widgets/selection_marks.h"
#include "widgets/switch_field.h"
#include "widgets/toast.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

PostTarget controlsTargetWith(TargetStatus status) {
  PostTarget t;
  t.status = status;
  return t;
}

// Return answers a question the way it is asked ("Post to 5 networks?": post), but never
// confirms a destructive one; Escape always declines.
TEST(ConfirmDialogKeys, ReturnGivesTheAskedAnswerUnlessItDestroysAndEscapeDeclines) {
  const struct {
    bool destructive;
    Qt::Key key;
    bool accepted;
  } cases[] = {
      {false, Qt::Key_Return, true},
      {true, Qt::Key_Return, false},
      {false, Qt::Key_Escape, false},
      {true, Qt::Key_Escape, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.destructive) + " " + std::to_string(c.key));
    // The question is modal: look for it while it runs. The look's timers end with the case.
    QObject watch;
    bool pressed = false;
    std::function<void()> press = [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() != QLatin1String("confirm-dialog") || !top->isVisible()) continue;
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : top;
        QTest::keyClick(focused, c.key);
        pressed = true;
        return;
      }
      QTimer::singleShot(10, &watch, press);
    };
    QTimer::singleShot(0, &watch, press);
    const bool answer = confirmDialog(nullptr, QStringLiteral("Post to 5 networks?"),
                                      QStringLiteral("Your post goes out right away."),
                                      QStringLiteral("Post now"), c.destructive);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(answer, c.accepted);
  }
}

// A short question with a short message still opens a dialog wide enough for its title, which
// is also the window's in the desktop's title bar beside its buttons.
TEST(ConfirmDialogKeys, AShortQuestionIsWideEnoughForItsTitle) {
  QObject watch;
  int width = 0;
  int headingWanted = 0;
  int headingShown = 0;
  std::function<void()> look = [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() != QLatin1String("confirm-dialog") || !top->isVisible()) continue;
      width = top->width();
      auto* heading = top->findChild<QLabel*>(QStringLiteral("confirm-title"));
      if (heading) {
        headingWanted = heading->sizeHint().width();
        headingShown = heading->width();
      }
      QTest::keyClick(top, Qt::Key_Escape);
      return;
    }
    QTimer::singleShot(10, &watch, look);
  };
  QTimer::singleShot(0, &watch, look);
  EXPECT_FALSE(confirmDialog(nullptr, QStringLiteral("Delete this post?"),
                             QStringLiteral("This cannot be undone."), QStringLiteral("Delete"),
                             true));
  EXPECT_GE(width, 400);
  EXPECT_GE(headingShown, headingWanted);
}

// Return and Enter press the focused button once, as Space does, wherever the button is; a
// dialog's own buttons and check boxes keep Qt's behaviour.
TEST(ReturnPressesButtons, TheFocusedButtonIsPressedOnce) {
  ReturnPressesButtons returnKeys;
  struct PaintedButton : QAbstractButton {
    void paintEvent(QPaintEvent*) override {}
  };
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* painted = new PaintedButton;
  painted->setFocusPolicy(Qt::StrongFocus);
  auto* push = new QPushButton(QStringLiteral("Open"));
  auto* box = new QCheckBox(QStringLiteral("Remember"));
  layout->addWidget(painted);
  layout->addWidget(push);
  layout->addWidget(box);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QSignalSpy paintedClicks(painted, &QAbstractButton::clicked);
  QSignalSpy pushClicks(push, &QAbstractButton::clicked);
  int presses = 0;
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    ++presses;
    painted->setFocus();
    QTest::keyClick(painted, key);
    push->setFocus();
    QTest::keyClick(push, key);
    // A press shows for a moment before it clicks; the next key waits for the click.
    ASSERT_TRUE(waitUntil([&] {
      return paintedClicks.count() == presses && pushClicks.count() == presses;
    })) << paintedClicks.count()
        << " " << pushClicks.count();
  }
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_FALSE(box->isChecked());

  QDialog dialog;
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  QSignalSpy okClicks(ok, &QAbstractButton::clicked);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  ok->setFocus();
  QTest::keyClick(ok, Qt::Key_Return);
  QTest::qWait(200);
  EXPECT_EQ(okClicks.count(), 1);
  EXPECT_EQ(paintedClicks.count(), 2);
}

TEST(ControlBadges, PostStatusStyles) {
  struct Case {
    PostStatus status;
    std::vector<TargetStatus> targets;
    QString label;
    Tone tone;
  };
  const std::vector<Case> cases = {
      {PostStatus::draft, {}, "Draft", Tone::neutral},
      {PostStatus::scheduled, {TargetStatus::pending}, "Scheduled", Tone::accent},
      {PostStatus::scheduled,
       {TargetStatus::pending, TargetStatus::published},
       "Partly published",
       Tone::accent},
      {PostStatus::scheduled, {TargetStatus::handedOff}, "Partly published", Tone::accent},
      // Only a scheduled post is partly published; a run in progress stays "Publishing".
      {PostStatus::publishing, {TargetStatus::published}, "Publishing", Tone::info},
      {PostStatus::published, {TargetStatus::published}, "Published", Tone::success},
      // "Needs you" only when a hand-off waits, as the Activity filter of that name counts.
      {PostStatus::partial,
       {TargetStatus::published, TargetStatus::awaitingHandoff},
       "Needs you",
       Tone::warning},
      {PostStatus::partial,
       {TargetStatus::published, TargetStatus::failed},
       "Partly posted",
       Tone::warning},
      {PostStatus::failed, {}, "Failed", Tone::danger},
      {PostStatus::cancelled, {}, "Cancelled", Tone::neutral},
  };
  for (const auto& c : cases) {
    Post post;
    post.status = c.status;
    for (TargetStatus t : c.targets) post.targets.push_back(controlsTargetWith(t));
    const PostStatusStyle style = postStatusStyleOf(post);
    EXPECT_EQ(style.label, c.label);
    EXPECT_EQ(style.tone, c.tone) << c.label.toStdString();
  }
}

TEST(ControlBadges, TierBadgesNameTheirTier) {
  struct Case {
    PlatformTier tier;
    QString label;
    Tone tone;
  };
  for (const Case& c : std::vector<Case>{{PlatformTier::openApi, "Auto", Tone::success},
                                         {PlatformTier::byokApi, "Your keys", Tone::info},
                                         {PlatformTier::handoff, "Hand-off", Tone::warning},
                                         {PlatformTier::webSession, "Web session", Tone::danger}}) {
    TierBadge badge(c.tier);
    EXPECT_EQ(badge.label(), c.label);
    EXPECT_EQ(badge.tone(), c.tone);
    EXPECT_EQ(badge.accessibleName(), c.label);
  }
}

TEST(ControlCharRing, ThreadPartsWinOverAnyRatio) {
  struct Case {
    int used;
    int parts;
    Tone tone;
    QString number;
    bool inRingColour;
  };
  const std::vector<Case> cases = {
      {279, 1, Tone::warning, "1", true},    {281, 1, Tone::danger, "-1", true},
      {240, 1, Tone::accent, "40", false},  // shown from 0.8, faint below 0.9
      {100, 3, Tone::info, "3 parts", true}, {900, 3, Tone::info, "3 parts", true},
  };
  CharRing ring;
  for (const auto& c : cases) {
    ring.setValues(c.used, 280, c.parts);
    EXPECT_EQ(ring.view().tone, c.tone) << c.used;
    EXPECT_EQ(ring.view().number, c.number) << c.used;
    EXPECT_EQ(ring.view().numberInRingColour, c.inRingColour) << c.used;
    EXPECT_EQ(ring.toolTip(), ring.view().tooltip);
  }
  EXPECT_DOUBLE_EQ(charRingView(900, 280, 3).ratio, 1.0);  // the arc is clamped
}

TEST(ControlSelectionMarks, OptionPillLeavesTheChoiceToItsOwner) {
  OptionPill pill("Weekly", false, TlIcon::calendar, "Every week");
  pill.resize(pill.sizeHint());
  pill.show();
  int asked = 0;
  QObject::connect(&pill, &QAbstractButton::clicked, [&] { ++asked; });
  QTest::mouseClick(&pill, Qt::LeftButton);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(pill.selected());  // the owner has not answered yet
  const int narrow = pill.sizeHint().width();
  pill.setSelected(true);
  EXPECT_TRUE(pill.selected());
  EXPECT_TRUE(pill.isCheckable());
  EXPECT_EQ(pill.toolTip(), "Every week");
  EXPECT_EQ(pill.sizeHint().width(), narrow);  // the check takes the icon's place
  QTest::keyClick(&pill, Qt::Key_Space);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(pill.selected());
}

TEST(ControlSelectionMarks, BadgeFollowsSelectionAndReadableCheck) {
  QWidget window;
  auto* tile = new QLabel("tile");
  auto* badged = new SelectionBadged(tile, false, 18, &window);
  badged->resize(80, 60);
  window.show();
  EXPECT_FALSE(badged->badge()->isVisible());
  badged->setSelected(true);
  EXPECT_TRUE(badged->badge()->isVisible());
  EXPECT_EQ(badged->badge()->geometry(), QRect(62, 0, 18, 18));
  EXPECT_EQ(swatchCheckColor(QColor(Qt::white)), readableOn(QColor(Qt::white)));
  EXPECT_NE(swatchCheckColor(QColor(Qt::white)), QColor(Qt::white));
  EXPECT_EQ(swatchCheckColor(QColor(0x12, 0x04, 0x24)), QColor(Qt::white));
}

TEST(ControlAnchoredMenu, PlacementTable) {
  struct Case {
    const char* name;
    QRectF button;
    QSizeF overlay;
    double natural;
    bool below;
    QRectF rect;
  };
  const std::vector<Case> cases = {
      {"room below", QRectF(300, 50, 30, 30), QSizeF(800, 600), 200, true,
       QRectF(70, 84, 260, 200)},
      {"near the bottom, more room above", QRectF(300, 520, 30, 30), QSizeF(800, 600), 300, false,
       QRectF(70, 216, 260, 300)},
      {"tall list capped at 360", QRectF(300, 50, 30, 30), QSizeF(800, 900), 1000, true,
       QRectF(70, 84, 260, 360)},
      // A 200-high window: neither side holds the list; it takes the larger room only.
      {"200-high window", QRectF(100, 90, 30, 30), QSizeF(400, 200), 400, false,
       QRectF(8, 8, 260, 78)},
      {"button at the left edge", QRectF(10, 50, 30, 30), QSizeF(800, 600), 100, true,
       QRectF(8, 84, 260, 100)},
      {"overlay narrower than the menu", QRectF(40, 50, 30, 30), QSizeF(120, 600), 100, true,
       QRectF(8, 84, 104, 100)},
      {"no room at all", QRectF(0, 0, 30, 30), QSizeF(10, 30), 100, true, QRectF(8, 34, 0, 0)},
  };
  for (const auto& c : cases) {
    const auto placed = anchoredMenuLayout(c.button, c.overlay, c.natural);
    EXPECT_EQ(placed.below, c.below) << c.name;
    EXPECT_EQ(placed.rect, c.rect) << c.name;
    const double room =
        placed.below ? c.overlay.height() - c.button.bottom() - 12 : c.button.top() - 12;
    EXPECT_LE(placed.rect.height(), std::max(0.0, room)) << c.name;
  }
  EXPECT_DOUBLE_EQ(anchoredMenuRowHeight(), 40.3);
  EXPECT_DOUBLE_EQ(anchoredMenuRowHeight(2.0), 14 * 2 * 1.45 + 20);
  std::vector<AnchoredMenuItem> items = {{"all", "All groups"}, {"a", "Work", true}, {"b", "Home"}};
  EXPECT_DOUBLE_EQ(anchoredMenuNaturalHeight(items), 3 * 40.3 + 9 + 8);
}

struct MenuFixture {
  QWidget window;
  AnchoredMenuButton* button;
  explicit MenuFixture(QPoint at, QSize size = {600, 500}) {
    window.resize(size);
    button = new AnchoredMenuButton({{"all", "All groups"},
                                     {"work", "Work"},
                                     {"home", "Home"},
                                     {"club", "Club", true},
                                     {"news", "News"}},
                                    "work", &window);
    button->move(at);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
  }
  QAbstractButton* row(const QString& value) const {
    return button->menuPanel() ? button->menuPanel()->findChild<QAbstractButton*>(
                                     AnchoredMenuButton::itemKey(value))
                               : nullptr;
  }
};

TEST(ControlAnchoredMenu, OpensUpwardsNearTheBottomAndPicksWithTheKeyboard) {
  MenuFixture f(QPoint(500, 440));
  EXPECT_EQ(f.button->toolTip(), "All groups");
  EXPECT_EQ(f.button->accessibleName(), "All groups");
  EXPECT_FALSE(AnchoredMenuButton::anyOpen());
  QSignalSpy picked(f.button, &AnchoredMenuButton::picked);
  QTest::mouseClick(f.button, Qt::LeftButton);
  ASSERT_TRUE(f.button->isOpen());
  EXPECT_TRUE(AnchoredMenuButton::anyOpen());
  QFrame* panel = f.button->menuPanel();
  EXPECT_FALSE(f.button->placement().below);
  EXPECT_LE(panel->geometry().bottom(), 440 - 4);
  EXPECT_EQ(panel->objectName(), "anchored-menu");
  // The selected row has the focus; arrows move it, Enter picks.
  ASSERT_TRUE(f.row("work"));
  EXPECT_TRUE(f.row("work")->hasFocus());
  EXPECT_TRUE(f.row("work")->isChecked());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(f.row("home")->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(f.row("club")->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked.at(0).at(0).toString(), "home");
  EXPECT_FALSE(f.button->isOpen());
  EXPECT_FALSE(AnchoredMenuButton::anyOpen());
  EXPECT_TRUE(f.button->hasFocus());
  EXPECT_EQ(f.button->selectedValue(), "home");
}

TEST(ControlAnchoredMenu, EscapeAndOutsidePressesClose) {
  MenuFixture f(QPoint(500, 20));
  QSignalSpy picked(f.button, &AnchoredMenuButton::picked);
  QTest::mouseClick(f.button, Qt::LeftButton);
  ASSERT_TRUE(f.button->isOpen());
  EXPECT_TRUE(f.button->placement().below);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(f.button->isOpen());
  EXPECT_TRUE(f.button->hasFocus());
  QTest::mouseClick(f.button, Qt::LeftButton);
  ASSERT_TRUE(f.button->isOpen());
  // A press inside the list keeps it open; one outside both closes it.
  QTest::mouseClick(f.button->menuPanel(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_TRUE(f.button->isOpen());
  QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(20, 300));
  EXPECT_FALSE(f.button->isOpen());
  // Pressing the button again while open closes it too.
  QTest::mouseClick(f.button, Qt::LeftButton);
  QTest::mouseClick(f.button, Qt::LeftButton);
  EXPECT_FALSE(f.button->isOpen());
  EXPECT_EQ(picked.count(), 0);
  EXPECT_FALSE(AnchoredMenuButton::anyOpen());
}

TEST(ControlAnchoredMenu, ShortWindowNeverOverflows) {
  MenuFixture f(QPoint(300, 90), QSize(400, 200));
  QTest::mouseClick(f.button, Qt::LeftButton);
  ASSERT_TRUE(f.button->isOpen());
  const QRect panel = f.button->menuPanel()->geometry();
  EXPECT_GE(panel.top(), 0);
  EXPECT_LE(panel.bottom(), 200);
  // The focused row stays in view while the keyboard walks past the visible ones.
  for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QWidget* focused = QApplication::focusWidget();
  ASSERT_EQ(focused, f.row("news"));
  const QRect inPanel(focused->mapTo(f.button->menuPanel(), QPoint(0, 0)), focused->size());
  EXPECT_TRUE(f.button->menuPanel()->rect().contains(inPanel.center()));
  f.button->closeMenu();
}

TEST(ControlSwitchField, TheWholeRowToggles) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* field = new TlSwitchField("Sound", "Play a sound when a post goes out", false);
  column->addWidget(field);
  window.resize(400, 120);
  window.show();
  QSignalSpy changed(field, &TlSwitchField::changed);
  QTest::mouseClick(field->labelWidget(), Qt::LeftButton);
  EXPECT_TRUE(field->value());
  EXPECT_TRUE(field->switchWidget()->isOn());
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 20, field->height() / 2));
  EXPECT_FALSE(field->value());
  QTest::keyClick(field, Qt::Key_Space);
  EXPECT_TRUE(field->value());
  ASSERT_EQ(changed.count(), 3);
  EXPECT_EQ(changed.at(2).at(0).toBool(), true);
  field->setValue(false);  // an outside change is shown, not reported
  EXPECT_FALSE(field->switchWidget()->isOn());
  EXPECT_EQ(changed.count(), 3);
  field->setEnabled(false);
  QTest::mouseClick(field, Qt::LeftButton);
  EXPECT_FALSE(field->value());
  EXPECT_EQ(changed.count(), 3);
}

TEST(ControlColorWheel, KeyboardTurnsHueAndSaturation) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    double hue;
    double saturation;
    double expectHue;
    double expectSaturation;
  };
  const std::vector<Case> cases = {
      {Qt::Key_Right, {}, 100, 0.5, 102, 0.5},
      {Qt::Key_Left, {}, 100, 0.5, 98, 0.5},
      {Qt::Key_Right, Qt::ShiftModifier, 100, 0.5, 115, 0.5},
      {Qt::Key_Left, Qt::ShiftModifier, 100, 0.5, 85, 0.5},
      {Qt::Key_Right, {}, 359, 0.5, 1, 0.5},  // the hue goes round
      {Qt::Key_Left, Qt::ShiftModifier, 5, 0.5, 350, 0.5},
      {Qt::Key_Up, {}, 100, 0.5, 100, 0.52},
      {Qt::Key_Down, {}, 100, 0.5, 100, 0.48},
      {Qt::Key_Up, Qt::ShiftModifier, 100, 0.5, 100, 0.6},
      {Qt::Key_Up, Qt::ShiftModifier, 100, 0.95, 100, 1.0},  // clamped
      {Qt::Key_Down, {}, 100, 0.01, 100, 0.0},
  };
  for (const auto& c : cases) {
    ColorWheel wheel(
        QColor::fromHsvF(static_cast<float>(c.hue / 360), static_cast<float>(c.saturation), 1));
    QSignalSpy spy(&wheel, &ColorWheel::colorChanged);
    const double startHue = wheel.hsv().hue;
    QTest::keyClick(wheel.disc(), c.key, c.modifiers);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(1).toBool());  // a key press is a whole gesture
    EXPECT_NEAR(wheel.hsv().hue, std::fmod(startHue + (c.expectHue - c.hue) + 360, 360), 1e-6)
        << c.hue << " key " << c.key;
    EXPECT_NEAR(wheel.hsv().saturation, c.expectSaturation, 0.002) << c.saturation;
    EXPECT_EQ(spy.at(0).at(0).value<QColor>().alpha(), 255);
  }
  ColorWheel wheel(Qt::red);
  QSignalSpy spy(&wheel, &ColorWheel::colorChanged);
  QTest::keyClick(wheel.disc(), Qt::Key_A);
  QTest::keyClick(wheel.disc(), Qt::Key_PageUp);
  EXPECT_EQ(spy.count(), 0);
}

TEST(ControlColorWheel, PointerDragReportsTheEndOnce) {
  ColorWheel wheel(Qt::white);
  wheel.show();
  ColorWheelDisc* disc = wheel.disc();
  QSignalSpy spy(&wheel, &ColorWheel::colorChanged);
  const QPointF c = disc->centre();
  const double r = disc->radius();
  QTest::mousePress(disc, Qt::LeftButton, {}, c.toPoint());
  EXPECT_NEAR(wheel.hsv().saturation, 0, 0.02);
  QMouseEvent move(QEvent::MouseMove, QPointF(c.x(), c.y() - r / 2),
                   disc->mapToGlobal(QPointF(c.x(), c.y() - r / 2)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(disc, &move);
  EXPECT_NEAR(wheel.hsv().hue, 90, 1);  // straight up is a quarter turn anticlockwise
  EXPECT_NEAR(wheel.hsv().saturation, 0.5, 0.02);
  // Past the rim the saturation stays 1.
  QTest::mouseRelease(disc, Qt::LeftButton, {}, QPoint(qRound(c.x() + r + 30), qRound(c.y())));
  EXPECT_NEAR(wheel.hsv().hue, 0, 0.5);
  EXPECT_DOUBLE_EQ(wheel.hsv().saturation, 1.0);
  ASSERT_EQ(spy.count(), 3);
  EXPECT_FALSE(spy.at(0).at(1).toBool());
  EXPECT_FALSE(spy.at(1).at(1).toBool());
  EXPECT_TRUE(spy.at(2).at(1).toBool());
  EXPECT_EQ(spy.at(2).at(0).value<QColor>().rgb(), QColor(Qt::red).rgb());
  EXPECT_TRUE(disc->hasFocus() || !wheel.isActiveWindow());
  // Brightness from its slider.
  wheel.brightness()->setValue(500);
  EXPECT_NEAR(wheel.hsv().value, 0.5, 1e-9);
  EXPECT_NEAR(wheel.color().redF(), 0.5, 0.01);
}

TEST(ControlColorWheel, OwnerColoursAndAccessibility) {
  ColorWheel wheel(QColor(0x7D, 0x00, 0xFF));
  QSignalSpy spy(&wheel, &ColorWheel::colorChanged);
  // Turning the saturation down to grey keeps the hue; the owner echoing that grey back does not
  // throw the hue away.
  for (int i = 0; i < 10; ++i) QTest::keyClick(wheel.disc(), Qt::Key_Down, Qt::ShiftModifier);
  const double hue = wheel.hsv().hue;
  EXPECT_NEAR(hue, 269.4, 0.5);
  wheel.setColor(spy.last().at(0).value<QColor>());
  EXPECT_DOUBLE_EQ(wheel.hsv().hue, hue);
  wheel.setColor(QColor(0x0A, 0x84, 0xFF));
  EXPECT_NEAR(wheel.hsv().hue, 210.1, 0.5);
  EXPECT_EQ(wheel.color().rgb(), QColor(0x0A, 0x84, 0xFF).rgb());
  EXPECT_EQ(spy.count(), 10);  // owner colours are not reported back

  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(wheel.disc());
  ASSERT_TRUE(a11y);
  EXPECT_EQ(a11y->text(QAccessible::Name), "Hue and saturation");
  EXPECT_EQ(a11y->text(QAccessible::Description),
            "Left and right arrows change the hue, up and down the saturation");
  EXPECT_EQ(a11y->text(QAccessible::Value), "hue 210 degrees, saturation 96%");
  QAccessibleActionInterface* actions = a11y->actionInterface();
  ASSERT_TRUE(actions);
  EXPECT_EQ(actions->actionNames(), QStringList({"More saturated", "Less saturated"}));
  actions->doAction("Less saturated");
  EXPECT_EQ(a11y->text(QAccessible::Value), "hue 210 degrees, saturation 86%");
}

struct SwatchFixture {
  QWidget window;
  ColorSwatchField* field;
  explicit SwatchFixture(std::optional<quint32> value) {
    field = new ColorSwatchField(value, &window);
    window.resize(420, 140);
    window.show();
  }
  ColorSwatch* swatch(quint32 argb) const {
    return field->findChild<ColorSwatch*>(ColorSwatchField::swatchKey(argb));
  }
  std::vector<quint32> chosen() const {
    std::vector<quint32> out;
    for (ColorSwatch* s : field->swatches())
      if (s->chosen()) out.push_back(s->argb());
    return out;
  }
};

TEST(ControlColorSwatchField, PresetsInOrder) {
  SwatchFixture f(std::nullopt);
  std::vector<QString> keys;
  for (ColorSwatch* s : f.field->swatches()) keys.push_back(s->objectName());
  EXPECT_EQ(keys, (std::vector<QString>{
                      "color-swatch-FFFFFF", "color-swatch-000000", "color-swatch-FFFF00",
                      "color-swatch-7D00FF", "color-swatch-FF3B30", "color-swatch-FF9500",
                      "color-swatch-34C759", "color-swatch-0A84FF", "color-swatch-FF2D55"}));
  EXPECT_TRUE(f.chosen().empty());
  EXPECT_TRUE(f.field->hexField()->text().isEmpty());
  EXPECT_EQ(f.field->customButton()->text(), "Custom colour");
}

TEST(ControlColorSwatchField, HexDigitsTable) {
  struct Case {
    const char* typed;
    QString shown;                 // what the field holds afterwards
    std::optional<quint32> value;  // the value afterwards
    std::vector<quint32> chosenSwatches;
    int reports;
  };
  const std::vector<Case> cases = {
      {"7d00ff", "7d00ff", 0xFF7D00FF, {0xFF7D00FF}, 1},
      {"7D00F", "7D00F", 0xFF34C759, {0xFF34C759}, 0},  // five digits change nothing
      {"12ab34", "12ab34", 0xFF12AB34, {}, 1},
      {"zz#g", "", 0xFF34C759, {0xFF34C759}, 0},  // nothing but hex digits gets in
      {"0a84ff99", "0a84ff", 0xFF0A84FF, {0xFF0A84FF}, 1},
  };
  for (const auto& c : cases) {
    SwatchFixture f(0xFF34C759);
    QSignalSpy changed(f.field, &ColorSwatchField::changed);
    f.field->hexField()->clear();
    QTest::keyClicks(f.field->hexField(), c.typed);
    EXPECT_EQ(f.field->hexField()->text(), c.shown) << c.typed;
    EXPECT_EQ(f.field->value(), c.value) << c.typed;
    EXPECT_EQ(f.chosen(), c.chosenSwatches) << c.typed;
    EXPECT_EQ(changed.count(), c.reports) << c.typed;
  }
  EXPECT_EQ(colorFromHexDigits("7d00ff"), 0xFF7D00FFu);
  EXPECT_EQ(colorFromHexDigits("7d00f"), std::nullopt);
  EXPECT_EQ(colorFromHexDigits("#7d00ff"), std::nullopt);
}

TEST(ControlColorSwatchField, SwatchesAndOutsideChanges) {
  SwatchFixture f(0x807D00FF);  // a translucent value still matches its opaque swatch
  EXPECT_EQ(f.chosen(), std::vector<quint32>{0xFF7D00FF});
  QSignalSpy changed(f.field, &ColorSwatchField::changed);
  QTest::mouseClick(f.swatch(0xFFFF9500), Qt::LeftButton);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).value<quint32>(), 0xFFFF9500u);
  EXPECT_EQ(f.field->hexField()->text(), "FF9500");
  f.field->setValue(0xFF000000);
  EXPECT_EQ(f.field->hexField()->text(), "000000");
  EXPECT_EQ(f.chosen(), std::vector<quint32>{0xFF000000});
  f.field->setValue(std::nullopt);
  EXPECT_TRUE(f.field->hexField()->text().isEmpty());
  EXPECT_TRUE(f.chosen().empty());
  EXPECT_EQ(changed.count(), 1);
}

TEST(ControlColorSwatchField, CustomColourDialog) {
  SwatchFixture f(0xFFFF0000);
  QSignalSpy changed(f.field, &ColorSwatchField::changed);
  // Cancel keeps the colour.
  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_TRUE(dialog);
    auto* disc = dialog->findChild<ColorWheelDisc*>();
    ASSERT_TRUE(disc);
    QTest::keyClick(disc, Qt::Key_Right, Qt::ShiftModifier);
    dialog->findChild<QPushButton*>("custom-colour-cancel")->click();
  });
  QTest::mouseClick(f.field->customButton(), Qt::LeftButton);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(f.field->value(), 0xFFFF0000u);
  // "Use this colour" takes the wheel's colour: red turned by 120 degrees is green.
  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Custom colour");
    auto* disc = dialog->findChild<ColorWheelDisc*>();
    for (int i = 0; i < 8; ++i) QTest::keyClick(disc, Qt::Key_Right, Qt::ShiftModifier);
    auto* use = dialog->findChild<QPushButton*>("custom-colour-use");
    EXPECT_EQ(use->text(), "Use this colour");
    use->click();
  });
  QTest::mouseClick(f.field->customButton(), Qt::LeftButton);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(f.field->value(), 0xFF00FF00u);
  EXPECT_EQ(f.field->hexField()->text(), "00FF00");
}

TEST(ControlPassphraseInput, CodesShowGroupedAndKeepWhatWasTyped) {
  struct Case {
    const char* typed;
    QString shown;
    int caret;
  };
  const std::vector<Case> cases = {
      {"abcdefgh", "ABCD-EFGH", 9},
      {"abcde", "ABCD-E", 6},
      {"sunflower 1", "sunflower 1", 11},  // not a code: left as typed
  };
  for (const auto& c : cases) {
    QLineEdit field;
    auto* formatter = new PassphraseInputFormatter(&field);
    field.show();
    QTest::keyClicks(&field, c.typed);
    EXPECT_EQ(field.text(), c.shown) << c.typed;
    EXPECT_EQ(field.cursorPosition(), c.caret) << c.typed;
    EXPECT_EQ(formatter->typed(), QString(c.typed));
    EXPECT_EQ(PassphraseInputFormatter::typedFor(&field), QString(c.typed));
    EXPECT_TRUE(field.inputMethodHints().testFlag(Qt::ImhSensitiveData));
  }
  // Deleting the last character before a shown hyphen, and a text the program sets.
  QLineEdit field;
  auto* formatter = new PassphraseInputFormatter(&field);
  QTest::keyClicks(&field, "abcde");
  QTest::keyClick(&field, Qt::Key_Backspace);
  EXPECT_EQ(field.text(), "ABCD");
  EXPECT_EQ(formatter->typed(), "abcd");
  field.setText("WXYZ-2345");
  EXPECT_EQ(formatter->typed(), "WXYZ-2345");
  QTest::keyClick(&field, Qt::Key_End);
  QTest::keyClicks(&field, "6");
  EXPECT_EQ(field.text(), "WXYZ-2345-6");
  QLineEdit plain;
  plain.setText("no formatter");
  EXPECT_EQ(PassphraseInputFormatter::typedFor(&plain), "no formatter");
}

TEST(ControlLayout, ScaledDownFitsTheWidth) {
  QWidget window;
  auto* wide = new QLabel("wide");
  wide->setFixedSize(600, 200);
  auto* holder = new ScaledDown(wide, &window);
  holder->setGeometry(0, 0, 300, 100);
  window.show();
  EXPECT_DOUBLE_EQ(holder->scale(), 0.5);
  EXPECT_EQ(holder->heightForWidth(300), 100);
  EXPECT_EQ(holder->heightForWidth(900), 200);  // never scaled up
  holder->setGeometry(0, 0, 800, 200);
  EXPECT_DOUBLE_EQ(holder->scale(), 1.0);
}

TEST(ControlLayout, ScaledDownAtAFixedFactorStaysLiveAndLeadsToItsWindow) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* card = new QWidget;
  auto* rows = new QVBoxLayout(card);
  rows->setContentsMargins(0, 0, 0, 0);
  auto* button = new QPushButton("Press");
  button->setFixedHeight(100);
  rows->addWidget(button);
  auto* holder = new ScaledDown(card, 0.8);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(holder);
  column->addStretch(1);
  window.resize(400, 300);
  window.show();
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(holder->scale(), 0.8);
  EXPECT_EQ(holder->width(), 400);
  EXPECT_EQ(card->width(), 500) << "laid out at the holder's width over the factor";
  EXPECT_EQ(holder->height(), 80);
  EXPECT_EQ(holder->mapFromChild(QPoint(100, 50)), QPoint(80, 40));

  // A click lands on the button where it is drawn.
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  auto* view = holder->findChild<QGraphicsView*>();
  ASSERT_NE(view, nullptr);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(200, 40));
  EXPECT_EQ(clicks, 1);

  // A taller child lays the holder out again; a hidden one hides it.
  button->setFixedHeight(200);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(holder->height(), 160);
  card->hide();
  EXPECT_TRUE(holder->isHidden());
  card->show();
  EXPECT_FALSE(holder->isHidden());

  // What the child opens is a window of its own over the holder's window.
  EXPECT_EQ(hostWindowOf(button), &window);
  EXPECT_EQ(hostParentOf(card), view);
  QDialog dialog(button);
  dialog.show();
  EXPECT_EQ(dialog.graphicsProxyWidget(), nullptr);
  EXPECT_EQ(hostWindowOf(&window), &window);
}

TEST(ControlLayout, ResponsiveGridTiles) {
  QWidget box;
  auto* grid = new ResponsiveGrid(&box, 300, 16, 3);
  std::vector<QWidget*> tiles;
  for (int i = 0; i < 4; ++i) {
    auto* tile = new QWidget;
    tile->setMinimumHeight(50 + i * 10);
    grid->addWidget(tile);
    tiles.push_back(tile);
  }
  grid->setGeometry(QRect(0, 0, 1000, 400));
  EXPECT_EQ(grid->columnsFor(1000), 3);
  EXPECT_EQ(tiles[0]->geometry().width(), qRound((1000 - 32) / 3.0));
  EXPECT_EQ(tiles[1]->geometry().left(), qRound((1000 - 32) / 3.0 + 16));
  EXPECT_EQ(tiles[3]->geometry().top(), tiles[2]->geometry().bottom() + 1 + 16);
  EXPECT_EQ(grid->columnsFor(250), 1);
}

TEST(ControlLayout, PageHeaderWrapsActionsWhenCompact) {
  for (int width : {600, 900}) {
    QWidget window;
    window.resize(width, 300);
    auto* column = new QVBoxLayout(&window);
    auto* header = new PageHeader("Queue", "Scheduled posts", "Posts");
    header->addAction(new QPushButton("New post"));
    column->addWidget(header);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(header->actionsWrapped(), width < 720) << width;
    EXPECT_EQ(header->eyebrowLabel()->text(), "POSTS");
  }
  EmptyState empty("Nothing scheduled", "Posts you schedule show here.", TlIcon::schedule);
  EXPECT_EQ(empty.messageLabel()->maximumWidth(), 420);
}

}  // namespace
}  // namespace tolvara
