// Picking the publish time: shortcuts, a date plus time of day, separate times per network, or
// a random minute within a window. Anything under a minute from now is rejected. Logic sits in
// ScheduleSheetModel (widget-free); ScheduleSheet is its view.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QTimeZone>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/post.h"
#include "schedule/local_zone.h"
#include "schedule/random_schedule.h"

class QCalendarWidget;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvara {

class PrimaryAction;

QDateTime roundUpToQuarter(const QDateTime& t);
struct QuickPick {
  QString label;
  QDateTime moment;
};
// "In 1 hour", "This evening", "Tomorrow morning", "Next Monday", those more than 5 min ahead.
std::vector<QuickPick> scheduleQuickPicks(const QDateTime& now,
                                          const std::optional<QTimeZone>& zone = std::nullopt);
bool scheduleTimeAccepted(const QDateTime& moment, const QDateTime& now);

// The outside facts the sheet depends on, replaced as a whole in tests.
struct ScheduleSheetEnvironment {
  std::function<QDateTime()> clock;
  UniformDraw random;
  LocalZone zone;
  std::optional<QTimeZone> qtZone;  // the same zone for Qt's dates; none: the system's
  // The system's clock, secure random source and zone.
  static ScheduleSheetEnvironment system();
  // A fixed zone by name (tests).
  static ScheduleSheetEnvironment named(const char* zoneName, std::function<QDateTime()> clock,
                                        UniformDraw random);
};

// One network the sheet talks about.
struct ScheduleRow {
  std::string accountId;
  QString network;
  QString who;  // handle, else display name
  std::optional<ConnectedAccount> account;
};

// What the sheet is opened with.
struct ScheduleSheetSetup {
  std::optional<QDateTime> initial;
  std::vector<ScheduleRow> rows;
  std::set<std::string> doneIds;  // targets of the edited post that already went out or skipped
  bool storedPost = false;        // scheduling a stored post from the queue: a moment only
  bool eachTarget = false;        // the composer's targets carry their own times
  std::map<std::string, QDateTime> targetTimes;
  bool use24Hour = false;
  bool exactTimes = false;
  // The post as it would go out at these times, for the schedule notes; none: no notes.
  std::function<std::optional<Post>(const QDateTime& when,
                                    const std::optional<std::map<std::string, QDateTime>>& each)>
      postAtTheseTimes;
  // The rows of schedule notes for that post; none: no notes.
  std::function<QWidget*(QWidget* parent, const Post& post)> notes;
  // The one-time line offering notifications about this publish; none: no line.
  std::function<QWidget*(QWidget* parent)> notificationHint;
};

struct ScheduleChoice {
  enum class Kind { cancelled, cleared, moment } kind = Kind::cancelled;
  QDateTime moment;
  // Composer only: the per-network times to store (set) or to clear (reset); untouched when
  // the sheet schedules a stored post.
  bool touchesTargets = false;
  std::optional<std::map<std::string, QDateTime>> targetTimes;
};

class ScheduleSheetModel {
 public:
  ScheduleSheetModel(ScheduleSheetEnvironment env, ScheduleSheetSetup setup);

  const ScheduleSheetSetup& setup() const { return setup_; }
  const ScheduleSheetEnvironment& env() const { return env_; }
  QDateTime now() const { return env_.clock(); }
  void setClock(std::function<QDateTime()> clock) { env_.clock = std::move(clock); }

  QDate pickedDay() const { return pickedDay_; }
  QTime pickedTime() const { return pickedTime_; }
  bool eachTarget() const { return eachTarget_; }
  bool randomMode() const { return randomMode_; }
  bool refused() const { return refused_; }
  RandomSchedulePreset preset() const { return preset_; }
  const std::optional<RandomScheduleRange>& range() const { return range_; }
  const std::optional<QDateTime>& drawnMoment() const { return drawnMoment_; }
  const std::map<std::string, QDateTime>& drawnTimes() const { return drawnTimes_; }
  const std::optional<QDate>& customStart() const { return customStart_; }
  const std::optional<QDate>& customEnd() const { return customEnd_; }

  bool perNetworkAllowed() const;
  bool perNetwork() const { return eachTarget_ && perNetworkAllowed(); }
  QDateTime picked() const;
  QDateTime when() const;
  QDateTime timeOf(const std::string& accountId) const;
  // Local time falls in the DST gap on that date, so it never happens.
  bool inGap() const;
  // Second occurrence of that local time when DST ends and the hour repeats.
  std::optional<QDateTime> repeatOf(const QDateTime& moment) const;
  bool tooClose() const;
  bool canConfirm() const;
  QString primaryLabel(bool compact) const;

