// Posting a thread part by part, each part replying to the one before. A failure keeps the
// parts already live in a resumable result, and a retry goes on after them: a live part is
// never posted again.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/publish_result.h"
#include "util/clock.h"

namespace tolvara {

// What posting one part gave.
struct PostedPart {
  std::string id;
  std::optional<std::string> address{};  // read for the thread's first part only
  // A result that ends the thread at once (a network that holds the post for later).
  std::optional<PublishResult> finished{};
};

struct ThreadSteps {
  // Posts part `index`; `replyTo` is the id of the part before (none for the first part).
  std::function<PostedPart(std::size_t index, const std::optional<std::string>& replyTo)> post;
  // The error for a failure of part `index`, `live` parts of the thread being up.
  std::function<PublishError(const std::exception& failure, std::size_t index, std::int64_t live)>
      describe;
  // The address of the thread's first part when an earlier attempt posted it, from its id;
  // absent, or giving none, when the network's addresses cannot be told from the id alone.
  std::function<std::optional<std::string>(const std::string& id)> addressOf{};
};

// Posts parts `posted.size()`..`count`-1, continuing after what an earlier attempt left live.
// The result names the first part, by id and address, and lists all ids of a multi-part thread:
// a resumed thread's address stays that of its first part, never that of the first part this
// attempt posted. Once any part is live, a failure carries those ids so a retry resumes instead
// of posting them again.
[[nodiscard]] PublishResult postThread(std::size_t count, std::vector<std::string> posted,
                                       const ThreadSteps& steps, const Clock& clock);

}  // namespace tolvara
