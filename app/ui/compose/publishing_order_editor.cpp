#include "ui/compose/publishing_order_editor.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <functional>
#include <limits>
#include <map>

#include "adapters/adapter_registry.h"
#include "brand/platform_tile.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/publishing_order.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/own_style.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/sheets/prompt_sheet.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/account_avatar.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/layout_clearing.h"
#include "widgets/motion.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"
#include "widgets/tone.h"

namespace tolvara {

namespace {

const char* const kAccountProperty = "accountId";
const char* const kHandoffsProperty = "inHandoffs";
const char* const kIndexProperty = "groupIndex";

// Six dots: the place to grab a row by.
class DragHandle : public QWidget {
 public:
  explicit DragHandle(QWidget* parent) : QWidget(parent) {
    setFixedSize(48, 48);
    setToolTip(QStringLiteral("Drag to move"));
    setCursor(Qt::OpenHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentTheme().tl.textFaint);
    for (int column = 0; column < 2; ++column)
      for (int line = 0; line < 3; ++line)
        painter.drawEllipse(QPointF(width() / 2.0 - 3 + column * 6, height() / 2.0 - 6 + line * 6),
                            1.8, 1.8);
  }
};

// How long a held row takes to lift, a row to make way and a dropped row to settle.
constexpr int kDragMotionMs = 200;

// A row that is lifted while dragged: a one-pixel border on a transparent ground, drawn in
// proportion to `lift` (0 resting, 1 held) so it fades in and out with the drag.
class OrderRow : public QFrame {
 public:
  using QFrame::QFrame;
  [[nodiscard]] qreal lift() const { return lift_; }
  void setLift(qreal lift) {
    lift_ = std::clamp(lift, 0.0, 1.0);
    setProperty("lift", lift_);
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    if (lift_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = currentTheme().tl.border;
    colour.setAlphaF(colour.alphaF() * lift_);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    const qreal radius = Radii::circular(14);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  }

 private:
  qreal lift_ = 0;
};

// Runs `step` from 0 to 1 over `duration` (already through the theme's motion rule), then
// `done`; both at once when there is no time to take.
QVariantAnimation* runMotion(QObject* owner, int duration, std::function<void(qreal)> step,
                             std::function<void()> done = {}) {
  if (duration <= 0) {
    step(1.0);
    if (done) done();
    return nullptr;
  }
  auto* motion = new QVariantAnimation(owner);
  motion->setStartValue(0.0);
  motion->setEndValue(1.0);
  motion->setDuration(duration);
  motion->setEasingCurve(easeOutCubic());
  QObject::connect(motion, &QVariantAnimation::valueChanged, owner,
                   [step](const QVariant& value) { step(value.toReal()); });
  if (done) QObject::connect(motion, &QAbstractAnimation::finished, owner, done);
  motion->start(QAbstractAnimation::DeleteWhenStopped);
  return motion;
}

QLabel* transparentIconLabel(TlIcon icon, int size, const QColor& colour, QWidget* parent) {
  auto* label = makeIconLabel(icon, size, colour, parent);
  label->setStyleSheet(QStringLiteral("background: transparent;"));
  return label;
}

}  // namespace

// One group's rows, stacked by hand rather than by a layout so that rows can slide aside while
// another is dragged through them and the held row can follow the pointer.
class PublishingOrderRows : public QWidget {
 public:
  explicit PublishingOrderRows(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  void add(QWidget* row) {
    row->setParent(this);
    rows_.push_back(row);
    row->setGeometry(0, slotTop(rows_.size() - 1, rows_), width(), row->sizeHint().height());
    updateGeometry();
  }

  // Where each row rests, in list order, in this widget's coordinates.
  [[nodiscard]] std::vector<QRect> slots() const {
    std::vector<QRect> rects;
    for (size_t i = 0; i < rows_.size(); ++i)
      rects.emplace_back(0, slotTop(i, rows_), width(), rows_[i]->sizeHint().height());
    return rects;
  }

  // Moves the rows, `held` aside, to where they rest in `order`; each slides over `duration`.
  void arrange(const std::vector<QWidget*>& order, const QWidget* held, int duration) {
    for (size_t i = 0; i < order.size(); ++i) {
      QWidget* row = order[i];
      if (row == held) continue;
      const QPoint target(0, slotTop(i, order));
      if (auto running = slides_.find(row); running != slides_.end()) {
        if (running->second) running->second->stop();
        slides_.erase(running);
      }
      if (duration <= 0 || row->pos() == target) {
        row->move(target);
        continue;
      }
      auto* slide = new QPropertyAnimation(row, "pos", row);
      slide->setDuration(duration);
      slide->setEasingCurve(easeOutCubic());
      slide->setEndValue(target);
      slide->start(QAbstractAnimation::DeleteWhenStopped);
      slides_[row] = slide;
    }
  }

  [[nodiscard]] int slotTop(size_t index, const std::vector<QWidget*>& order) const {
    int top = 0;
    for (size_t i = 0; i < index && i < order.size(); ++i) top += order[i]->sizeHint().height();
    return top;
  }

  QSize sizeHint() const override {
    int width = 0;
    for (const QWidget* row : rows_) width = std::max(width, row->sizeHint().width());
    return {width, slotTop(rows_.size(), rows_)};
  }
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    for (QWidget* row : rows_) row->resize(width(), row->sizeHint().height());
  }

