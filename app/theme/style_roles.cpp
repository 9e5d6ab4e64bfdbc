#include "theme/style_roles.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOption>
#include <QTextEdit>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/theme.h"

namespace tolvara {

namespace {

const char* toneName(TextTone tone) {
  switch (tone) {
    case TextTone::text:
      return "text";
    case TextTone::muted:
      return "muted";
    case TextTone::faint:
      return "faint";
    case TextTone::accent:
      return "accent";
    case TextTone::danger:
      return "danger";
    case TextTone::warning:
      return "warning";
    case TextTone::success:
      return "success";
    case TextTone::info:
      return "info";
    case TextTone::onAccent:
      return "on-accent";
  }
  return "text";
}

// The focus of a push button: a ring round the whole button, not the platform's dotted box round
// its label that shows only after Tab was pressed. On a filled face (the main action, a chosen
// segment or chip, the chosen entry of a list) an accent ring would all but vanish, so it is drawn
// inside in the ink of the face's words. The outline a look changes on focus is too faint alone.
void paintButtonFocus(QPainter& painter, const QPushButton& button) {
  const TlColors& tl = currentTheme().tl;
  const QRectF box(button.rect());
  const double radius = std::min(Radii::circular(12), box.height() / 2);
  const QString role = button.property("tlRole").toString();
  const bool selected = button.property("tlSelected").toBool();
  if (role == QLatin1String("nav") && selected)
    paintFocusRingOnFill(painter, box, radius, tl.onHighlight);
  else if (role == QLatin1String("primary") || (button.isCheckable() && button.isChecked()) ||
           (role == QLatin1String("nav-chip") && selected))
    paintFocusRingOnFill(painter, box, radius, tl.onAccent);
  else
    paintFocusRing(painter, box, radius);
}

// The platform's check box draws its frame from the window colour, which all but vanishes on the
// dark surfaces; this one reads the tokens in force each time it paints. Buttons, sliders, spin
// and drop-down fields the platform paints show their focus with the theme's ring.
class TokenStyle : public QProxyStyle {
 public:
  using QProxyStyle::polish;
  // A scrolling body is no control: Tab goes on to the controls it holds (and scrolls them into
  // view) instead of stopping on a frame that shows no focus and reads as nothing.
  void polish(QWidget* widget) override {
    QProxyStyle::polish(widget);
    if (auto* area = qobject_cast<QScrollArea*>(widget);
        area && area->focusPolicy() == Qt::StrongFocus)
      area->setFocusPolicy(Qt::NoFocus);
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control == CC_ComboBox && combo && (combo->subControls & SC_ComboBoxArrow)) {
      // The drop-down's arrow is the theme's chevron in the text colour, not the platform's
      // faded grey one.
      QStyleOptionComboBox plain(*combo);
      plain.subControls &= ~SC_ComboBoxArrow;
      QProxyStyle::drawComplexControl(control, &plain, painter, widget);
      const QRect arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
      const TlColors& tl = currentTheme().tl;
      const double side = std::min({16.0, arrow.width() - 2.0, arrow.height() - 2.0});
      const QRectF box(arrow.center().x() + 0.5 - side / 2, arrow.center().y() + 0.5 - side / 2,
                       side, side);
      paintIcon(*painter, TlIcon::chevronDown, box,
                (combo->state & State_Enabled) ? tl.text : tl.textFaint);
    } else {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    const bool ringed = control == CC_Slider || control == CC_SpinBox || control == CC_ComboBox ||
                        control == CC_ToolButton;
    if (ringed && widget && (option->state & State_HasFocus))
      paintFocusRing(*painter, QRectF(option->rect),
                     std::min(Radii::circular(10), option->rect.height() / 2.0));
  }

  // The frame round a focused text field stands over the field, ring-shaped, so it covers
  // nothing of what is typed; the platform's would be a square box cut out of a mask.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_FocusFrame_AboveWidget) return 1;
    if (hint == SH_FocusFrame_Mask) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }

  // A button the platform paints whole: the ring goes over it.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_FocusFrame) {
      paintFocusRing(*painter, QRectF(option->rect),
                     std::min(Radii::circular(12), option->rect.height() / 2.0));
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
    const auto* button = qobject_cast<const QPushButton*>(widget);
    if (element == CE_PushButton && button && (option->state & State_HasFocus))
      paintButtonFocus(*painter, *button);
  }

