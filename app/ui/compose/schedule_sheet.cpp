#include "ui/compose/schedule_sheet.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/clock_time_field.h"
#include "ui/sheets/sheet_dialog.h"
#include "util/logger.h"
#include "widgets/account_avatar.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/focus_chain.h"
#include "widgets/selection_marks.h"
#include "widgets/surfaces.h"
#include "widgets/switch_field.h"
#include "widgets/time_formatting.h"

namespace tolvara {

namespace {
QDateTime sheetInZone(const QDateTime& t, const std::optional<QTimeZone>& zone) {
  return zone ? t.toTimeZone(*zone) : t.toLocalTime();
}
QDateTime sheetWallClock(const QDate& day, const QTime& time,
                         const std::optional<QTimeZone>& zone) {
  return zone ? QDateTime(day, time, *zone) : QDateTime(day, time);
}
const QLocale& sheetEnglish() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}
Timestamp sheetTimestamp(const QDateTime& t) {
  return Timestamp(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}
QDateTime sheetEarliest(const std::vector<QDateTime>& moments) {
  QDateTime first = moments.front();
  for (const auto& m : moments)
    if (m < first) first = m;
  return first;
}
const Logger& scheduleLog() {
  static const Logger log("schedule");
  return log;
}
QString presetLabel(RandomSchedulePreset preset) {
  switch (preset) {
    case RandomSchedulePreset::next24Hours:
      return QStringLiteral("Next 24 hours");
    case RandomSchedulePreset::next7Days:
      return QStringLiteral("Next 7 days");
    case RandomSchedulePreset::next30Days:
      return QStringLiteral("Next 30 days");
    case RandomSchedulePreset::next90Days:
      return QStringLiteral("Next 90 days");
    case RandomSchedulePreset::next365Days:
      return QStringLiteral("Next 365 days");
    case RandomSchedulePreset::custom:
      return QStringLiteral("Custom");
  }
  return {};
}
QLabel* sheetText(const QString& text, const QString& name, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  setTextColour(label, colour);
  return label;
}
// A heading of the sheet's own: semi-bold in the text colour.
QLabel* sheetHeading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  setTextTone(label, TextTone::text);
  return label;
}
// An icon in a colour of the theme, drawn again after each theme change.
QLabel* sheetIcon(TlIcon icon, QColor TlColors::*tone, QWidget* parent) {
  auto* label = new QLabel(parent);
  onThemeChange(label, [label, icon, tone] {
    label->setPixmap(iconPixmap(icon, 20, currentTheme().tl.*tone));
  });
  return label;
}
// An outlined button in the text colour, or the danger colour for a time that has passed.
QPushButton* sheetOutlined(const QString& text, std::optional<TlIcon> icon, const QString& name,
                           QWidget* parent, bool danger = false) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  if (icon) {
    onThemeChange(b, [b, icon = *icon] { b->setIcon(iconOf(icon, 16, currentTheme().tl.text)); });
  }
  setThemedStyleSheet(b, [danger](const TlColors& tl) {
    return QStringLiteral(
               "QPushButton { background: transparent; color: %1;"
               " border: 1px solid %2; border-radius: 8px; padding: 6px 12px; }")
        .arg(hexColor(danger ? tl.danger : tl.text), hexColor(tl.borderStrong));
  });
  return b;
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
      {QStringLiteral("This evening"), sheetWallClock(today, QTime(19, 0), zone)},
      {QStringLiteral("Tomorrow morning"), sheetWallClock(today.addDays(1), QTime(9, 0), zone)},
      {QStringLiteral("Next Monday"), sheetWallClock(today.addDays(d), QTime(9, 0), zone)},
  };
  std::vector<QuickPick> out;
  for (const auto& pick : all)
    if (pick.moment > now.addSecs(5 * 60)) out.push_back(pick);
  return out;
}

bool scheduleTimeAccepted(const QDateTime& moment, const QDateTime& now) {
  return moment >= now.addSecs(60);
}

ScheduleSheetEnvironment ScheduleSheetEnvironment::system() {
  return {[] { return QDateTime::currentDateTime(); }, secureUniformDraw(), LocalZone::system(),
          std::nullopt};
}

ScheduleSheetEnvironment ScheduleSheetEnvironment::named(const char* zoneName,
                                                         std::function<QDateTime()> clock,
                                                         UniformDraw random) {
  return {std::move(clock), std::move(random), LocalZone::named(zoneName),
          QTimeZone(QByteArray(zoneName))};
}

// ---- The rules -------------------------------------------------------------------------------

ScheduleSheetModel::ScheduleSheetModel(ScheduleSheetEnvironment env, ScheduleSheetSetup setup)
    : env_(std::move(env)), setup_(std::move(setup)) {
  setMoment(setup_.initial.value_or(roundUpToQuarter(now().addSecs(3600))));
  if (!setup_.storedPost) {
    eachTarget_ = setup_.eachTarget;
    targetTimes_ = setup_.targetTimes;
  }
}

QDateTime ScheduleSheetModel::inZone(const QDateTime& m) const {
  return sheetInZone(m, env_.qtZone);
}

QDateTime ScheduleSheetModel::wallClock(const QDate& day, const QTime& time) const {
  // The zone decides what a skipped or repeated wall-clock time means.
  return inZone(
      toDateTime(env_.zone.moment(day.year(), day.month(), day.day(), time.hour(), time.minute())));
}

