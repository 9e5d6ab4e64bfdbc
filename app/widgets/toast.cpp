#include "widgets/toast.h"
#include "widgets/confirm_question.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/host_window.h"
#include "widgets/plain_text.h"

namespace tolvara {

ToastHost::ToastHost(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("toast-host"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  toast_ = new QFrame(window);
  toast_->setObjectName(QStringLiteral("toast"));
  // An inverted surface, as snack bars are: dark on light themes, light on dark ones.
  setThemedStyleSheet(toast_, [=](const TlColors& tl) {
    const QColor back = tl.isDark ? tl.text : QColor(0x22, 0x1A, 0x30);
    const QColor fore = tl.isDark ? tl.background : QColor(Qt::white);
    return QStringLiteral(
               "QFrame#toast { background: %1; border-radius: %2px; }"
               " QFrame#toast QLabel { color: %3; font-size: 14px; }"
               " QFrame#toast QPushButton { color: %4; background: transparent;"
               " border: none; font-weight: 700; padding: 4px 8px; }")
        .arg(hexColor(back))
        .arg(Radii::circular(14))
        .arg(hexColor(fore), hexColor(tl.isDark ? tl.accentStrong : tl.accentSoft));
  });
  auto* row = new QHBoxLayout(toast_);
  row->setContentsMargins(16, 10, 10, 10);
  row->setSpacing(10);
  icon_ = new QLabel(toast_);
  // Toasts carry servers' error texts: shown as typed, never as markup.
  text_ = plainLabel(new QLabel(toast_));
  text_->setObjectName(QStringLiteral("toast-message"));
  text_->setWordWrap(true);
  action_ = new QPushButton(toast_);
  action_->setObjectName(QStringLiteral("toast-action"));
  action_->setCursor(Qt::PointingHandCursor);
  row->addWidget(icon_);
  row->addWidget(text_, 1);
  row->addWidget(action_);
  toast_->hide();
  connect(action_, &QPushButton::clicked, this, [this] {
    auto action = onAction_;
    hideCurrent();
    if (action) action();
  });
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &ToastHost::hideCurrent);
  window->installEventFilter(this);
  hide();
}

ToastHost* ToastHost::of(QWidget* context) {
  for (QWidget* w = context; w; w = hostParentOf(w))
    if (auto* host = w->findChild<ToastHost*>(QString(), Qt::FindDirectChildrenOnly)) return host;
  return nullptr;
}

void ToastHost::show(const QString& message, std::optional<TlIcon> icon, const QString& actionLabel,
                     std::function<void()> action, bool persist) {
  const TlColors& tl = currentTheme().tl;
  const QColor fore = tl.isDark ? tl.background : QColor(Qt::white);
  icon_->setVisible(icon.has_value());
  if (icon) icon_->setPixmap(iconPixmap(*icon, 18, fore));
  text_->setText(message);
  const bool withAction = !actionLabel.isEmpty() && action;
  action_->setVisible(withAction);
  action_->setText(actionLabel);
  onAction_ = withAction ? std::move(action) : std::function<void()>();
  place();
  toast_->show();
  toast_->raise();
  if (persist)
    timer_.stop();
  else
    timer_.start(4000);
}

void ToastHost::hideCurrent() {
  timer_.stop();
  onAction_ = {};
  toast_->hide();
}

QString ToastHost::message() const {
  return toast_->isVisible() ? text_->text() : QString();
}

void ToastHost::place() {
  QWidget* window = parentWidget();
  const int available = window->width() - 32;
  const int width = window->width() < 720 ? available : std::min(460, available);
  toast_->setFixedWidth(std::max(120, width));
  toast_->adjustSize();
  toast_->move((window->width() - toast_->width()) / 2, window->height() - toast_->height() - 24);
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && toast_->isVisible()) place();
  return false;
}

void showToast(QWidget* context, const QString& message, std::optional<TlIcon> icon,
               const QString& actionLabel, std::function<void()> action, bool persist) {
  if (auto* host = ToastHost::of(context))
    host->show(message, icon, actionLabel, std::move(action), persist);
}

bool confirmDialog(QWidget* parent, const QString& title, const QString& message,
                   const QString& confirmLabel, bool destructive) {
  return confirmDialog(parent, ConfirmQuestion{.title = title,
                                               .message = message,
                                               .confirmLabel = confirmLabel,
                                               .destructive = destructive});
}

bool confirmDialog(QWidget* parent, const ConfirmQuestion& question) {
  const QString& title = question.title;
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("confirm-dialog"));
  dialog.setWindowTitle(title);
  // The title is also the window's: the desktop's title bar, beside its own buttons, cut a short
  // question ("Delete …is post?") in a dialog only as wide as a short message.
  dialog.setMinimumWidth(kConfirmDialogMinimumWidth);
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  if (question.icon) {
    auto* icon = new QLabel(&dialog);
    onThemeChange(icon, [icon, glyph = *question.icon] {
      icon->setPixmap(iconPixmap(glyph, 28, currentTheme().tl.accent));
    });
    column->addWidget(icon);
  }
  auto* heading = plainLabel(new QLabel(title, &dialog));
  heading->setObjectName(QStringLiteral("confirm-title"));
  setThemedStyleSheet(heading, [=](const TlColors& tl) {
    return QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(hexColor(tl.text));
  });
  auto* body = plainLabel(new QLabel(question.message, &dialog));
  body->setObjectName(QStringLiteral("confirm-message"));
  body->setWordWrap(true);
  body->setMaximumWidth(420);
  setTextTone(body, TextTone::muted);
  column->addWidget(heading);
  column->addWidget(body);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancel = new QPushButton(question.cancelLabel, &dialog);
  cancel->setObjectName(question.cancelKey);
  cancel->setProperty("tlRole", QStringLiteral("text"));
  setThemedStyleSheet(cancel, [](const TlColors& tl) {
    return QStringLiteral("color: %1;").arg(hexColor(tl.textMuted));
  });
  auto* ok = new QPushButton(question.confirmLabel, &dialog);
  ok->setObjectName(question.confirmKey);
  ok->setProperty("tlRole", QStringLiteral("primary"));
  if (question.destructive)
    setThemedStyleSheet(ok, [=](const TlColors& tl) {
      return QStringLiteral("background: %1; color: %2;")
          .arg(hexColor(tl.danger), hexColor(tl.onAccent));
    });
  row->addWidget(cancel);
  row->addWidget(ok);
  column->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  // Return gives the answer the question asks for, unless that answer destroys something.
  QPushButton* byDefault = question.destructive ? cancel : ok;
  byDefault->setDefault(true);
  byDefault->setFocus();
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace tolvara
