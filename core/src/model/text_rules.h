// A network's text limits and text features, as its descriptor declares them.
#pragma once

#include <optional>
#include <string>

#include "model/counting_rule.h"

namespace tolvara {

struct TextRules {
  std::optional<int> maxLength{};  // measured by `counting`; absent: no limit
  CountingRule counting = CountingRule::graphemes;
  std::optional<int> urlWeight{};  // absent means 23
  std::optional<int> maxTitleLength{};
  bool titleRequired = false;
  bool title = false;
  bool threads = false;
  bool contentWarnings = false;
  bool markdown = false;
  bool html = false;
  bool hashtags = false;
  bool tagField = false;
  std::optional<int> maxTags{};
  bool countFullMentions = true;  // false only for Mastodon-compatible servers
  bool linkInText = true;
  std::optional<std::string> note{};

  bool operator==(const TextRules&) const = default;

  struct Changes {
    std::optional<int> maxLength{};
    std::optional<std::string> note{};
  };
  [[nodiscard]] TextRules copyWith(const Changes& changes) const;
};

}  // namespace tolvara
