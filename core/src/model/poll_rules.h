// A network's poll limits (text polls, quizzes and image polls).
#pragma once

#include <optional>
#include <string>

namespace tolvara {

struct PollRules {
  int minOptions = 2;
  int maxOptions = 4;
  int maxOptionLength = 65;
  bool quizzes = false;
  int maxQuizOptionLength = 80;
  int maxExplanationLength = 500;
  bool imagePolls = false;
  std::optional<int> maxImageCaptionLength = 36;
  std::optional<std::string> note{};

  bool operator==(const PollRules&) const = default;
};

}  // namespace tolvara