 private:
  std::vector<QWidget*> rows_;
  std::map<const QWidget*, QPointer<QPropertyAnimation>> slides_;
};

PublishingOrderEditor::PublishingOrderEditor(AppServices& services, std::set<std::string> inPost,
                                             QWidget* parent)
    : QWidget(parent), services_(services), inPost_(std::move(inPost)) {
  setObjectName(QStringLiteral("publishing-order"));
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  order_ = services_.settings().publishingOrder;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title =
      makeTextLabel(QStringLiteral("Publishing order"), theme.text.titleLarge, tl.text, this);
  title->setContentsMargins(24, 20, 24, 4);
  column->addWidget(title);
  auto* help = makeTextLabel(
      QStringLiteral("TOLVARA posts to your accounts one after another, in this order. Accounts "
                     "that post automatically go first, then hand-offs, which wait for you. New "
                     "accounts go to the end. Drag an account by its handle to move it."),
      theme.text.bodyMedium, tl.textMuted, this);
  help->setContentsMargins(24, 0, 24, 0);
  column->addWidget(help);

  auto* scroll = makeSheetScroll(this);
  auto* body = new QWidget(scroll);
  list_ = new QVBoxLayout(body);
  list_->setContentsMargins(0, 0, 0, 16);
  list_->setSpacing(0);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  setThemedStyleSheet(divider, [=](const TlColors& tl) {
    return QStringLiteral("background: %1;").arg(hexColor(tl.divider));
  });
  column->addWidget(divider);
  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(24, 12, 24, 16);
  reset_ = makeTextButton(QStringLiteral("Order they were connected in"), std::nullopt, this);
  reset_->setObjectName(QStringLiteral("publishing-order-reset"));
  const QString resetBase = reset_->styleSheet();
  setThemedStyleSheet(reset_, [=](const TlColors& tl) {
    return resetBase + QStringLiteral(
                           " QPushButton { color: %1; } QPushButton:disabled { color: "
                           "%2; }")
                           .arg(hexColor(tl.textMuted), hexColor(tl.textFaint));
  });
  connect(reset_, &QPushButton::clicked, this, &PublishingOrderEditor::reset);
  actions->addWidget(reset_);
  actions->addStretch(1);
  auto* done = makeFilledButton(QStringLiteral("Done"), std::nullopt, this);
  done->setObjectName(QStringLiteral("publishing-order-done"));
  connect(done, &QPushButton::clicked, this, &PublishingOrderEditor::closeRequested);
  actions->addWidget(done);
  column->addLayout(actions);

  // The list follows the stored order; while a write of ours is on its way the list shows it.
  connect(services_.settingsNotifier(), &SettingsNotifier::changed, this, [this] {
    if (pending_ > 0 || order_ == services_.settings().publishingOrder) return;
    order_ = services_.settings().publishingOrder;
    rebuild();
  });
  connect(services_.accounts(), &AccountsNotifier::changed, this, &PublishingOrderEditor::rebuild);
  rebuild();
}

QString PublishingOrderEditor::rowKey(const std::string& accountId) {
  return QStringLiteral("publishing-order-") + QString::fromStdString(accountId);
}

std::vector<std::string> PublishingOrderEditor::listed() const {
  std::vector<std::string> ids;
  for (const auto* group : {&automatic_, &handoffs_})
    for (const auto& account : group->accounts) ids.push_back(account.id);
  return ids;
}

void PublishingOrderEditor::rebuild() {
  dragged_ = nullptr;
  dropping_ = false;
  if (focusAfterRebuild_.empty())
    for (const Group* group : {&automatic_, &handoffs_})
      for (QWidget* row : group->widgets)
        if (row->hasFocus())
          focusAfterRebuild_ = row->property(kAccountProperty).toString().toStdString();
  clearLayout(list_);
  automatic_ = Group{};
  handoffs_ = Group{};
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  QWidget* body = list_->parentWidget();
  const auto& accounts = services_.accounts()->items();
  const PublishingSequence sequence(accounts, order_);
  for (const auto& account : sequence.accounts())
    (isAutomatic(account.tier) ? automatic_ : handoffs_).accounts.push_back(account);
  reset_->setEnabled(!order_.empty());
  if (accounts.empty()) {
    auto* none = makeTextLabel(QStringLiteral("Connect an account first."), theme.text.bodyMedium,
                               tl.textMuted, body);
    none->setObjectName(QStringLiteral("publishing-order-empty"));
    none->setContentsMargins(24, 24, 24, 24);
    list_->addWidget(none);
    list_->addStretch(1);
    return;
  }
  int position = 1;
  for (Group* group : {&automatic_, &handoffs_}) {
    if (group->accounts.empty()) continue;
    const bool handoffs = group == &handoffs_;
    auto* header = new QWidget(body);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 16, 24, 8);
    headerColumn->setSpacing(2);
    headerColumn->addWidget(
        makeTextLabel(handoffs ? QStringLiteral("Hand-offs") : QStringLiteral("Automatic"),
                      theme.text.titleSmall, tl.text, header));
    headerColumn->addWidget(makeTextLabel(
        handoffs ? QStringLiteral("After every automatic account. You finish each one in its app.")
                 : QStringLiteral("Posted one after another as soon as you post."),
        theme.text.bodySmall, tl.textMuted, header));
    list_->addWidget(header);
    group->rows = new PublishingOrderRows(body);
    for (size_t i = 0; i < group->accounts.size(); ++i) {
      QWidget* widget = row(group->accounts[i], position++, handoffs, static_cast<int>(i));
      group->rows->add(widget);
      group->widgets.push_back(widget);
    }
    list_->addWidget(group->rows);
  }
  list_->addStretch(1);
  if (!focusAfterRebuild_.empty()) {
    // New rows are shown by a queued call; the focus goes to the moved row after that.
    const QString key = rowKey(focusAfterRebuild_);
    focusAfterRebuild_.clear();
    QMetaObject::invokeMethod(
        this,
        [this, key] {
          for (QWidget* row : automatic_.widgets)
            if (row->objectName() == key) row->setFocus();
          for (QWidget* row : handoffs_.widgets)
            if (row->objectName() == key) row->setFocus();
        },
        Qt::QueuedConnection);
  }
}

QWidget* PublishingOrderEditor::row(const ConnectedAccount& account, int position, bool handoffs,
                                    int index) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const QString id = QString::fromStdString(account.id);
  auto* widget = new OrderRow(list_->parentWidget());
  widget->setObjectName(rowKey(account.id));
  widget->setProperty(kAccountProperty, id);
  widget->setProperty(kHandoffsProperty, handoffs);
  widget->setProperty(kIndexProperty, index);
  widget->setFocusPolicy(Qt::StrongFocus);
  widget->installEventFilter(this);
  setThemedStyleSheet(widget, [=](const TlColors& tl) {
    return QStringLiteral(
               "%1 { background: transparent; border: 1px solid transparent; "
               "border-radius: %2px; } %1:focus { border-color: %3; }")
        .arg(ownStyleSelector(*widget, "QFrame"))
        .arg(static_cast<int>(Radii::circular(14)))
        .arg(hexColor(tl.accent));
  });
  auto* line = new QHBoxLayout(widget);
  line->setContentsMargins(16, 2, 16, 2);
  line->setSpacing(0);

