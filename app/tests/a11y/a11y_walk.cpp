#include "a11y/a11y_walk.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegion>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <iostream>
#include <map>

#include "theme/color_math.h"
#include "widgets/switch_field.h"

namespace tolvara::testing_support {

namespace {

// Room for controls of one row that are not quite level, and for rings drawn just outside.
constexpr int kRowTolerance = 8;
constexpr int kRingMargin = 4;

// Qt's AT-SPI bridge turns each role into one AT-SPI role; these are the names a screen reader
// gets. A role missing here reaches AT-SPI as "unknown".
struct RoleName {
  QAccessible::Role role;
  const char* atSpi;
};
constexpr RoleName kAtSpiRoles[] = {
    {QAccessible::NoRole, "invalid"},
    {QAccessible::TitleBar, "text"},
    {QAccessible::MenuBar, "menu bar"},
    {QAccessible::ScrollBar, "scroll bar"},
    {QAccessible::Grip, "unknown"},
    {QAccessible::Sound, "unknown"},
    {QAccessible::Cursor, "arrow"},
    {QAccessible::Caret, "unknown"},
    {QAccessible::AlertMessage, "alert"},
    {QAccessible::Window, "window"},
    {QAccessible::Client, "filler"},
    {QAccessible::PopupMenu, "popup menu"},
    {QAccessible::MenuItem, "menu item"},
    {QAccessible::ToolTip, "tool tip"},
    {QAccessible::Application, "application"},
    {QAccessible::Document, "document frame"},
    {QAccessible::Pane, "panel"},
    {QAccessible::Chart, "chart"},
    {QAccessible::Dialog, "dialog"},
    {QAccessible::Border, "frame"},
    {QAccessible::Grouping, "panel"},
    {QAccessible::Separator, "separator"},
    {QAccessible::ToolBar, "tool bar"},
    {QAccessible::StatusBar, "status bar"},
    {QAccessible::Table, "table"},
    {QAccessible::ColumnHeader, "table column header"},
    {QAccessible::RowHeader, "table row header"},
    {QAccessible::Column, "table cell"},
    {QAccessible::Row, "table row"},
    {QAccessible::Cell, "table cell"},
    {QAccessible::Link, "link"},
    {QAccessible::HelpBalloon, "dialog"},
    {QAccessible::Assistant, "dialog"},
    {QAccessible::List, "list"},
    {QAccessible::ListItem, "list item"},
    {QAccessible::Tree, "tree"},
    {QAccessible::TreeItem, "table cell"},
    {QAccessible::PageTab, "page tab"},
    {QAccessible::PropertyPage, "page tab"},
    {QAccessible::Indicator, "unknown"},
    {QAccessible::Graphic, "image"},
    {QAccessible::StaticText, "label"},
    {QAccessible::EditableText, "text"},
    {QAccessible::Button, "push button"},
    {QAccessible::CheckBox, "check box"},
    {QAccessible::RadioButton, "radio button"},
    {QAccessible::ComboBox, "combo box"},
    {QAccessible::ProgressBar, "progress bar"},
    {QAccessible::Dial, "dial"},
    {QAccessible::HotkeyField, "text"},
    {QAccessible::Slider, "slider"},
    {QAccessible::SpinBox, "spin button"},
    {QAccessible::Canvas, "canvas"},
    {QAccessible::Animation, "animation"},
    {QAccessible::Equation, "text"},
    {QAccessible::ButtonDropDown, "push button"},
    {QAccessible::ButtonMenu, "push button"},
    {QAccessible::ButtonDropGrid, "push button"},
    {QAccessible::Whitespace, "filler"},
    {QAccessible::PageTabList, "page tab list"},
    {QAccessible::Clock, "unknown"},
    {QAccessible::Splitter, "split pane"},
    {QAccessible::LayeredPane, "layered pane"},
    {QAccessible::WebDocument, "document web"},
    {QAccessible::Paragraph, "paragraph"},
    {QAccessible::Section, "section"},
    {QAccessible::Notification, "notification"},
    {QAccessible::ColorChooser, "color chooser"},
    {QAccessible::Footer, "footer"},
    {QAccessible::Form, "form"},
    {QAccessible::Heading, "heading"},
    {QAccessible::Note, "comment"},
    {QAccessible::ComplementaryContent, "section"},
};

// Roles that say nothing a person can act on: a screen reader reads a focusable one as blank.
bool saysNothing(const QString& atSpi) {
  return atSpi == QLatin1String("filler") || atSpi == QLatin1String("invalid") ||
         atSpi == QLatin1String("unknown") || atSpi == QLatin1String("panel");
}

bool insideAny(const QWidget* w, const QWidget* scope,
               const std::function<bool(const QWidget*)>& test) {
  for (const QWidget* p = w->parentWidget(); p && p != scope; p = p->parentWidget())
    if (test(p)) return true;
  return false;
}

QRect globalRect(const QWidget* w) {
  return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QWidget* focusTarget(QWidget* w) {
  while (w && w->focusProxy()) w = w->focusProxy();
  return w;
}

// A screen may rebuild itself while it is walked (figures arriving from a worker, the minute
// moving on): widgets the walk holds are then gone. The walk watches every widget it holds; when
// one goes, the events that removed it end the attempt and the screen is walked afresh.
struct Torn {};

class TearWatch {
 public:
  TearWatch() { active_ = this; }
  ~TearWatch() {
    active_ = nullptr;
    for (const auto& c : connections_) QObject::disconnect(c);
  }
  TearWatch(const TearWatch&) = delete;
  TearWatch& operator=(const TearWatch&) = delete;

  static void watch(QWidget* w) {
    if (!active_ || !w || active_->watched_.contains(w)) return;
    active_->watched_.insert(w);
    TearWatch* self = active_;
    active_->connections_.push_back(
        QObject::connect(w, &QObject::destroyed, [self] { self->torn_ = true; }));
  }
  static void throwIfTorn() {
    if (active_ && active_->torn_) throw Torn{};
  }

 private:
  static inline TearWatch* active_ = nullptr;
  QSet<QObject*> watched_;
  std::vector<QMetaObject::Connection> connections_;
  bool torn_ = false;
};

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  TearWatch::throwIfTorn();
}

// Scrolls every scroll area holding `w` so it shows.
void bringIntoView(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p)) {
      if (area->widget() && area->widget()->isAncestorOf(w)) area->ensureWidgetVisible(w, 0, 0);
    }
}

