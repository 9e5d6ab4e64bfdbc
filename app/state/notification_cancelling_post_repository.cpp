#include "state/notification_cancelling_post_repository.h"

#include "platform/notification_service.h"

namespace tolvara {

NotificationCancellingPostRepository::NotificationCancellingPostRepository(
    std::shared_ptr<PostRepository> inner, Logger log, NotificationService* notifications)
    : inner_(std::move(inner)),
      log_(std::move(log)),
      notifications_(notifications ? notifications : &NotificationService::instance()) {}

void NotificationCancellingPostRepository::delete_(const std::string& id) {
  std::optional<Post> post;
  try {
    post = inner_->get(id);
  } catch (const std::exception& error) {
    log_.warn("Could not read post " + id + " before deleting it: " + error.what());
  }
  inner_->delete_(id);
  std::vector<std::string> accountIds;
  if (post) {
    for (const auto& target : post->targets) accountIds.push_back(target.accountId);
  }
  notifications_->cancelPostNotifications(id, accountIds);
}

}  // namespace tolvara
