#include "platform/notification_service.h"

namespace tolvara {

NotificationService& NotificationService::instance() {
  static NotificationService service;
  return service;
}

void NotificationService::cancelPostNotifications(const std::string& postId,
                                                  const std::vector<std::string>&) {
  std::lock_guard lock(mutex_);
  cancelled_.push_back(postId);
}

std::vector<std::string> NotificationService::cancelledPosts() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

}  // namespace tolvara
