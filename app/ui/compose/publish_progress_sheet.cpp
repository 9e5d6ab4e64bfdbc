#include "ui/compose/publish_progress_sheet.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "adapters/adapter_registry.h"
#include "state/app_services.h"
#include "state/background.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "state/composer/publishing_order.h"
#include "state/publish_progress_view.h"
#include "state/publish_run_session.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "ui/sheets/sheet_dialog.h"
#include "util/clock.h"
#include "widgets/account_avatar.h"
#include "widgets/external_links.h"
#include "widgets/failure_text.h"
#include "widgets/focus_chain.h"
#include "widgets/layout_clearing.h"
#include "widgets/motion.h"
#include "widgets/plain_text.h"
#include "widgets/publish_progress.h"
#include "widgets/status_pill.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

QString sheetNetworksWord(std::int64_t count) {
  return count == 1 ? QStringLiteral("network") : QStringLiteral("networks");
}

QString sheetPostedOf(std::int64_t posted, std::int64_t total) {
  return QStringLiteral("Posted to ") + QString::number(posted) + QStringLiteral(" of ") +
         QString::number(total);
}

// The figure over the title: a send mark while the run goes on, a badge in the outcome's tone
// once it is done.
class PublishStatusFigure : public QWidget {
 public:
  PublishStatusFigure(std::optional<std::pair<Tone, TlIcon>> badge, QWidget* parent)
      : QWidget(parent), badge_(badge) {
    setFixedSize(64, 64);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const ToneColors colors = badge_ ? toneColors(badge_->first, theme.tl)
                                     : ToneColors{theme.tl.accent, theme.tl.accentSoft};
    p.setPen(Qt::NoPen);
    p.setBrush(colors.soft);
    if (theme.squareCorners)
      p.drawRect(box);
    else
      p.drawEllipse(box);
    const QRectF icon(box.center().x() - 17, box.center().y() - 17, 34, 34);
    paintIcon(p, badge_ ? badge_->second : TlIcon::send, icon, colors.color);
  }

 private:
  std::optional<std::pair<Tone, TlIcon>> badge_;
};

// One line that ends in an ellipsis when the row is too narrow for it.
class SheetElidedLine : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
  }
};

// The scrolled content: its height follows its width. The least height Qt works out for wrapped
// reasons assumes each line at its narrowest, far taller than they are, and would leave a long
// empty stretch to scroll through under the rows.
class SheetContent : public QWidget {
 public:
  using QWidget::QWidget;
  QSize minimumSizeHint() const override { return {QWidget::minimumSizeHint().width(), 0}; }
};

// Asks for the whole height of its content (a plain scroll area asks for a few lines only), so
// the sheet is as tall as what it shows until the window bounds it; then the content scrolls.
class SheetContentScroll : public QScrollArea {
 public:
  explicit SheetContentScroll(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: "
                       "transparent; }"));
  }
  QSize sizeHint() const override {
    const QSize inner = widget() ? widget()->sizeHint() : QSize();
    const int bar = verticalScrollBar()->isVisible() ? verticalScrollBar()->sizeHint().width() : 0;
    // Wrapped reasons need their height at the width they get, not at their preferred width.
    int height = inner.height();
    const int width = viewport()->width();
    if (widget() && widget()->hasHeightForWidth() && width > 0)
      height = std::max(height, widget()->heightForWidth(width));
    return {inner.width() + bar, height};
  }
  QSize minimumSizeHint() const override {
    if (!widget()) return {};
    return {widget()->minimumSizeHint().width(), std::min(widget()->sizeHint().height(), 96)};
  }
};

// Calls `changed` whenever the watched window is resized; lives as long as `owner`.
class SheetWindowWatch : public QObject {
 public:
  SheetWindowWatch(QWidget* window, QObject* owner, std::function<void()> changed)
      : QObject(owner), window_(window), changed_(std::move(changed)) {
    window->installEventFilter(this);
  }
  ~SheetWindowWatch() override {
    if (window_) window_->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Resize) changed_();
    return false;
  }

 private:
  QPointer<QWidget> window_;
  std::function<void()> changed_;
};

QString sheetOutlinedStyle() {
  const auto& tl = currentTheme().tl;
  return QStringLiteral(
             "QPushButton { background: transparent; color: %1; border: 1px solid %2; "
             "border-radius: 8px; padding: 6px 16px; } QPushButton:disabled { color: "
             "%3; }")
      .arg(hexColor(tl.text), hexColor(tl.borderStrong), hexColor(tl.textFaint));
}

QLabel* sheetLabel(const QString& text, const QString& name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void setSheetTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

QFrame* sheetDivider(QWidget* parent, int indent = 0) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("QFrame { background: %1; margin-left: %2px; }")
                          .arg(hexColor(currentTheme().tl.divider))
                          .arg(indent));
  return line;
}

