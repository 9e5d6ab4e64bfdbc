// How every moment on screen is worded: relative ("5 min ago", "Tomorrow, 09:00") or exact, with
// the clock the settings ask for. Moments are worded in local time (or a zone given for tests).
#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

#include "state/app_settings.h"
#include "util/timestamp.h"

namespace tolvara {

// "HH:mm" for a 24-hour clock, else "h:mm AP".
QString clockFormat(bool use24Hour);
// Whether the desktop asks for a 24-hour clock (read from the locale's short time format).
bool systemUses24Hour();

struct TimeWordingOptions {
  bool use24Hour = false;
  std::optional<QDateTime> now;   // defaults to the current time
  std::optional<QTimeZone> zone;  // defaults to the system's
};

// Local midnight of a moment's calendar date.
QDate dayOf(const QDateTime& moment, const std::optional<QTimeZone>& zone = std::nullopt);
QString relativeTime(const QDateTime& moment, const TimeWordingOptions& options = {});
QString inFuture(const QDateTime& moment, const TimeWordingOptions& options = {});
QString dayLabel(const QDateTime& moment, bool withTime = false,
                 const TimeWordingOptions& options = {});

QDateTime toDateTime(Timestamp moment);

class TimeFormatting {
 public:
  TimeFormatting(bool exact, bool use24Hour, std::optional<QTimeZone> zone = std::nullopt)
      : exact_(exact), use24Hour_(use24Hour), zone_(std::move(zone)) {}
  static TimeFormatting from(const AppSettings& settings);

  bool exact() const { return exact_; }
  bool use24Hour() const { return use24Hour_; }
  const std::optional<QTimeZone>& zone() const { return zone_; }

  QString clock(const QDateTime& moment) const;
  QString date(const QDateTime& moment) const;
  QString exactTime(const QDateTime& moment) const;
  QString moment(const QDateTime& moment, std::optional<QDateTime> now = std::nullopt) const;
  QString scheduled(const QDateTime& moment, std::optional<QDateTime> now = std::nullopt) const;

 private:
  QDateTime local(const QDateTime& moment) const;
  bool exact_;
  bool use24Hour_;
  std::optional<QTimeZone> zone_;
};

}  // namespace tolvara