bool ScheduleSheetModel::perNetworkAllowed() const {
  return !setup_.storedPost && setup_.rows.size() > 1;
}

QDateTime ScheduleSheetModel::picked() const {
  return explicitMoment_ ? *explicitMoment_ : wallClock(pickedDay_, pickedTime_);
}

QDateTime ScheduleSheetModel::when() const {
  return randomMode_ && drawnMoment_ ? *drawnMoment_ : picked();
}

QDateTime ScheduleSheetModel::timeOf(const std::string& accountId) const {
  if (randomMode_) {
    if (!setup_.doneIds.count(accountId)) {
      const auto drawn = drawnTimes_.find(accountId);
      return drawn != drawnTimes_.end() ? drawn->second : when();
    }
  }
  const auto chosen = targetTimes_.find(accountId);
  return chosen != targetTimes_.end() ? chosen->second : picked();
}

bool ScheduleSheetModel::inGap() const {
  if (explicitMoment_) return false;
  const QTime shown = inZone(picked()).time();
  return shown.hour() != pickedTime_.hour() || shown.minute() != pickedTime_.minute();
}

std::optional<QDateTime> ScheduleSheetModel::repeatOf(const QDateTime& moment) const {
  const auto other = otherMomentWithSameWallClock(sheetTimestamp(moment), env_.zone);
  if (!other) return std::nullopt;
  return inZone(toDateTime(*other));
}

bool ScheduleSheetModel::tooCloseAt(const QDateTime& now) const {
  if (perNetwork()) {
    for (const auto& row : setup_.rows)
      if (!setup_.doneIds.count(row.accountId) && !scheduleTimeAccepted(timeOf(row.accountId), now))
        return true;
    return false;
  }
  return !scheduleTimeAccepted(when(), now);
}

bool ScheduleSheetModel::tooClose() const {
  return tooCloseAt(now());
}

bool ScheduleSheetModel::canConfirm() const {
  return !tooClose() && (!randomMode_ || drawnMoment_.has_value());
}

QString ScheduleSheetModel::primaryLabel(bool compact) const {
  const bool close = tooClose();
  if (randomMode_ && close) return QStringLiteral("Try another first");
  if (close)
    return perNetwork() ? QStringLiteral("Pick future times")
                        : QStringLiteral("Pick a future time");
  if (compact || perNetwork()) return QStringLiteral("Schedule");
  const QDateTime at = inZone(when());
  return QStringLiteral("Schedule for ") +
         sheetEnglish().toString(at, QStringLiteral("ddd, MMM d, ")) + clock(at);
}

void ScheduleSheetModel::setMoment(const QDateTime& moment) {
  const QDateTime local = inZone(moment);
  pickedDay_ = local.date();
  pickedTime_ = QTime(local.time().hour(), local.time().minute());
  explicitMoment_ = moment;
}

void ScheduleSheetModel::setDay(const QDate& day) {
  refused_ = false;
  pickedDay_ = day;
  explicitMoment_.reset();
}

void ScheduleSheetModel::setTime(const QTime& time) {
  refused_ = false;
  pickedTime_ = QTime(time.hour(), time.minute());
  explicitMoment_.reset();
}

void ScheduleSheetModel::setEachTarget(bool on) {
  eachTarget_ = on;
  if (randomMode_) {
    drawAgain();
    return;
  }
  if (on) {
    for (const auto& row : setup_.rows)
      if (!targetTimes_.count(row.accountId)) targetTimes_[row.accountId] = picked();
    return;
  }
  std::vector<QDateTime> chosen;
  for (const auto& row : setup_.rows)
    if (const auto t = targetTimes_.find(row.accountId); t != targetTimes_.end())
      chosen.push_back(t->second);
  if (!chosen.empty()) setMoment(sheetEarliest(chosen));
}

void ScheduleSheetModel::setTargetTime(const std::string& accountId, const QDate& day,
                                       const QTime& time) {
  refused_ = false;
  targetTimes_[accountId] = wallClock(day, time);
}

void ScheduleSheetModel::enterRandom() {
  randomMode_ = true;
  drawAgain();
}

void ScheduleSheetModel::leaveRandom() {
  randomMode_ = false;
  refused_ = false;
}

std::optional<RandomScheduleRange> ScheduleSheetModel::rangeNow() const {
  const Timestamp at = sheetTimestamp(now());
  if (preset_ != RandomSchedulePreset::custom) return randomScheduleRange(*presetSpan(preset_), at);
  if (!customStart_ || !customEnd_) return std::nullopt;
  const WallClock first{customStart_->year(), customStart_->month(), customStart_->day()};
  const WallClock last{customEnd_->year(), customEnd_->month(), customEnd_->day()};
  return customRandomScheduleRange(first, last, at, env_.zone);
}

std::optional<QDateTime> ScheduleSheetModel::draw(const RandomScheduleRange& range) const {
  const auto moment = randomMoment(range, env_.random);
  if (!moment) return std::nullopt;
  return inZone(toDateTime(*moment));
}

void ScheduleSheetModel::drawAgain() {
  refused_ = false;
  range_ = rangeNow();
  drawnMoment_.reset();
  drawnTimes_.clear();
  if (!range_) return;
  if (perNetwork()) {
    std::vector<QDateTime> drawn;
    for (const auto& row : setup_.rows) {
      if (setup_.doneIds.count(row.accountId)) continue;
      if (const auto m = draw(*range_)) {
        drawnTimes_[row.accountId] = *m;
        drawn.push_back(*m);
      }
    }
    if (!drawn.empty()) drawnMoment_ = sheetEarliest(drawn);
  } else {
    drawnMoment_ = draw(*range_);
  }
  scheduleLog().debug("random time: " + std::to_string(range_->minutes()) + " minutes, " +
                      std::string(enumName(preset_)) + ", " +
                      (drawnTimes_.empty() ? std::string("one time")
                                           : std::to_string(drawnTimes_.size()) + " times"));
}

