// Answers of a slow question kept by key: the first asker asks, later and concurrent askers of
// the same key get that answer, until the key is forgotten. A question that throws is not kept,
// so the next asker asks again. Safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace tolvara {

template <typename Key, typename Value>
class CachedAnswers {
 public:
  Value get(const Key& key, const std::function<Value()>& ask) {
    std::shared_ptr<std::promise<Value>> mine;
    std::shared_future<Value> answer;
    std::uint64_t asked = 0;
    {
      std::lock_guard lock(mutex_);
      const auto found = answers_.find(key);
      if (found != answers_.end()) {
        answer = found->second.second;
      } else {
        mine = std::make_shared<std::promise<Value>>();
        answer = mine->get_future().share();
        asked = ++generation_;
        answers_.emplace(key, std::make_pair(asked, answer));
      }
    }
    if (mine) {
      try {
        mine->set_value(ask());
      } catch (...) {
        forget(key, asked);
        mine->set_exception(std::current_exception());
      }
    }
    return answer.get();
  }

  void invalidate(const Key& key) {
    std::lock_guard lock(mutex_);
    answers_.erase(key);
  }

  void clear() {
    std::lock_guard lock(mutex_);
    answers_.clear();
  }

 private:
  // Only the failed question itself: one asked anew after an invalidate stays.
  void forget(const Key& key, std::uint64_t asked) {
    std::lock_guard lock(mutex_);
    const auto found = answers_.find(key);
    if (found != answers_.end() && found->second.first == asked) answers_.erase(found);
  }

  std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::map<Key, std::pair<std::uint64_t, std::shared_future<Value>>> answers_;
};

}  // namespace tolvara
