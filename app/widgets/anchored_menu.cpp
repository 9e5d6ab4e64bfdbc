#include "widgets/anchored_menu.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "theme/theme.h"

namespace tolvara {

AnchoredMenuPlacement anchoredMenuLayout(const QRectF& button, const QSizeF& overlay,
                                         double naturalHeight) {
  const double width = std::max(0.0, std::min(260.0, overlay.width() - 16));
  const double left =
      std::clamp(button.right() - width, 8.0, std::max(8.0, overlay.width() - width - 8));
  const double roomBelow = std::max(0.0, overlay.height() - button.bottom() - 12);
  const double roomAbove = std::max(0.0, button.top() - 12);
  const double wanted = std::min(naturalHeight, 360.0);
  const bool below = roomBelow >= wanted || roomBelow >= roomAbove;
  const double height = std::min(wanted, below ? roomBelow : roomAbove);
  const double top = below ? button.bottom() + 4 : button.top() - 4 - height;
  return {QRectF(left, top, width, height), below};
}

double anchoredMenuRowHeight(double textScale) {
  return std::max(40.0, 14 * textScale * 1.45 + 20);
}

double anchoredMenuNaturalHeight(const std::vector<AnchoredMenuItem>& items, double textScale) {
  const auto dividers = std::count_if(items.begin(), items.end(),
                                      [](const AnchoredMenuItem& i) { return i.dividerBefore; });
  return static_cast<double>(items.size()) * anchoredMenuRowHeight(textScale) +
         9.0 * static_cast<double>(dividers) + 8;
}

namespace {

int openAnchoredMenus = 0;

QFont anchoredMenuFont(bool bold) {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(14);
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  return f;
}

// The list panel: raised surface, radius 14, a 1-pixel border.
class AnchoredMenuPanelFrame : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = Radii::circular(14);
    p.setPen(QPen(tl.border, 1));
    p.setBrush(tl.surfaceRaised);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
  }
};

class AnchoredMenuDivider : public QWidget {
 public:
  explicit AnchoredMenuDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(9); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(8, 4, width() - 16, 1), currentTheme().tl.divider);
  }
};

// Announced as a button that expands, with its open state.
class AnchoredMenuButtonAccessible : public QAccessibleWidget {
 public:
  explicit AnchoredMenuButtonAccessible(AnchoredMenuButton* button)
      : QAccessibleWidget(button, QAccessible::ButtonMenu) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = static_cast<AnchoredMenuButton*>(widget())->isOpen();
    s.hasPopup = true;
    return s;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) static_cast<AnchoredMenuButton*>(widget())->click();
  }
};

QAccessibleInterface* anchoredMenuAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("tolvara::AnchoredMenuButton") && object->isWidgetType())
    return new AnchoredMenuButtonAccessible(static_cast<AnchoredMenuButton*>(object));
  return nullptr;
}

}  // namespace

// One row of the list; arrow keys move between rows, Escape closes.
class AnchoredMenuRow : public QAbstractButton {
 public:
  AnchoredMenuRow(AnchoredMenuButton* owner, const AnchoredMenuItem& item, bool selected,
                  QWidget* parent)
      : QAbstractButton(parent), owner_(owner), value_(item.value), selected_(selected) {
    setText(item.label);
    setAccessibleName(item.label);
    setObjectName(AnchoredMenuButton::itemKey(item.value));
    setCheckable(true);
    setChecked(selected);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(qRound(anchoredMenuRowHeight()));
    connect(this, &QAbstractButton::clicked, owner,
            [owner, value = value_] { owner->choose(value); });
  }