void ScheduleSheetModel::drawAgainFor(const std::string& accountId) {
  if (!range_ || !drawnMoment_) return;
  const auto m = draw(*range_);
  if (!m) return;
  refused_ = false;
  drawnTimes_[accountId] = *m;
  std::vector<QDateTime> drawn;
  for (const auto& [id, t] : drawnTimes_) drawn.push_back(t);
  drawnMoment_ = sheetEarliest(drawn);
}

void ScheduleSheetModel::choosePreset(RandomSchedulePreset preset,
                                      const std::optional<std::pair<QDate, QDate>>& days) {
  if (preset == RandomSchedulePreset::custom && days) {
    customStart_ = days->first;
    customEnd_ = days->second;
  }
  preset_ = preset;
  drawAgain();
}

std::optional<ScheduleChoice> ScheduleSheetModel::confirm() {
  if (tooClose() || (randomMode_ && !drawnMoment_)) {
    scheduleLog().debug("schedule refused: the time is under 60 s ahead");
    refused_ = true;
    return std::nullopt;
  }
  ScheduleChoice choice;
  choice.kind = ScheduleChoice::Kind::moment;
  if (setup_.storedPost) {
    choice.moment = when();
    return choice;
  }
  choice.touchesTargets = true;
  if (!perNetwork() || setup_.rows.empty()) {
    choice.moment = when();
    return choice;
  }
  std::map<std::string, QDateTime> times;
  std::vector<QDateTime> toGo;
  std::vector<QDateTime> all;
  for (const auto& row : setup_.rows) {
    const QDateTime t = timeOf(row.accountId);
    times[row.accountId] = t;
    all.push_back(t);
    if (!setup_.doneIds.count(row.accountId)) toGo.push_back(t);
  }
  choice.targetTimes = times;
  choice.moment = sheetEarliest(toGo.empty() ? all : toGo);
  return choice;
}

QString ScheduleSheetModel::clock(const QDateTime& m) const {
  return sheetEnglish().toString(inZone(m).time(), clockFormat(setup_.use24Hour));
}

QString ScheduleSheetModel::moment(const QDateTime& m) const {
  return sheetEnglish().toString(inZone(m), QStringLiteral("ddd, MMM d, yyyy")) +
         QStringLiteral(", ") + clock(m);
}

QString ScheduleSheetModel::zoneAbbreviation(const QDateTime& m) const {
  return inZone(m).timeZoneAbbreviation();
}

QString ScheduleSheetModel::zoneWords(const QDateTime& m) const {
  if (repeatOf(m))
    return QStringLiteral("This time happens twice that day. This is the one in ") +
           zoneAbbreviation(m) + QStringLiteral(".");
  return QStringLiteral("Time zone: ") + zoneAbbreviation(m);
}

QString ScheduleSheetModel::rangeWords(const RandomScheduleRange& range) const {
  const QDateTime first = toDateTime(range.firstMoment());
  const QDateTime last = toDateTime(range.lastMoment());
  const QString a = zoneAbbreviation(first);
  const QString zone = a == zoneAbbreviation(last) ? a : QStringLiteral("local time");
  return QStringLiteral("Any minute from ") + moment(first) + QStringLiteral(" to ") +
         moment(last) + QStringLiteral(", ") + zone +
         QStringLiteral(". Every minute is equally likely.");
}

QString ScheduleSheetModel::gapNote() const {
  return sheetEnglish().toString(pickedTime_, clockFormat(setup_.use24Hour)) +
         QStringLiteral(" does not exist on ") +
         sheetEnglish().toString(pickedDay_, QStringLiteral("MMM d")) +
         QStringLiteral(": the clocks skip it. This post goes at ") + clock(picked()) +
         QStringLiteral(".");
}

// ---- The sheet ------------------------------------------------------------------------------

namespace {

// The wheel over the calendar scrolls the sheet, as over any other part of it: the calendar
// would turn the month (or the year field its year) under a pointer that only passed by.
class WheelToScroll : public QObject {
 public:
  WheelToScroll(QScrollArea* scroll, QObject* parent) : QObject(parent), scroll_(scroll) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Wheel || !scroll_) return false;
    QCoreApplication::sendEvent(scroll_->verticalScrollBar(), event);
    return true;
  }

 private:
  QPointer<QScrollArea> scroll_;
};

// The sheet's body asks for the height of all it holds: a scroll area's own hint stops at 24
// lines, which left the time row under the fold of a dialog that had room for it. The dialog
// stays within its own and its window's height, and the body scrolls beyond that.
class WholeBodyScroll : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    QSize hint = QScrollArea::sizeHint();
    if (QWidget* body = widget()) {
      int height = body->sizeHint().height();
      if (body->hasHeightForWidth() && viewport()->width() > 0)
        height = std::max(height, body->heightForWidth(viewport()->width()));
      hint.setHeight(height + 2 * frameWidth());
    }
    return hint;
  }
};

