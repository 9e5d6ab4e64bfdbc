// The walk's own checks, each shown failing on a fixture made to break it: a control that reads as
// "filler", one without a name, a switch that cannot say or misstates whether it is on, a field
// named by its hint alone or showing an unnamed icon, a focus that changes nothing or too little
// (in a field: nothing but the caret), faint text on a button, in a field or in a label, a Tab stop
// that is no control. A sound fixture runs first and must pass them all.
#include <gtest/gtest.h>

#include <QAccessibleWidget>
#include <QApplication>
#include <QFocusFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "a11y/a11y_walk.h"
#include "widgets/switch_field.h"

namespace tolvara {
namespace {

using testing_support::WalkChecks;
using testing_support::WalkException;
using testing_support::WalkFinding;
using testing_support::WalkTotals;

constexpr QRgb kFace = 0xFF333366;

// The dark face of a fixture control, ringed in yellow while it has the focus.
void paintFaceAndFocus(QWidget* w) {
  QPainter p(w);
  p.fillRect(w->rect(), QColor::fromRgb(kFace));
  if (w->hasFocus()) {
    p.setPen(QPen(Qt::yellow, 2));
    p.drawRect(w->rect().adjusted(1, 1, -2, -2));
  }
}

// A button that paints itself: a dark face, its text in `ink`, and while focused a ring in `ring`
// (none when `ring` is transparent).
class FixtureButton : public QPushButton {
 public:
  FixtureButton(const QString& name, QColor ink, QColor ring, QWidget* parent)
      : QPushButton(name, parent), ink_(ink), ring_(ring) {
    setObjectName(name.isEmpty() ? QStringLiteral("unnamed") : name);
    setFixedSize(160, 36);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(kFace));
    p.setPen(ink_);
    p.drawText(rect(), Qt::AlignCenter, text());
    if (ring_.alpha() > 0 && hasFocus()) {
      p.setPen(QPen(ring_, 2));
      p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
  }

 private:
  QColor ink_;
  QColor ring_;
};

// A plain widget that takes the focus and shows it, with a name, but gives no role of its own:
// Qt reports it as a client area, which AT-SPI reads as "filler".
class FocusablePlainWidget : public QWidget {
 public:
  explicit FocusablePlainWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("plain"));
    setAccessibleName(QStringLiteral("Use the text card"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(160, 36);
  }

 protected:
  void paintEvent(QPaintEvent*) override { paintFaceAndFocus(this); }
};

QWidget* soundButton(const QString& name, QWidget* parent) {
  return new FixtureButton(name, Qt::white, Qt::yellow, parent);
}

// A painted switch row, named and showing its focus, that tells a screen reader it is a check
// box; what it says of its state is the fixture's to choose.
class FixtureSwitch : public QWidget {
 public:
  FixtureSwitch(const QString& name, bool on, bool checkable, bool saysOn, QWidget* parent)
      : QWidget(parent), checkable_(checkable), saysOn_(saysOn) {
    setObjectName(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(160, 36);
    auto* row = new QHBoxLayout(this);
    row->addStretch(1);
    row->addWidget(new TlSwitch(on, this));
  }
  bool checkable_;
  bool saysOn_;

 protected:
  void paintEvent(QPaintEvent*) override { paintFaceAndFocus(this); }
};

class FixtureSwitchAccessible : public QAccessibleWidget {
 public:
  explicit FixtureSwitchAccessible(FixtureSwitch* w)
      : QAccessibleWidget(w, QAccessible::CheckBox) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const auto* w = static_cast<const FixtureSwitch*>(widget());
    s.checkable = w->checkable_;
    s.checked = w->saysOn_;
    return s;
  }
};

QAccessibleInterface* fixtureSwitchInterface(const QString&, QObject* object) {
  auto* w = dynamic_cast<FixtureSwitch*>(object);
  return w ? new FixtureSwitchAccessible(w) : nullptr;
}

QWidget* fixtureSwitch(const QString& name, bool on, bool checkable, bool saysOn, QWidget* parent) {
  static const bool installed = [] {
    QAccessible::installFactory(fixtureSwitchInterface);
    return true;
  }();
  (void)installed;
  return new FixtureSwitch(name, on, checkable, saysOn, parent);
}

// Keeps the frame the application style puts round a focused field (installed once another
// test in this program made the window) from drawing, for a fixture that stands for a field
// without one.
class WithoutFieldFrame : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    return event->type() == QEvent::Paint && qobject_cast<QFocusFrame*>(watched);
  }
};