 protected:
  void nextCheckState() override {}
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Up:
        owner_->moveFocus(-1);
        return;
      case Qt::Key_Down:
        owner_->moveFocus(1);
        return;
      case Qt::Key_Escape:
        owner_->closeMenu();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        click();
        return;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        owner_->moveFocus(event->key() == Qt::Key_Tab ? 1 : -1);
        return;
      default:
        QAbstractButton::keyPressEvent(event);
    }
  }
  void focusInEvent(QFocusEvent* event) override {
    update();
    QAbstractButton::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    update();
    QAbstractButton::focusOutEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
    const double r = Radii::circular(10);
    p.setPen(Qt::NoPen);
    if (selected_) {
      p.setBrush(tl.selectedFill());
      p.drawRoundedRect(box, r, r);
    } else if (hasFocus() || underMouse()) {
      p.setBrush(tl.surfaceHover);
      p.drawRoundedRect(box, r, r);
    }
    if (selected_ && hasFocus()) {
      p.setPen(QPen(tl.onAccent, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box.adjusted(2, 2, -2, -2), r, r);
    }
    const QColor ink = selected_ ? tl.onAccent : tl.text;
    const double textRight = box.right() - (selected_ ? 18 + 20 : 12);
    const QFont font = anchoredMenuFont(selected_);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(
        QRectF(box.left() + 12, box.top(), textRight - box.left() - 12, box.height()),
        Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(font).elidedText(text(), Qt::ElideRight, qRound(textRight - box.left() - 12)));
    if (selected_)
      paintIcon(p, TlIcon::check, QRectF(box.right() - 12 - 18, box.center().y() - 9, 18, 18), ink);
  }

 private:
  AnchoredMenuButton* owner_;
  QString value_;
  bool selected_;
};

