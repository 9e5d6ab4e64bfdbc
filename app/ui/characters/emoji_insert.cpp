#include "ui/characters/emoji_insert.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace tolvara {

namespace {

QTextCursor cursorOf(const QWidget* field) {
  if (const auto* edit = qobject_cast<const QTextEdit*>(field)) return edit->textCursor();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(field)) return plain->textCursor();
  return {};
}

QString documentText(const QWidget* field) {
  if (const auto* edit = qobject_cast<const QTextEdit*>(field)) return edit->toPlainText();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(field)) return plain->toPlainText();
  return {};
}

}  // namespace

TextFieldValue valueWithInserted(const TextFieldValue& value, const QString& text) {
  const int length = static_cast<int>(value.text.size());
  int start = length;
  int end = length;
  if (value.selectionStart >= 0 && value.selectionEnd >= 0) {
    start = std::clamp(std::min(value.selectionStart, value.selectionEnd), 0, length);
    end = std::clamp(std::max(value.selectionStart, value.selectionEnd), 0, length);
  }
  TextFieldValue out;
  out.text = value.text.left(start) + text + value.text.mid(end);
  out.selectionStart = out.selectionEnd = start + static_cast<int>(text.size());
  return out;
}

TextFieldValue textFieldValue(const QWidget* field, bool hasCursor) {
  TextFieldValue value;
  if (const auto* line = qobject_cast<const QLineEdit*>(field)) {
    value.text = line->text();
    if (line->hasSelectedText()) {
      value.selectionStart = line->selectionStart();
      value.selectionEnd = line->selectionEnd();
    } else {
      value.selectionStart = value.selectionEnd = line->cursorPosition();
    }
  } else if (qobject_cast<const QTextEdit*>(field) || qobject_cast<const QPlainTextEdit*>(field)) {
    value.text = documentText(field);
    const QTextCursor cursor = cursorOf(field);
    value.selectionStart = cursor.selectionStart();
    value.selectionEnd = cursor.selectionEnd();
  }
  if (!hasCursor) value.selectionStart = value.selectionEnd = -1;
  return value;
}

bool insertAtCursor(QWidget* field, const QString& text, bool hasCursor,
                    const std::function<void(const QString&)>& changed) {
  const TextFieldValue before = textFieldValue(field, hasCursor);
  const TextFieldValue after = valueWithInserted(before, text);
  const int start = after.selectionStart - static_cast<int>(text.size());
  const int end = start + static_cast<int>(before.text.size() + text.size() - after.text.size());
  if (auto* line = qobject_cast<QLineEdit*>(field)) {
    if (line->isReadOnly()) return false;
    line->setSelection(start, end - start);
    line->insert(text);  // one undo step, with the field's own validation
    if (changed) changed(line->text());
    return true;
  }
  auto* edit = qobject_cast<QTextEdit*>(field);
  auto* plain = qobject_cast<QPlainTextEdit*>(field);
  if ((!edit && !plain) || (edit && edit->isReadOnly()) || (plain && plain->isReadOnly()))
    return false;
  QTextCursor cursor = cursorOf(field);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  cursor.insertText(text);
  if (edit) edit->setTextCursor(cursor);
  if (plain) plain->setTextCursor(cursor);
  if (changed) changed(documentText(field));
  return true;
}

EmojiTargetField::EmojiTargetField(QWidget* field, bool preferred,
                                   std::function<void(const QString&)> changed)
    : QObject(field), field_(field), preferred_(preferred), changed_(std::move(changed)) {
  setObjectName(QStringLiteral("emoji-target"));
  EmojiTargets::instance().fields_.push_back(this);
}

EmojiTargetField::~EmojiTargetField() {
  std::erase(EmojiTargets::instance().fields_, this);
}

EmojiTargetField* EmojiTargetField::of(const QWidget* field) {
  if (!field) return nullptr;
  for (auto* entry : EmojiTargets::instance().fields())
    if (entry->field_ == field) return entry;
  return nullptr;
}

EmojiTargetField* EmojiTargetField::attach(QWidget* field, bool preferred,
                                           std::function<void(const QString&)> changed) {
  if (!field) return nullptr;
  if (auto* existing = of(field)) {
    existing->preferred_ = existing->preferred_ || preferred;
    if (changed) existing->changed_ = std::move(changed);
    return existing;
  }
  auto* entry = new EmojiTargetField(field, preferred, std::move(changed));
  auto& targets = EmojiTargets::instance();
  if (targets.lastTextField_ == field) targets.focusEntered(field);
  return entry;
}

void EmojiTargetField::refocus() const {
  if (field_) field_->setFocus(Qt::OtherFocusReason);
}

EmojiTargets& EmojiTargets::instance() {
  static auto* targets = new EmojiTargets;
  return *targets;
}

EmojiTargets::EmojiTargets() {
  QObject::connect(qApp, &QApplication::focusChanged, this,
                   [this](QWidget*, QWidget* now) { focusEntered(now); });
}

void EmojiTargets::focusEntered(QWidget* now) {
  if (!now) return;
  for (QWidget* w = now; w; w = w->parentWidget())
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QPlainTextEdit*>(w)) {
      lastTextField_ = w;
      break;
    }
  EmojiTargetField* entered = nullptr;
  for (QWidget* w = now; w && !entered; w = w->parentWidget()) entered = EmojiTargetField::of(w);
  // The post's own text fields (main text and thread parts) take part without being named; they
  // are known by their class's name, since the composer they belong to lies above this panel.
  if (!entered)
    for (QWidget* w = now; w && !entered; w = w->parentWidget())
      if (w->inherits("tolvara::PostTextEdit")) entered = EmojiTargetField::attach(w);
  if (!entered) return;
  entered->focusedOnce_ = true;
  std::erase(fields_, entered);
  fields_.insert(fields_.begin(), entered);
}

EmojiTargetField* EmojiTargets::targetFor(const QWidget* button) const {
  if (!button) return nullptr;
  std::vector<EmojiTargetField*> here;
  for (auto* entry : fields_)
    if (entry->field_ && entry->field_->window() == button->window() && entry->field_->isVisible())
      here.push_back(entry);
  if (here.empty()) return nullptr;
  for (auto* entry : here)
    if (entry->focusedOnce_) return entry;
  for (auto* entry : here)
    if (entry->preferred_) return entry;
  return here.front();
}

}  // namespace tolvara