// A field in plain colours with a border; the focus thickens the border in black unless
// `focusFrame` is false, when only the caret tells where the keys go.
QLineEdit* fixtureField(const QString& name, const QString& accessible, bool focusFrame,
                        QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setPlaceholderText(QStringLiteral("e.g. Spring release"));
  field->setText(QStringLiteral("Spring release"));
  if (!accessible.isEmpty()) field->setAccessibleName(accessible);
  field->setStyleSheet(
      QStringLiteral("QLineEdit { background: #ffffff; color: #000000; border: 1px solid #888888;"
                     " padding: 6px; }") +
      (focusFrame ? QStringLiteral(" QLineEdit:focus { border: 2px solid #000000; }") : QString()));
  return field;
}

struct WalkCase {
  const char* name;
  // Adds the control under test to the window.
  std::function<void(QWidget* window, QVBoxLayout* column)> add;
  QString check;  // empty: no finding at all
  QString control;
  QString detail;
};

TEST(WalkChecks, EachCheckReportsTheFixtureMadeToBreakIt) {
  const WalkCase cases[] = {
      {"sound controls (control case)",
       [](QWidget* w, QVBoxLayout* c) {
         c->addWidget(soundButton(QStringLiteral("Save"), w));
         c->addWidget(fixtureField(QStringLiteral("title"), QStringLiteral("Title"), true, w));
         c->addWidget(fixtureSwitch(QStringLiteral("Sound on"), true, true, true, w));
         c->addWidget(fixtureSwitch(QStringLiteral("Sound off"), false, true, false, w));
         auto* note = new QLabel(QStringLiteral("Photos you add here can be placed anywhere."), w);
         note->setStyleSheet(QStringLiteral("color: #303030;"));
         c->addWidget(note);
       },
       {},
       {},
       {}},
      {"a switch that cannot say whether it is on",
       [](QWidget* w, QVBoxLayout* c) {
         c->addWidget(fixtureSwitch(QStringLiteral("mute"), true, false, true, w));
       },
       "role", "mute", "cannot say whether it is on"},
      {"a switch that is on but says it is off",
       [](QWidget* w, QVBoxLayout* c) {
         c->addWidget(fixtureSwitch(QStringLiteral("mute"), true, true, false, w));
       },
       "role", "mute", "is on but says it is off"},
      {"a switch that is off but says it is on",
       [](QWidget* w, QVBoxLayout* c) {
         c->addWidget(fixtureSwitch(QStringLiteral("mute"), false, true, true, w));
       },
       "role", "mute", "is off but says it is on"},
      {"a field named by its hint alone",
       [](QWidget* w, QVBoxLayout* c) {
         c->addWidget(fixtureField(QStringLiteral("hinted"), {}, true, w));
       },
       "name", "hinted", "no accessible name"},
      {"a field whose focus shows by the caret alone",
       [](QWidget* w, QVBoxLayout* c) {
         auto* field =
             fixtureField(QStringLiteral("caret-only"), QStringLiteral("Title"), false, w);
         qApp->installEventFilter(new WithoutFieldFrame(field));
         c->addWidget(field);
       },
       "focus", "caret-only", "looks the same"},
      {"a field showing an icon without a name",
       [](QWidget* w, QVBoxLayout* c) {
         auto* field = fixtureField(QStringLiteral("keyed"), QStringLiteral("Secret key"), true, w);
         QPixmap key(16, 16);
         key.fill(Qt::darkGray);
         field->addAction(QIcon(key), QLineEdit::LeadingPosition);
         c->addWidget(field);
       },
       "name", "keyed", "icon"},
      {"a focusable control read as filler",
       [](QWidget* w, QVBoxLayout* c) { c->addWidget(new FocusablePlainWidget(w)); }, "role",
       "plain", "\"filler\""},
      {"a control without a name",
       [](QWidget* w, QVBoxLayout* c) {
         c->addWidget(new FixtureButton(QString(), Qt::white, Qt::yellow, w));
       },
       "name", "unnamed", "no accessible name"},
      {"a focus that changes nothing",
       [](QWidget* w, QVBoxLayout* c) {
         c->addWidget(new FixtureButton(QStringLiteral("no-ring"), Qt::white, Qt::transparent, w));
       },
       "focus", "no-ring", "looks the same"},
      {"a focus under 3:1",
       [](QWidget* w, QVBoxLayout* c) {
         c->addWidget(new FixtureButton(QStringLiteral("faint-ring"), Qt::white,
                                        QColor(0x4a, 0x4a, 0x80), w));
       },
       "focus", "faint-ring", "under 3:1"},
      {"button text under 4.5:1",
       [](QWidget* w, QVBoxLayout* c) {
         c->addWidget(new FixtureButton(QStringLiteral("Faint words"), QColor(0x77, 0x77, 0xa0),
                                        Qt::yellow, w));
       },
       "contrast", "Faint words", "text"},
      {"field text under 4.5:1",
       [](QWidget* w, QVBoxLayout* c) {
         auto* field = new QLineEdit(QStringLiteral("Spring release"), w);
         field->setObjectName(QStringLiteral("faint-field"));
         field->setAccessibleName(QStringLiteral("Title"));
         field->setStyleSheet(
             QStringLiteral("QLineEdit { background: #ffffff; color: #aaaaaa;"
                            " border: 1px solid #888888; }"
                            " QLineEdit:focus { border: 2px solid #000000; }"));
         c->addWidget(field);
       },
       "contrast", "faint-field", "text"},
      {"a label's text under 4.5:1",
       [](QWidget* w, QVBoxLayout* c) {
         c->addWidget(soundButton(QStringLiteral("Add files"), w));
         auto* note = new QLabel(QStringLiteral("Photos you add here can be placed anywhere."), w);
         note->setObjectName(QStringLiteral("faint-note"));
         note->setStyleSheet(QStringLiteral("color: #b0b0b0;"));
         c->addWidget(note);
       },
       "contrast", "faint-note", "#B0B0B0 on #F4F4F4"},
      {"a Tab stop that is no control",
       [](QWidget* w, QVBoxLayout* c) {
         auto* area = new QScrollArea(w);
         area->setObjectName(QStringLiteral("scroll-body"));
         // A scrolling body takes the focus unless the application's style took it away.
         area->ensurePolished();
         area->setFocusPolicy(Qt::StrongFocus);
         area->setWidget(soundButton(QStringLiteral("Inside"), area));
         area->setFixedHeight(80);
         c->addWidget(area);
       },
       "stop", "scroll-body", "no control"},
  };
  bool controlPassed = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(360, 320);
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(QColor(0xf4, 0xf4, 0xf4)));
    auto* column = new QVBoxLayout(&window);
    column->addWidget(soundButton(QStringLiteral("First"), &window));
    c.add(&window, column);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    std::vector<WalkFinding> findings;
    WalkTotals totals;
    testing_support::walkScope(&window, &window, QStringLiteral("fixture"), WalkChecks{}, findings,
                               totals);
    EXPECT_GE(totals.controls, 2);
    if (c.check.isEmpty()) {
      for (const auto& f : findings) ADD_FAILURE() << f.line().toStdString();
      controlPassed = findings.empty();
      continue;
    }
    // The checks are only worth their failures once the sound fixture passes them.
    ASSERT_TRUE(controlPassed);
    // Each case is judged on its own: one that fails leaves the others to be read.
    EXPECT_EQ(findings.size(), 1u) << (findings.empty() ? "" : findings[0].line().toStdString());
    if (findings.size() != 1) continue;
    const WalkFinding& f = findings[0];
    EXPECT_EQ(f.check, c.check) << f.line().toStdString();
    EXPECT_TRUE(f.control.contains(c.control)) << f.line().toStdString();
    EXPECT_TRUE(f.detail.contains(c.detail)) << f.line().toStdString();
  }
}

