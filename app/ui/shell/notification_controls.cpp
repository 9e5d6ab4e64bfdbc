#include "ui/shell/notification_controls.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "state/notification_access_state.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/status_pill.h"

namespace tolvara {

// ---- Hint line ---------------------------------------------------------------------------------

NotificationHintLine::NotificationHintLine(FirstStartEnvPtr env, QWidget* parent)
    : QWidget(parent), env_(std::move(env)), row_(new QWidget(this)) {
  setObjectName(QStringLiteral("notification-hint"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(row_);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* icon = new QLabel(row_);
  onThemeChange(icon, [icon] {
    icon->setPixmap(iconPixmap(TlIcon::bell, 16, currentTheme().tl.textMuted));
  });
  icon->setFixedSize(16, 16);
  auto* text = new QLabel(QStringLiteral("A notification can tell you how this goes."), row_);
  text->setObjectName(QStringLiteral("notification-hint-text"));
  text->setWordWrap(true);
  text->setFont(currentTheme().text.bodySmall.font());
  setTextTone(text, TextTone::muted);
  auto* turnOn = new QPushButton(QStringLiteral("Turn on"), row_);
  turnOn->setObjectName(QStringLiteral("notification-hint-turn-on"));
  turnOn->setProperty("tlRole", QStringLiteral("text"));
  turnOn->setCursor(Qt::PointingHandCursor);
  row->addWidget(icon);
  row->addWidget(text, 1);
  row->addWidget(turnOn);
  connect(turnOn, &QPushButton::clicked, this, [this] { turnOnNotifications(this, env_); });

  if (env_ && env_->access) {
    const AppSettings settings = env_->settings ? env_->settings() : AppSettings{};
    show_ = !(env_->demo && env_->demo()) &&
            env_->access->view().access == NotificationAccess::notAsked &&
            !settings.notificationHintShownAt;
    if (show_) {
      // Recorded after the first frame, like a line that has been seen.
      FirstStartEnvPtr env = env_;
      QTimer::singleShot(0, this, [env] {
        const Timestamp now = env->notificationClock ? env->notificationClock() : systemClock();
        if (env->updateSettings)
          env->updateSettings([now](const AppSettings& current) {
            AppSettings next = current;
            next.notificationHintShownAt = now;
            return next;
          });
      });
    }
    connect(env_->access, &NotificationAccessNotifier::changed, this,
            &NotificationHintLine::refresh);
  }
  refresh();
}

void NotificationHintLine::refresh() {
  row_->setVisible(show_ && env_ && env_->access && env_->access->view().isOff());
}

// ---- Pill --------------------------------------------------------------------------------------

NotificationsOffPill::NotificationsOffPill(FirstStartEnvPtr env, QWidget* parent)
    : QWidget(parent), env_(std::move(env)) {
  setObjectName(QStringLiteral("notifications-off"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* button = new QPushButton(this);
  button->setObjectName(QStringLiteral("notifications-off-button"));
  button->setAccessibleName(QStringLiteral("Notifications off"));
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setFixedHeight(48);
  button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
  auto* inner = new QHBoxLayout(button);
  inner->setContentsMargins(0, 0, 0, 0);
  auto* pill = new StatusPill(QStringLiteral("Notifications off"), Tone::warning, TlIcon::bellOff,
                              false, button);
  pill->setAttribute(Qt::WA_TransparentForMouseEvents);
  inner->addWidget(pill, 0, Qt::AlignCenter);
  button->setMinimumWidth(pill->sizeHint().width());
  layout->addWidget(button, 0, Qt::AlignCenter);
  pill_ = button;
  connect(button, &QPushButton::clicked, this, [this] { turnOnNotifications(this, env_); });
  if (env_ && env_->access)
    connect(env_->access, &NotificationAccessNotifier::changed, this,
            &NotificationsOffPill::refresh);
  refresh();
}

void NotificationsOffPill::refresh() {
  pill_->setVisible(env_ && env_->access && env_->access->view().needsAttention());
}

// ---- Banner ------------------------------------------------------------------------------------

NotificationsBanner::NotificationsBanner(FirstStartEnvPtr env, QWidget* parent)
    : ShellBanner(QStringLiteral("shell-notifications-banner"), TlIcon::bellOff,
                  QStringLiteral("warning"), parent),
      env_(std::move(env)) {
  setInnerSpacing(16, 4, 4, 4);
  action_ = addTextButton(QStringLiteral("shell-notifications-turn-on"), QStringLiteral("Turn on"));
  connect(action_, &QPushButton::clicked, this, [this] { turnOnNotifications(this, env_); });
  auto* hide = addIconButton(QStringLiteral("shell-notifications-hide"), TlIcon::close,
                             QStringLiteral("Hide this"));
  connect(hide, &QToolButton::clicked, this, [this] {
    closeNotificationsBanner(env_);
    setVisible(false);
  });
  if (env_ && env_->access)
    connect(env_->access, &NotificationAccessNotifier::changed, this,
            &NotificationsBanner::refresh);
  refresh();
}

void NotificationsBanner::refresh() {
  if (!env_ || !env_->access) return setVisible(false);
  const NotificationAccessView& view = env_->access->view();
  const AppSettings settings = env_->settings ? env_->settings() : AppSettings{};
  const bool demo = env_->demo && env_->demo();
  const bool visible =
      notificationBannerVisible(view, settings.notificationBannerClosedAt, demo, std::nullopt);
  if (visible) {
    const NotificationBannerText text = notificationBannerText(view, false);
    setText(QString::fromStdString(text.text));
    action_->setText(QString::fromStdString(text.action));
  }
  setVisible(visible);
}

}  // namespace tolvara
