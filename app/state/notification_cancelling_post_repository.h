// The post repository the application uses: the stored posts, and deleting a post also
// withdraws every notification of it.
#pragma once

#include <memory>

#include "storage/post_repository.h"
#include "util/logger.h"

namespace tolvara {

class NotificationService;

class NotificationCancellingPostRepository : public PostRepository {
 public:
  // `notifications` defaults to the application's service.
  NotificationCancellingPostRepository(std::shared_ptr<PostRepository> inner, Logger log,
                                       NotificationService* notifications = nullptr);

  [[nodiscard]] std::vector<Post> all() override { return inner_->all(); }
  [[nodiscard]] std::optional<Post> get(const std::string& id) override { return inner_->get(id); }
  [[nodiscard]] std::vector<Post> due(Timestamp now) override { return inner_->due(now); }
  void upsert(const Post& post) override { inner_->upsert(post); }
  // Reads the post first (a failed read is logged), deletes it, then withdraws its
  // notifications.
  void delete_(const std::string& id) override;
  // The same for every listed post, in one change of the store.
  void deleteMany(const std::vector<std::string>& ids) override;
  // A deletion goes through delete_, so the post's notifications are withdrawn too.
  bool replaceIf(const std::string& id,
                 const std::function<bool(const std::optional<Post>&)>& unchanged,
                 const std::optional<Post>& value) override {
    if (!value) return PostRepository::replaceIf(id, unchanged, value);
    return inner_->replaceIf(id, unchanged, value);
  }
  std::vector<bool> putAllIf(const std::vector<PutIf>& puts) override {
    return inner_->putAllIf(puts);
  }
  void reload() override { inner_->reload(); }
  ChangeNotifier& changes() override { return inner_->changes(); }

  [[nodiscard]] const std::shared_ptr<PostRepository>& inner() const { return inner_; }

 private:
  std::shared_ptr<PostRepository> inner_;
  Logger log_;
  NotificationService* notifications_;
};

}  // namespace tolvara