QRect areaAround(QWidget* window, QWidget* w, int margin) {
  return QRect(w->mapTo(window, QPoint(0, 0)), w->size())
      .adjusted(-margin, -margin, margin, margin)
      .intersected(window->rect());
}

QImage grabAround(QWidget* window, QWidget* w, int margin) {
  bringIntoView(w);
  settle();
  return window->grab(areaAround(window, w, margin))
      .toImage()
      .convertToFormat(QImage::Format_ARGB32);
}

// The field's own part that holds the typed words, or null when `w` is no text field.
QWidget* typingPart(QWidget* w) {
  if (qobject_cast<QLineEdit*>(w)) return w;
  if (auto* box = qobject_cast<QAbstractSpinBox*>(w)) return box->findChild<QLineEdit*>();
  if (auto* text = qobject_cast<QTextEdit*>(w)) return text->isReadOnly() ? nullptr : w;
  if (auto* text = qobject_cast<QPlainTextEdit*>(w)) return text->isReadOnly() ? nullptr : w;
  return nullptr;
}

// Where a text field draws its caret, in the window, with room for its softened edges; both
// readings of the place are covered, from the field and from its scrolled view.
QRegion caretIn(QWidget* window, QWidget* part) {
  const QRect caret = part->inputMethodQuery(Qt::ImCursorRectangle).toRect().adjusted(-3, -3, 3, 3);
  QRegion out(caret.translated(part->mapTo(window, QPoint(0, 0))));
  if (auto* area = qobject_cast<QAbstractScrollArea*>(part))
    out += caret.translated(area->viewport()->mapTo(window, QPoint(0, 0)));
  return out;
}

// The text of the labels in `row`, which tells one row's control from another's.
QString rowText(QWidget* row) {
  QStringList parts{accessibleName(row)};
  for (auto* label : row->findChildren<QLabel*>())
    if (label->isVisible()) parts << label->text();
  return parts.join(QLatin1Char('|'));
}

// The child of `common` that holds `w`.
QWidget* branchOf(QWidget* w, QWidget* common) {
  while (w && w->parentWidget() != common) w = w->parentWidget();
  return w;
}

QWidget* commonAncestor(QWidget* a, QWidget* b) {
  for (QWidget* p = a->parentWidget(); p; p = p->parentWidget())
    if (p->isAncestorOf(b)) return p;
  return nullptr;
}

