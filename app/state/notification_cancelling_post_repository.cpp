#include "state/notification_cancelling_post_repository.h"

#include <map>
#include <set>

#include "platform/notification_service.h"

namespace tolvara {

NotificationCancellingPostRepository::NotificationCancellingPostRepository(
    std::shared_ptr<PostRepository> inner, Logger log, NotificationService* notifications)
    : inner_(std::move(inner)),
      log_(std::move(log)),
      notifications_(notifications ? notifications : &NotificationService::instance()) {}

void NotificationCancellingPostRepository::delete_(const std::string& id) {
  deleteMany({id});
}

void NotificationCancellingPostRepository::deleteMany(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  // The accounts of each post, read before it goes: one post alone, or the whole list once.
  std::map<std::string, std::vector<std::string>> accountIds;
  const auto note = [&](const Post& post) {
    auto& accounts = accountIds[post.id];
    for (const auto& target : post.targets) accounts.push_back(target.accountId);
  };
  try {
    if (ids.size() == 1) {
      if (const auto post = inner_->get(ids.front())) note(*post);
    } else {
      const std::set<std::string> wanted(ids.begin(), ids.end());
      for (const auto& post : inner_->all())
        if (wanted.contains(post.id)) note(post);
    }
  } catch (const std::exception& error) {
    log_.warn("Could not read the posts before deleting them: " + std::string(error.what()));
  }
  inner_->deleteMany(ids);
  for (const auto& id : ids) notifications_->cancelPostNotifications(id, accountIds[id]);
}

}  // namespace tolvara