// Draws its widget scaled about the centre: the status pill grows in when its status changes.
class SheetPillScaleEffect : public QGraphicsEffect {
 public:
  using QGraphicsEffect::QGraphicsEffect;
  void setScale(double scale) {
    scale_ = scale;
    update();
  }

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    const QPointF centre = QPointF(offset) + QPointF(size.width() / 2, size.height() / 2);
    painter->save();
    painter->translate(centre);
    painter->scale(scale_, scale_);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
  }

 private:
  double scale_ = 1.0;
};

void sheetScaleIn(QWidget* widget, int duration) {
  if (duration <= 0) return;
  auto* effect = new SheetPillScaleEffect(widget);
  effect->setScale(0.0);
  widget->setGraphicsEffect(effect);
  auto* grow = new QVariantAnimation(widget);
  grow->setDuration(duration);
  grow->setStartValue(0.0);
  grow->setEndValue(1.0);
  QObject::connect(grow, &QVariantAnimation::valueChanged, widget,
                   [effect](const QVariant& v) { effect->setScale(v.toDouble()); });
  QObject::connect(grow, &QVariantAnimation::finished, widget,
                   [widget] { widget->setGraphicsEffect(nullptr); });
  grow->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

bool retryPlanned(const PostTarget& target) {
  return target.status == TargetStatus::pending && target.result && target.result->error;
}

TargetRowLook plannedRetryLook() {
  return {QStringLiteral("Will retry"), Tone::info, TlIcon::schedule};
}

PublishSheetCounts publishSheetCounts(const PublishRun& run) {
  PublishSheetCounts counts;
  for (const auto& [id, row] : run.progress) {
    if (run.done && run.result && row.status == TargetStatus::pending) {
      const auto target = run.result->targetFor(id);
      if (target && retryPlanned(*target)) ++counts.retrying;
    }
    switch (row.status) {
      case TargetStatus::published:
        ++counts.published;
        break;
      case TargetStatus::handedOff:
        ++counts.handedOff;
        break;
      case TargetStatus::failed:
        ++counts.failed;
        break;
      case TargetStatus::cancelled:
        ++counts.cancelled;
        break;
      case TargetStatus::awaitingHandoff:
        ++counts.awaiting;
        break;
      default:
        break;
    }
  }
  return counts;
}

PublishSheetWording publishSheetWording(const PublishRun& run, std::int64_t total) {
  const bool signalled = run.cancellation && run.cancellation->isCancelled();
  if (run.error) return {QStringLiteral("Could not post"), QString::fromStdString(*run.error)};
  if (!run.postId && !run.done) {
    return {signalled ? QStringLiteral("Cancelling…") : QStringLiteral("Getting your post ready…"),
            QStringLiteral("Saving it and preparing the photos each network needs.")};
  }
  if (!run.done) {
    if (signalled) {
      return {QStringLiteral("Cancelling…"),
              QStringLiteral("Stopping after the network being posted to now. Anything already "
                             "posted stays online.")};
    }
    return {QStringLiteral("Posting to ") + QString::number(total) + QLatin1Char(' ') +
                sheetNetworksWord(total) + QStringLiteral("…"),
            QStringLiteral(
                "You can keep this open. Hand-off networks will ask you to finish in their app.")};
  }
  const PublishSheetCounts c = publishSheetCounts(run);
  const std::int64_t posted = c.posted();
  if (c.cancelled > 0 && posted == 0 && c.failed == 0 && c.awaiting == 0) {
    return {QStringLiteral("Posting cancelled"),
            QStringLiteral("Nothing was posted. You can post it later from Activity.")};
  }
  // A planned retry is not a skip: the post went back to the Queue, and the sheet says so.
  const QString retryLater = QStringLiteral(
      "TOLVARA tries again by itself in a few minutes. Until then the post waits "
      "in the Queue.");
  if (c.retrying > 0 && posted == 0 && c.failed == 0 && c.awaiting == 0 && c.cancelled == 0) {
    return {QStringLiteral("Will retry"),
            QStringLiteral("Not posted yet: the network could not take it now. ") + retryLater};
  }
  if (c.retrying > 0 && c.failed == 0 && c.awaiting == 0 && c.cancelled == 0) {
    return {sheetPostedOf(posted, total),
            QStringLiteral("Your post is live on ") + QString::number(posted) + QLatin1Char(' ') +
                sheetNetworksWord(posted) + QStringLiteral(". For the rest, ") + retryLater};
  }
  if (posted == 0 && c.failed == 0 && c.awaiting == 0 && c.cancelled == 0) {
    return {QStringLiteral("Nothing was posted"),
            QStringLiteral("Every network was skipped. The post stays in Activity.")};
  }
  if (c.failed == 0 && c.awaiting == 0 && c.cancelled == 0) {
    return {posted == total ? QStringLiteral("Posted everywhere") : sheetPostedOf(posted, total),
            QStringLiteral("Your post is live on ") + QString::number(posted) + QLatin1Char(' ') +
                sheetNetworksWord(posted) + QLatin1Char('.')};
  }
  QStringList parts;
  if (c.failed > 0) parts << QString::number(c.failed) + QStringLiteral(" failed");
  if (c.cancelled > 0) parts << QString::number(c.cancelled) + QStringLiteral(" cancelled");
  if (c.awaiting > 0) parts << QString::number(c.awaiting) + QStringLiteral(" waiting for you");
  if (c.retrying > 0) parts << QString::number(c.retrying) + QStringLiteral(" will retry");
  return {sheetPostedOf(posted, total), parts.join(QStringLiteral(" · "))};
}

TargetRowLook targetRowLook(TargetStatus status) {
  TargetRowLook look = targetStatusLook(status);
  // The sheet watches the sending itself, so a row being posted shows the send mark.
  if (status == TargetStatus::publishing) look.icon = TlIcon::send;
  return look;
}

TargetStatus displayedTargetStatus(const std::optional<TargetOutcome>& outcome,
                                   const std::optional<PostTarget>& stored,
                                   const std::optional<PublishRunRow>& row,
                                   std::optional<ProgressStage> stage) {
  // The progress line says what the network is doing; the pill must not still say queued.
  if (!outcome && stage) return TargetStatus::publishing;
  if (!outcome) return row ? row->status : TargetStatus::pending;
  switch (*outcome) {
    case TargetOutcome::published:
      return stored && stored->status == TargetStatus::heldByPlatform ? TargetStatus::heldByPlatform
                                                                      : TargetStatus::published;
    case TargetOutcome::handedOff:
      return TargetStatus::handedOff;
    case TargetOutcome::awaitingUser:
      return TargetStatus::awaitingHandoff;
    case TargetOutcome::failed:
      return stored && stored->status == TargetStatus::pending && stored->result &&
                     stored->result->error
                 ? TargetStatus::pending
                 : TargetStatus::failed;
    case TargetOutcome::cancelled:
      return TargetStatus::cancelled;
    case TargetOutcome::skipped:
      return TargetStatus::skipped;
    case TargetOutcome::notThisRun:
      return TargetStatus::pending;
  }
  return TargetStatus::pending;
}

std::set<std::string> publishRetrySet(const PublishRun& run) {
  std::set<std::string> ids;
  if (!run.result) return ids;
  for (const auto& target : run.result->targets)
    if (needsRetry(target)) ids.insert(target.accountId);
  return ids;
}

PublishProgressSheet::PublishProgressSheet(AppServices& services, PublishProgressSheetHooks hooks,
                                           QWidget* parent)
    : QWidget(parent), services_(services), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("publish-progress-sheet"));
  // Everything but the actions scrolls, so that a window of any height keeps them in reach.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* scroll = new SheetContentScroll(this);
  scroll->setObjectName(QStringLiteral("publish-content-scroll"));
  auto* content = new SheetContent(scroll);
  content->setObjectName(QStringLiteral("publish-content"));
  layout_ = new QVBoxLayout(content);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  footer_ = new QVBoxLayout;
  footer_->setContentsMargins(0, 0, 0, 0);
  footer_->setSpacing(0);
  outer->addLayout(footer_);
  hint_ = hooks_.notificationHint ? hooks_.notificationHint(content) : nullptr;
  if (hint_) {
    hint_->setParent(content);
    hint_->setContentsMargins(24, 0, 24, 8);
    hint_->hide();
  }
  // Progress arrives in bursts; one rebuild per turn of the event loop is enough.
  const auto queue = [this] {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      rebuildQueued_ = false;
      rebuild();
    });
  };
  connect(services_.publishRun(), &PublishRunNotifier::changed, this, queue);
  connect(services_.activePublishing(), &ActivePublishingNotifier::changed, this, queue);
  connect(services_.publishProgress(), &PublishProgressNotifier::changed, this, queue);
  connect(services_.publishSurface(), &PublishSurfaceNotifier::changed, this, queue);
  connect(services_.posts(), &LiveListBase::changed, this, queue);
  connect(services_.accounts(), &LiveListBase::changed, this, queue);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, queue);
  rebuild();
  // The rows and actions are made again with every change, after the notification line that is
  // kept: Tab follows the sheet as it is laid out all the same.
  keepFocusInLayoutOrder(this);
}

