// The posts in "posts.json". Operations run one after another; each looks at the file's stamp
// first, so a change made by anything else is read in (and announced) before it is used.
#pragma once

#include <optional>

#include "storage/cached_json_file.h"
#include "storage/keyed_records.h"
#include "storage/post_repository.h"

namespace tolvara {

class JsonPostRepository : public PostRepository {
 public:
  explicit JsonPostRepository(JsonFile file);

  [[nodiscard]] std::vector<Post> all() override;
  [[nodiscard]] std::optional<Post> get(const std::string& id) override;
  [[nodiscard]] std::vector<Post> due(Timestamp now) override;
  void upsert(const Post& post) override;
  void delete_(const std::string& id) override;
  void deleteMany(const std::vector<std::string>& ids) override;
  // Checks and stores under the file's lock, so no other save comes in between.
  bool replaceIf(const std::string& id,
                 const std::function<bool(const std::optional<Post>&)>& unchanged,
                 const std::optional<Post>& value) override;
  std::vector<bool> putAllIf(const std::vector<PutIf>& puts) override;
  void reload() override;
  ChangeNotifier& changes() override { return changes_; }

 private:
  using Records = KeyedRecords<Post>;

  // Answers from the cache and announces an outside change it read in.
  template <typename Answer>
  auto readWith(Answer&& answer);
  // Saves a change; an outside change read in first is announced before it.
  void change(const std::function<CachedJsonFile<Records>::Undo(Records&)>& apply);

  CachedJsonFile<Records> file_;
  ChangeNotifier changes_;
};

}  // namespace tolvara
