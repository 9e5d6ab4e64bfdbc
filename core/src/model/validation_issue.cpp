#include "model/validation_issue.h"

#include <algorithm>

namespace tolvara {

namespace {

std::vector<ValidationIssue> ofSeverity(std::span<const ValidationIssue> issues,
                                        IssueSeverity severity) {
  std::vector<ValidationIssue> out;
  for (const auto& issue : issues) {
    if (issue.severity == severity) out.push_back(issue);
  }
  return out;
}

}  // namespace

ValidationIssue ValidationIssue::withSeverity(IssueSeverity severity, std::string code,
                                              std::string message,
                                              std::optional<std::string> field) {
  return ValidationIssue{.severity = severity,
                         .code = std::move(code),
                         .message = std::move(message),
                         .field = std::move(field)};
}

ValidationIssue ValidationIssue::error(std::string code, std::string message,
                                       std::optional<std::string> field) {
  return withSeverity(IssueSeverity::error, std::move(code), std::move(message), std::move(field));
}

ValidationIssue ValidationIssue::warning(std::string code, std::string message,
                                         std::optional<std::string> field) {
  return withSeverity(IssueSeverity::warning, std::move(code), std::move(message),
                      std::move(field));
}

ValidationIssue ValidationIssue::info(std::string code, std::string message,
                                      std::optional<std::string> field) {
  return withSeverity(IssueSeverity::info, std::move(code), std::move(message), std::move(field));
}

std::string ValidationIssue::toString() const {
  std::string out = "[";
  out += enumName(severity);
  out += "] ";
  out += code;
  out += ": ";
  out += message;
  return out;
}

std::vector<ValidationIssue> errors(std::span<const ValidationIssue> issues) {
  return ofSeverity(issues, IssueSeverity::error);
}

std::vector<ValidationIssue> warnings(std::span<const ValidationIssue> issues) {
  return ofSeverity(issues, IssueSeverity::warning);
}

bool hasErrors(std::span<const ValidationIssue> issues) {
  return std::any_of(issues.begin(), issues.end(), [](const ValidationIssue& issue) {
    return issue.severity == IssueSeverity::error;
  });
}

}  // namespace tolvara
