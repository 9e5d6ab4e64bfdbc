// How the engine shows a hand-off plan to the user: the application implements the launcher and
// answers whether the user went to the network or chose to post later.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "handoff/handoff_plan.h"
#include "model/connected_account.h"
#include "model/post.h"
#include "model/post_variant.h"
#include "util/enum_names.h"

namespace tolvara {

enum class HandoffOutcome { launched, deferred };

template <>
struct EnumTraits<HandoffOutcome> {
  static constexpr std::array<std::string_view, 2> names{"launched", "deferred"};
};

struct HandoffResult {
  HandoffOutcome outcome = HandoffOutcome::launched;
  std::optional<std::string> note{};  // what the user wrote down when deferring

  bool operator==(const HandoffResult&) const = default;
};

class HandoffLauncher {
 public:
  virtual ~HandoffLauncher() = default;
  // Shows the plan and blocks until the user answers.
  virtual HandoffResult launch(const HandoffPlan& plan, const ConnectedAccount& account,
                               const Post& post, const PostVariant& variant) = 0;
};

}  // namespace tolvara