// A row of a short field and a taller button beside it is read from the field, on the left, though
// the button's top stands higher: Tab in that order passes. Tab from the button first is still an
// order the person does not read.
TEST(WalkChecks, ARowIsReadFromItsLeftWhateverTheHeightsOfItsControls) {
  struct Case {
    const char* name;
    bool fieldFirst;  // in the focus chain
    bool finding;
  };
  for (const Case c : {Case{"field, then button (control case)", true, false},
                       Case{"button, then field", false, true}}) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(400, 200);
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(QColor(0xf4, 0xf4, 0xf4)));
    auto* column = new QVBoxLayout(&window);
    auto* row = new QHBoxLayout;
    auto* field = fixtureField(QStringLiteral("search"), QStringLiteral("Search"), true, &window);
    field->setFixedHeight(26);
    auto* tall = new FixtureButton(QStringLiteral("Import"), Qt::white, Qt::yellow, &window);
    tall->setFixedSize(160, 48);
    row->addWidget(field, 1, Qt::AlignVCenter);
    row->addWidget(tall, 0, Qt::AlignVCenter);
    column->addLayout(row);
    // As wide as the row, so the button above it cannot read as a column of its own.
    auto* below = soundButton(QStringLiteral("Cancel"), &window);
    below->setFixedWidth(380);
    column->addWidget(below);
    if (c.fieldFirst) {
      QWidget::setTabOrder(field, tall);
      QWidget::setTabOrder(tall, below);
    } else {
      QWidget::setTabOrder(tall, field);
      QWidget::setTabOrder(field, below);
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_LT(tall->mapToGlobal(QPoint()).y(), field->mapToGlobal(QPoint()).y() - 8)
        << "the button's top stands clearly higher";

    std::vector<WalkFinding> findings;
    WalkTotals totals;
    testing_support::walkScope(&window, &window, QStringLiteral("fixture"), WalkChecks{}, findings,
                               totals);
    const auto order = std::count_if(findings.begin(), findings.end(),
                                     [](const WalkFinding& f) { return f.check == "order"; });
    EXPECT_EQ(order > 0, c.finding);
    if (!c.finding)
      for (const auto& f : findings) ADD_FAILURE() << f.line().toStdString();
  }
}

