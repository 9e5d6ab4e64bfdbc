#include "ui/compose/composer_action_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "state/composer/composer_notifier.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/buttons.h"
#include "widgets/time_formatting.h"

namespace tolvara {

namespace {

const QLocale& englishLocale() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

QString barMoment(const Timestamp& at, const QString& pattern) {
  return englishLocale().toString(toDateTime(at).toLocalTime(), pattern);
}

QLabel* dotLabel(QWidget* parent, const QString& name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  return label;
}

QString dotHtml(const QColor& colour, const QString& text, bool underline = false) {
  return QStringLiteral(
             "<span style=\"color:%1; font-size:14px\">&#9679;</span>&nbsp;"
             "<span style=\"%3\">%2</span>")
      .arg(hexColor(colour), text.toHtmlEscaped(),
           underline ? QStringLiteral("text-decoration: underline; color:%1").arg(hexColor(colour))
                     : QString());
}

}  // namespace

ActionBarView actionBarView(const ComposerState& state, const ComposerReadiness& readiness,
                            bool use24Hour) {
  const QString clock = clockFormat(use24Hour);
  ActionBarView view;
  view.total = readiness.ready + readiness.blocked + readiness.handoff;
  if (state.isEmpty())
    view.blockingHint = QStringLiteral("Write something or add media first");
  else if (view.total == 0)
    view.blockingHint = QStringLiteral("Pick at least one account under \"Post to\"");
  else if (readiness.blocked > 0)
    view.blockingHint = QString::number(readiness.blocked) +
                        (readiness.blocked == 1 ? QStringLiteral(" network needs")
                                                : QStringLiteral(" networks need")) +
                        QStringLiteral(" attention; see the previews");
  view.scheduled = state.scheduledAt.has_value();
  const bool eachTarget = state.schedulesEachTarget();
  if (view.scheduled) {
    view.postLabelLong = eachTarget
                             ? QStringLiteral("Schedule")
                             : QStringLiteral("Schedule for ") +
                                   barMoment(*state.scheduledAt, QStringLiteral("ddd ") + clock);
    view.postLabelShort = QStringLiteral("Schedule");
    const QString from = eachTarget ? QStringLiteral("From ") : QString();
    view.chipLabelShort = from + barMoment(*state.scheduledAt, QStringLiteral("MMM d, ") + clock);
    view.chipLabelLong =
        from + barMoment(*state.scheduledAt, QStringLiteral("ddd, MMM d, ") + clock);
    if (eachTarget) view.chipTooltip = QStringLiteral("Each network goes out at its own time");
  } else if (view.total == 0) {
    view.postLabelLong = view.postLabelShort = QStringLiteral("Post");
  } else {
    view.postLabelLong = view.postLabelShort =
        QStringLiteral("Post to ") + QString::number(view.total);
  }
  view.postTooltip = view.blockingHint ? *view.blockingHint
                     : view.scheduled  ? QStringLiteral("Adds it to the queue")
                                       : QStringLiteral("Ctrl+Enter");
  return view;
}

ComposerActionBar::Form ComposerActionBar::formFor(int barWidth, bool compactWindow,
                                                   bool scheduled) {
  if (compactWindow) return Form::compact;
  return barWidth >= (scheduled ? 780 : 460) ? Form::roomy : Form::tight;
}

ComposerActionBar::ComposerActionBar(ComposerNotifier& composer, ComposerPreviews& previews,
                                     QWidget* parent)
    : QWidget(parent), composer_(composer), previews_(previews) {
  setObjectName(QStringLiteral("composer-action-bar"));
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(8);
  readiness_ = new QWidget(this);
  readiness_->setObjectName(QStringLiteral("composer-readiness"));
  auto* readinessRow = new QHBoxLayout(readiness_);
  readinessRow->setContentsMargins(0, 0, 0, 0);
  readinessRow->setSpacing(12);
  ready_ = dotLabel(readiness_, QStringLiteral("readiness-ready"));
  handoff_ = dotLabel(readiness_, QStringLiteral("readiness-handoff"));
  attention_ = new QPushButton(readiness_);
  attention_->setObjectName(QStringLiteral("readiness-attention"));
  attention_->setCursor(Qt::PointingHandCursor);
  attention_->setFlat(true);
  leftOut_ = new QPushButton(readiness_);
  leftOut_->setObjectName(QStringLiteral("readiness-left-out"));
  leftOut_->setCursor(Qt::PointingHandCursor);
  leftOut_->setFlat(true);
  readinessRow->addWidget(ready_);
  readinessRow->addWidget(handoff_);
  readinessRow->addWidget(attention_);
  readinessRow->addWidget(leftOut_);
  readinessRow->addStretch(1);

  saveText_ = makeTextButton(QStringLiteral("Save draft"), TlIcon::save, this);
  saveText_->setObjectName(QStringLiteral("composer-save-draft"));
  saveIcon_ = new ToolButton(TlIcon::save, QStringLiteral("Save draft"), 40, this);
  saveIcon_->setObjectName(QStringLiteral("composer-save-draft-icon"));
  schedulePill_ = new PillButton(QStringLiteral("Schedule"), TlIcon::schedule, this);
  schedulePill_->setObjectName(QStringLiteral("composer-schedule"));
  scheduleIcon_ = new ToolButton(TlIcon::schedule, QStringLiteral("Schedule"), 44, this);
  scheduleIcon_->setObjectName(QStringLiteral("composer-schedule-icon"));
  chip_ = new QWidget(this);
  chip_->setObjectName(QStringLiteral("composer-schedule-chip"));
  chip_->setCursor(Qt::PointingHandCursor);
  auto* chipRow = new QHBoxLayout(chip_);
  chipRow->setContentsMargins(10, 4, 4, 4);
  chipRow->setSpacing(6);
  chipIcon_ = new QLabel(chip_);
  auto* chipButton = new QPushButton(chip_);
  chipButton_ = chipButton;
  chipButton->setObjectName(QStringLiteral("composer-schedule-chip-open"));
  chipButton->setFlat(true);
  chipLabel_ = new QLabel(chipButton);
  chipLabel_->setVisible(false);
  chipDelete_ = new QToolButton(chip_);
  chipDelete_->setObjectName(QStringLiteral("composer-schedule-chip-delete"));
  chipDelete_->setProperty("tlRole", QStringLiteral("icon"));
  chipDelete_->setToolTip(QStringLiteral("Remove schedule"));
  chipRow->addWidget(chipIcon_);
  chipRow->addWidget(chipButton, 1);
  chipRow->addWidget(chipDelete_);
  post_ = new PrimaryAction(QStringLiteral("Post"), TlIcon::send, false, this);
  post_->setObjectName(QStringLiteral("composer-post"));

  row_ = new QHBoxLayout;
  row_->setSpacing(0);  // every gap is set where the items are placed
  outer->addWidget(readiness_);
  outer->addLayout(row_);

  connect(saveText_, &QPushButton::clicked, this, &ComposerActionBar::saveDraftRequested);
  connect(saveIcon_, &QAbstractButton::clicked, this, &ComposerActionBar::saveDraftRequested);
  connect(schedulePill_, &QAbstractButton::clicked, this, &ComposerActionBar::scheduleRequested);
  connect(scheduleIcon_, &QAbstractButton::clicked, this, &ComposerActionBar::scheduleRequested);
  connect(chipButton, &QPushButton::clicked, this, &ComposerActionBar::scheduleRequested);
  connect(chipDelete_, &QToolButton::clicked, this,
          [this] { composer_.setSchedule(std::nullopt); });
  connect(post_, &QAbstractButton::clicked, this, &ComposerActionBar::postRequested);
  connect(attention_, &QPushButton::clicked, this, &ComposerActionBar::showProblemsRequested);
  connect(leftOut_, &QPushButton::clicked, this, &ComposerActionBar::showProblemsRequested);
  connect(&composer_, &ComposerNotifier::changed, this, &ComposerActionBar::followComposer);
  // Readiness is read when the previews were rebuilt; reading it on every composer change would
  // rebuild them at once and again for every keystroke.
  connect(&previews_, &ComposerPreviews::changed, this, [this] {
    counts_ = previews_.readiness();
    refresh();
  });
  counts_ = previews_.readiness();
  applyColours();
  followThemeChanges(this, [this] { applyColours(); });
}

void ComposerActionBar::applyColours() {
  const TlColors& tl = currentTheme().tl;
  const auto linkStyle = [](const QColor& colour) {
    return QStringLiteral(
               "QPushButton { color: %1; text-decoration: underline; border: none;"
               " padding: 2px; background: transparent; }")
        .arg(hexColor(colour));
  };
  attention_->setStyleSheet(linkStyle(tl.danger));
  leftOut_->setStyleSheet(linkStyle(tl.warning));
  chip_->setStyleSheet(QStringLiteral("QWidget#composer-schedule-chip { border: 1px solid %1;"
                                      " border-radius: %2px; background: %3; }")
                           .arg(hexColor(withOpacity(tl.accent, 0.5)))
                           .arg(Radii::circular(8))
                           .arg(hexColor(tl.surface)));
  chipIcon_->setPixmap(iconPixmap(TlIcon::schedule, 16, tl.accent));
  chipButton_->setStyleSheet(
      QStringLiteral("QPushButton { border: none; color: %1; }").arg(hexColor(tl.text)));
  chipDelete_->setIcon(iconOf(TlIcon::close, 14, tl.textMuted));
  refresh();  // the readiness dots
  update();
}

void ComposerActionBar::setBusy(bool busy) {
  busy_ = busy;
  refresh();
}

void ComposerActionBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void ComposerActionBar::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.fillRect(rect(), tl.surface);
  p.fillRect(QRect(0, 0, width(), 1), tl.borderStrong);
}

