// The last few results of a costly function of a long text, shared by every thread. The composer
// works the same words out for many networks at once on several threads: a text asked for on
// several threads at the same time is worked out by the first of them while the others wait for
// its answer, rather than each working it out again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace tolvara {

template <typename Value>
class SharedTextMemo {
 public:
  explicit SharedTextMemo(std::size_t capacity) : capacity_(capacity) {}
  SharedTextMemo(const SharedTextMemo&) = delete;
  SharedTextMemo& operator=(const SharedTextMemo&) = delete;

  // The value of `text`: a kept one, the one another thread is working out, or `compute(text)`
  // worked out on this thread. A failure reaches only the caller whose computation failed; a
  // caller waiting for it then works the value out itself.
  template <typename Compute>
  Value get(std::string_view text, Compute&& compute) {
    std::unique_lock lock(mutex_);
    while (true) {
      if (const auto kept = findIn(kept_, text); kept != kept_.end()) {
        kept_.splice(kept_.begin(), kept_, kept);
        return kept_.front().second;
      }
      if (findIn(working_, text) == working_.end()) break;
      done_.wait(lock);
    }
    const auto claim = working_.insert(working_.end(), std::string(text));
    lock.unlock();
    Value value;
    try {
      value = compute(text);
    } catch (...) {
      lock.lock();
      working_.erase(claim);
      done_.notify_all();
      throw;
    }
    lock.lock();
    kept_.emplace_front(std::move(*claim), value);
    working_.erase(claim);
    while (kept_.size() > capacity_) kept_.pop_back();
    done_.notify_all();
    return value;
  }

 private:
  template <typename List>
  static auto findIn(List& list, std::string_view text) {
    auto it = list.begin();
    for (; it != list.end(); ++it)
      if (textOf(*it) == text) break;
    return it;
  }
  static const std::string& textOf(const std::string& text) { return text; }
  static const std::string& textOf(const std::pair<std::string, Value>& entry) {
    return entry.first;
  }

  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::list<std::pair<std::string, Value>> kept_;  // the most recently used first
  std::list<std::string> working_;                 // texts being worked out
};

}  // namespace tolvara
