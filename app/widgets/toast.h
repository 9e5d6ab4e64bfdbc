// Transient messages and yes-or-no questions: one toast at a time per window, 4 seconds, with an
// optional action; and the confirmation dialog.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

#include "theme/icons.h"

class QLabel;
class QPushButton;

namespace tolvara {

// Placed once in a window (the page frame); toasts of widgets inside it show here.
class ToastHost : public QWidget {
  Q_OBJECT
 public:
  explicit ToastHost(QWidget* window);
  static ToastHost* of(QWidget* context);

  void show(const QString& message, std::optional<TlIcon> icon, const QString& actionLabel,
            std::function<void()> action, bool persist);
  void hideCurrent();
  // The message shown, or empty.
  QString message() const;
  QPushButton* actionButton() const { return action_; }
  bool showing() const { return toast_->isVisible(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  QFrame* toast_;
  QLabel* icon_;
  QLabel* text_;
  QPushButton* action_;
  std::function<void()> onAction_;
  QTimer timer_;
};

void showToast(QWidget* context, const QString& message, std::optional<TlIcon> icon = std::nullopt,
               const QString& actionLabel = {}, std::function<void()> action = {},
               bool persist = false);

// Answers true only when the confirming button was pressed.
// A question's dialog is at least this wide, whatever the length of its message.
inline constexpr int kConfirmDialogMinimumWidth = 400;
bool confirmDialog(QWidget* parent, const QString& title, const QString& message,
                   const QString& confirmLabel, bool destructive = false);

}  // namespace tolvara
