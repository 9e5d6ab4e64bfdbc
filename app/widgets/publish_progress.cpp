#include "widgets/publish_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

#include "state/app_services.h"
#include "state/background.h"
#include "state/providers.h"
#include "state/publish_progress_view.h"
#include "state/publish_run_surface.h"
#include "storage/publish_journal.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/plain_text.h"

namespace tolvara {

namespace {

QFont progressFont(double size, int weight) {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(std::max(1, qRound(size)));
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

void setProgressTextColour(QLabel* label, const QColor& colour) {
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hexColor(colour)));
}

}  // namespace

QString publishRunStageText(const PostProgress& progress, Timestamp now) {
  const auto surface =
      reducePublishSurface(progress, publishLifecycleOf(progress), PublishWindowState{}, now);
  return QString::fromStdString(surface.stageLabel.value_or(surface.headline));
}

QString postProgressAnnouncement(const PostProgress& progress) {
  return QStringLiteral("Post progress, ") +
         QString::fromStdString(percentLabel(progress.permille));
}

bool targetIsRunning(const TargetProgress& target) {
  return target.stage.has_value() && !target.outcome.has_value() &&
         *target.stage != ProgressStage::handingOff;
}

bool targetShowsRunningTime(const TargetProgress& target) {
  return targetIsRunning(target);
}

// ---- ProgressSpinner -----------------------------------------------------------------------

ProgressSpinner::ProgressSpinner(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("progress-spinner"));
  setFixedSize(12, 12);
  turn_ = new QTimer(this);
  turn_->setInterval(50);
  connect(turn_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

void ProgressSpinner::setSpinning(bool spinning) {
  setVisible(spinning);
  if (spinning && !currentTheme().reduceMotion) {
    turn_->start();
  } else {
    turn_->stop();
  }
}

bool ProgressSpinner::spinning() const {
  return turn_->isActive();
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(currentTheme().tl.accent, 1.6);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.drawArc(box, -angle_ * 16, 270 * 16);
}

// ---- ProgressBarLine -----------------------------------------------------------------------

ProgressBarLine::ProgressBarLine(int thickness, QWidget* parent)
    : QWidget(parent), thickness_(std::max(1, thickness)) {
  setFixedHeight(thickness_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  sweep_ = new QTimer(this);
  sweep_->setInterval(40);
  connect(sweep_, &QTimer::timeout, this, [this] {
    if (!isVisible()) return;
    phase_ = (phase_ + 2) % 130;
    update();
  });
  setFraction(std::nullopt);
}

void ProgressBarLine::setFraction(std::optional<double> fraction) {
  if (fraction) fraction = std::clamp(*fraction, 0.0, 1.0);
  fraction_ = fraction;
  if (!fraction_ && !currentTheme().reduceMotion) {
    if (!sweep_->isActive()) sweep_->start();
  } else {
    sweep_->stop();
  }
  setAccessibleDescription(fraction_ ? QStringLiteral("%1%").arg(qFloor(*fraction_ * 100))
                                     : QString());
  update();
}

void ProgressBarLine::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF track(rect());
  const double r = Radii::circular(thickness_ / 2.0);
  p.setBrush(tl.accentSoft);
  p.drawRoundedRect(track, r, r);
  p.setBrush(tl.accent);
  if (fraction_) {
    if (*fraction_ > 0)
      p.drawRoundedRect(QRectF(0, 0, track.width() * *fraction_, thickness_), r, r);
    return;
  }
  // A third of the track travelling across it (still, in the middle, under reduced motion).
  const double segment = track.width() * 0.3;
  const double start = currentTheme().reduceMotion
                           ? (track.width() - segment) / 2
                           : (phase_ / 100.0) * (track.width() + segment) - segment;
  p.setClipRect(track);
  p.drawRoundedRect(QRectF(start, 0, segment, thickness_), r, r);
}

// ---- PostProgressFigure --------------------------------------------------------------------

PostProgressFigure::PostProgressFigure(const PostProgress& progress, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("post-progress"));
  const TlColors& tl = currentTheme().tl;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* row = new QHBoxLayout;
  posted_ = new QLabel(this);
  posted_->setObjectName(QStringLiteral("post-progress-posted"));
  posted_->setFont(progressFont(13, 600));
  setProgressTextColour(posted_, tl.text);
  percent_ = new QLabel(this);
  percent_->setObjectName(QStringLiteral("post-progress-percent"));
  percent_->setFont(monoFont(12.5, 600));  // tabular figures, so the number does not jitter
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setProgressTextColour(percent_, tl.textMuted);
  row->addWidget(posted_, 1);
  row->addWidget(percent_);
  column->addLayout(row);
  bar_ = new ProgressBarLine(5, this);
  bar_->setObjectName(QStringLiteral("post-progress-bar"));
  column->addWidget(bar_);
  setProgress(progress);
}

