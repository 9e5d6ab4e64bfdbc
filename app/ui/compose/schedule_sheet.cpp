#include "ui/compose/schedule_sheet.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/surfaces.h"
#include "widgets/time_formatting.h"

namespace tolvara {

namespace {
QDateTime sheetInZone(const QDateTime& t, const std::optional<QTimeZone>& zone) {
  return zone ? t.toTimeZone(*zone) : t.toLocalTime();
}
QDateTime wallClock(const QDate& day, const QTime& time, const std::optional<QTimeZone>& zone) {
  return zone ? QDateTime(day, time, *zone) : QDateTime(day, time);
}
const QLocale& sheetEnglish() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}
}  // namespace

QDateTime roundUpToQuarter(const QDateTime& t) {
  const QTime time = t.time();
  const qint64 msIntoQuarter =
      (time.minute() % 15) * 60000LL + time.second() * 1000LL + time.msec();
  if (msIntoQuarter == 0) return t;
  return t.addMSecs(15 * 60000LL - msIntoQuarter);
}

std::vector<QuickPick> scheduleQuickPicks(const QDateTime& nowIn,
                                          const std::optional<QTimeZone>& zone) {
  const QDateTime now = sheetInZone(nowIn, zone);
  const QDate today = now.date();
  int d = (1 - today.dayOfWeek() + 7) % 7;
  if (d == 0) d = 7;
  const std::vector<QuickPick> all = {
      {QStringLiteral("In 1 hour"), roundUpToQuarter(now.addSecs(3600))},
      {QStringLiteral("This evening"), wallClock(today, QTime(19, 0), zone)},
      {QStringLiteral("Tomorrow morning"), wallClock(today.addDays(1), QTime(9, 0), zone)},
      {QStringLiteral("Next Monday"), wallClock(today.addDays(d), QTime(9, 0), zone)},
  };
  std::vector<QuickPick> out;
  for (const auto& pick : all)
    if (pick.moment > now.addSecs(5 * 60)) out.push_back(pick);
  return out;
}

bool scheduleTimeAccepted(const QDateTime& moment, const QDateTime& now) {
  return moment >= now.addSecs(60);
}

