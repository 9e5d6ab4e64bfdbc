// The posts in "posts.json". Operations run one after another; each looks at the file's stamp
// first, so a change made by anything else is read in (and announced) before it is used.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "storage/json_file.h"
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
  void reload() override;
  ChangeNotifier& changes() override { return changes_; }

 private:
  using Records = KeyedRecords<Post>;

  // With queueMutex_ held: brings the cache up to date; true when it found an outside change.
  bool refresh(bool reread);
  // While our own save is being written, answers at once from memory (which already holds the
  // change) instead of queueing behind the write; otherwise checks the file first.
  template <typename Result>
  Result readWith(const std::function<Result(const Records&)>& answer);
  // Applies a change, saves it and undoes it when the save fails.
  void change(const std::function<std::function<void(Records&)>(Records&)>& apply);

  JsonFile file_;
  ChangeNotifier changes_;
  std::mutex queueMutex_;  // one operation at a time
  std::mutex stateMutex_;  // guards posts_, stamp_ and writing_
  std::optional<Records> posts_;
  std::optional<FileStamp> stamp_;
  bool writing_ = false;
};

}  // namespace tolvara
