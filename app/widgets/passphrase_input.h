// Passphrase fields of backup and sync: code-shaped input shows in groups of four while the
// formatter keeps what the user actually typed, so both can be tried when opening.
#pragma once

#include <QObject>
#include <QString>
#include <Qt>

class QLineEdit;

namespace tolvara {

// The plain text keyboard, kept out of input-method learning and auto-capitalisation.
inline constexpr Qt::InputMethodHints passphraseKeyboardType =
    Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;

class PassphraseInputFormatter : public QObject {
  Q_OBJECT
 public:
  // Formats every edit of `field` from now on; owned by the field.
  explicit PassphraseInputFormatter(QLineEdit* field);

  // Raw input, before automatic grouping was applied.
  QString typed() const { return typed_; }
  // The typed text of a field with a formatter; the field's own text otherwise.
  static QString typedFor(const QLineEdit* field);

 private:
  void edited(const QString& text);
  QLineEdit* field_;
  QString shown_;
  QString typed_;
  bool applying_ = false;
};

}  // namespace tolvara