bool inScope(QWidget* w, QWidget* scope) {
  return w && (w == scope || scope->isAncestorOf(w));
}

// Whether the control shows itself on: the switch it paints, else its checked state.
bool isOn(QWidget* w) {
  if (auto* knob = qobject_cast<TlSwitch*>(w)) return knob->isOn();
  for (auto* knob : w->findChildren<TlSwitch*>())
    if (knob->isVisibleTo(w)) return knob->isOn();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked();
  return false;
}

void checkNames(const QString& screen, const std::vector<QWidget*>& controls,
                std::vector<WalkFinding>& findings) {
  std::map<QString, std::vector<QWidget*>> byName;
  for (QWidget* w : controls) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    if (!face || !face->isValid()) {
      findings.push_back({screen, describeControl(w), "role", "no accessible interface"});
      continue;
    }
    // What the person acts on is the focus target, when the control hands its focus on.
    QAccessibleInterface* acted = QAccessible::queryAccessibleInterface(focusTarget(w));
    if (!acted) acted = face;
    const QString role = atSpiRole(acted->role(), acted->state());
    if (acted->state().focusable && saysNothing(role))
      findings.push_back(
          {screen, describeControl(w), "role",
           QStringLiteral("takes the focus but a screen reader reads it as \"%1\"").arg(role)});
    const bool choice = role == QLatin1String("check box") || role == QLatin1String("radio button");
    if (choice && !acted->state().checkable)
      findings.push_back({screen, describeControl(w), "role",
                          QStringLiteral("is a %1 that cannot say whether it is on").arg(role)});
    else if (choice && acted->state().checked != isOn(focusTarget(w)))
      findings.push_back(
          {screen, describeControl(w), "role",
           QStringLiteral("is a %1 that is %2 but says it is %3")
               .arg(role, isOn(focusTarget(w)) ? QStringLiteral("on") : QStringLiteral("off"),
                    acted->state().checked ? QStringLiteral("on") : QStringLiteral("off"))});
    const QString name = accessibleName(w);
    if (name.isEmpty())
      findings.push_back({screen, describeControl(w), "name", "no accessible name"});
    else
      byName[name.toCaseFolded()].push_back(w);
    // The icons a field shows inside itself are buttons in the tree a screen reader reads, though
    // Tab never stops on them.
    if (qobject_cast<QLineEdit*>(w))
      for (auto* icon : w->findChildren<QAbstractButton*>())
        if (icon->isVisible() && accessibleName(icon).isEmpty())
          findings.push_back({screen, describeControl(w), "name",
                              QStringLiteral("shows an icon with no accessible name")});
  }
  for (const auto& [name, same] : byName) {
    for (std::size_t i = 1; i < same.size(); ++i) {
      QWidget* a = same[0];
      QWidget* b = same[i];
      // Controls of different rows are told apart by their rows' own words.
      QWidget* common = commonAncestor(a, b);
      bool told = false;
      if (common) {
        QWidget* rowA = branchOf(a, common);
        QWidget* rowB = branchOf(b, common);
        told = rowA && rowB && rowA != a && rowB != b && rowText(rowA) != rowText(rowB);
      }
      if (!told)
        findings.push_back({screen, describeControl(b), "duplicate",
                            QStringLiteral("shares the name \"%1\" with %2")
                                .arg(accessibleName(b), describeControl(a))});
    }
  }
}

// A control Tab reached, where it lay then and where the control reached before it lay at that
// moment: a page that scrolled to show it moved both, as the person saw them.
struct Reached {
  QWidget* control;
  QRect place;
  QRect previousPlace;
};

