#include "widgets/surfaces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/selection_marks.h"

namespace tolvara {

namespace {

const char* const kTappable = "tlTappable";

// A card that is pressed like a button is a button to the keyboard and the screen reader too:
// Space or Return presses it, and it is called by the words it shows unless it was named.
class TappableKeys : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Also sees the last events of a card being destroyed, no longer a card by then.
    auto* card = qobject_cast<TlCard*>(watched);
    if (!card) return false;
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) card->update();
    if (event->type() != QEvent::KeyPress || !card->property(kTappable).toBool()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                  key->key() == Qt::Key_Enter)) {
      Q_EMIT card->tapped();
      return true;
    }
    return false;
  }
};

class TappableCardAccessible : public QAccessibleWidget {
 public:
  explicit TappableCardAccessible(QWidget* card) : QAccessibleWidget(card, QAccessible::Button) {}
  QString text(QAccessible::Text t) const override {
    QString out = QAccessibleWidget::text(t);
    if (t != QAccessible::Name || !out.isEmpty()) return out;
    QStringList words;
    for (const QLabel* label : widget()->findChildren<QLabel*>())
      if (label->isVisibleTo(widget()) && !label->text().isEmpty()) words << label->text();
    return words.join(QStringLiteral(", "));
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction()) Q_EMIT static_cast<TlCard*>(widget())->tapped();
  }
};

QAccessibleInterface* tappableCardInterface(const QString&, QObject* object) {
  auto* card = qobject_cast<TlCard*>(object);
  if (!card || !card->property(kTappable).toBool()) return nullptr;
  return new TappableCardAccessible(card);
}

}  // namespace

TlCard::TlCard(QWidget* parent) : QFrame(parent) {
  setAttribute(Qt::WA_Hover);
  followThemeChanges(this, [this] {
    applyInnerSpacing();
    update();
  });
}

void TlCard::setInnerSpacing(int spacing) {
  innerSpacing_ = spacing;
  applyInnerSpacing();
}

void TlCard::applyInnerSpacing() {
  if (!innerSpacing_) return;
  const int s = currentTheme().dense ? qRound(*innerSpacing_ * 0.75) : *innerSpacing_;
  setContentsMargins(s, s, s, s);
}

void TlCard::setSelected(bool selected) {
  if (selected == selected_) return;
  restyle([&] { selected_ = selected; });
}

void TlCard::setTappable(bool tappable) {
  static const bool factory = [] {
    QAccessible::installFactory(tappableCardInterface);
    return true;
  }();
  (void)factory;
  if (tappable && !property("tlTappableKeys").toBool()) {
    installEventFilter(new TappableKeys(this));
    setProperty("tlTappableKeys", true);
  }
  tappable_ = tappable;
  setProperty(kTappable, tappable);
  setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TlCard::setBorderColor(std::optional<QColor> color) {
  if (color == borderColor_) return;
  restyle([&] { borderColor_ = color; });
}

void TlCard::enterEvent(QEnterEvent*) {
  restyle([&] { hovered_ = true; });
}

void TlCard::leaveEvent(QEvent*) {
  restyle([&] { hovered_ = false; });
}

void TlCard::mousePressEvent(QMouseEvent* event) {
  if (tappable_ && event->button() == Qt::LeftButton) {
    pressed_ = true;
    update();
  }
  QFrame::mousePressEvent(event);
}

void TlCard::mouseReleaseEvent(QMouseEvent* event) {
  if (pressed_) {
    pressed_ = false;
    update();
  }
  if (tappable_ && event->button() == Qt::LeftButton && rect().contains(event->pos()))
    Q_EMIT tapped();
  QFrame::mouseReleaseEvent(event);
}

TlCard::Look TlCard::targetLook() const {
  const TlColors& tl = currentTheme().tl;
  if (selected_) return {tl.accentSoft, tl.accent, 2};
  if (tl.seamless) return {tl.surface, Qt::transparent, 1};
  if (borderColor_) return {tl.surface, *borderColor_, 1};
  return {tl.surface, hovered_ && tappable_ ? tl.borderStrong : tl.border, 1};
}

TlCard::Look TlCard::shownLook() const {
  const Look target = targetLook();
  if (!transition_.running()) return target;
  const double t = transition_.progress();
  return {blendLook(from_.fill, target.fill, t), blendLook(from_.edge, target.edge, t),
          from_.edgeWidth + (target.edgeWidth - from_.edgeWidth) * t};
}

void TlCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = Radii::circular(radius_);
  const Look look = shownLook();
  const double w = look.edgeWidth;
  QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
  if (pressed_ && !currentTheme().reduceMotion) {
    // Pressed cards give a little under the pointer.
    const double inset = std::min(box.width(), box.height()) * 0.01;
    box.adjust(inset, inset, -inset, -inset);
  }
  p.setBrush(look.fill);
  if (look.edge.alpha() == 0)
    p.setPen(Qt::NoPen);
  else
    p.setPen(QPen(look.edge, w));
  p.drawRoundedRect(box, r, r);
  if (selected_) paintSelectionCheckBadge(p, QRectF(width() - 6 - 18, 6, 18, 18));
  // A chosen card is edged in the accent already: its ring goes inside, in the text's colour.
  if (tappable_ && hasFocus()) {
    if (selected_)
      paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), std::max(0.0, r - 2),
                     chosenFocusRingColour());
    else
      paintFocusRing(p, QRectF(rect()), r);
  }
}

TlWell::TlWell(bool dashed, QWidget* parent) : QFrame(parent), dashed_(dashed) {}

void TlWell::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = Radii::circular(14);
  QPen pen(tl.border, 1);
  if (dashed_) pen.setStyle(Qt::DashLine);
  p.setPen(pen);
  p.setBrush(tl.surfaceSunken);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

}  // namespace tolvara