void ComposerActionBar::setUse24Hour(std::function<bool()> use24Hour) {
  use24Hour_ = std::move(use24Hour);
  refresh();
}

void ComposerActionBar::followComposer() {
  // Nearly every change is a keystroke, which leaves the bar as it was; measuring its buttons
  // again for the arrangement cost each key more than the rest of the bar.
  if (actionBarView(composer_.state(), counts_, use24Hour_ ? use24Hour_() : systemUses24Hour()) ==
      view_)
    return;
  refresh();
}

void ComposerActionBar::refresh() {
  const ComposerReadiness& readiness = counts_;
  view_ =
      actionBarView(composer_.state(), readiness, use24Hour_ ? use24Hour_() : systemUses24Hour());
  const TlColors& tl = currentTheme().tl;
  ready_->setVisible(readiness.ready > 0);
  ready_->setText(dotHtml(tl.success, QString::number(readiness.ready) + QStringLiteral(" ready")));
  handoff_->setVisible(readiness.handoff > 0);
  handoff_->setText(
      dotHtml(tl.warning, QString::number(readiness.handoff) + QStringLiteral(" hand-off")));
  attention_->setVisible(readiness.blocked > 0);
  attention_->setText(QStringLiteral("● ") + QString::number(readiness.blocked) +
                      QStringLiteral(" need attention"));
  // Said before posting, not found in a preview afterwards: what goes out without part of it.
  leftOut_->setVisible(!readiness.leftOut.empty());
  leftOut_->setText(QStringLiteral("● ") + QString::number(readiness.leavingOut) +
                    (readiness.leavingOut == 1 ? QStringLiteral(" leaves part out")
                                               : QStringLiteral(" leave part out")));
  QStringList reasons;
  for (const auto& reason : readiness.leftOut) reasons << QString::fromStdString(reason);
  leftOut_->setToolTip(reasons.join(QLatin1Char('\n')));
  leftOut_->setAccessibleName(leftOut_->text().mid(2) + QStringLiteral(": ") +
                              reasons.join(QStringLiteral("; ")));
  saveText_->setEnabled(!busy_);
  saveIcon_->setEnabled(!busy_);
  schedulePill_->setEnabled(!busy_);
  scheduleIcon_->setEnabled(!busy_);
  post_->setEnabled(!view_.blockingHint.has_value());
  post_->setBusy(busy_);
  post_->setToolTip(view_.postTooltip);
  post_->setIconKind(view_.scheduled ? TlIcon::schedule : TlIcon::send);
  chip_->setToolTip(view_.chipTooltip.value_or(QString()));
  if (arranged_ != arrangementNow()) arrange();
}

