// Keeps a post page in step with the state it shows: every change of a followed notifier asks
// for one rebuild at the next turn of the event loop, so a burst of changes costs one rebuild; a
// page hidden behind another rebuilds as it is shown again.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace tolvara {

class AppServices;
class WhenShown;

class PostPageRebuild : public QObject {
  Q_OBJECT
 public:
  // Follows what every post page shows: the posts, the accounts, the settings and the tick
  // that moves relative times on.
  PostPageRebuild(AppServices& services, QWidget* page, std::function<void()> rebuild);

  // Also follows this notifier's `changed` signal (nothing when it is absent).
  template <typename Notifier>
  void follow(Notifier* notifier) {
    if (notifier) connect(notifier, &Notifier::changed, this, &PostPageRebuild::request);
  }

  // One rebuild at the next turn of the event loop, however often this is asked.
  void request();
  // The page has just rebuilt on its own: a pending request has nothing left to do.
  void done();

 private:
  WhenShown* shown_;
  QTimer timer_;
};

}  // namespace tolvara
