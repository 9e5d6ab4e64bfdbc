#include "text/icu_pattern.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <stdexcept>
#include <string>

namespace tolvara {
namespace {

icu::UnicodeString alias(std::u16string_view text) {
  return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace

IcuPattern::IcuPattern(std::string_view pattern, unsigned flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
  pattern_.reset(icu::RegexPattern::compile(source, flags, parseError, status));
  if (U_FAILURE(status) || !pattern_) {
    throw std::logic_error("regular expression does not compile at offset " +
                           std::to_string(parseError.offset) + ": " + u_errorName(status));
  }
}

IcuPattern::~IcuPattern() = default;

void IcuPattern::forEachMatch(std::u16string_view text,
                              const std::function<void(size_t, size_t)>& visit) const {
  forEachMatchGroup(text, 0, [&](size_t start, size_t end, size_t, size_t) { visit(start, end); });
}

void IcuPattern::forEachMatchGroup(
    std::u16string_view text, int group,
    const std::function<void(size_t, size_t, size_t, size_t)>& visit) const {
  const icu::UnicodeString input = alias(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_FAILURE(status)) throw std::runtime_error("ICU regex matcher");
  while (matcher->find(status) && U_SUCCESS(status)) {
    const auto start = static_cast<size_t>(matcher->start(status));
    const auto end = static_cast<size_t>(matcher->end(status));
    const int32_t gs = matcher->start(group, status);
    const int32_t ge = matcher->end(group, status);
    const size_t groupStart = gs < 0 ? start : static_cast<size_t>(gs);
    const size_t groupEnd = ge < 0 ? groupStart : static_cast<size_t>(ge);
    visit(start, end, groupStart, groupEnd);
  }
  if (U_FAILURE(status)) throw std::runtime_error("ICU regex match");
}

bool IcuPattern::matchesWhole(std::u16string_view text) const {
  const icu::UnicodeString input = alias(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_FAILURE(status)) throw std::runtime_error("ICU regex matcher");
  const bool result = matcher->matches(status);
  return U_SUCCESS(status) && result;
}

bool IcuPattern::containsMatch(std::u16string_view text) const {
  const icu::UnicodeString input = alias(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_FAILURE(status)) throw std::runtime_error("ICU regex matcher");
  const bool result = matcher->find(status);
  return U_SUCCESS(status) && result;
}

}  // namespace tolvara