// Presses Tab from the first control until the focus leaves the scope or comes round again. A
// screen of columns is read from the top of its first column. Every stop goes to `order`; the
// stops that are controls (not a scrolling body) to `reached`.
void tabThrough(QWidget* scope, const QString& screen, const std::vector<QWidget*>& controls,
                const std::vector<QWidget*>& columns, std::vector<WalkFinding>& findings,
                std::vector<QWidget*>& order, std::vector<Reached>& reached) {
  QWidget* first = nullptr;
  for (QWidget* w : controls)
    if ((focusTarget(w)->focusPolicy() & Qt::TabFocus) &&
        (columns.empty() || columns.front()->isAncestorOf(w))) {
      first = w;
      break;
    }
  if (!first) return;
  // The controls are sorted by their top edges: a field beside a taller button sits lower, yet a
  // person reads the row from its left. Tab starts at the row's first control.
  const QRect firstPlace = globalRect(first);
  for (QWidget* w : controls)
    if ((focusTarget(w)->focusPolicy() & Qt::TabFocus) &&
        (columns.empty() || columns.front()->isAncestorOf(w)) &&
        std::abs(globalRect(w).center().y() - firstPlace.center().y()) <= kRowTolerance &&
        globalRect(w).left() < globalRect(first).left())
      first = w;
  QSet<QWidget*> targets;
  for (QWidget* w : controls) targets.insert(focusTarget(w));
  focusTarget(first)->setFocus(Qt::TabFocusReason);
  settle();
  QSet<QWidget*> seen;
  QWidget* lastControl = nullptr;
  const int most = 3 * static_cast<int>(controls.size()) + 20;
  for (int step = 0; step < most; ++step) {
    QWidget* now = QApplication::focusWidget();
    if (!inScope(now, scope) || seen.contains(now)) break;
    seen.insert(now);
    TearWatch::watch(now);
    order.push_back(now);
    if (targets.contains(now)) {
      reached.push_back({now, globalRect(now), lastControl ? globalRect(lastControl) : QRect()});
      lastControl = now;
    }
    QTest::keyClick(now, Qt::Key_Tab);
    settle();
    // Tab goes from link to link inside a text with several: the text keeps the focus meanwhile.
    if (auto* text = qobject_cast<QLabel*>(now);
        text && (text->textInteractionFlags() & Qt::LinksAccessibleByKeyboard))
      for (int link = 0; link < 20 && QApplication::focusWidget() == now; ++link) {
        QTest::keyClick(now, Qt::Key_Tab);
        settle();
      }
    if (QApplication::focusWidget() == now) {
      // The only Tab stop of a screen (a sheet with nothing but Close) rightly keeps the focus.
      const bool alone = std::none_of(targets.begin(), targets.end(), [&](QWidget* t) {
        return t != now && (t->focusPolicy() & Qt::TabFocus) && t->isEnabled() &&
               t->isVisibleTo(scope);
      });
      if (!alone)
        findings.push_back({screen, describeControl(now), "stuck", "Tab leaves the focus here"});
      break;
    }
  }
}

// Whether a person reading the screen meets `b` after `a`: further along the row, or below, or at
// the top of a column further right.
bool readsAfter(const QRect& a, const QRect& b) {
  const bool sameRow = std::abs(a.center().y() - b.center().y()) <= kRowTolerance ||
                       (b.top() < a.bottom() && a.top() < b.bottom());
  if (sameRow) return !(b.center().x() < a.left() - kRowTolerance && b.right() < a.left());
  if (b.bottom() < a.top() - kRowTolerance) return b.left() >= a.right() - kRowTolerance;
  return true;
}

void checkOrder(const QString& screen, const std::vector<Reached>& order,
                const std::vector<QWidget*>& columns, std::vector<WalkFinding>& findings) {
  // The innermost column holding `w` (a page column may hold columns of its own).
  const auto columnOf = [&](QWidget* w) {
    int found = -1;
    for (std::size_t c = 0; c < columns.size(); ++c)
      if (columns[c]->isAncestorOf(w) &&
          (found < 0 || columns[static_cast<std::size_t>(found)]->isAncestorOf(columns[c])))
        found = static_cast<int>(c);
    return found;
  };
  QSet<int> finished;
  for (std::size_t i = 1; i < order.size(); ++i) {
    QWidget* before = order[i - 1].control;
    QWidget* now = order[i].control;
    const int from = columnOf(before);
    const int to = columnOf(now);
    QString wrong;
    if (from >= 0 && to >= 0 && from != to) {
      // From one column to another: the whole columns are what must read in order.
      finished.insert(from);
      if (finished.contains(to))
        wrong = QStringLiteral("comes back to its column after Tab left it for %1");
      else if (!readsAfter(globalRect(columns[static_cast<std::size_t>(from)]),
                           globalRect(columns[static_cast<std::size_t>(to)])))
        wrong = QStringLiteral("starts a column lying before the column of %1");
    } else {
      if (from >= 0 && to != from) finished.insert(from);
      if (to >= 0 && to != from && finished.contains(to))
        wrong = QStringLiteral("comes back to its column after Tab left it at %1");
      else if (!readsAfter(order[i].previousPlace, order[i].place))
        wrong = QStringLiteral("comes after %1 but lies before it");
    }
    if (!wrong.isEmpty())
      findings.push_back(
          {screen, describeControl(now), "order", wrong.arg(describeControl(before))});
  }
}

