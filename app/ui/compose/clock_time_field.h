// A time of day the user types ("14:30", "2:30 pm", "930") or steps with the arrow keys, the
// wheel or the spin buttons, which move the hour or the minute under the cursor. The first digit
// typed over the shown time replaces it, wherever the cursor stands.
#pragma once

#include <QAbstractSpinBox>
#include <QTime>
#include <optional>

namespace tolvara {

// What a typed text means as a time of day: hours and minutes with ":" or "." between them or
// run together ("930", "1430"), an hour alone, and "am"/"pm" (or "a"/"p") after a 12-hour clock
// reading. None when it is no time.
std::optional<QTime> parseTypedTime(const QString& text);

class ClockTimeField : public QAbstractSpinBox {
  Q_OBJECT
 public:
  ClockTimeField(QTime time, bool use24Hour, QWidget* parent = nullptr);
  QTime time() const { return time_; }
  void setTime(QTime time);
  // Whether the text reads as a time (a half-typed one does not).
  bool typedTimeValid() const;
  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

 Q_SIGNALS:
  void timeChanged(QTime time);
  void typedTimeValidChanged(bool valid);

 protected:
  StepEnabled stepEnabled() const override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString shown(QTime time) const;
  void showTime();
  void typed(const QString& text);

  bool use24Hour_;
  QTime time_;
  bool pristine_ = true;  // the text is the shown time, untouched since
  bool valid_ = true;
};

}  // namespace tolvara