void PublishProgressSheet::rebuild() {
  if (hint_) {
    layout_->removeWidget(hint_);
    hint_->hide();
  }
  clearLayout(layout_);
  clearLayout(footer_);
  const auto& run = services_.publishRun()->state();
  if (!run)
    buildNoRun();
  else
    buildRun(*run);
  Q_EMIT rebuilt();
}

void PublishProgressSheet::buildNoRun() {
  auto* area = new QWidget(layout_->parentWidget());
  area->setFixedHeight(120);
  auto* box = new QVBoxLayout(area);
  auto* close = new QPushButton(QStringLiteral("Close"), area);
  close->setObjectName(QStringLiteral("publish-close"));
  close->setFlat(true);
  connect(close, &QPushButton::clicked, this, &PublishProgressSheet::finish);
  box->addWidget(close, 0, Qt::AlignCenter);
  layout_->addWidget(area);
}

void PublishProgressSheet::buildRun(const PublishRun& run) {
  const auto& theme = currentTheme();
  const auto& tl = theme.tl;
  std::optional<PostProgress> snapshot;
  if (run.postId && !run.done) snapshot = services_.publishProgress()->of(*run.postId);
  const std::int64_t total = snapshot && snapshot->total != 0
                                 ? snapshot->total
                                 : static_cast<std::int64_t>(run.progress.size());
  const PublishSheetWording wording = publishSheetWording(run, total);
  const PublishSheetCounts counts = publishSheetCounts(run);

  auto* column = new QWidget(layout_->parentWidget());
  column->setObjectName(QStringLiteral("publish-summary"));
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(24, 24, 24, 12);
  col->setSpacing(0);
  // The application window decides, not the sheet's own dialog.
  QWidget* host = window()->parentWidget() ? window()->parentWidget()->window() : window();
  const int height = hooks_.windowHeight ? hooks_.windowHeight() : host->height();
  if (height >= 480) {
    std::optional<std::pair<Tone, TlIcon>> badge;
    if (run.done) {
      if (run.error)
        badge = {{Tone::danger, TlIcon::error}};
      else if (counts.failed > 0)
        badge = {{Tone::warning, TlIcon::warning}};
      // A network still to be tried again has not got the post: no tick until it has.
      else if (counts.retrying > 0)
        badge = {{Tone::info, TlIcon::schedule}};
      else if (counts.posted() == 0 && counts.awaiting == 0)
        badge = {{Tone::neutral, TlIcon::notAllowed}};
      else
        badge = {{Tone::success, TlIcon::check}};
    }
    auto* figure = new PublishStatusFigure(badge, column);
    figure->setObjectName(QStringLiteral("publish-figure"));
    const QString shown = badge
                              ? QString::number(static_cast<int>(badge->first)) + QLatin1Char('/') +
                                    QString::number(static_cast<int>(badge->second))
                              : QStringLiteral("running");
    figure->setProperty("figure", shown);
    // The figure cross-fades when the stage changes, not on every rebuild.
    if (!figureShown_.isEmpty() && figureShown_ != shown)
      fadeInWidget(figure, currentTheme().motion(240), QEasingCurve(QEasingCurve::Linear));
    figureShown_ = shown;
    col->addWidget(figure, 0, Qt::AlignHCenter);
    col->addSpacing(16);
  }
  auto* title = sheetLabel(wording.title, QStringLiteral("publish-title"), column);
  title->setFont(theme.text.titleLarge.font());
  setSheetTextColor(title, tl.text);
  col->addWidget(title);
  col->addSpacing(4);
  auto* sentence = sheetLabel(wording.sentence, QStringLiteral("publish-sentence"), column);
  sentence->setFont(theme.text.bodyMedium.font());
  setSheetTextColor(sentence, run.error ? tl.danger : tl.textMuted);
  col->addWidget(sentence);
  if (!run.done) {
    if (auto* line = makeSurfaceLine(run)) {
      col->addSpacing(8);
      col->addWidget(line);
    }
    col->addSpacing(16);
    if (!snapshot || snapshot->total == 0)
      col->addWidget(new PublishGettingReady(column));
    else
      col->addWidget(new PostProgressFigure(*snapshot, column));
  }
  layout_->addWidget(column);
  if (hint_) {
    layout_->addWidget(hint_);
    hint_->show();
  }

  // Rows: the snapshot's order while there is one, else the user's publishing order.
  std::vector<std::string> ids;
  if (snapshot) {
    for (const auto& target : snapshot->targets) ids.push_back(target.accountId);
  } else {
    std::vector<std::string> runIds;
    for (const auto& [id, row] : run.progress) runIds.push_back(id);
    ids = PublishingSequence(services_.accounts()->items(), services_.settings().publishingOrder)
              .accountIds(runIds);
  }
  if (!ids.empty()) {
    auto* list = new QWidget(layout_->parentWidget());
    list->setObjectName(QStringLiteral("publish-rows"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(16, 0, 16, 0);
    rows->setSpacing(0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i > 0) rows->addWidget(sheetDivider(list, 60));
      rows->addWidget(makeRow(run, ids[i], snapshot));
    }
    // The rows scroll with the rest of the content once the sheet is full.
    layout_->addWidget(list);
  }
  layout_->addSpacing(12);
  layout_->addStretch(1);
  footer_->addWidget(sheetDivider(this));
  footer_->addWidget(makeActions(run));
}

QWidget* PublishProgressSheet::makeRow(const PublishRun& run, const std::string& accountId,
                                       const std::optional<PostProgress>& snapshot) {
  const auto& tl = currentTheme().tl;
  const auto account = services_.accounts()->byId(accountId);
  std::optional<Post> stored;
  if (run.result)
    stored = run.result;
  else if (run.postId)
    stored = services_.posts()->byId(*run.postId);
  const std::optional<PostTarget> target =
      stored ? stored->targetFor(accountId) : std::optional<PostTarget>{};
  std::optional<TargetProgress> progress;
  if (snapshot)
    for (const auto& t : snapshot->targets)
      if (t.accountId == accountId) progress = t;
  std::optional<PublishRunRow> row;
  if (const auto it = run.progress.find(accountId); it != run.progress.end()) row = it->second;
  const TargetStatus status =
      displayedTargetStatus(progress ? progress->outcome : std::nullopt, target, row,
                            progress ? progress->stage : std::nullopt);
  const bool retrying = status == TargetStatus::pending && target && retryPlanned(*target) &&
                        (run.done || (progress && progress->outcome));
  const TargetRowLook look = retrying ? plannedRetryLook() : targetRowLook(status);

  QString name = QStringLiteral("Removed account");
  if (account) {
    const auto descriptor = services_.registry()->descriptor(account->platformId);
    name = QString::fromStdString(descriptor ? descriptor->displayName : account->platformId);
  }
  std::optional<QString> detail;
  if (!progress) {
    if (row && row->message) detail = cleanFailureText(*row->message);
  } else if (progress->outcome && (*progress->outcome == TargetOutcome::failed ||
                                   *progress->outcome == TargetOutcome::cancelled ||
                                   *progress->outcome == TargetOutcome::skipped)) {
    if (target && target->result && target->result->error)
      detail = cleanFailureText(target->result->error->message);
  }

  auto* widget = new QWidget;
  widget->setObjectName(QStringLiteral("publish-row-") + QString::fromStdString(accountId));
  auto* h = new QHBoxLayout(widget);
  h->setContentsMargins(8, 12, 8, 12);
  h->setSpacing(0);
  if (account) {
    h->addWidget(new AccountAvatar(*account, 36, true, widget));
  } else {
    auto* gone = new QLabel(widget);
    gone->setFixedSize(36, 36);
    gone->setPixmap(iconPixmap(TlIcon::users, 24, tl.textMuted));
    gone->setAlignment(Qt::AlignCenter);
    h->addWidget(gone);
  }
  h->addSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  auto* nameLabel = new QLabel(name, widget);
  nameLabel->setObjectName(QStringLiteral("publish-row-name"));
  nameLabel->setTextFormat(Qt::PlainText);
  nameLabel->setFont(currentTheme().text.titleSmall.font());
  setSheetTextColor(nameLabel, tl.text);
  texts->addWidget(nameLabel);

  if (!run.done && progress && !progress->outcome) {
    // The shared line keeps its stage's running time current on its own between rebuilds.
    texts->addWidget(new TargetProgressLine(
        *progress, snapshot ? std::optional(snapshot->at) : std::nullopt, clock(), widget));
  } else {
    QString second;
    bool spinning = false;
    if (!run.done && !progress &&
        (status == TargetStatus::pending || status == TargetStatus::publishing)) {
      second = detail.value_or(QStringLiteral("Waiting"));
      spinning = status == TargetStatus::publishing;
    } else {
      second = detail ? *detail
                      : (status == TargetStatus::awaitingHandoff ? QStringLiteral("Waiting for you")
                                                                 : look.label);
    }
    auto* lineRow = new QHBoxLayout;
    lineRow->setSpacing(6);
    if (spinning) {
      auto* spinner = new ProgressSpinner(widget);
      spinner->setSpinning(true);
      lineRow->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    // A network's reason is what the user acts on: it wraps whole rather than ending in "…".
    QLabel* line = detail ? new QLabel(widget) : new SheetElidedLine(widget);
    line->setObjectName(QStringLiteral("publish-row-line"));
    line->setTextFormat(Qt::PlainText);
    line->setFont(currentTheme().text.bodySmall.font());
    setSheetTextColor(line, status == TargetStatus::failed ? tl.danger : tl.textMuted);
    line->setMinimumWidth(40);
    if (detail) {
      line->setWordWrap(true);
      line->setTextInteractionFlags(Qt::TextSelectableByMouse);
      line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    } else {
      line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    setPlainToolTip(line, second);
    line->setText(second);
    lineRow->addWidget(line, 1);
    texts->addLayout(lineRow);
  }
  h->addLayout(texts, 1);
  h->addSpacing(8);

  if (status == TargetStatus::published && target && target->result && target->result->remoteUrl) {
    auto* open = new QPushButton(QStringLiteral("Open"), widget);
    open->setObjectName(QStringLiteral("open"));
    open->setFlat(true);
    open->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 8px; "
                                       "font-weight: 600; }")
                            .arg(hexColor(currentTheme().tl.accent)));
    open->setCursor(Qt::PointingHandCursor);
    const QString address = QString::fromStdString(*target->result->remoteUrl);
    connect(open, &QPushButton::clicked, this, [this, address] {
      // Only web addresses leave the application; anything else a network sent is refused.
      const bool opened =
          hooks_.openAddress ? hooks_.openAddress(address) : openWebAddress(address);
      if (!opened) {
        QWidget* context = window()->parentWidget() ? window()->parentWidget() : this;
        showToast(context, QStringLiteral("Could not open the post's address"), TlIcon::error);
      }
    });
    h->addWidget(open);
    h->addSpacing(4);
  }
  auto* pill = new StatusPill(look.label, look.tone, look.icon, true, widget);
  pill->setObjectName(QStringLiteral("publish-row-status"));
  if (const auto before = pillsShown_.find(accountId);
      before != pillsShown_.end() && before->second != look.label)
    sheetScaleIn(pill, currentTheme().motion(240));
  pillsShown_[accountId] = look.label;
  h->addWidget(pill, 0, Qt::AlignVCenter);
  return widget;
}

QWidget* PublishProgressSheet::makeSurfaceLine(const PublishRun& run) {
  const auto& surface = services_.publishSurface()->state();
  if (!surface || !run.postId || surface->postId != run.postId) return nullptr;
  std::optional<std::string> text;
  switch (surface->phase) {
    case PublishSurfacePhase::preparing:
      break;
    case PublishSurfacePhase::waiting:
      text = surface->pausedLabel ? surface->pausedLabel : surface->detail;
      break;
    default:
      text = surface->stageLabel ? surface->stageLabel : surface->detail;
      break;
  }
  if (!text || text->empty()) return nullptr;
  const std::string postId = *run.postId;
  const bool stopped =
      hooks_.runStopped ? hooks_.runStopped(postId) : services_.publishSurface()->stopped(postId);
  const auto& tl = currentTheme().tl;
  auto* line = new QWidget;
  line->setObjectName(QStringLiteral("publish-surface"));
  auto* col = new QVBoxLayout(line);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* label =
      sheetLabel(QString::fromStdString(*text), QStringLiteral("publish-surface-line"), line);
  setSheetTextColor(label, stopped ? tl.warning : tl.textMuted);
  col->addWidget(label);
  if (stopped) {
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* go = new QPushButton(QStringLiteral("Continue"), line);
    go->setObjectName(QStringLiteral("publish-continue"));
    go->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                     "border-radius: 8px; padding: 7px 18px; font-weight: 600; }")
                          .arg(hexColor(tl.accent), hexColor(tl.onAccent)));
    auto* rest = new QPushButton(QStringLiteral("Cancel the rest"), line);
    rest->setObjectName(QStringLiteral("publish-cancel-rest"));
    rest->setStyleSheet(sheetOutlinedStyle());
    buttons->addWidget(go);
    buttons->addWidget(rest);
    buttons->addStretch(1);
    col->addLayout(buttons);
    connect(go, &QPushButton::clicked, this, [this, postId] { continueRun(postId); });
    connect(rest, &QPushButton::clicked, this, [this] {
      if (const auto& current = services_.publishRun()->state()) this->cancel(*current);
    });
  }
  return line;
}