  void setMoment(const QDateTime& moment);
  void setDay(const QDate& day);
  void setTime(const QTime& time);
  void setEachTarget(bool on);
  void setTargetTime(const std::string& accountId, const QDate& day, const QTime& time);
  void enterRandom();
  void leaveRandom();
  void drawAgain();
  void drawAgainFor(const std::string& accountId);
  // `days` is the custom range's first and last day (for `custom`); none keeps the earlier ones.
  void choosePreset(RandomSchedulePreset preset,
                    const std::optional<std::pair<QDate, QDate>>& days = std::nullopt);
  // The answer of "Schedule"; none when refused as too close (the refusal is remembered).
  std::optional<ScheduleChoice> confirm();

  // Wording.
  QString moment(const QDateTime& m) const;     // "EEE, MMM d, y" and the clock
  QString zoneWords(const QDateTime& m) const;  // "Time zone: CET", or the repeated-hour note
  QString zoneAbbreviation(const QDateTime& m) const;
  QString rangeWords(const RandomScheduleRange& range) const;
  QString gapNote() const;
  QString clock(const QDateTime& m) const;
  QDateTime inZone(const QDateTime& m) const;
  QDateTime wallClock(const QDate& day, const QTime& time) const;

 private:
  std::optional<RandomScheduleRange> rangeNow() const;
  std::optional<QDateTime> draw(const RandomScheduleRange& range) const;
  bool tooCloseAt(const QDateTime& now) const;

  ScheduleSheetEnvironment env_;
  ScheduleSheetSetup setup_;
  QDate pickedDay_;
  QTime pickedTime_;
  std::optional<QDateTime> explicitMoment_;
  std::map<std::string, QDateTime> targetTimes_;
  bool eachTarget_ = false;
  bool randomMode_ = false;
  RandomSchedulePreset preset_ = RandomSchedulePreset::next7Days;
  std::optional<QDate> customStart_;
  std::optional<QDate> customEnd_;
  std::optional<RandomScheduleRange> range_;
  std::optional<QDateTime> drawnMoment_;
  std::map<std::string, QDateTime> drawnTimes_;
  bool refused_ = false;
};

// The system pickers the sheet asks; tests answer them.
struct ScheduleSheetPickers {
  std::function<std::optional<std::pair<QDate, QDate>>(
      QWidget* parent, QDate first, QDate last, std::optional<std::pair<QDate, QDate>> initial)>
      dateRange;
};

class ScheduleSheet : public QDialog {
  Q_OBJECT
 public:
  ScheduleSheet(ScheduleSheetSetup setup, ScheduleSheetEnvironment env,
                ScheduleSheetPickers pickers = {}, bool compact = false, QWidget* parent = nullptr);
  // The plain form: a moment only, at `now` in the system's zone.
  ScheduleSheet(std::optional<QDateTime> initial, QDateTime now, bool use24Hour,
                QWidget* parent = nullptr);
  ~ScheduleSheet() override;
  QDateTime picked() const { return model_.picked(); }
  bool tooClose() const { return model_.tooClose(); }
  ScheduleChoice choice() const { return choice_; }
  void setNow(const QDateTime& now);
  PrimaryAction* confirmButton() const { return confirm_; }
  ScheduleSheetModel& model() { return model_; }

 private:
  void rebuild();
  void rebuildSoon();
  QWidget* buildPerNetwork();
  QWidget* buildQuickAndCalendar();
  QWidget* buildRandom();
  // What a day and time editor shows: the day, its bounds, the time, and for one network's time
  // its account id (which keys the controls) and the network's name (which names them).
  struct DayAndTime {
    QDate day;
    QTime time;
    QDate first;
    QDate last;
    QString key;
    QString network;
  };
  // The calendar in its well and the time row under it, into `column`: a day picked or a time
  // typed goes to `setDay` / `setTime`; `timeNow` reads the time in force back.
  void addDayAndTime(QVBoxLayout* column, QWidget* box, const DayAndTime& shown,
                     std::function<void(QDate)> setDay, std::function<void(QTime)> setTime,
                     std::function<QTime()> timeNow);
  void choosePreset(RandomSchedulePreset preset);
  void refreshActions();

  ScheduleSheetModel model_;
  ScheduleSheetPickers pickers_;
  bool compact_;
  ScheduleChoice choice_;
  QScrollArea* scroll_;
  QWidget* body_ = nullptr;
  PrimaryAction* confirm_;
  QLabel* title_;
  QWidget* divider_;
  QWidget* remove_ = nullptr;
  QWidget* cancel_;
  bool rebuildQueued_ = false;
  // The network whose day and time are open under its row.
  std::optional<std::string> opened_;
};

// Shows the sheet (a bottom sheet on compact windows); the caller applies the answer.
ScheduleChoice showScheduleSheet(QWidget* parent, ScheduleSheetSetup setup,
                                 ScheduleSheetEnvironment env = ScheduleSheetEnvironment::system());
ScheduleChoice showScheduleSheet(QWidget* parent, std::optional<QDateTime> initial, bool use24Hour);

}  // namespace tolvara
