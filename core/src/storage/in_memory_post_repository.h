// The post repository of demo mode: starts empty, keeps everything in memory.
#pragma once

#include <mutex>

#include "storage/keyed_records.h"
#include "storage/post_repository.h"

namespace tolvara {

class InMemoryPostRepository : public PostRepository {
 public:
  [[nodiscard]] std::vector<Post> all() override;
  [[nodiscard]] std::optional<Post> get(const std::string& id) override;
  [[nodiscard]] std::vector<Post> due(Timestamp now) override;
  void upsert(const Post& post) override;
  // Fires a change even when the id was absent.
  void delete_(const std::string& id) override;
  void deleteMany(const std::vector<std::string>& ids) override;
  bool replaceIf(const std::string& id,
                 const std::function<bool(const std::optional<Post>&)>& unchanged,
                 const std::optional<Post>& value) override;
  void reload() override {}
  ChangeNotifier& changes() override { return changes_; }

 private:
  std::mutex mutex_;
  KeyedRecords<Post> posts_;
  ChangeNotifier changes_;
};

}  // namespace tolvara