void PublishProgressSheet::continueRun(const std::string& postId) {
  try {
    if (hooks_.continueRun)
      hooks_.continueRun(postId);
    else
      services_.publishSurface()->continueRun(postId);
  } catch (...) {
    showToast(context(),
              QStringLiteral("Could not continue: ") + failureReason(std::current_exception()),
              TlIcon::error);
  }
}

Clock PublishProgressSheet::clock() const {
  return hooks_.clock ? hooks_.clock : services_.clock();
}

QWidget* PublishProgressSheet::context() {
  return window()->parentWidget() ? window()->parentWidget() : this;
}

std::vector<std::string> handoffsToFinish(const Post& post,
                                          const std::vector<ConnectedAccount>& accounts,
                                          const std::vector<std::string>& order) {
  std::vector<std::string> ids;
  for (const auto& target : PublishingSequence(accounts, order).targets(post.targets))
    if (target.status == TargetStatus::awaitingHandoff) ids.push_back(target.accountId);
  return ids;
}

void PublishProgressSheet::finishHandoffs(const Post& post) {
  if (handoffsRunning_) return;
  handoffsRunning_ = true;
  runHandoffsFrom(
      post.id,
      handoffsToFinish(post, services_.accounts()->items(), services_.settings().publishingOrder),
      0);
}

