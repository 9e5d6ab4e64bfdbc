// One finding of a check (validator, resolver note, render report, adapter check). Checks return
// lists of these instead of throwing; the screens show them.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/enum_names.h"

namespace tolvara {

enum class IssueSeverity { error, warning, info };

template <>
struct EnumTraits<IssueSeverity> {
  static constexpr std::array<std::string_view, 3> names{"error", "warning", "info"};
};

struct ValidationIssue {
  IssueSeverity severity = IssueSeverity::error;
  std::string code{};     // dotted, area first: "text.too_long"
  std::string message{};  // one finished sentence for the user
  std::optional<std::string> field{};

  // The one way checks build their findings.
  [[nodiscard]] static ValidationIssue error(std::string code, std::string message,
                                             std::optional<std::string> field = std::nullopt);
  [[nodiscard]] static ValidationIssue warning(std::string code, std::string message,
                                               std::optional<std::string> field = std::nullopt);
  [[nodiscard]] static ValidationIssue info(std::string code, std::string message,
                                            std::optional<std::string> field = std::nullopt);
  [[nodiscard]] static ValidationIssue withSeverity(
      IssueSeverity severity, std::string code, std::string message,
      std::optional<std::string> field = std::nullopt);

  bool operator==(const ValidationIssue&) const = default;

  // "[severity] code: message"; the field is not part of it.
  [[nodiscard]] std::string toString() const;
};

// Filters by severity; order kept.
[[nodiscard]] std::vector<ValidationIssue> errors(std::span<const ValidationIssue> issues);
[[nodiscard]] std::vector<ValidationIssue> warnings(std::span<const ValidationIssue> issues);
[[nodiscard]] bool hasErrors(std::span<const ValidationIssue> issues);

}  // namespace tolvara