  // A button the style sheet paints asks for its focus frame here.
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_FrameFocusRect) {
      const auto* button = qobject_cast<const QPushButton*>(widget);
      if (button) {
        if (option->state & State_HasFocus) paintButtonFocus(*painter, *button);
        return;
      }
      // A tool button gets the ring round the whole of it, drawn with the control.
      if (qobject_cast<const QToolButton*>(widget)) return;
    }
    if (element != PE_IndicatorCheckBox) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const TlColors& tl = currentTheme().tl;
    const bool enabled = option->state & State_Enabled;
    const bool on = option->state & State_On;
    const bool partly = option->state & State_NoChange;
    const QColor fill = enabled ? tl.selectedFill() : tl.textFaint;
    const double side = std::min(option->rect.width(), option->rect.height()) - 2.0;
    const QRectF box(option->rect.x() + (option->rect.width() - side) / 2.0,
                     option->rect.y() + (option->rect.height() - side) / 2.0, side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const double radius = Radii::circular(4);
    if (on || partly) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(fill);
      painter->drawRoundedRect(box, radius, radius);
      QPen mark(tl.onAccent, std::max(1.5, side / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      painter->setPen(mark);
      painter->setBrush(Qt::NoBrush);
      if (on) {
        QPainterPath tick;
        tick.moveTo(box.left() + side * 0.24, box.top() + side * 0.52);
        tick.lineTo(box.left() + side * 0.43, box.top() + side * 0.70);
        tick.lineTo(box.left() + side * 0.77, box.top() + side * 0.32);
        painter->drawPath(tick);
      } else {
        painter->drawLine(QPointF(box.left() + side * 0.27, box.center().y()),
                          QPointF(box.right() - side * 0.27, box.center().y()));
      }
    } else {
      painter->setPen(QPen(enabled ? tl.textMuted : tl.textFaint, 1.5));
      painter->setBrush(tl.surface);
      painter->drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
    painter->restore();
  }
};

// Whether `w` is a field a person types into whose focus no ring of the style shows: a spin box
// or drop-down field's own text is ringed with its control.
bool framedTextField(const QWidget* w) {
  if (!w || !w->isEnabled()) return false;
  if (auto* line = qobject_cast<const QLineEdit*>(w))
    return !line->isReadOnly() && !qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) &&
           !qobject_cast<const QComboBox*>(w->parentWidget());
  if (auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  if (auto* text = qobject_cast<const QPlainTextEdit*>(w)) return !text->isReadOnly();
  return false;
}

// Text fields keep their own look (many a sheet of their own), where a caret alone tells where the
// keys go: one frame follows the focus from field to field and rings the one that has it.
void followFocusWithFieldFrame() {
  static QPointer<QFocusFrame> frame;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
    if (!framedTextField(now)) {
      if (frame) frame->setWidget(nullptr);
      return;
    }
    if (!frame) {
      frame = new QFocusFrame(now);
      frame->setObjectName(QStringLiteral("field-focus-frame"));
    }
    frame->setWidget(now);
  });
}

}  // namespace

void setTextTone(QWidget* widget, TextTone tone) {
  if (!widget->styleSheet().isEmpty()) widget->setStyleSheet(QString());
  setStyleProperty(widget, "tlText", QString::fromLatin1(toneName(tone)));
}

void setTextColour(QWidget* widget, const QColor& colour) {
  const TlColors& tl = currentTheme().tl;
  const std::pair<TextTone, QColor> tokens[] = {
      {TextTone::text, tl.text},        {TextTone::muted, tl.textMuted},
      {TextTone::faint, tl.textFaint},  {TextTone::accent, tl.accent},
      {TextTone::danger, tl.danger},    {TextTone::warning, tl.warning},
      {TextTone::success, tl.success},  {TextTone::info, tl.info},
      {TextTone::onAccent, tl.onAccent}};
  for (const auto& [tone, token] : tokens) {
    if (token.rgba() == colour.rgba()) {
      setTextTone(widget, tone);
      return;
    }
  }
  setStyleProperty(widget, "tlText", QVariant());
  widget->setStyleSheet(
      QStringLiteral("color: %1; background: transparent;").arg(hexColor(colour)));
}

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
  if (widget->property(name) == value) return;
  widget->setProperty(name, value);
  if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
  QStyle* style = widget->style();
  style->unpolish(widget);
  style->polish(widget);
  widget->update();
}

void installTokenStyle() {
  static const bool once = [] {
    QApplication::setStyle(new TokenStyle);
    followFocusWithFieldFrame();
    return true;
  }();
  (void)once;
}

}  // namespace tolvara