AnchoredMenuButton::AnchoredMenuButton(std::vector<AnchoredMenuItem> items, QString selected,
                                       QWidget* parent)
    : QAbstractButton(parent), items_(std::move(items)), selected_(std::move(selected)) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(anchoredMenuAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  const QString label = QStringLiteral("All groups");
  setObjectName(QStringLiteral("anchored-menu-button"));
  setToolTip(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setFixedSize(sizeHint());
  turnAnimation_.setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
  connect(&turnAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    turn_ = v.toDouble();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (isOpen())
      closeMenu();
    else
      openMenu();
  });
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

AnchoredMenuButton::~AnchoredMenuButton() {
  if (panel_) {
    qApp->removeEventFilter(this);
    --openAnchoredMenus;
    delete panel_.data();
  }
}

bool AnchoredMenuButton::anyOpen() {
  return openAnchoredMenus > 0;
}

QString AnchoredMenuButton::itemKey(const QString& value) {
  return QStringLiteral("anchored-menu-item-") + value;
}

void AnchoredMenuButton::setItems(std::vector<AnchoredMenuItem> items) {
  const bool wasOpen = isOpen();
  if (wasOpen) closeMenu();
  items_ = std::move(items);
  if (wasOpen) openMenu();
}

void AnchoredMenuButton::setSelectedValue(const QString& value) {
  selected_ = value;
}

QFrame* AnchoredMenuButton::menuPanel() const {
  return panel_.data();
}

void AnchoredMenuButton::turnIcon(bool open) {
  const int duration = currentTheme().motion(140);
  turnAnimation_.stop();
  if (duration == 0) {
    turn_ = open ? 1 : 0;
    update();
    return;
  }
  turnAnimation_.setDuration(duration);
  turnAnimation_.setStartValue(turn_);
  turnAnimation_.setEndValue(open ? 1.0 : 0.0);
  turnAnimation_.start();
}

void AnchoredMenuButton::openMenu() {
  if (isOpen() || items_.empty()) return;
  QWidget* overlay = window();
  auto* panel = new AnchoredMenuPanelFrame(overlay);
  panel->setObjectName(QStringLiteral("anchored-menu"));
  panel_ = panel;
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(0, 4, 0, 4);
  scroll_ = new QScrollArea(panel);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  rows_.clear();
  for (const auto& item : items_) {
    if (item.dividerBefore) column->addWidget(new AnchoredMenuDivider(list));
    auto* row = new AnchoredMenuRow(this, item, item.value == selected_, list);
    column->addWidget(row);
    rows_.push_back(row);
  }
  column->addStretch(1);
  scroll_->setWidget(list);
  outer->addWidget(scroll_);
  ++openAnchoredMenus;
  place();
  panel->show();
  panel->raise();
  qApp->installEventFilter(this);
  overlay->installEventFilter(this);
  turnIcon(true);
  Q_EMIT openChanged(true);

  // The selected row sits in the middle of the list and takes the focus.
  auto selected =
      std::find_if(rows_.begin(), rows_.end(), [](QAbstractButton* r) { return r->isChecked(); });
  QAbstractButton* focusRow = selected != rows_.end() ? *selected : rows_.front();
  list->adjustSize();
  const int middle = focusRow->y() + focusRow->height() / 2 - scroll_->viewport()->height() / 2;
  scroll_->verticalScrollBar()->setValue(middle);
  focusRow->setFocus(Qt::PopupFocusReason);
}

void AnchoredMenuButton::place() {
  if (!panel_) return;
  QWidget* overlay = window();
  const QRectF button(QPointF(mapTo(overlay, QPoint(0, 0))), QSizeF(size()));
  placement_ =
      anchoredMenuLayout(button, QSizeF(overlay->size()), anchoredMenuNaturalHeight(items_));
  panel_->setGeometry(placement_.rect.toAlignedRect());
}

void AnchoredMenuButton::closeMenu() {
  if (!panel_) return;
  qApp->removeEventFilter(this);
  if (QWidget* overlay = panel_->parentWidget()) overlay->removeEventFilter(this);
  --openAnchoredMenus;
  rows_.clear();
  scroll_ = nullptr;
  panel_->hide();
  panel_->deleteLater();
  panel_ = nullptr;
  turnIcon(false);
  setFocus(Qt::PopupFocusReason);
  Q_EMIT openChanged(false);
}

void AnchoredMenuButton::moveFocus(int step) {
  if (rows_.empty()) return;
  auto current =
      std::find_if(rows_.begin(), rows_.end(), [](QAbstractButton* r) { return r->hasFocus(); });
  const int index = current == rows_.end() ? 0 : static_cast<int>(current - rows_.begin());
  const int next = std::clamp(index + step, 0, static_cast<int>(rows_.size()) - 1);
  rows_[static_cast<std::size_t>(next)]->setFocus(Qt::TabFocusReason);
  if (scroll_) scroll_->ensureWidgetVisible(rows_[static_cast<std::size_t>(next)], 0, 0);
}

void AnchoredMenuButton::choose(const QString& value) {
  selected_ = value;
  closeMenu();
  Q_EMIT picked(value);
}

bool AnchoredMenuButton::eventFilter(QObject* watched, QEvent* event) {
  if (!panel_) return false;
  if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
    // A press outside both the button and the list closes the menu; the press goes on.
    const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
    const QPoint inButton = mapFromGlobal(global.toPoint());
    const QPoint inPanel = panel_->mapFromGlobal(global.toPoint());
    if (!rect().contains(inButton) && !panel_->rect().contains(inPanel)) closeMenu();
  } else if (watched == window() && event->type() == QEvent::Resize) {
    place();
  }
  return false;
}

void AnchoredMenuButton::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = Radii::circular(10);
  if (isOpen() || underMouse() || hasFocus()) {
    p.setPen(Qt::NoPen);
    p.setBrush(isOpen() ? tl.accentSoft : tl.surfaceHover);
    p.drawRoundedRect(QRectF(rect()), r, r);
  }
  p.translate(width() / 2.0, height() / 2.0);
  p.rotate(180 * turn_);
  paintIcon(p, TlIcon::chevronDown, QRectF(-11, -11, 22, 22), isOpen() ? tl.accent : tl.textMuted);
}

}  // namespace tolvara
