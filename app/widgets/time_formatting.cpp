#include "widgets/time_formatting.h"

#include <QLocale>

namespace tolvara {

namespace {

const QLocale& wordingLocale() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

QDateTime wordingInZone(const QDateTime& moment, const std::optional<QTimeZone>& zone) {
  return zone ? moment.toTimeZone(*zone) : moment.toLocalTime();
}

QDateTime nowOf(const TimeWordingOptions& options) {
  return wordingInZone(options.now.value_or(QDateTime::currentDateTimeUtc()), options.zone);
}

QString clockText(const QDateTime& local, bool use24Hour) {
  return wordingLocale().toString(local.time(), clockFormat(use24Hour));
}

// Whole calendar days from the date of `now` to the date of `t`.
qint64 dayDifference(const QDateTime& t, const QDateTime& now) {
  return now.date().daysTo(t.date());
}

QString datePattern(const QDateTime& t, const QDateTime& now) {
  return t.date().year() == now.date().year()
             ? wordingLocale().toString(t.date(), QStringLiteral("ddd d MMM"))
             : wordingLocale().toString(t.date(), QStringLiteral("d MMM yyyy"));
}

}  // namespace

QString clockFormat(bool use24Hour) {
  return use24Hour ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP");
}

bool systemUses24Hour() {
  const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
  return !format.contains(QLatin1Char('A'), Qt::CaseInsensitive);
}

QDate dayOf(const QDateTime& moment, const std::optional<QTimeZone>& zone) {
  return wordingInZone(moment, zone).date();
}

QDateTime toDateTime(Timestamp moment) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QString relativeTime(const QDateTime& moment, const TimeWordingOptions& options) {
  const QDateTime now = nowOf(options);
  const QDateTime t = wordingInZone(moment, options.zone);
  const qint64 elapsedSeconds = t.secsTo(now);
  if (elapsedSeconds < 0) return inFuture(moment, options);
  if (elapsedSeconds < 60) return QStringLiteral("now");
  if (elapsedSeconds < 3600)
    return QString::number(elapsedSeconds / 60) + QStringLiteral(" min ago");
  if (elapsedSeconds < 24 * 3600 && t.date().day() == now.date().day())
    return QString::number(elapsedSeconds / 3600) + QStringLiteral(" h ago");
  const qint64 d = dayDifference(t, now);
  if (d == -1) return QStringLiteral("Yesterday, ") + clockText(t, options.use24Hour);
  if (d > -7)
    return wordingLocale().toString(t.date(), QStringLiteral("dddd")) + QStringLiteral(", ") +
           clockText(t, options.use24Hour);
  return datePattern(t, now);
}

QString inFuture(const QDateTime& moment, const TimeWordingOptions& options) {
  const QDateTime now = nowOf(options);
  const qint64 minutes = now.secsTo(wordingInZone(moment, options.zone)) / 60;
  if (minutes < 1) return QStringLiteral("any moment");
  if (minutes < 60)
    return QStringLiteral("in ") + QString::number(minutes) + QStringLiteral(" min");
  return dayLabel(moment, true, options);
}

QString dayLabel(const QDateTime& moment, bool withTime, const TimeWordingOptions& options) {
  const QDateTime now = nowOf(options);
  const QDateTime t = wordingInZone(moment, options.zone);
  const QString suffix =
      withTime ? QStringLiteral(", ") + clockText(t, options.use24Hour) : QString();
  const qint64 d = dayDifference(t, now);
  if (d == 0) return QStringLiteral("Today") + suffix;
  if (d == 1) return QStringLiteral("Tomorrow") + suffix;
  if (d == -1) return QStringLiteral("Yesterday") + suffix;
  if (d > 1 && d < 7) return wordingLocale().toString(t.date(), QStringLiteral("dddd")) + suffix;
  return datePattern(t, now) + suffix;
}

TimeFormatting TimeFormatting::from(const AppSettings& settings) {
  bool use24 = false;
  switch (settings.clockFormat) {
    case ClockFormat::system:
      use24 = systemUses24Hour();
      break;
    case ClockFormat::twelveHour:
      use24 = false;
      break;
    case ClockFormat::twentyFourHour:
      use24 = true;
      break;
  }
  return TimeFormatting(settings.timestampDisplay == TimestampDisplay::exact, use24);
}

QDateTime TimeFormatting::local(const QDateTime& moment) const {
  return wordingInZone(moment, zone_);
}

QString TimeFormatting::clock(const QDateTime& moment) const {
  return clockText(local(moment), use24Hour_);
}

QString TimeFormatting::date(const QDateTime& moment) const {
  return wordingLocale().toString(local(moment).date(), QStringLiteral("dddd, d MMMM yyyy"));
}

QString TimeFormatting::exactTime(const QDateTime& moment) const {
  return date(moment) + QStringLiteral(", ") + clock(moment);
}

QString TimeFormatting::moment(const QDateTime& moment, std::optional<QDateTime> now) const {
  if (exact_) return exactTime(moment);
  return relativeTime(moment, {use24Hour_, now, zone_});
}

QString TimeFormatting::scheduled(const QDateTime& moment, std::optional<QDateTime> now) const {
  if (exact_) return exactTime(moment);
  return dayLabel(moment, true, {use24Hour_, now, zone_});
}

}  // namespace tolvara