// Qt's calendar asks for the height of its rows of days alone: the ring round the days is a frame
// of its view, and the frame's height came off the last week, which showed cut through its
// numbers. The calendar asks for the frame as well.
class WholeWeeksCalendar : public QCalendarWidget {
 public:
  using QCalendarWidget::QCalendarWidget;
  QSize minimumSizeHint() const override {
    QSize hint = QCalendarWidget::minimumSizeHint();
    if (auto* days = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))) {
      days->ensurePolished();
      hint += QSize(2 * days->frameWidth(), 2 * days->frameWidth());
    }
    return hint;
  }
};

// Return in the sheet's time field takes the time and stays in the field: it would otherwise
// reach the dialog and schedule the post before the person has read the time back.
class TimeTaken : public QObject {
 public:
  TimeTaken(QObject* parent, std::function<void()> taken)
      : QObject(parent), taken_(std::move(taken)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    taken_();
    return true;
  }

 private:
  std::function<void()> taken_;
};

std::optional<std::pair<QDate, QDate>> askDateRange(
    QWidget* parent, QDate first, QDate last, std::optional<std::pair<QDate, QDate>> initial) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Dates"));
  auto* column = new QVBoxLayout(&dialog);
  auto* from = new QDateEdit(initial ? initial->first : first, &dialog);
  auto* to = new QDateEdit(initial ? initial->second : first.addDays(7), &dialog);
  for (auto* field : {from, to}) {
    field->setCalendarPopup(true);
    field->setDateRange(first, last);
    column->addWidget(field);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  column->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return std::pair{std::min(from->date(), to->date()), std::max(from->date(), to->date())};
}

ScheduleSheetEnvironment fixedEnvironment(const QDateTime& now) {
  auto env = ScheduleSheetEnvironment::system();
  env.clock = [now] { return now; };
  return env;
}

}  // namespace

ScheduleSheet::ScheduleSheet(std::optional<QDateTime> initial, QDateTime now, bool use24Hour,
                             QWidget* parent)
    : ScheduleSheet(
          [&] {
            ScheduleSheetSetup setup;
            setup.initial = std::move(initial);
            setup.use24Hour = use24Hour;
            setup.storedPost = true;
            return setup;
          }(),
          fixedEnvironment(now), {}, false, parent) {}

ScheduleSheet::ScheduleSheet(ScheduleSheetSetup setup, ScheduleSheetEnvironment env,
                             ScheduleSheetPickers pickers, bool compact, QWidget* parent)
    : QDialog(parent),
      model_(std::move(env), std::move(setup)),
      pickers_(std::move(pickers)),
      compact_(compact) {
  if (!pickers_.dateRange) pickers_.dateRange = askDateRange;
  setObjectName(QStringLiteral("schedule-sheet"));
  setWindowTitle(QStringLiteral("Schedule post"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  title_ = new QLabel(QStringLiteral("Schedule post"), this);
  title_->setObjectName(QStringLiteral("schedule-title"));
  title_->setContentsMargins(24, 20, 24, 8);
  title_->setFont(currentTheme().text.titleLarge.font());
  column->addWidget(title_);

  scroll_ = new WholeBodyScroll(this);
  scroll_->setObjectName(QStringLiteral("schedule-body"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  column->addWidget(scroll_, 1);

  divider_ = new QFrame(this);
  divider_->setFixedHeight(1);
  column->addWidget(divider_);

  auto* actions = new QWidget(this);
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(24, 12, 24, 16);
  actionRow->setSpacing(8);
  actionRow->addStretch(1);
  if (model_.setup().initial) {
    auto* remove = new QPushButton(QStringLiteral("Remove schedule"), actions);
    remove->setObjectName(QStringLiteral("schedule-remove"));
    remove->setProperty("tlRole", QStringLiteral("text"));
    remove_ = remove;
    actionRow->addWidget(remove);
    connect(remove, &QPushButton::clicked, this, [this] {
      choice_ = {};
      choice_.kind = ScheduleChoice::Kind::cleared;
      accept();
    });
  }
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), actions);
  cancel->setObjectName(QStringLiteral("schedule-cancel"));
  cancel->setProperty("tlRole", QStringLiteral("text"));
  cancel_ = cancel;
  confirm_ = new PrimaryAction(QStringLiteral("Schedule"), TlIcon::schedule, false, actions);
  confirm_->setObjectName(QStringLiteral("schedule-confirm"));
  actionRow->addWidget(cancel);
  actionRow->addWidget(confirm_);
  column->addWidget(actions);
  if (model_.setup().notificationHint)
    if (QWidget* hint = model_.setup().notificationHint(this)) {
      hint->setContentsMargins(24, 0, 24, 12);
      column->addWidget(hint);
    }
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QAbstractButton::clicked, this, [this] {
    if (const auto answer = model_.confirm()) {
      choice_ = *answer;
      accept();
      return;
    }
    rebuild();
  });
  // Every colour below and in the body follows a theme change in place: the sheet is not built
  // again, so the keyboard focus, the scroll position and the sheet's size stay as they are.
  setThemedStyleSheet(this, [](const TlColors& tl) {
    return QStringLiteral("QWidget#schedule-sheet { background: %1; }").arg(hexColor(tl.surface));
  });
  setTextTone(title_, TextTone::text);
  divider_->setProperty("tlRole", QStringLiteral("divider"));
  if (remove_) remove_->setProperty("tlTone", QStringLiteral("danger"));
  setTextTone(cancel_, TextTone::muted);
  rebuild();
}

ScheduleSheet::~ScheduleSheet() {
  // The body goes while the sheet is whole: its time field, losing the focus, asks the sheet for
  // a rebuild.
  delete scroll_->takeWidget();
  body_ = nullptr;
}

void ScheduleSheet::setNow(const QDateTime& now) {
  model_.setClock([now] { return now; });
  rebuild();
}

void ScheduleSheet::rebuildSoon() {
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    rebuildQueued_ = false;
    rebuild();
  });
}

