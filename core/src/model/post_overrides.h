// What one target of a post changes for its account only; every set field replaces the post's
// value for that target.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/visibility.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

struct PostOverrides {
  std::optional<std::string> text{};
  std::optional<std::string> title{};
  std::optional<std::string> link{};
  // nullopt: the post's media; empty: send none. The order is the sending order.
  std::optional<std::vector<std::string>> mediaIds{};
  std::optional<std::string> contentWarning{};
  std::optional<bool> sensitive{};
  std::optional<Visibility> visibility{};
  Json extra = Json::object();             // post-option id to chosen value; always an object
  std::optional<Timestamp> scheduledAt{};  // this target's own publishing time
  std::optional<std::vector<std::string>> storyMediaIds{};
  std::vector<std::string> excludedBlockIds{};  // article blocks left out for this target

  bool operator==(const PostOverrides&) const = default;

  struct Changes {
    std::optional<std::string> text{};
    bool clearText = false;
    std::optional<std::vector<std::string>> mediaIds{};
    bool clearMediaIds = false;
    std::optional<Json> extra{};
    std::optional<Timestamp> scheduledAt{};
    bool clearScheduledAt = false;
    std::optional<std::vector<std::string>> storyMediaIds{};
    bool clearStoryMediaIds = false;
    std::optional<std::vector<std::string>> excludedBlockIds{};
  };
  [[nodiscard]] PostOverrides copyWith(const Changes& changes) const;

  // True when nothing is overridden.
  [[nodiscard]] bool isEmpty() const;

  [[nodiscard]] Json toJson() const;
  static PostOverrides fromJson(const Json& json);
};

}  // namespace tolvara