// One hand-off after the other; then the stored post (which the hand-offs changed) becomes the
// run's result, so the rows show how each went.
void PublishProgressSheet::runHandoffsFrom(const std::string& postId,
                                           std::vector<std::string> accountIds, std::size_t next) {
  QPointer<PublishProgressSheet> self(this);
  const auto failed = [self](std::exception_ptr error) {
    if (!self) return;
    self->handoffsRunning_ = false;
    showToast(self->context(),
              QStringLiteral("Could not finish the hand-off: ") + failureReason(error),
              TlIcon::error);
    self->rebuild();
  };
  if (next >= accountIds.size()) {
    QPointer<PublishRunNotifier> runs(services_.publishRun());
    const auto repository = services_.postRepository();
    runInBackground(
        runs, [repository, postId] { return repository->get(postId); },
        [self, runs](std::optional<Post> stored) {
          if (self) self->handoffsRunning_ = false;
          if (stored && runs) runs->finish(*stored);
        },
        failed);
    return;
  }
  const std::string accountId = accountIds[next];
  const auto step = [self, postId, accountIds, next, failed](std::exception_ptr error) {
    if (!self) return;
    if (error) {
      failed(error);
      return;
    }
    self->runHandoffsFrom(postId, accountIds, next + 1);
  };
  try {
    if (hooks_.runHandoff)
      hooks_.runHandoff(postId, accountId, step);
    else
      services_.composer()->actions()->runHandoff(
          postId, accountId,
          [step](std::optional<Post>, std::exception_ptr error) { step(error); });
  } catch (...) {
    failed(std::current_exception());
  }
}