void ScheduleSheet::rebuild() {
  const int scrolled = scroll_->verticalScrollBar()->value();
  // The control that had the focus has it again once built anew (after a picker window, a day
  // moved with the arrows): the keys go on from it, not from the top of the sheet.
  const FocusAcrossRebuild keepPlace(this, scroll_);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 0, 24, 0);
  column->setSpacing(0);
  if (model_.perNetworkAllowed()) {
    auto* row = new TlSwitchField(
        QStringLiteral("Different time per network"),
        model_.eachTarget() ? QStringLiteral("Each network goes out at its own time. A synced "
                                             "device with TOLVARA 1.2 would post to every network "
                                             "at the earliest time.")
                            : QStringLiteral("Same time for all networks."),
        model_.eachTarget(), body);
    row->setObjectName(QStringLiteral("schedule-each-target"));
    row->subtitleWidget()->setObjectName(QStringLiteral("schedule-each-target-subtitle"));
    connect(row, &TlSwitchField::changed, this, [this](bool on) {
      model_.setEachTarget(on);
      rebuildSoon();
    });
    column->addWidget(row);
    column->addSpacing(8);
  }
  if (model_.randomMode())
    column->addWidget(buildRandom());
  else if (model_.perNetwork())
    column->addWidget(buildPerNetwork());
  else
    column->addWidget(buildQuickAndCalendar());
  if (model_.setup().notes && model_.setup().postAtTheseTimes) {
    std::optional<std::map<std::string, QDateTime>> each;
    if (model_.perNetwork()) {
      each.emplace();
      for (const auto& row : model_.setup().rows)
        (*each)[row.accountId] = model_.timeOf(row.accountId);
    }
    if (const auto post = model_.setup().postAtTheseTimes(model_.when(), each))
      if (auto* notes = model_.setup().notes(body, *post)) {
        notes->setObjectName(QStringLiteral("schedule-notes"));
        column->addWidget(notes);
      }
  }
  column->addStretch(1);
  delete scroll_->takeWidget();
  scroll_->setWidget(body);
  body_ = body;
  scroll_->verticalScrollBar()->setValue(scrolled);
  refreshActions();
  if (auto* sheet = dynamic_cast<SheetDialog*>(parentWidget())) sheet->fit();
}

void ScheduleSheet::refreshActions() {
  confirm_->setEnabled(model_.canConfirm());
  confirm_->setText(model_.primaryLabel(compact_));
  confirm_->updateGeometry();
}

QWidget* ScheduleSheet::buildPerNetwork() {
  const TlColors& tl = currentTheme().tl;
  const TimeFormatting words(model_.setup().exactTimes, model_.setup().use24Hour,
                             model_.env().qtZone);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  for (const auto& row : model_.setup().rows) {
    auto* line = new QWidget(box);
    line->setObjectName(QStringLiteral("schedule-row-") + QString::fromStdString(row.accountId));
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    if (row.account) h->addWidget(new AccountAvatar(*row.account, 28, false, line));
    h->addSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(sheetText(row.network, QStringLiteral("schedule-row-network"), tl.text, line));
    names->addWidget(sheetText(row.who, QStringLiteral("schedule-row-who"), tl.textMuted, line));
    h->addLayout(names, 1);
    h->addSpacing(8);
    const QDateTime at = model_.timeOf(row.accountId);
    QString label =
        words.exact()
            ? words.exactTime(at)
            : dayLabel(at, true, {model_.setup().use24Hour, model_.now(), model_.env().qtZone});
    if (model_.repeatOf(at))
      label += QStringLiteral(" (") + model_.zoneAbbreviation(at) + QStringLiteral(")");
    auto* button =
        sheetOutlined(label, TlIcon::schedule,
                      QStringLiteral("schedule-time-") + QString::fromStdString(row.accountId),
                      line, at <= model_.now());
    const std::string id = row.accountId;
    const bool open = opened_ == id;
    button->setCheckable(true);
    button->setChecked(open);
    button->setAccessibleDescription(QStringLiteral("Day and time for ") + row.network);
    // The row's day and time open under it, in the sheet, as the sheet's own do; a second press
    // folds them away.
    connect(button, &QPushButton::clicked, this, [this, id] {
      opened_ = opened_ == id ? std::nullopt : std::optional<std::string>(id);
      rebuildSoon();
    });
    h->addWidget(button);
    column->addWidget(line);
    if (open) {
      auto* editor = new QWidget(box);
      editor->setObjectName(QStringLiteral("schedule-row-time-") +
                            QString::fromStdString(row.accountId));
      auto* editorColumn = new QVBoxLayout(editor);
      editorColumn->setContentsMargins(40, 4, 0, 8);
      editorColumn->setSpacing(0);
      const QDateTime start = model_.inZone(at);
      const QDate today = model_.inZone(model_.now()).date();
      addDayAndTime(
          editorColumn, editor,
          {.day = start.date(),
           .time = start.time(),
           .first = std::min(start.date(), today),
           .last = std::max(start.date(), today.addDays(365)),
           .key = QString::fromStdString(row.accountId),
           .network = row.network},
          [this, id](QDate day) {
            model_.setTargetTime(id, day, model_.inZone(model_.timeOf(id)).time());
          },
          [this, id](QTime time) {
            model_.setTargetTime(id, model_.inZone(model_.timeOf(id)).date(), time);
          },
          [this, id] { return model_.inZone(model_.timeOf(id)).time(); });
      column->addWidget(editor);
    }
  }
  if (!model_.setup().rows.empty()) {
    const QDateTime first = model_.timeOf(model_.setup().rows.front().accountId);
    column->addWidget(sheetText(QStringLiteral("Time zone: ") + model_.zoneAbbreviation(first),
                                QStringLiteral("schedule-zone"), tl.textMuted, box));
  }
  if (model_.refused())
    column->addWidget(sheetText(QStringLiteral("A time is too close now. Pick a later one."),
                                QStringLiteral("schedule-refused"), tl.danger, box));
  column->addSpacing(8);
  return box;
}

