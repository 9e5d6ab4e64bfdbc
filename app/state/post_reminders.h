// Hand-off networks cannot be posted to unattended, so when such a post falls due we notify the
// user and list where they still have to post it themselves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "model/post.h"
#include "storage/account_repository.h"
#include "util/timestamp.h"

namespace tolvara {

class AppServices;

// "your networks", "A", "A and B", "A, B and C".
[[nodiscard]] std::string joinedNetworkNames(const std::vector<std::string>& names);

// The text shown in the reminder: whole up to 80 UTF-16 units, else cut at the last character
// boundary at or below 80 units (never inside a character or emoji sequence) and "…".
[[nodiscard]] std::string reminderBody(const std::string& text);

struct PostReminder {
  std::string key{};      // "due:" + post id
  std::string payload{};  // "post:" + post id
  std::string title{};
  std::string body{};
  Timestamp at{};
};

// What to do with the reminder of a post.
struct ReminderPlan {
  enum class Kind {
    leave,     // not scheduled: nothing to plan, an earlier reminder stays
    cancel,    // scheduled, but no hand-off network is left to name
    schedule,  // plan (or replace) the reminder
  };
  Kind kind = Kind::leave;
  std::optional<PostReminder> reminder{};
};

// Reads the post's accounts; storage failures propagate.
[[nodiscard]] ReminderPlan reminderPlanFor(const Post& post, AccountRepository& accounts,
                                           const AdapterRegistry& registry);

// Plans (or replans) the post's reminder from the post as it is stored when the plan is worked
// out, so a copy that was overtaken meanwhile plans nothing. The plan is applied only while
// `current` (when given) still holds; `done` gets the failure, if any (UI thread).
void planPostReminders(AppServices& services, const Post& post,
                       std::function<void(std::exception_ptr)> done = {},
                       std::function<bool()> current = {});
// After a run: whether the post stays scheduled per target with its next time ahead of `now`,
// so its next reminder is to be planned.
[[nodiscard]] bool wantsNextReminders(const Post& post, Timestamp now);

}  // namespace tolvara
