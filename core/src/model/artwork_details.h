// The flags art sites ask for (maturity, AI made, AI training). The browser-extension bridge
// sends the same JSON object in its hand-off jobs.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "util/enum_names.h"
#include "util/json.h"

namespace tolvara {

enum class ArtworkMaturity { general, mature, adult };

template <>
struct EnumTraits<ArtworkMaturity> {
  static constexpr std::array<std::string_view, 3> names{"general", "mature", "adult"};
};

struct ArtworkDetails {
  ArtworkMaturity maturity = ArtworkMaturity::general;
  bool aiGenerated = false;
  bool disallowAiTraining = true;

  bool operator==(const ArtworkDetails&) const = default;

  struct Changes {
    std::optional<ArtworkMaturity> maturity{};
    std::optional<bool> aiGenerated{};
    std::optional<bool> disallowAiTraining{};
  };
  [[nodiscard]] ArtworkDetails copyWith(const Changes& changes) const;

  [[nodiscard]] Json toJson() const;
  static ArtworkDetails fromJson(const Json& json);
};

}  // namespace tolvara