QWidget* ScheduleSheet::buildQuickAndCalendar() {
  const TlColors& tl = currentTheme().tl;
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The sheet is at most 640 wide as a dialog, the window's width as a bottom sheet.
  const int available = (compact_ && parentWidget() ? parentWidget()->window()->width() : 640) - 48;
  const int columns = available > 480 ? 4 : 2;
  auto* picks = new QGridLayout;
  picks->setSpacing(8);
  int index = 0;
  const auto place = [&](QWidget* card) {
    picks->addWidget(card, index / columns, index % columns);
    ++index;
  };
  const auto card = [&](const QString& label, const QString& when, const QString& name) {
    auto* tile = new TlCard(box);
    tile->setTappable(true);
    tile->setObjectName(name);
    auto* cardColumn = new QVBoxLayout(tile);
    cardColumn->setContentsMargins(12, 12, 12, 12);
    cardColumn->setSpacing(2);
    cardColumn->addWidget(sheetHeading(label, tile));
    cardColumn->addWidget(sheetText(when, name + QStringLiteral("-when"), tl.textMuted, tile));
    place(tile);
    return tile;
  };
  const auto quick = scheduleQuickPicks(model_.now(), model_.env().qtZone);
  for (std::size_t i = 0; i < quick.size(); ++i) {
    const QDateTime local = model_.inZone(quick[i].moment);
    QString when = model_.clock(local);
    if (quick[i].label == QStringLiteral("This evening"))
      when = QStringLiteral("Today, ") + when;
    else if (quick[i].label == QStringLiteral("Tomorrow morning"))
      when = sheetEnglish().toString(local.date(), QStringLiteral("ddd")) + QStringLiteral(", ") +
             when;
    else if (quick[i].label == QStringLiteral("Next Monday"))
      when = sheetEnglish().toString(local.date(), QStringLiteral("MMM d")) + QStringLiteral(", ") +
             when;
    auto* tile = card(quick[i].label, when, QStringLiteral("schedule-pick-") + QString::number(i));
    const QDateTime moment = quick[i].moment;
    connect(tile, &TlCard::tapped, this, [this, moment] {
      model_.setMoment(moment);
      rebuildSoon();
    });
  }
  auto* random = card(QStringLiteral("Pick a random time"), QStringLiteral("Any minute in a range"),
                      QStringLiteral("schedule-random"));
  connect(random, &TlCard::tapped, this, [this] {
    model_.enterRandom();
    scroll_->verticalScrollBar()->setValue(0);
    rebuildSoon();
  });
  column->addLayout(picks);
  column->addSpacing(16);

  const QDate today = model_.inZone(model_.now()).date();
  const QDate day = model_.pickedDay();
  addDayAndTime(
      column, box,
      {.day = day,
       .time = model_.inZone(model_.picked()).time(),
       // Days already gone cannot be chosen (a day picked earlier stays visible as it was).
       .first = std::min(day, today),
       .last = std::max(day, today.addDays(365)),
       .key = {},
       .network = {}},
      [this](QDate picked) { model_.setDay(picked); },
      [this](QTime typed) { model_.setTime(typed); },
      [this] { return model_.inZone(model_.picked()).time(); });
  if (model_.inGap()) {
    column->addWidget(sheetText(model_.gapNote(), QStringLiteral("schedule-gap"), tl.warning, box));
    column->addSpacing(4);
  }
  column->addWidget(sheetText(model_.zoneWords(model_.picked()), QStringLiteral("schedule-zone"),
                              tl.textMuted, box));
  if (model_.refused()) {
    column->addWidget(sheetText(QStringLiteral("That time is too close now. Pick a later one."),
                                QStringLiteral("schedule-refused"), tl.danger, box));
    column->addSpacing(4);
  }
  column->addSpacing(16);
  return box;
}