void PostProgressFigure::setProgress(const PostProgress& progress) {
  posted_->setText(QString::fromStdString(postedLabel(progress)));
  percent_->setText(QString::fromStdString(percentLabel(progress.permille)));
  bar_->setFraction(std::clamp<double>(progress.permille / 1000.0, 0.0, 1.0));
  setAccessibleName(postProgressAnnouncement(progress));
}

// ---- PublishGettingReady -------------------------------------------------------------------

PublishGettingReady::PublishGettingReady(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("publish-getting-ready"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* text = new QLabel(QStringLiteral("Getting your post ready…"), this);
  text->setFont(progressFont(13, 600));
  setProgressTextColour(text, currentTheme().tl.text);
  column->addWidget(text);
  auto* bar = new ProgressBarLine(5, this);
  bar->setObjectName(QStringLiteral("post-progress-bar"));
  column->addWidget(bar);
  setAccessibleName(text->text());
}

// ---- TargetProgressLine --------------------------------------------------------------------

TargetProgressLine::TargetProgressLine(const TargetProgress& target,
                                       std::optional<Timestamp> snapshotAt, Clock clock,
                                       QWidget* parent)
    : QWidget(parent), target_(target), snapshotAt_(snapshotAt), clock_(std::move(clock)) {
  const QString id = QString::fromStdString(target.accountId);
  setObjectName(QStringLiteral("target-progress-") + id);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  spinner_ = new ProgressSpinner(this);
  row->addWidget(spinner_);
  text_ = plainLabel(new QLabel(this));
  text_->setObjectName(QStringLiteral("target-progress-text-") + id);
  text_->setFont(progressFont(12, 400));
  text_->setMinimumWidth(40);
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(text_, 1);
  percent_ = new QLabel(this);
  percent_->setFont(monoFont(11.5, 600));
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(percent_);
  column->addLayout(row);
  bar_ = new ProgressBarLine(3, this);
  bar_->setObjectName(QStringLiteral("target-progress-bar-") + id);
  column->addWidget(bar_);
  tick_ = new QTimer(this);
  tick_->setInterval(1000);
  connect(tick_, &QTimer::timeout, this, &TargetProgressLine::refresh);
  followThemeChanges(this, [this] { refresh(); });
  refresh();
}

void TargetProgressLine::setTarget(const TargetProgress& target,
                                   std::optional<Timestamp> snapshotAt) {
  target_ = target;
  snapshotAt_ = snapshotAt;
  refresh();
}

QString TargetProgressLine::stageText() const {
  return text_->text();
}

bool TargetProgressLine::refreshing() const {
  return tick_->isActive();
}

void TargetProgressLine::refresh() {
  const TlColors& tl = currentTheme().tl;
  const TargetRowView view = targetRowView(target_, clock_(), snapshotAt_);
  spinner_->setSpinning(targetIsRunning(target_));
  const QString text = QString::fromStdString(view.text);
  text_->setText(text);
  setPlainToolTip(text_, text);
  setProgressTextColour(text_, tl.textMuted);
  percent_->setText(view.percent ? QString::fromStdString(*view.percent) : QString());
  percent_->setVisible(view.percent.has_value());
  setProgressTextColour(percent_, tl.textMuted);
  if (view.fraction) {
    bar_->setFraction(view.fraction);
  } else if (view.busy) {
    bar_->setFraction(std::nullopt);
  } else {
    bar_->setFraction(0.0);
  }
  setAccessibleName(QString::fromStdString(target_.name) + QStringLiteral(", ") + text);
  if (targetShowsRunningTime(target_)) {
    if (!tick_->isActive()) tick_->start();
  } else {
    tick_->stop();
  }
}

// ---- BackgroundRunNote ---------------------------------------------------------------------

BackgroundRunNote::BackgroundRunNote(std::string postId, std::shared_ptr<PublishJournal> journal,
                                     Clock clock, QWidget* parent)
    : QWidget(parent),
      postId_(std::move(postId)),
      journal_(std::move(journal)),
      clock_(std::move(clock)) {
  setObjectName(QStringLiteral("publish-background-note"));
  const TlColors& tl = currentTheme().tl;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto* icon = new QLabel(this);
  icon->setPixmap(iconPixmap(TlIcon::info, 13, tl.textMuted, devicePixelRatioF()));
  icon->setFixedSize(13, 13);
  row->addWidget(icon);
  auto* text = new QLabel(QStringLiteral("Posting in the background"), this);
  text->setFont(progressFont(12, 400));
  setProgressTextColour(text, tl.textMuted);
  row->addWidget(text, 1);
  setAccessibleName(text->text());
  setVisible(false);
  auto* timer = new QTimer(this);
  timer->setInterval(kCheckIntervalMs);
  connect(timer, &QTimer::timeout, this, &BackgroundRunNote::check);
  timer->start();
  check();
}

void BackgroundRunNote::check() {
  if (!journal_) return;
  // The journal is a file: read it on a worker. A read that fails shows no note.
  runInBackground(
      this, [journal = journal_, id = postId_] { return journal->entry(id); },
      [this](std::optional<PublishJournalEntry> entry) {
        showing_ = isBackgroundRun(entry, *journal_, clock_());
        setVisible(showing_);
        Q_EMIT checked();
      },
      [this](const std::exception_ptr&) {
        showing_ = false;
        setVisible(false);
        Q_EMIT checked();
      });
}

// ---- PublishRunStatus ----------------------------------------------------------------------

PublishRunStatus::PublishRunStatus(AppServices& services, std::string postId, QWidget* parent)
    : QWidget(parent), services_(services), postId_(std::move(postId)) {
  setObjectName(QStringLiteral("publish-run-status-") + QString::fromStdString(postId_));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* runBox = new QWidget(this);
  run_ = new QVBoxLayout(runBox);
  run_->setContentsMargins(0, 0, 0, 0);
  run_->setSpacing(6);
  column->addWidget(runBox);
  note_ = new BackgroundRunNote(postId_, services_.journal(), services_.clock(), this);
  column->addWidget(note_);
  connect(services_.activePublishing(), &ActivePublishingNotifier::changed, this,
          &PublishRunStatus::rebuild);
  connect(services_.publishProgress(), &PublishProgressNotifier::changed, this,
          &PublishRunStatus::rebuild);
  connect(note_, &BackgroundRunNote::checked, this, &PublishRunStatus::rebuild);
  rebuild();
}

void PublishRunStatus::rebuild() {
  const bool active = services_.activePublishing()->state().contains(postId_);
  const auto progress = active ? services_.publishProgress()->of(postId_) : std::nullopt;
  auto* box = run_->parentWidget();
  auto* ready = box->findChild<PublishGettingReady*>(QString(), Qt::FindDirectChildrenOnly);
  auto* stage =
      box->findChild<QLabel*>(QStringLiteral("publish-run-stage"), Qt::FindDirectChildrenOnly);
  auto* figure = box->findChild<PostProgressFigure*>(QString(), Qt::FindDirectChildrenOnly);
  const bool hasFigure = progress && progress->total > 0;
  if (active && !hasFigure) {
    delete stage;
    delete figure;
    if (!ready) run_->addWidget(new PublishGettingReady(box));
  } else if (active) {
    delete ready;
    if (!stage) {
      stage = plainLabel(new QLabel(box));
      stage->setObjectName(QStringLiteral("publish-run-stage"));
      stage->setFont(progressFont(12.5, 500));
      stage->setWordWrap(true);
      run_->addWidget(stage);
    }
    setProgressTextColour(stage, currentTheme().tl.textMuted);
    stage->setText(publishRunStageText(*progress, services_.clock()()));
    if (figure) {
      figure->setProgress(*progress);
    } else {
      run_->addWidget(new PostProgressFigure(*progress, box));
    }
  } else {
    delete ready;
    delete stage;
    delete figure;
  }
  box->setVisible(active);
  setVisible(active || note_->showing());
}

}  // namespace tolvara