void checkFocusShown(QWidget* window, const QString& screen, const std::vector<QWidget*>& controls,
                     std::vector<WalkFinding>& findings) {
  for (QWidget* control : controls) {
    QWidget* w = focusTarget(control);
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    // How strongly the focus changes the look around the control. A text field's caret and the
    // words Tab selects are no frame: a field shows its focus by a frame of its own, seen by the
    // person who clicks into it too.
    QWidget* typing = typingPart(w);
    const auto focusChange = [&] {
      if (QWidget* had = QApplication::focusWidget()) had->clearFocus();
      settle();
      const QImage before = grabAround(window, control, kRingMargin);
      w->setFocus(typing ? Qt::MouseFocusReason : Qt::TabFocusReason);
      settle();
      const QImage after = grabAround(window, control, kRingMargin);
      if (!typing) return strongestChange(before, after);
      const QPoint origin = areaAround(window, control, kRingMargin).topLeft();
      return strongestChange(before, after, caretIn(window, typing).translated(-origin));
    };
    // A page that has just changed can still show its last frame for a moment on a busy machine
    // (both pictures then show that frame): the look is compared again once the page has rested.
    double change = focusChange();
    if (change < kFocusChange) {
      QTest::qWait(500);
      settle();
      change = std::max(change, focusChange());
    }
    if (change <= 1.0)
      findings.push_back(
          {screen, describeControl(control), "focus", "looks the same with and without the focus"});
    else if (change < kFocusChange)
      findings.push_back({screen, describeControl(control), "focus",
                          QStringLiteral("the focus changes the look by %1:1 at most, under %2:1")
                              .arg(change, 0, 'f', 2)
                              .arg(kFocusChange, 0, 'f', 0)});
  }
}

void checkContrast(QWidget* window, QWidget* scope, const QString& screen,
                   std::vector<WalkFinding>& findings, WalkTotals& totals) {
  const QList<QLabel*> labels = scope->findChildren<QLabel*>();
  for (QLabel* label : labels) TearWatch::watch(label);
  for (QLabel* label : labels) {
    if (!label->isVisible() || !label->isEnabled() || label->text().trimmed().isEmpty() ||
        label->width() < 4 || label->height() < 4)
      continue;
    if (insideAny(label, nullptr, [](const QWidget* p) { return !p->isEnabled(); })) continue;
    ++totals.labels;
    const QImage picture = grabAround(window, label, 0);
    if (picture.isNull()) continue;
    const QColor back = dominantColor(picture);
    const QColor palette = label->palette().color(label->foregroundRole());
    // The palette's ink when the label drew with it; else the ink that stands out most (a
    // colour given in the label's own markup).
    QColor ink = palette;
    bool drawnWithPalette = false;
    double strongest = 0;
    QColor strongestInk = back;
    const QColor paletteOver = layerOver(palette, palette.alphaF(), back);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (std::abs(c.red() - paletteOver.red()) + std::abs(c.green() - paletteOver.green()) +
                std::abs(c.blue() - paletteOver.blue()) <
            24)
          drawnWithPalette = true;
        const double r = contrastRatio(c, back);
        if (r > strongest) {
          strongest = r;
          strongestInk = c;
        }
      }
    const double ratio = drawnWithPalette ? inkContrast(ink, back) : strongest;
    if (ratio < 4.5)
      findings.push_back({screen, describeControl(label), "contrast",
                          QStringLiteral("%1:1, %2 on %3 (\"%4\")")
                              .arg(ratio, 0, 'f', 2)
                              .arg(hexColor(drawnWithPalette ? paletteOver : strongestInk),
                                   hexColor(back), label->text().left(40))});
  }
}

// The text a control draws on its own face, and the palette role it draws it in. A button whose
// words are labels of its own has none: the labels are measured as labels.
std::pair<QString, QPalette::ColorRole> faceText(QWidget* w) {
  const auto field = [](const QString& text, const QString& placeholder) {
    return text.isEmpty() ? std::pair{placeholder, QPalette::PlaceholderText}
                          : std::pair{text, QPalette::Text};
  };
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    for (auto* label : b->findChildren<QLabel*>())
      if (label->isVisibleTo(b)) return {};
    return {b->text(), b->foregroundRole()};
  }
  if (auto* e = qobject_cast<QLineEdit*>(w)) return field(e->text(), e->placeholderText());
  if (auto* c = qobject_cast<QComboBox*>(w)) return {c->currentText(), QPalette::ButtonText};
  if (auto* b = qobject_cast<QAbstractSpinBox*>(w)) return {b->text(), QPalette::Text};
  if (auto* t = qobject_cast<QTextEdit*>(w)) return field(t->toPlainText(), t->placeholderText());
  if (auto* t = qobject_cast<QPlainTextEdit*>(w))
    return field(t->toPlainText(), t->placeholderText());
  return {};
}