ScheduleSheet::ScheduleSheet(std::optional<QDateTime> initial, QDateTime now, bool use24Hour,
                             QWidget* parent)
    : QDialog(parent), now_(std::move(now)), use24Hour_(use24Hour) {
  setObjectName(QStringLiteral("schedule-sheet"));
  setWindowTitle(QStringLiteral("Schedule post"));
  setMaximumSize(640, 820);
  const TlColors& tl = currentTheme().tl;
  setStyleSheet(
      QStringLiteral("QDialog#schedule-sheet { background: %1; }").arg(hexColor(tl.surface)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  auto* title = new QLabel(QStringLiteral("Schedule post"), this);
  title->setStyleSheet(
      QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(hexColor(tl.text)));
  column->addWidget(title);

  auto* picks = new QGridLayout;
  picks->setSpacing(8);
  const auto quick = scheduleQuickPicks(now_);
  for (size_t i = 0; i < quick.size(); ++i) {
    auto* card = new TlCard(this);
    card->setTappable(true);
    card->setObjectName(QStringLiteral("schedule-pick-") + QString::number(i));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 12, 12, 12);
    auto* label = new QLabel(quick[i].label, card);
    label->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(hexColor(tl.text)));
    const QDateTime local = quick[i].moment.toLocalTime();
    QString when = sheetEnglish().toString(local.time(), clockFormat(use24Hour_));
    if (quick[i].label == QStringLiteral("This evening"))
      when = QStringLiteral("Today, ") + when;
    else if (quick[i].label == QStringLiteral("Tomorrow morning"))
      when = sheetEnglish().toString(local.date(), QStringLiteral("ddd")) + QStringLiteral(", ") +
             when;
    else if (quick[i].label == QStringLiteral("Next Monday"))
      when = sheetEnglish().toString(local.date(), QStringLiteral("MMM d")) + QStringLiteral(", ") +
             when;
    auto* whenLabel = new QLabel(when, card);
    whenLabel->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.textMuted)));
    cardColumn->addWidget(label);
    cardColumn->addWidget(whenLabel);
    const QDateTime moment = quick[i].moment;
    connect(card, &TlCard::tapped, this, [this, moment] {
      refused_ = false;
      setMoment(moment);
    });
    picks->addWidget(card, 0, static_cast<int>(i));
  }
  column->addLayout(picks);

  auto* well = new TlWell(false, this);
  auto* wellColumn = new QVBoxLayout(well);
  wellColumn->setContentsMargins(8, 8, 8, 8);
  calendar_ = new QCalendarWidget(well);
  calendar_->setObjectName(QStringLiteral("schedule-calendar"));
  calendar_->setGridVisible(false);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar_->setMinimumDate(now_.toLocalTime().date().addDays(-1));
  calendar_->setMaximumDate(now_.toLocalTime().date().addDays(365));
  wellColumn->addWidget(calendar_);
  column->addWidget(well);

  auto* timeRow = new QHBoxLayout;
  auto* timeIcon = new QLabel(this);
  timeIcon->setPixmap(iconPixmap(TlIcon::schedule, 20, tl.textMuted));
  auto* timeLabel = new QLabel(QStringLiteral("Time"), this);
  time_ = new QTimeEdit(this);
  time_->setObjectName(QStringLiteral("schedule-time"));
  time_->setDisplayFormat(clockFormat(use24Hour_));
  time_->setFont(monoFont(15, 600));
  timeRow->addWidget(timeIcon);
  timeRow->addWidget(timeLabel);
  timeRow->addStretch(1);
  timeRow->addWidget(time_);
  column->addLayout(timeRow);
  zone_ = new QLabel(this);
  zone_->setObjectName(QStringLiteral("schedule-zone"));
  zone_->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.textMuted)));
  refusedLabel_ = new QLabel(QStringLiteral("That time is too close now. Pick a later one."), this);
  refusedLabel_->setObjectName(QStringLiteral("schedule-refused"));
  refusedLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.danger)));
  column->addWidget(zone_);
  column->addWidget(refusedLabel_);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  if (initial) {
    auto* remove = new QPushButton(QStringLiteral("Remove schedule"), this);
    remove->setObjectName(QStringLiteral("schedule-remove"));
    remove->setProperty("tlRole", QStringLiteral("text"));
    remove->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.danger)));
    actions->addWidget(remove);
    connect(remove, &QPushButton::clicked, this, [this] {
      choice_ = {ScheduleChoice::Kind::cleared, {}};
      accept();
    });
  }
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("schedule-cancel"));
  cancel->setProperty("tlRole", QStringLiteral("text"));
  confirm_ = new PrimaryAction(QStringLiteral("Schedule"), TlIcon::schedule, false, this);
  confirm_->setObjectName(QStringLiteral("schedule-confirm"));
  actions->addWidget(cancel);
  actions->addWidget(confirm_);
  column->addLayout(actions);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QAbstractButton::clicked, this, [this] {
    if (tooClose()) {
      refused_ = true;
      refresh();
      return;
    }
    choice_ = {ScheduleChoice::Kind::moment, picked()};
    accept();
  });
  connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] {
    explicit_.reset();
    refused_ = false;
    refresh();
  });
  connect(time_, &QTimeEdit::timeChanged, this, [this] {
    explicit_.reset();
    refused_ = false;
    refresh();
  });
  setMoment(initial.value_or(roundUpToQuarter(now_.addSecs(3600))));
}

void ScheduleSheet::setMoment(const QDateTime& moment) {
  const QDateTime local = moment.toLocalTime();
  const QSignalBlocker a(calendar_);
  const QSignalBlocker b(time_);
  calendar_->setSelectedDate(local.date());
  time_->setTime(QTime(local.time().hour(), local.time().minute()));
  explicit_ = moment;
  refresh();
}

void ScheduleSheet::setNow(const QDateTime& now) {
  now_ = now;
  refresh();
}

QDateTime ScheduleSheet::picked() const {
  if (explicit_) return *explicit_;
  return QDateTime(calendar_->selectedDate(), time_->time());
}

bool ScheduleSheet::tooClose() const {
  return !scheduleTimeAccepted(picked(), now_);
}

void ScheduleSheet::refresh() {
  const QDateTime when = picked();
  zone_->setText(QStringLiteral("Time zone: ") + when.toLocalTime().timeZoneAbbreviation());
  refusedLabel_->setVisible(refused_);
  const bool close = tooClose();
  confirm_->setEnabled(!close);
  confirm_->setText(close ? QStringLiteral("Pick a future time")
                          : QStringLiteral("Schedule for ") +
                                sheetEnglish().toString(
                                    when.toLocalTime(),
                                    QStringLiteral("ddd, MMM d, ") + clockFormat(use24Hour_)));
  confirm_->updateGeometry();
}

ScheduleChoice showScheduleSheet(QWidget* parent, std::optional<QDateTime> initial,
                                 bool use24Hour) {
  ScheduleSheet sheet(std::move(initial), QDateTime::currentDateTime(), use24Hour, parent);
  sheet.exec();
  return sheet.choice();
}

}  // namespace tolvara
