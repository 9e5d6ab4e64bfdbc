#include "ui/compose/clock_time_field.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

#include "widgets/time_formatting.h"

namespace tolvara {

namespace {

const QLocale& fieldEnglish() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

// Text on its way to a time: digits, one separator and the start of "am"/"pm".
bool couldBecomeTime(const QString& text) {
  static const QRegularExpression partial(
      QStringLiteral(R"(^\s*\d{0,4}\s*([:.]\s*\d{0,2})?\s*([ap]\.?(m\.?)?)?\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  return partial.match(text).hasMatch();
}

}  // namespace

std::optional<QTime> parseTypedTime(const QString& text) {
  static const QRegularExpression form(
      QStringLiteral(R"(^\s*(\d{1,4})\s*(?:[:.]\s*(\d{2}))?\s*(?:([ap])\.?(?:m\.?)?)?\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  const auto match = form.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const QString digits = match.captured(1);
  QString minutes = match.captured(2);
  int hour = 0;
  if (!minutes.isEmpty()) {
    if (digits.size() > 2) return std::nullopt;
    hour = digits.toInt();
  } else if (digits.size() <= 2) {
    hour = digits.toInt();
    minutes = QStringLiteral("0");
  } else {
    // "930" and "1430": the last two digits are the minutes.
    hour = digits.left(digits.size() - 2).toInt();
    minutes = digits.right(2);
  }
  const int minute = minutes.toInt();
  if (minute > 59) return std::nullopt;
  const QString half = match.captured(3).toLower();
  if (!half.isEmpty()) {
    if (hour < 1 || hour > 12) return std::nullopt;
    hour = hour % 12 + (half == QStringLiteral("p") ? 12 : 0);
  } else if (hour > 23) {
    return std::nullopt;
  }
  return QTime(hour, minute);
}

ClockTimeField::ClockTimeField(QTime time, bool use24Hour, QWidget* parent)
    : QAbstractSpinBox(parent), use24Hour_(use24Hour), time_(time) {
  setAccessibleName(QStringLiteral("Time"));
  setWrapping(true);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  showTime();
  connect(lineEdit(), &QLineEdit::textEdited, this, &ClockTimeField::typed);
  // A finished entry is shown in the clock's own form; one that is no time goes back to the last.
  connect(this, &QAbstractSpinBox::editingFinished, this, [this] { showTime(); });
}

QString ClockTimeField::shown(QTime time) const {
  return fieldEnglish().toString(time, clockFormat(use24Hour_));
}

void ClockTimeField::showTime() {
  lineEdit()->setText(shown(time_));
  pristine_ = true;
  if (!valid_) {
    valid_ = true;
    Q_EMIT typedTimeValidChanged(true);
  }
}

void ClockTimeField::setTime(QTime time) {
  const bool changed = time != time_;
  time_ = time;
  showTime();
  if (changed) Q_EMIT timeChanged(time_);
}

bool ClockTimeField::typedTimeValid() const {
  return valid_;
}

void ClockTimeField::typed(const QString& text) {
  pristine_ = false;
  const auto parsed = parseTypedTime(text);
  if (parsed.has_value() != valid_) {
    valid_ = parsed.has_value();
    Q_EMIT typedTimeValidChanged(valid_);
  }
  if (parsed && *parsed != time_) {
    time_ = *parsed;
    Q_EMIT timeChanged(time_);
  }
}

QValidator::State ClockTimeField::validate(QString& input, int&) const {
  if (parseTypedTime(input)) return QValidator::Acceptable;
  return couldBecomeTime(input) ? QValidator::Intermediate : QValidator::Invalid;
}

void ClockTimeField::fixup(QString& input) const {
  input = shown(time_);
}

QAbstractSpinBox::StepEnabled ClockTimeField::stepEnabled() const {
  return StepUpEnabled | StepDownEnabled;
}

void ClockTimeField::stepBy(int steps) {
  const QString text = lineEdit()->text();
  if (const auto parsed = parseTypedTime(text)) time_ = *parsed;
  // The part under the cursor moves: the hour before the separator, else the minutes, and the
  // half of the day on a 12-hour clock's "AM"/"PM".
  const int cursor = lineEdit()->cursorPosition();
  const int separator = text.indexOf(QLatin1Char(':'));
  const int half = text.indexOf(QRegularExpression(QStringLiteral("[AaPp]")));
  int seconds = 3600;
  if (half >= 0 && cursor >= half)
    seconds = 12 * 3600;
  else if (separator >= 0 && cursor > separator)
    seconds = 60;
  time_ = time_.addSecs(seconds * steps);
  const QString now = shown(time_);
  lineEdit()->setText(now);
  pristine_ = true;
  if (!valid_) {
    valid_ = true;
    Q_EMIT typedTimeValidChanged(true);
  }
  // The moved part stays selected, so the next step or digit goes to it.
  const int colon = now.indexOf(QLatin1Char(':'));
  const int space = now.indexOf(QLatin1Char(' '));
  if (seconds == 3600)
    lineEdit()->setSelection(0, colon);
  else if (seconds == 60)
    lineEdit()->setSelection(colon + 1, (space < 0 ? now.size() : space) - colon - 1);
  else
    lineEdit()->setSelection(space + 1, now.size() - space - 1);
  Q_EMIT timeChanged(time_);
}

void ClockTimeField::keyPressEvent(QKeyEvent* event) {
  // A digit typed over the shown time starts a new one: inserted into "11:15 AM" it would make
  // no time at all.
  if (pristine_ && !event->text().isEmpty() && event->text().front().isDigit())
    lineEdit()->selectAll();
  QAbstractSpinBox::keyPressEvent(event);
}

}  // namespace tolvara