  auto* handle = new DragHandle(widget);
  handle->setObjectName(QStringLiteral("publishing-order-handle-") + id);
  handle->installEventFilter(this);
  line->addWidget(handle);
  auto* number = new QLabel(QString::number(position), widget);
  number->setObjectName(QStringLiteral("publishing-order-position-") + id);
  number->setFixedWidth(28);
  number->setAlignment(Qt::AlignCenter);
  number->setFont(monoFont());
  setTextTone(number, TextTone::faint);
  line->addWidget(number);
  line->addSpacing(8);
  const bool off = !account.enabled;
  if (account.avatarUrl && account.avatarUrl->rfind("http", 0) == 0) {
    auto* avatar = new AccountAvatar(account, 28, false, widget);
    avatar->setDimmed(off);
    line->addWidget(avatar);
  } else {
    auto* tile = new PlatformTile(QString::fromStdString(account.platformId), 28, widget);
    tile->setMuted(off);
    line->addWidget(tile);
  }
  line->addSpacing(12);
  const auto descriptor = services_.registry()->descriptor(account.platformId);
  const QString network = QString::fromStdString(descriptor && !descriptor->displayName.empty()
                                                     ? descriptor->displayName
                                                     : account.platformId);
  const QString who = QString::fromStdString(
      account.handle && !account.handle->empty() ? *account.handle : account.displayName);
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  auto* networkLabel =
      makeTextLabel(network, theme.text.bodyMedium, off ? tl.textFaint : tl.text, widget);
  networkLabel->setWordWrap(false);
  names->addWidget(networkLabel);
  auto* whoLabel = makeTextLabel(who + (off ? QStringLiteral(" · switched off") : QString()),
                                 theme.text.bodySmall, tl.textMuted, widget);
  whoLabel->setWordWrap(false);
  whoLabel->setObjectName(QStringLiteral("publishing-order-who-") + id);
  names->addWidget(whoLabel);
  line->addLayout(names, 1);
  line->addWidget(transparentIconLabel(tierIcon(account.tier), 14, tl.textFaint, widget));
  const bool marked = inPost_.count(account.id) > 0;
  if (marked) {
    line->addSpacing(8);
    auto* check = transparentIconLabel(TlIcon::check, 18, tl.accent, widget);
    check->setObjectName(QStringLiteral("publishing-order-in-post-") + id);
    check->setToolTip(QStringLiteral("In this post"));
    line->addWidget(check);
  }
  line->addSpacing(8);
  widget->setAccessibleName(QString::number(position) + QStringLiteral(". ") + network +
                            QStringLiteral(", ") + who +
                            (marked ? QStringLiteral(", in this post") : QString()));

