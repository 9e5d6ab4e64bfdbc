#include "widgets/passphrase_input.h"

#include <QLineEdit>

#include "backup/passphrase_field.h"

namespace tolvara {

PassphraseInputFormatter::PassphraseInputFormatter(QLineEdit* field)
    : QObject(field), field_(field), shown_(field->text()), typed_(field->text()) {
  setObjectName(QStringLiteral("passphrase-input-formatter"));
  field->setInputMethodHints(passphraseKeyboardType);
  connect(field, &QLineEdit::textEdited, this, &PassphraseInputFormatter::edited);
  // Text set by the program (a generated code, a cleared field) is taken as typed. The field
  // reports a user's edit before its change, so by then it already shows our regrouped text.
  connect(field, &QLineEdit::textChanged, this, [this] {
    if (applying_ || field_->isModified() || field_->text() == shown_) return;
    shown_ = typed_ = field_->text();
  });
}

QString PassphraseInputFormatter::typedFor(const QLineEdit* field) {
  if (!field) return {};
  if (auto* formatter =
          field->findChild<PassphraseInputFormatter*>(QString(), Qt::FindDirectChildrenOnly))
    return formatter->typed();
  return field->text();
}

void PassphraseInputFormatter::edited(const QString& text) {
  const std::optional<int> caret =
      field_->hasSelectedText() ? std::nullopt : std::optional<int>(field_->cursorPosition());
  const PassphraseFieldEdit edit = editPassphraseField(
      caret, text.toStdU16String(), shown_.toStdU16String(), typed_.toStdU16String());
  typed_ = QString::fromStdU16String(edit.typed);
  shown_ = QString::fromStdU16String(edit.text);
  if (field_->text() != shown_) {
    applying_ = true;
    field_->setText(shown_);
    applying_ = false;
  }
  field_->setCursorPosition(edit.caret);
}

}  // namespace tolvara