void ScheduleSheet::addDayAndTime(QVBoxLayout* column, QWidget* box, const DayAndTime& shown,
                                  std::function<void(QDate)> setDay,
                                  std::function<void(QTime)> setTime,
                                  std::function<QTime()> timeNow) {
  // One network's day and time are keyed and named after it; the sheet's own are not.
  const QString suffix = shown.key.isEmpty() ? QString() : QStringLiteral("-") + shown.key;
  const QString whose =
      shown.network.isEmpty() ? QString() : QStringLiteral(" for ") + shown.network;
  auto* well = new TlWell(false, box);
  auto* wellColumn = new QVBoxLayout(well);
  wellColumn->setContentsMargins(8, 8, 8, 8);
  auto* calendar = new WholeWeeksCalendar(well);
  calendar->setObjectName(QStringLiteral("schedule-calendar") + suffix);
  calendar->setAccessibleName(QStringLiteral("Day") + whose);
  // The month's grid takes the keys; its focus shows as the accent ring round the days.
  calendar->setStyleSheet(
      QStringLiteral("QTableView#qt_calendar_calendarview { border: 2px solid transparent;"
                     " border-radius: 8px; }"
                     " QTableView#qt_calendar_calendarview:focus { border-color: %1; }")
          .arg(hexColor(currentTheme().tl.accent)));
  calendar->setGridVisible(false);
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar->setMinimumDate(shown.first);
  calendar->setMaximumDate(shown.last);
  calendar->setSelectedDate(shown.day);
  auto* wheel = new WheelToScroll(scroll_, calendar);
  for (QWidget* part : calendar->findChildren<QWidget*>()) part->installEventFilter(wheel);
  wellColumn->addWidget(calendar);
  column->addWidget(well);
  connect(calendar, &QCalendarWidget::selectionChanged, this,
          [this, calendar, setDay = std::move(setDay)] {
            setDay(calendar->selectedDate());
            rebuildSoon();
          });
  column->addSpacing(12);

  auto* timeRow = new QHBoxLayout;
  auto* timeIcon = sheetIcon(TlIcon::schedule, &TlColors::textMuted, box);
  auto* timeLabel = new QLabel(QStringLiteral("Time"), box);
  setTextTone(timeLabel, TextTone::text);
  // The time is typed or stepped here, in the sheet: no window of its own opens over it.
  auto* time = new ClockTimeField(shown.time, model_.setup().use24Hour, box);
  time->setObjectName(shown.key.isEmpty() ? QStringLiteral("schedule-time")
                                          : QStringLiteral("schedule-time-field") + suffix);
  time->setAccessibleName(QStringLiteral("Time") + whose);
  time->setButtonSymbols(QAbstractSpinBox::NoButtons);
  time->setAlignment(Qt::AlignCenter);
  time->setFont(monoFont(15, 600));
  setThemedStyleSheet(time, [](const TlColors& tl) {
    return QStringLiteral(
               "QAbstractSpinBox { background: transparent; color: %1;"
               " border: 1px solid %2; border-radius: 8px; padding: 5px 12px; }"
               " QAbstractSpinBox:focus { border: 2px solid %3; padding: 4px 11px; }")
        .arg(hexColor(tl.text), hexColor(tl.borderStrong), hexColor(tl.accent));
  });
  time->setMinimumWidth(time->fontMetrics().horizontalAdvance(QStringLiteral("00:00 PM")) + 40);
  time->installEventFilter(new WheelToScroll(scroll_, time));
  time->installEventFilter(new TimeTaken(time, [this] { rebuildSoon(); }));
  timeLabel->setBuddy(time);
  timeRow->addWidget(timeIcon);
  timeRow->addSpacing(8);
  timeRow->addWidget(timeLabel);
  timeRow->addStretch(1);
  timeRow->addWidget(time);
  column->addLayout(timeRow);
  column->addSpacing(4);
  // Each time read from the field is the sheet's at once (the primary button says it); the
  // notes below follow once the time is taken: Return, or the focus leaving the field.
  connect(time, &ClockTimeField::timeChanged, this, [this, setTime = std::move(setTime)](QTime t) {
    setTime(t);
    refreshActions();
  });
  connect(time, &QAbstractSpinBox::editingFinished, this,
          [this, timeNow = std::move(timeNow), was = shown.time] {
            // Not when a rebuild parks the focus on the sheet itself (the new field takes it
            // back), nor when the focus only passes through: a Tab past an unchanged time must
            // not rebuild the sheet under the keyboard.
            if (QApplication::focusWidget() == this) return;
            if (timeNow() != was) rebuildSoon();
          });
}