QWidget* PublishProgressSheet::makeActions(const PublishRun& run) {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("publish-actions"));
  auto* h = new QHBoxLayout(bar);
  h->setContentsMargins(20, 12, 20, 16);
  h->setSpacing(8);
  h->addStretch(1);
  if (!run.done) {
    auto* cancelButton = new QPushButton(
        run.cancelling() ? QStringLiteral("Cancelling…") : QStringLiteral("Cancel"), bar);
    cancelButton->setObjectName(QStringLiteral("publish-cancel"));
    cancelButton->setStyleSheet(sheetOutlinedStyle());
    cancelButton->setEnabled(!(run.cancellation && run.cancellation->isCancelled()));
    connect(cancelButton, &QPushButton::clicked, this, [this] {
      if (const auto& current = services_.publishRun()->state()) this->cancel(*current);
    });
    h->addWidget(cancelButton);
    return bar;
  }
  const auto retrySet = publishRetrySet(run);
  if (!run.error && !retrySet.empty() && run.result) {
    const bool anyCancelled = publishSheetCounts(run).cancelled > 0;
    auto* retryButton = new QPushButton(
        anyCancelled ? QStringLiteral("Retry") : QStringLiteral("Retry failed"), bar);
    retryButton->setObjectName(QStringLiteral("publish-retry"));
    retryButton->setStyleSheet(sheetOutlinedStyle());
    retryButton->setIcon(iconOf(TlIcon::send, 16, currentTheme().tl.text));
    const Post post = *run.result;
    connect(retryButton, &QPushButton::clicked, this,
            [this, post, retrySet] { retry(post, retrySet); });
    h->addWidget(retryButton);
  }
  const PublishSheetCounts counts = publishSheetCounts(run);
  if (!run.error && counts.awaiting > 0 && run.result) {
    auto* handoffs = new QPushButton(
        QStringLiteral("Finish ") + QString::number(counts.awaiting) +
            (counts.awaiting == 1 ? QStringLiteral(" hand-off") : QStringLiteral(" hand-offs")),
        bar);
    handoffs->setObjectName(QStringLiteral("publish-finish-handoffs"));
    handoffs->setStyleSheet(sheetOutlinedStyle());
    handoffs->setIcon(iconOf(TlIcon::forward, 16, currentTheme().tl.text));
    handoffs->setEnabled(!handoffsRunning_);
    const Post post = *run.result;
    connect(handoffs, &QPushButton::clicked, this, [this, post] { finishHandoffs(post); });
    h->addWidget(handoffs);
  }
  auto* close = new QPushButton(run.error ? QStringLiteral("Close") : QStringLiteral("Done"), bar);
  close->setObjectName(run.error ? QStringLiteral("publish-close")
                                 : QStringLiteral("publish-done"));
  close->setDefault(true);
  const auto& tl = currentTheme().tl;
  close->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                      "border-radius: 8px; padding: 7px 18px; font-weight: 600; }")
                           .arg(hexColor(tl.accent), hexColor(tl.onAccent)));
  connect(close, &QPushButton::clicked, this, &PublishProgressSheet::finish);
  h->addWidget(close);
  return bar;
}