// The text of buttons and fields against their own face, without the focus. The ink is the
// palette's when some pixel shows it; else the strongest colour many of the pixels that stand out
// from the face share (the core of the letters), not the single strongest pixel.
void checkControlText(QWidget* window, const QString& screen, const std::vector<QWidget*>& controls,
                      std::vector<WalkFinding>& findings, WalkTotals& totals) {
  for (QWidget* control : controls) {
    const auto [text, role] = faceText(control);
    if (text.trimmed().isEmpty() || control->width() < 12 || control->height() < 12) continue;
    if (QWidget* had = QApplication::focusWidget();
        had && (had == control || control->isAncestorOf(had)))
      had->clearFocus();
    ++totals.texts;
    // Inside the border, where the text is.
    const QImage picture = grabAround(window, control, -3);
    if (picture.isNull()) continue;
    const QColor back = dominantColor(picture);
    const QColor palette =
        layerOver(control->palette().color(role), control->palette().color(role).alphaF(), back);
    // An ink as dark as the face tells nothing about what was drawn with it.
    bool drawnWithPalette = false;
    const bool paletteStandsOut = contrastRatio(palette, back) >= 1.25;
    QHash<QRgb, int> standing;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (paletteStandsOut && std::abs(c.red() - palette.red()) +
                                        std::abs(c.green() - palette.green()) +
                                        std::abs(c.blue() - palette.blue()) <
                                    24)
          drawnWithPalette = true;
        if (contrastRatio(c, back) >= 1.25) ++standing[c.rgb()];
      }
    QColor ink = palette;
    if (!drawnWithPalette) {
      if (standing.isEmpty()) continue;  // nothing drawn: the words are elsewhere
      // The strongest colour that many pixels share: the core of the letters, not the softened
      // edges, nor one stray pixel.
      int total = 0;
      for (const int n : standing) total += n;
      const int enough = std::max(2, total / 20);
      double strongest = 0;
      for (auto it = standing.cbegin(); it != standing.cend(); ++it) {
        const QColor c = QColor::fromRgb(it.key());
        if (it.value() >= enough && contrastRatio(c, back) > strongest) {
          strongest = contrastRatio(c, back);
          ink = c;
        }
      }
      if (strongest == 0) continue;
    }
    const double ratio = contrastRatio(ink, back);
    if (ratio < kTextContrast)
      findings.push_back({screen, describeControl(control), "contrast",
                          QStringLiteral("text %1:1, %2 on %3 (\"%4\")")
                              .arg(ratio, 0, 'f', 2)
                              .arg(hexColor(ink), hexColor(back), text.left(40))});
  }
}

}  // namespace

QString WalkFinding::line() const {
  return QStringLiteral("[%1] %2 — %3: %4").arg(screen, control, check, detail);
}

bool isInteractive(const QWidget* w) {
  if (!w->isVisible() || !w->isEnabled() || w->width() <= 0 || w->height() <= 0) return false;
  if (qobject_cast<const QMenu*>(w) || qobject_cast<const QScrollBar*>(w)) return false;
  // Parts of a composite control are the control's own business.
  const auto partOf = [](const QWidget* p) {
    return qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
           qobject_cast<const QLineEdit*>(p) || qobject_cast<const QCalendarWidget*>(p) ||
           qobject_cast<const QScrollBar*>(p) || qobject_cast<const QTabBar*>(p) ||
           qobject_cast<const QAbstractItemView*>(p);
  };
  if (insideAny(w, nullptr, partOf)) return false;
  // A month of days is one control, worked by the arrows; its grid takes the focus for it.
  if (qobject_cast<const QCalendarWidget*>(w)) return true;
  if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
      qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
      qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
      qobject_cast<const QTabBar*>(w))
    return true;
  if (auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  if (auto* text = qobject_cast<const QPlainTextEdit*>(w)) return !text->isReadOnly();
  if (qobject_cast<const QLabel*>(w)) return (w->focusPolicy() & Qt::TabFocus) != 0;
  if (qobject_cast<const QScrollArea*>(w)) return false;
  // A pointing hand says "press me" to the mouse; the keyboard has to be able to as well.
  const bool pointsToPress =
      w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
  return ((w->focusPolicy() & Qt::TabFocus) != 0 || pointsToPress) && !w->focusProxy();
}