QWidget* ScheduleSheet::buildRandom() {
  const TlColors& tl = currentTheme().tl;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("schedule-random-panel"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  auto* icon = sheetIcon(TlIcon::calendar, &TlColors::accent, box);
  auto* title = sheetHeading(QStringLiteral("Pick a random time"), box);
  auto* back = makeTextButton(QStringLiteral("Choose a date"), std::nullopt, box);
  back->setObjectName(QStringLiteral("schedule-choose-date"));
  header->addWidget(icon);
  header->addSpacing(8);
  header->addWidget(title, 1);
  header->addWidget(back);
  column->addLayout(header);
  column->addSpacing(8);
  connect(back, &QPushButton::clicked, this, [this] {
    model_.leaveRandom();
    scroll_->verticalScrollBar()->setValue(0);
    rebuildSoon();
  });

  auto* chips = new QWidget(box);
  auto* flow = new FlowLayout(chips, 8, 4);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const auto preset : {RandomSchedulePreset::next24Hours, RandomSchedulePreset::next7Days,
                            RandomSchedulePreset::next30Days, RandomSchedulePreset::next90Days,
                            RandomSchedulePreset::next365Days, RandomSchedulePreset::custom}) {
    auto* chip =
        new OptionPill(presetLabel(preset), model_.preset() == preset, std::nullopt, {}, chips);
    chip->setObjectName(
        QStringLiteral("schedule-preset-") +
        QString::fromLatin1(enumName(preset).data(), static_cast<int>(enumName(preset).size())));
    flow->addWidget(chip);
    connect(chip, &QAbstractButton::clicked, this, [this, preset] { choosePreset(preset); });
  }
  column->addWidget(chips);
  column->addSpacing(12);
  if (model_.range())
    column->addWidget(sheetText(model_.rangeWords(*model_.range()),
                                QStringLiteral("schedule-range"), tl.textMuted, box));
  else
    column->addWidget(sheetText(QStringLiteral("No time fits this range. Choose another one."),
                                QStringLiteral("schedule-range"), tl.danger, box));
  column->addSpacing(12);
  if (model_.drawnMoment()) {
    if (model_.perNetwork()) {
      for (const auto& row : model_.setup().rows) {
        if (model_.setup().doneIds.count(row.accountId)) continue;
        auto* line = new QWidget(box);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 8);
        h->setSpacing(0);
        if (row.account) h->addWidget(new AccountAvatar(*row.account, 28, false, line));
        h->addSpacing(12);
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        names->addWidget(sheetText(row.network, QString(), tl.text, line));
        const QDateTime at = model_.timeOf(row.accountId);
        QString words = model_.moment(at);
        if (model_.repeatOf(at))
          words += QStringLiteral(" (") + model_.zoneAbbreviation(at) + QStringLiteral(")");
        names->addWidget(
            sheetText(words, QStringLiteral("random-time-") + QString::fromStdString(row.accountId),
                      tl.textMuted, line));
        h->addLayout(names, 1);
        auto* again = new ToolButton(TlIcon::calendar,
                                     QStringLiteral("Another time for ") + row.network, 34, line);
        again->setObjectName(QStringLiteral("random-again-") +
                             QString::fromStdString(row.accountId));
        again->setEnabled(model_.range().has_value());
        const std::string id = row.accountId;
        connect(again, &QAbstractButton::clicked, this, [this, id] {
          model_.drawAgainFor(id);
          rebuildSoon();
        });
        h->addWidget(again);
        column->addWidget(line);
      }
    } else {
      auto* well = new TlWell(false, box);
      auto* inner = new QVBoxLayout(well);
      inner->setContentsMargins(16, 16, 16, 16);
      inner->setSpacing(4);
      auto* big = sheetText(model_.moment(*model_.drawnMoment()), QStringLiteral("random-time"),
                            tl.text, well);
      big->setFont(currentTheme().text.titleLarge.font());
      inner->addWidget(big);
      inner->addWidget(sheetText(model_.zoneWords(*model_.drawnMoment()),
                                 QStringLiteral("random-zone"), tl.textMuted, well));
      column->addWidget(well);
    }
  }
  column->addSpacing(8);
  auto* another = sheetOutlined(QStringLiteral("Try another"), TlIcon::calendar,
                                QStringLiteral("schedule-try-another"), box);
  connect(another, &QPushButton::clicked, this, [this] {
    model_.drawAgain();
    rebuildSoon();
  });
  column->addWidget(another, 0, Qt::AlignLeft);
  if (model_.refused()) {
    column->addSpacing(8);
    column->addWidget(sheetText(QStringLiteral("That time is too close now. Try another."),
                                QStringLiteral("schedule-refused"), tl.danger, box));
  }
  column->addSpacing(16);
  return box;
}

void ScheduleSheet::choosePreset(RandomSchedulePreset preset) {
  std::optional<std::pair<QDate, QDate>> days;
  if (preset == RandomSchedulePreset::custom) {
    const QDate today = model_.inZone(model_.now()).date();
    const QDate last = model_.inZone(model_.now()).addDays(365).date();
    std::optional<std::pair<QDate, QDate>> initial;
    if (model_.customStart() && model_.customEnd() && *model_.customStart() >= today &&
        *model_.customEnd() <= last)
      initial = std::pair{*model_.customStart(), *model_.customEnd()};
    QPointer<ScheduleSheet> self(this);
    days = pickers_.dateRange(this, today, last, initial);
    // A cancelled picker keeps the preset as it was.
    if (!self || !days) {
      if (self) rebuildSoon();
      return;
    }
  }
  model_.choosePreset(preset, days);
  rebuildSoon();
}

ScheduleChoice showScheduleSheet(QWidget* parent, ScheduleSheetSetup setup,
                                 ScheduleSheetEnvironment env) {
  const bool compact = sheetIsCompact(parent);
  SheetDialog frame(parent, compact);
  frame.setObjectName(QStringLiteral("schedule-sheet-frame"));
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* sheet = new ScheduleSheet(std::move(setup), std::move(env), {}, compact, &frame);
  sheet->setWindowFlags(Qt::Widget);
  layout->addWidget(sheet);
  sheet->show();
  // As wide as the quick picks' four columns are laid out for: the body scrolls, so its own size
  // would make the dialog narrower than what it shows.
  if (!compact) {
    frame.setMaximumSize(640, 820);
    frame.setMinimumWidth(640);
  }
  QObject::connect(sheet, &QDialog::finished, &frame, [&frame](int) { frame.accept(); });
  frame.fit();
  frame.exec();
  return sheet->choice();
}

ScheduleChoice showScheduleSheet(QWidget* parent, std::optional<QDateTime> initial,
                                 bool use24Hour) {
  ScheduleSheetSetup setup;
  setup.initial = std::move(initial);
  setup.use24Hour = use24Hour;
  setup.storedPost = true;
  return showScheduleSheet(parent, std::move(setup));
}

}  // namespace tolvara