void PublishProgressSheet::cancel(const PublishRun& run) {
  try {
    if (!run.postId)
      services_.publishRun()->cancel();
    else
      services_.composer()->actions()->cancelPublishing();
  } catch (...) {
    QWidget* context = window()->parentWidget() ? window()->parentWidget() : this;
    showToast(context,
              QStringLiteral("Could not cancel: ") + failureReason(std::current_exception()),
              TlIcon::error);
  }
}

void PublishProgressSheet::retry(const Post& post, const std::set<std::string>& accountIds) {
  QPointer<PublishProgressSheet> self(this);
  const auto say = [self](std::exception_ptr error) {
    if (!self) return;
    QWidget* context =
        self->window()->parentWidget() ? self->window()->parentWidget() : self.data();
    showToast(context, QStringLiteral("Could not retry: ") + failureReason(error), TlIcon::error);
  };
  PublishExistingOptions options;
  options.accountIds = accountIds;
  options.resendUnconfirmed = true;  // each row's reason asked the user to check first
  try {
    // How the targets went shows in the rows; only a run that could not go at all is said.
    services_.composer()->actions()->publishExisting(
        post.id, options, [say](std::optional<Post>, std::exception_ptr error) {
          if (error) say(error);
        });
  } catch (...) {
    say(std::current_exception());
  }
}

