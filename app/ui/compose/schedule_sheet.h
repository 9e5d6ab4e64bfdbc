// Where the user says when a post goes out: quick picks, a calendar and a clock time. A moment
// less than 60 seconds ahead is never accepted.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QTimeZone>
#include <optional>
#include <vector>

class QCalendarWidget;
class QLabel;
class QTimeEdit;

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

struct ScheduleChoice {
  enum class Kind { cancelled, cleared, moment } kind = Kind::cancelled;
  QDateTime moment;
};

class ScheduleSheet : public QDialog {
  Q_OBJECT
 public:
  ScheduleSheet(std::optional<QDateTime> initial, QDateTime now, bool use24Hour,
                QWidget* parent = nullptr);
  QDateTime picked() const;
  bool tooClose() const;
  ScheduleChoice choice() const { return choice_; }
  void setNow(const QDateTime& now);
  PrimaryAction* confirmButton() const { return confirm_; }

 private:
  void setMoment(const QDateTime& moment);
  void refresh();
  QDateTime now_;
  std::optional<QDateTime> explicit_;
  bool use24Hour_;
  bool refused_ = false;
  ScheduleChoice choice_;
  QCalendarWidget* calendar_;
  QTimeEdit* time_;
  QLabel* zone_;
  QLabel* refusedLabel_;
  PrimaryAction* confirm_;
};

// Shows the sheet; the compose screen sets the schedule from the answer.
ScheduleChoice showScheduleSheet(QWidget* parent, std::optional<QDateTime> initial, bool use24Hour);

}  // namespace tolvara