std::vector<QWidget*> interactiveControls(QWidget* scope) {
  std::vector<QWidget*> out;
  for (QWidget* w : scope->findChildren<QWidget*>())
    if (!w->isWindow() && isInteractive(w)) out.push_back(w);
  std::stable_sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
    const QRect ra = globalRect(a);
    const QRect rb = globalRect(b);
    if (std::abs(ra.top() - rb.top()) > kRowTolerance) return ra.top() < rb.top();
    return ra.left() < rb.left();
  });
  return out;
}

QString accessibleName(QWidget* w) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
  return face ? face->text(QAccessible::Name).trimmed() : QString();
}

QString describeControl(QWidget* w) {
  QString what = w->objectName();
  if (what.isEmpty()) {
    what = QString::fromLatin1(w->metaObject()->className());
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
      if (!p->objectName().isEmpty()) {
        what += QStringLiteral(" in ") + p->objectName();
        break;
      }
  }
  const QString name = accessibleName(w);
  if (!name.isEmpty()) what += QStringLiteral(" \"") + name.left(40) + QLatin1Char('"');
  return what;
}

QString atSpiRole(QAccessible::Role role, const QAccessible::State& state) {
  // The bridge's own case: a field that hides what is typed. (A checkable button stays a "push
  // button" whose checked state the bridge passes on.)
  if (role == QAccessible::EditableText && state.passwordEdit)
    return QStringLiteral("password text");
  for (const RoleName& r : kAtSpiRoles)
    if (r.role == role) return QString::fromLatin1(r.atSpi);
  return QStringLiteral("unknown");
}

double strongestChange(const QImage& before, const QImage& after, const QRegion& leftOut) {
  double most = 1;
  for (int y = 0; y < std::min(before.height(), after.height()); ++y)
    for (int x = 0; x < std::min(before.width(), after.width()); ++x)
      if (!leftOut.contains(QPoint(x, y)))
        most = std::max(most, contrastRatio(before.pixelColor(x, y), after.pixelColor(x, y)));
  return most;
}

double inkContrast(const QColor& ink, const QColor& back) {
  return contrastRatio(layerOver(ink, ink.alphaF(), back), back);
}

QColor dominantColor(const QImage& picture) {
  QHash<QRgb, int> counts;
  QRgb best = 0;
  int most = -1;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb c = picture.pixel(x, y);
      const int n = ++counts[c];
      if (n > most) {
        most = n;
        best = c;
      }
    }
  return QColor::fromRgb(best);
}

namespace {

void walkOnce(QWidget* window, QWidget* scope, const QString& screen, const WalkChecks& checks,
              std::vector<WalkFinding>& findings, WalkTotals& totals) {
  settle();
  TearWatch::watch(window);
  TearWatch::watch(scope);
  for (QWidget* column : checks.columns) TearWatch::watch(column);
  const std::vector<QWidget*> controls = interactiveControls(scope);
  for (QWidget* w : controls) {
    TearWatch::watch(w);
    TearWatch::watch(focusTarget(w));
  }
  ++totals.screens;
  totals.controls += static_cast<int>(controls.size());
  if (checks.names) checkNames(screen, controls, findings);
  if (checks.tabbing) {
    std::vector<QWidget*> order;
    // Stops that are no control (a scrolling body) say nothing about the order.
    std::vector<Reached> stops;
    tabThrough(scope, screen, controls, checks.columns, findings, order, stops);
    if (qEnvironmentVariableIsSet("WALK_ORDER"))
      for (QWidget* f : order) qInfo("%s", qPrintable(describeControl(f)));
    checkOrder(screen, stops, checks.columns, findings);
    QSet<QWidget*> reached(order.begin(), order.end());
    // A stop that is no control (a scrolling body) shows no focus and reads as nothing: the
    // person presses Tab once more and does not know where they are.
    QSet<QWidget*> targets;
    for (QWidget* w : controls) targets.insert(focusTarget(w));
    for (QWidget* f : order)
      if (!targets.contains(f)) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(f);
        findings.push_back(
            {screen, describeControl(f), "stop",
             QStringLiteral("Tab stops on this %1, which is no control")
                 .arg(face ? atSpiRole(face->role(), face->state()) : QStringLiteral("widget"))});
      }
    for (QWidget* w : controls) {
      // Tab stops once on a group of exclusive choices; the arrows move within it.
      const auto sameGroup = [w](QWidget* f) {
        auto* a = qobject_cast<QAbstractButton*>(w);
        auto* b = qobject_cast<QAbstractButton*>(f);
        if (!a || !b) return false;
        if (a->group() && a->group()->exclusive()) return a->group() == b->group();
        return a->autoExclusive() && b->autoExclusive() && a->parentWidget() == b->parentWidget();
      };
      const bool got = reached.contains(focusTarget(w)) ||
                       std::any_of(order.begin(), order.end(),
                                   [&](QWidget* f) { return w->isAncestorOf(f) || sameGroup(f); });
      if (!got)
        findings.push_back({screen, describeControl(w), "unreached", "Tab never gets here"});
    }
  }
  if (checks.focusShown) checkFocusShown(window, screen, controls, findings);
  if (checks.contrast) {
    checkContrast(window, scope, screen, findings, totals);
    checkControlText(window, screen, controls, findings, totals);
  }
}

}  // namespace