ComposerActionBar::Arrangement ComposerActionBar::arrangementNow() const {
  const bool compactWindow = window() && isCompactWidth(window()->width());
  const Form form = formFor(width(), compactWindow, view_.scheduled);
  return {form,
          view_.scheduled,
          view_.total > 0,
          view_.chipLabelLong,
          view_.chipLabelShort,
          view_.postLabelLong,
          view_.postLabelShort,
          form == Form::roomy && readiness_->sizeHint().width() > roomyMiddle()};
}

int ComposerActionBar::roomyMiddle() const {
  int schedule = schedulePill_->sizeHint().width();
  if (view_.scheduled) {
    // The chip as it reads its long label, whatever label it shows now.
    const QFontMetrics fm(chipButton_->font());
    schedule = chip_->sizeHint().width() - fm.horizontalAdvance(chipButton_->text()) +
               fm.horizontalAdvance(view_.chipLabelLong.value_or(QString()));
  }
  return width() - 2 * 20 - saveText_->sizeHint().width() - 12 - 12 - schedule - 8 -
         post_->sizeHintFor(view_.postLabelLong).width();
}

void ComposerActionBar::arrange() {
  arranged_ = arrangementNow();
  form_ = arranged_->form;
  const bool roomy = form_ == Form::roomy;
  while (row_->count() > 0) delete row_->takeAt(0);
  const int side = form_ == Form::compact ? 16 : 20;
  layout()->setContentsMargins(side, 12, side, 12);
  readiness_->setVisible(form_ == Form::compact ? view_.total > 0 : roomy);
  const bool inRow = roomy && !arranged_->readinessAbove;
  if (inRow && layout()->indexOf(readiness_) >= 0) {
    // The readiness line sits between Save draft and the schedule control.
    static_cast<QVBoxLayout*>(layout())->removeWidget(readiness_);
  } else if (!inRow && layout()->indexOf(readiness_) < 0) {
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, readiness_);
  }
  saveText_->setVisible(roomy);
  saveIcon_->setVisible(!roomy);
  schedulePill_->setVisible(!view_.scheduled && form_ != Form::compact);
  scheduleIcon_->setVisible(!view_.scheduled && form_ == Form::compact);
  chip_->setVisible(view_.scheduled);
  const QString chipText =
      roomy ? view_.chipLabelLong.value_or(QString()) : view_.chipLabelShort.value_or(QString());
  chipButton_->setText(chipText);
  chipLabel_->setText(chipText);
  post_->setText(roomy ? view_.postLabelLong : view_.postLabelShort);
  post_->setSizePolicy(form_ == Form::compact ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                       QSizePolicy::Fixed);
  post_->setAccessibleName(post_->text());
  post_->updateGeometry();
  if (roomy) {
    row_->addWidget(saveText_);
    row_->addSpacing(12);
    if (inRow)
      row_->addWidget(readiness_, 1);
    else
      row_->addStretch(1);
    row_->addSpacing(12);
    row_->addWidget(view_.scheduled ? chip_ : static_cast<QWidget*>(schedulePill_));
    row_->addSpacing(8);
    row_->addWidget(post_);
  } else if (form_ == Form::tight) {
    row_->addWidget(saveIcon_);
    row_->addStretch(1);
    row_->addWidget(view_.scheduled ? chip_ : static_cast<QWidget*>(schedulePill_), 3);
    row_->addSpacing(8);
    row_->addWidget(post_, 3);
  } else {
    row_->addWidget(saveIcon_);
    row_->addSpacing(4);
    row_->addWidget(view_.scheduled ? chip_ : static_cast<QWidget*>(scheduleIcon_),
                    view_.scheduled ? 1 : 0);
    row_->addSpacing(12);
    row_->addWidget(post_, 1);
  }
}

}  // namespace tolvara
