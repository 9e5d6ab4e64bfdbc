// The notification access the screens watch: read from the desktop when asked to refresh, and
// asked for (where the desktop asks the user) by the screens that turn notifications on. One per
// process, since the access belongs to the desktop, not to a workspace.
#pragma once

#include <QObject>
#include <functional>

#include "platform/notification_access.h"

namespace tolvara {

class NotificationAccessNotifier : public QObject {
  Q_OBJECT
 public:
  using Read = std::function<NotificationFacts()>;
  using Request = std::function<bool()>;

  static NotificationAccessNotifier& instance();

  [[nodiscard]] const NotificationAccessView& view() const { return view_; }
  // Reads the access again; `loaded` is true from the first refresh on.
  void refresh();
  // Asks the desktop for permission, then reads the access again.
  void ask();

  // Tests replace how the access is read and asked for; empty functions bring back the desktop.
  void setPlatform(Read read, Request request);
  // Tests set a view directly.
  void setView(const NotificationAccessView& view);

 Q_SIGNALS:
  void changed();

 private:
  NotificationAccessNotifier() = default;
  Read read_;
  Request request_;
  NotificationAccessView view_;
};

}  // namespace tolvara