  // The accessibility actions, also on the row's context menu.
  const int size = static_cast<int>((handoffs ? handoffs_ : automatic_).accounts.size());
  widget->setContextMenuPolicy(Qt::ActionsContextMenu);
  if (index > 0) {
    auto* up = new QAction(QStringLiteral("Move up"), widget);
    up->setObjectName(QStringLiteral("publishing-order-up-") + id);
    connect(up, &QAction::triggered, this, [this, handoffs, index, account] {
      focusAfterRebuild_ = account.id;
      move(handoffs, index, index - 1);
    });
    widget->addAction(up);
  }
  if (index + 1 < size) {
    auto* down = new QAction(QStringLiteral("Move down"), widget);
    down->setObjectName(QStringLiteral("publishing-order-down-") + id);
    connect(down, &QAction::triggered, this, [this, handoffs, index, account] {
      focusAfterRebuild_ = account.id;
      move(handoffs, index, index + 1);
    });
    widget->addAction(down);
  }
  return widget;
}

bool PublishingOrderEditor::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress && widget->property(kAccountProperty).isValid()) {
    // Alt or Ctrl with an arrow moves the focused row one place within its group.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool modified = key->modifiers().testAnyFlags(Qt::AltModifier | Qt::ControlModifier);
    const int step = key->key() == Qt::Key_Up ? -1 : key->key() == Qt::Key_Down ? 1 : 0;
    if (modified && step != 0) {
      const QString action = step < 0 ? QStringLiteral("publishing-order-up-")
                                      : QStringLiteral("publishing-order-down-");
      if (auto* found =
              widget->findChild<QAction*>(action + widget->property(kAccountProperty).toString()))
        found->trigger();
      return true;
    }
  }
  QWidget* rowWidget = widget->parentWidget();
  if (!rowWidget || !widget->objectName().startsWith(QStringLiteral("publishing-order-handle-")))
    return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() != Qt::LeftButton) break;
      // A row still settling from its drop takes no new drag until it rests.
      if (dragged_) return true;
      Group& group = rowWidget->property(kHandoffsProperty).toBool() ? handoffs_ : automatic_;
      if (!group.rows) break;
      dragged_ = rowWidget;
      dragInHandoffs_ = group.rows == handoffs_.rows;
      dragFrom_ = rowWidget->property(kIndexProperty).toInt();
      dragAt_ = dragFrom_;
      dragSlots_ = group.rows->slots();
      grabOffset_ =
          group.rows->mapFromGlobal(press->globalPosition().toPoint()).y() - rowWidget->y();
      widget->setCursor(Qt::ClosedHandCursor);
      rowWidget->raise();
      auto* lifted = static_cast<OrderRow*>(rowWidget);
      const qreal from = lifted->lift();
      runMotion(rowWidget, currentTheme().motion(kDragMotionMs), [this, lifted, from](qreal t) {
        // The drop takes over the lift from wherever it got to.
        if (dragged_ == lifted && !dropping_) lifted->setLift(from + (1.0 - from) * t);
      });
      return true;
    }
    case QEvent::MouseMove:
      if (dragged_ == rowWidget && !dropping_) {
        dragTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y());
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (dragged_ == rowWidget && !dropping_) {
        dragTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y());
        drop();
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void PublishingOrderEditor::dragTo(int globalY) {
  Group& group = dragInHandoffs_ ? handoffs_ : automatic_;
  if (!dragged_ || !group.rows || dragSlots_.empty()) return;
  const int y = group.rows->mapFromGlobal(QPoint(0, globalY)).y();
  // The held row follows the pointer, kept within its own group.
  const int lowest = std::max(0, group.rows->height() - dragged_->height());
  dragged_->move(0, std::clamp(y - grabOffset_, 0, lowest));
  // The slot under the pointer as the rows lay when the drag began (rows moved meanwhile do
  // not count), clamped to the group's ends: that slot is the row's new place.
  int at = dragAt_;
  if (y < dragSlots_.front().top()) at = 0;
  if (y > dragSlots_.back().bottom()) at = static_cast<int>(dragSlots_.size()) - 1;
  for (size_t i = 0; i < dragSlots_.size(); ++i)
    if (y >= dragSlots_[i].top() && y <= dragSlots_[i].bottom()) at = static_cast<int>(i);
  if (at == dragAt_) return;
  dragAt_ = at;
  // The others slide to open a gap where the row would land.
  std::vector<QWidget*> order = group.widgets;
  order.erase(order.begin() + dragFrom_);
  order.insert(order.begin() + at, dragged_);
  group.rows->arrange(order, dragged_, currentTheme().motion(kDragMotionMs));
}

