// Keyboard and mouse input that drives the navigation history: the browser keys, Ctrl+[ and
// Ctrl+], and the mouse's back and forward buttons.
#pragma once

#include <QObject>
#include <QPointer>
#include <utility>

namespace tolvara {

class NavHistory;

class NavKeyboardShortcuts : public QObject {
  Q_OBJECT
 public:
  // Watches the key presses of the whole application while it lives and is enabled.
  explicit NavKeyboardShortcuts(NavHistory* history, QObject* parent = nullptr);
  ~NavKeyboardShortcuts() override;
  void setEnabled(bool enabled) { enabled_ = enabled; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<NavHistory> history_;
  bool enabled_ = true;
};

class NavMouseButtons : public QObject {
  Q_OBJECT
 public:
  explicit NavMouseButtons(NavHistory* history, QObject* parent = nullptr);
  ~NavMouseButtons() override;
  void setEnabled(bool enabled) { enabled_ = enabled; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<NavHistory> history_;
  bool enabled_ = true;
  std::pair<quint64, int> lastPress_{0, 0};
};

// True when the widget with the focus edits text (it keeps Ctrl+[ and Ctrl+] for itself).
bool focusIsInEditableText();

}  // namespace tolvara