void PublishProgressSheet::finish() {
  QPointer<PublishRunNotifier> run(services_.publishRun());
  QTimer::singleShot(kClearDelayMs, run, [run] {
    if (run) run->clear();
  });
  Q_EMIT closeRequested();
}

QDialog* showPublishProgress(QWidget* parent, AppServices& services,
                             PublishProgressSheetHooks hooks) {
  // A click outside would leave the run state behind: only "Done" or "Close" end it, and Escape
  // presses whichever of them shows once the run is over.
  const bool compact = sheetIsCompact(parent);
  auto* dialog = new SheetDialog(parent, compact, false);
  dialog->setEscape([dialog] {
    for (const char* name : {"publish-done", "publish-close"}) {
      auto* end = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
      if (end && end->isVisible() && end->isEnabled()) {
        end->click();
        return;
      }
    }
  });
  dialog->setObjectName(QStringLiteral("publish-progress-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  dialog->setWindowTitle(QStringLiteral("Posting"));
  dialog->setStyleSheet(QStringLiteral("QDialog#publish-progress-dialog { background: %1; }")
                            .arg(hexColor(currentTheme().tl.surface)));
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* sheet = new PublishProgressSheet(services, std::move(hooks), dialog);
  layout->addWidget(sheet);
  if (!compact) {
    const int width = parent ? std::min(520, std::max(320, parent->window()->width() - 32)) : 520;
    dialog->setFixedWidth(width);
    dialog->setMaximumHeight(760);
    // The dialog grows in over 100 ms on a decelerating curve.
    if (const int duration = currentTheme().motion(100); duration > 0) {
      dialog->setWindowOpacity(0.0);
      auto* appear = new QPropertyAnimation(dialog, "windowOpacity", dialog);
      appear->setDuration(duration);
      appear->setStartValue(0.0);
      appear->setEndValue(1.0);
      appear->setEasingCurve(QEasingCurve::OutCubic);
      appear->start(QAbstractAnimation::DeleteWhenStopped);
    }
  }
  // Never taller than the window it belongs to: the content scrolls and the actions stay in view.
  const auto bound = [dialog, compact] {
    QWidget* host = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!host) {
      dialog->fit();
      return;
    }
    if (compact) {
      // A bottom sheet spans the window as it is now, not as it was when the sheet opened.
      dialog->setFixedWidth(host->width());
      dialog->setMaximumHeight(host->height());
      dialog->fit();
      return;
    }
    dialog->setMaximumHeight(std::max(160, std::min(760, host->height() - 32)));
    dialog->fit();
    const QRect area(host->mapToGlobal(QPoint(0, 0)), host->size());
    if (!area.contains(dialog->geometry())) {
      QRect placed = dialog->geometry();
      placed.moveCenter(area.center());
      dialog->move(placed.topLeft());
    }
  };
  // Rows made by a rebuild are shown by the next turn of the event loop, and a hidden row takes
  // no room: the dialog is sized once they show, or it keeps the size of what it showed before.
  QObject::connect(sheet, &PublishProgressSheet::rebuilt, dialog, bound, Qt::QueuedConnection);
  if (parent) new SheetWindowWatch(parent->window(), dialog, bound);
  QPointer<PublishSheetOpenNotifier> open(services.publishSheetOpen());
  if (open) open->opened();
  QObject::connect(sheet, &PublishProgressSheet::closeRequested, dialog, &QDialog::accept);
  QObject::connect(dialog, &QDialog::finished, dialog, [open] {
    if (open) open->closed();
  });
  dialog->open();
  bound();
  return dialog;
}

}  // namespace tolvara