void PublishingOrderEditor::drop() {
  Group& group = dragInHandoffs_ ? handoffs_ : automatic_;
  dropping_ = true;
  const int from = dragFrom_;
  const int to = dragAt_;
  // The new order is written at once; the list is built from it when the row has settled.
  if (from != to)
    save(publishingOrderAfterMove(automatic_.accounts, handoffs_.accounts, dragInHandoffs_, from,
                                  to, order_),
         false);
  auto* row = static_cast<OrderRow*>(dragged_);
  std::vector<QWidget*> order = group.widgets;
  order.erase(order.begin() + from);
  order.insert(order.begin() + to, row);
  const QPoint start = row->pos();
  const QPoint end(0, group.rows->slotTop(static_cast<size_t>(to), order));
  const qreal lift = row->lift();
  QPointer<QWidget> alive(row);
  runMotion(
      row, currentTheme().motion(kDragMotionMs),
      [row, start, end, lift](qreal t) {
        row->move(start + (end - start) * t);
        row->setLift(lift * (1.0 - t));
      },
      [this, alive] {
        if (alive && dragged_ == alive && dropping_) rebuild();
      });
}

void PublishingOrderEditor::move(bool handoffs, int from, int to) {
  save(publishingOrderAfterMove(automatic_.accounts, handoffs_.accounts, handoffs, from, to,
                                order_));
}