TEST(WalkChecks, ReadsRolesAsTheAtSpiBridgeDoes) {
  using testing_support::atSpiRole;
  QAccessible::State plain;
  QAccessible::State password;
  password.passwordEdit = true;
  const struct {
    QAccessible::Role role;
    QAccessible::State state;
    const char* atSpi;
  } cases[] = {
      {QAccessible::Button, plain, "push button"},
      {QAccessible::CheckBox, plain, "check box"},
      {QAccessible::Client, plain, "filler"},
      {QAccessible::EditableText, plain, "text"},
      {QAccessible::EditableText, password, "password text"},
      {QAccessible::ButtonMenu, plain, "push button"},
      {QAccessible::UserRole, plain, "unknown"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(atSpiRole(c.role, c.state).toStdString(), c.atSpi) << int(c.role);
}

// An exception excuses the findings it starts; one that excuses nothing is reported to strike out.
TEST(WalkChecks, ExceptionsExcuseTheirFindingsAndReportWhenTheyNoLongerFire) {
  const std::vector<WalkFinding> findings{{QStringLiteral("settings light"),
                                           QStringLiteral("startAtLogin"),
                                           QStringLiteral("role"),
                                           {}},
                                          {QStringLiteral("compose light"),
                                           QStringLiteral("link-field"),
                                           QStringLiteral("contrast"),
                                           {}}};
  const std::vector<WalkException> exceptions{
      {QString(), QStringLiteral("startAt"), QStringLiteral("role"), {}},
      {QStringLiteral("settings"), QStringLiteral("link-field"), QStringLiteral("contrast"), {}},
      {QString(), QStringLiteral("startAtLogin"), QStringLiteral("focus"), {}}};
  const auto failing = testing_support::unexcused(findings, exceptions);
  ASSERT_EQ(failing.size(), 1u);
  EXPECT_EQ(failing[0].control, QStringLiteral("link-field"));
  const auto unused = testing_support::unusedExceptions(findings, exceptions);
  ASSERT_EQ(unused.size(), 2u);
  EXPECT_EQ(unused[0].screen, QStringLiteral("settings"));
  EXPECT_EQ(unused[1].check, QStringLiteral("focus"));
}

}  // namespace
}  // namespace tolvara
