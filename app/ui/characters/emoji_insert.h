// Where the character panel puts what is picked: the text fields that take part (each wrapped
// by an EmojiTargetField, kept in one process-wide list in most-recently-focused order) and the
// insertion at the cursor of the chosen one.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace tolvara {

// A field's text and selection in UTF-16 units; a negative end means there is no cursor yet.
struct TextFieldValue {
  QString text;
  int selectionStart = -1;
  int selectionEnd = -1;
  bool operator==(const TextFieldValue&) const = default;
};

// The text put in place of the selection (at the end without a cursor), the cursor after it.
[[nodiscard]] TextFieldValue valueWithInserted(const TextFieldValue& value, const QString& text);

// A field's value: QLineEdit, QTextEdit and QPlainTextEdit; `hasCursor` false reads as no cursor.
[[nodiscard]] TextFieldValue textFieldValue(const QWidget* field, bool hasCursor = true);

// Inserts into a QLineEdit, QTextEdit or QPlainTextEdit as one edit (one undo step), then calls
// `changed` with the new text. False when the widget is no text field or is read-only.
bool insertAtCursor(QWidget* field, const QString& text, bool hasCursor = true,
                    const std::function<void(const QString&)>& changed = {});

// Makes one text field a target of the character panel for as long as it lives.
class EmojiTargetField : public QObject {
  Q_OBJECT
 public:
  // Registers `field` (once; a second call only updates `preferred`) and answers its entry.
  static EmojiTargetField* attach(QWidget* field, bool preferred = false,
                                  std::function<void(const QString&)> changed = {});
  static EmojiTargetField* of(const QWidget* field);

  ~EmojiTargetField() override;
  QWidget* field() const { return field_; }
  bool preferred() const { return preferred_; }
  bool focusedOnce() const { return focusedOnce_; }
  const std::function<void(const QString&)>& changed() const { return changed_; }
  // Gives the field the focus back.
  void refocus() const;

 private:
  friend class EmojiTargets;
  EmojiTargetField(QWidget* field, bool preferred, std::function<void(const QString&)> changed);
  QPointer<QWidget> field_;
  bool preferred_ = false;
  bool focusedOnce_ = false;
  std::function<void(const QString&)> changed_;
};

// The list of mounted targets: most recently focused first, then never-focused ones in the order
// they registered. Focus entering a registered field, or any composer text field (they join on
// their first focus), moves it to the front.
class EmojiTargets : public QObject {
  Q_OBJECT
 public:
  static EmojiTargets& instance();
  const std::vector<EmojiTargetField*>& fields() const { return fields_; }
  // The target for a button: among the visible fields of the button's window, the most recently
  // focused, else the preferred, else the first; none without any.
  EmojiTargetField* targetFor(const QWidget* button) const;
  // Focus entered `now` (the registry hears this itself once it exists).
  void focusEntered(QWidget* now);

 private:
  friend class EmojiTargetField;
  EmojiTargets();
  std::vector<EmojiTargetField*> fields_;
  // The text field focus last entered, registered or not: one that registers later (when the
  // panel is opened for it) counts as focused from then.
  QPointer<QWidget> lastTextField_;
};

}  // namespace tolvara