void PublishingOrderEditor::reset() {
  save({});
}

void PublishingOrderEditor::save(std::vector<std::string> order, bool rebuildNow) {
  order_ = order;
  if (rebuildNow) rebuild();
  ++pending_;
  QPointer<PublishingOrderEditor> alive(this);
  services_.settingsNotifier()->update(
      [order](const AppSettings& settings) {
        AppSettings next = settings;
        next.publishingOrder = order;
        return next;
      },
      [this, alive](const std::optional<QString>& error) {
        if (!alive) return;
        if (--pending_ > 0) return;
        if (order_ != services_.settings().publishingOrder) {
          order_ = services_.settings().publishingOrder;
          rebuild();
        }
        if (error)
          showToast(this,
                    QStringLiteral("Could not save the publishing order: ") +
                        cleanFailureText(error->toStdString()),
                    TlIcon::error);
      });
}

void showPublishingOrder(QWidget* parent, AppServices& services,
                         const std::set<std::string>& inPost) {
  const bool compact = sheetIsCompact(parent);
  SheetDialog frame(parent, compact);
  frame.setObjectName(QStringLiteral("publishing-order-frame"));
  frame.setWindowTitle(QStringLiteral("Publishing order"));
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* editor = new PublishingOrderEditor(services, inPost, &frame);
  layout->addWidget(editor);
  QObject::connect(editor, &PublishingOrderEditor::closeRequested, &frame,
                   [&frame] { frame.accept(); });
  if (compact) {
    editor->setMinimumHeight(static_cast<int>(parent->window()->height() * 0.85));
    frame.fit();
  } else {
    frame.setMaximumSize(560, 760);
    frame.resize(560, 760);
  }
  frame.exec();
}

void showComposerPublishingOrder(QWidget* parent, AppServices& services) {
  const auto& selected = services.composer()->notifier()->state().selected;
  showPublishingOrder(parent, services, {selected.begin(), selected.end()});
}

}  // namespace tolvara