void walkScope(QWidget* window, QWidget* scope, const QString& screen, const WalkChecks& checks,
               std::vector<WalkFinding>& findings, WalkTotals& totals) {
  // The walk moves the focus to measure it; the person's keys go on from where they were.
  const QPointer<QWidget> hadFocus(QApplication::focusWidget());
  const auto giveFocusBack = qScopeGuard([&hadFocus] {
    if (hadFocus && hadFocus->isVisible() && hadFocus->isEnabled())
      hadFocus->setFocus(Qt::OtherFocusReason);
    settle();
  });
  // A screen that rebuilds on every attempt is a finding of its own: nobody can work it.
  constexpr int kAttempts = 4;
  const QPointer<QWidget> windowHeld(window);
  const QPointer<QWidget> scopeHeld(scope);
  const std::vector<QPointer<QWidget>> columnsHeld(checks.columns.begin(), checks.columns.end());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const bool gone = !windowHeld || !scopeHeld ||
                      std::any_of(columnsHeld.begin(), columnsHeld.end(),
                                  [](const QPointer<QWidget>& c) { return c.isNull(); });
    if (gone) {
      findings.push_back({screen, QStringLiteral("the screen"), QStringLiteral("rebuilt"),
                          QStringLiteral("went away while it was walked")});
      return;
    }
    std::vector<WalkFinding> found;
    WalkTotals counted;
    try {
      const TearWatch watch;
      walkOnce(window, scope, screen, checks, found, counted);
    } catch (const Torn&) {
      std::cout << "  " << screen.toStdString() << " rebuilt itself while walked; walking it again"
                << std::endl;
      continue;
    }
    findings.insert(findings.end(), found.begin(), found.end());
    totals.screens += counted.screens;
    totals.controls += counted.controls;
    totals.labels += counted.labels;
    totals.texts += counted.texts;
    return;
  }
  findings.push_back({screen, QStringLiteral("the screen"), QStringLiteral("rebuilt"),
                      QStringLiteral("rebuilt itself on every walk; the focus cannot stay")});
}

namespace {
bool covers(const WalkException& e, const WalkFinding& f) {
  return f.check == e.check && f.screen.startsWith(e.screen) && f.control.startsWith(e.control);
}
}  // namespace

std::vector<WalkFinding> unexcused(const std::vector<WalkFinding>& findings,
                                   const std::vector<WalkException>& exceptions) {
  std::vector<WalkFinding> out;
  for (const auto& f : findings) {
    const bool excused = std::any_of(exceptions.begin(), exceptions.end(),
                                     [&](const auto& e) { return covers(e, f); });
    if (!excused) out.push_back(f);
  }
  return out;
}

std::vector<WalkException> unusedExceptions(const std::vector<WalkFinding>& findings,
                                            const std::vector<WalkException>& exceptions) {
  std::vector<WalkException> out;
  for (const auto& e : exceptions) {
    const bool fires =
        std::any_of(findings.begin(), findings.end(), [&](const auto& f) { return covers(e, f); });
    if (!fires) out.push_back(e);
  }
  return out;
}

}  // namespace tolvara::testing_support
