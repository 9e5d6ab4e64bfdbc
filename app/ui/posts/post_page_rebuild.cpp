#include "ui/posts/post_page_rebuild.h"

#include "state/app_services.h"
#include "state/providers.h"

namespace tolvara {

PostPageRebuild::PostPageRebuild(AppServices& services, QObject* page,
                                 std::function<void()> rebuild)
    : QObject(page), rebuild_(std::move(rebuild)) {
  timer_.setSingleShot(true);
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, [this] { rebuild_(); });
  follow(services.posts());
  follow(services.accounts());
  follow(services.settingsNotifier());
  follow(services.refreshTick());
}

void PostPageRebuild::request() {
  timer_.start();
}

void PostPageRebuild::done() {
  timer_.stop();
}

}  // namespace tolvara
