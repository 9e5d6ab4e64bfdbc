// A poll or quiz attached to a post.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/enum_names.h"
#include "util/json.h"

namespace tolvara {

enum class PollKind { poll, quiz };

template <>
struct EnumTraits<PollKind> {
  static constexpr std::array<std::string_view, 2> names{"poll", "quiz"};
};

struct PostPoll {
  std::vector<std::string> options{};
  PollKind kind = PollKind::poll;
  std::optional<std::int64_t> correctIndex{};  // quiz only
  std::optional<std::string> explanation{};    // quiz only; shown once answered
  bool imageOptions = false;

  bool operator==(const PostPoll&) const = default;

  // The options trimmed, without those that are empty after trimming.
  [[nodiscard]] std::vector<std::string> cleanOptions() const;

  [[nodiscard]] Json toJson() const;
  static PostPoll fromJson(const Json& json);
};

}  // namespace tolvara

template <>
struct std::hash<tolvara::PostPoll> {
  std::size_t operator()(const tolvara::PostPoll& poll) const;
};
