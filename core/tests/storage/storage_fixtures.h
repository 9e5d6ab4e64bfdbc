// Small records and helpers shared by the storage tests.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/post.h"
#include "storage/json_file.h"
#include "util/change_notifier.h"

namespace tolvara::testing {

inline Timestamp at(int minutes) {
  using namespace std::chrono;
  return Timestamp{sys_days{year{2026} / 3 / 1}} + std::chrono::minutes(minutes);
}

inline ConnectedAccount account(const std::string& id, int createdMinute = 0,
                                const std::string& name = "Name") {
  ConnectedAccount a;
  a.id = id;
  a.platformId = "mastodon";
  a.displayName = name;
  a.createdAt = at(createdMinute);
  return a;
}

inline Post post(const std::string& id, int updatedMinute = 0, const std::string& text = "Hello") {
  Post p;
  p.id = id;
  p.text = text;
  p.createdAt = at(0);
  p.updatedAt = at(updatedMinute);
  return p;
}

// A retry wait that only counts, so failing writes give up at once.
inline JsonFile::RetryWait noWait(std::shared_ptr<int> count = std::make_shared<int>(0)) {
  return [count](std::chrono::milliseconds) { ++*count; };
}

// Counts the notifications a notifier fires while it lives.
class NotificationCounter {
 public:
  explicit NotificationCounter(ChangeNotifier& notifier)
      : subscription_(notifier.subscribe([this] { ++count_; })) {}
  int count() const { return count_; }

 private:
  int count_ = 0;
  ChangeNotifier::Subscription subscription_;
};

// The "id" of every element of a stored array, in file order.
inline std::vector<std::string> idsIn(const Json& array) {
  std::vector<std::string> ids;
  for (const Json& element : array) ids.push_back(element.at("id").get<std::string>());
  return ids;
}

}  // namespace tolvara::testing
