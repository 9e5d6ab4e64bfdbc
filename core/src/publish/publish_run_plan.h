// The plan of one publish run: the targets in publishing order with their expected work, and
// the fate each target meets in the run.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/progress_shape.h"
#include "util/enum_names.h"

namespace tolvara {

enum class TargetOutcome {
  published,
  handedOff,
  awaitingUser,
  failed,
  cancelled,
  skipped,
  notThisRun
};

template <>
struct EnumTraits<TargetOutcome> {
  static constexpr std::array<std::string_view, 7> names{
      "published", "handedOff", "awaitingUser", "failed", "cancelled", "skipped", "notThisRun"};
};

struct PlannedTarget {
  std::string accountId{};
  std::string name{};  // the network's display name
  ProgressShape shape{};
  std::optional<TargetOutcome> outcome{};  // settled before the run starts

  bool operator==(const PlannedTarget&) const = default;
};

using PublishRunPlan = std::vector<PlannedTarget>;

}  // namespace tolvara
