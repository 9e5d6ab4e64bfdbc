#include "ui/posts/post_page_rebuild.h"

#include "state/app_services.h"
#include "state/providers.h"
#include "theme/when_shown.h"

namespace tolvara {

PostPageRebuild::PostPageRebuild(AppServices& services, QWidget* page,
                                 std::function<void()> rebuild)
    : QObject(page), shown_(new WhenShown(page, std::move(rebuild))) {
  timer_.setSingleShot(true);
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, shown_, &WhenShown::request);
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
  shown_->cancel();
}

}  // namespace tolvara
