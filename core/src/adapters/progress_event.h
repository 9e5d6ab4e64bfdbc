// One progress report of an adapter call, as its context hands it to the engine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/enum_names.h"
#include "util/timestamp.h"

namespace tolvara {

enum class ProgressStage {
  renewingSignIn,
  reading,
  uploading,
  serverProcessing,
  posting,
  handingOff
};

template <>
struct EnumTraits<ProgressStage> {
  static constexpr std::array<std::string_view, 6> names{
      "renewingSignIn", "reading", "uploading", "serverProcessing", "posting", "handingOff"};
};

struct ProgressEvent {
  ProgressStage stage = ProgressStage::reading;
  std::string message{};
  Timestamp at{};
  std::optional<std::string> slot{};
  std::optional<std::int64_t> position{};   // bytes of the slot sent so far
  std::optional<std::int64_t> slotTotal{};  // bytes of the slot
  bool confirmed = false;                   // the server acknowledged the slot's bytes
  std::optional<std::int64_t> stepDone{};   // posted items
  std::optional<int> serverPercent{};
  int attempt = 1;
  std::optional<std::int64_t> waitPolls{};

  bool operator==(const ProgressEvent&) const = default;
};

}  // namespace tolvara
