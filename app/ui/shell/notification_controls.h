// The small notification controls screens embed: the one-time hint line beside a publish, the
// "Notifications off" pill, and the shell's notifications banner. Each turns notifications on
// through the same routine.
#pragma once

#include <QWidget>

#include "ui/shell/first_start_prompts.h"
#include "ui/shell/shell_banners.h"

namespace tolvara {

class NotificationHintLine : public QWidget {
  Q_OBJECT
 public:
  // Decides once, when made, whether it shows (no demo, not asked yet, never shown before) and
  // then records that it was shown, so the line appears in one place, once.
  NotificationHintLine(FirstStartEnvPtr env, QWidget* parent = nullptr);
  bool decidedToShow() const { return show_; }

 private:
  void refresh();
  FirstStartEnvPtr env_;
  bool show_ = false;
  QWidget* row_;
};

class NotificationsOffPill : public QWidget {
  Q_OBJECT
 public:
  NotificationsOffPill(FirstStartEnvPtr env, QWidget* parent = nullptr);

 private:
  void refresh();
  FirstStartEnvPtr env_;
  QWidget* pill_;
};

// Shown while the access view says notifications are off and the user has not closed it since
// the last result.
class NotificationsBanner : public ShellBanner {
  Q_OBJECT
 public:
  // Call `refresh` when the settings change (the closing time is one of them).
  NotificationsBanner(FirstStartEnvPtr env, QWidget* parent = nullptr);
  void refresh();

 private:
  FirstStartEnvPtr env_;
  class QPushButton* action_;
};

}  // namespace tolvara
