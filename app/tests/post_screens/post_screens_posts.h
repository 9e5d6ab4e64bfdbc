// Posts for the screen tests, made to measure: a status, a time and the targets' states.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "model/post.h"
#include "util/clock.h"

namespace tolvara::testing_support {

inline Post postWith(const std::string& id, PostStatus status,
                     std::vector<std::pair<std::string, TargetStatus>> targets = {},
                     std::optional<Timestamp> at = std::nullopt, std::string text = "A post") {
  Post post;
  post.id = id;
  post.text = std::move(text);
  post.status = status;
  post.createdAt = systemClock();
  post.updatedAt = post.createdAt;
  post.scheduledAt = at;
  for (auto& [account, state] : targets) {
    PostTarget t;
    t.accountId = account;
    t.status = state;
    post.targets.push_back(t);
  }
  return post;
}

inline Timestamp minutesFromNow(int minutes) {
  return std::chrono::time_point_cast<std::chrono::microseconds>(systemClock() +
                                                                 std::chrono::minutes(minutes));
}

}  // namespace tolvara::testing_support
