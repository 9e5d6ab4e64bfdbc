#include "model/validation_issue.h"

#include <algorithm>

namespace tolvara {

namespace {

std::vector<ValidationIssue> withSeverity(std::span<const ValidationIssue> issues,
                                          IssueSeverity severity) {
  std::vector<ValidationIssue> out;
  for (const auto& issue : issues) {
    if (issue.severity == severity) out.push_back(issue);
  }
  return out;
}

}  // namespace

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
  return withSeverity(issues, IssueSeverity::error);
}

std::vector<ValidationIssue> warnings(std::span<const ValidationIssue> issues) {
  return withSeverity(issues, IssueSeverity::warning);
}

bool hasErrors(std::span<const ValidationIssue> issues) {
  return std::any_of(issues.begin(), issues.end(), [](const ValidationIssue& issue) {
    return issue.severity == IssueSeverity::error;
  });
}

}  // namespace tolvara
