// A regular expression compiled once (ICU: lookbehind, Unicode classes) and matched over
// UTF-16 text from any thread; positions are UTF-16 code units.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace tolvara {

class IcuPattern {
 public:
  // `pattern` is UTF-8 in ICU syntax; `flags` are ICU's URegexpFlag bits. Throws
  // std::logic_error when the pattern does not compile (a programming error).
  explicit IcuPattern(std::string_view pattern, unsigned flags = 0);
  ~IcuPattern();
  IcuPattern(const IcuPattern&) = delete;
  IcuPattern& operator=(const IcuPattern&) = delete;

  // Calls `visit(start, end)` for every non-overlapping match, left to right.
  void forEachMatch(std::u16string_view text,
                    const std::function<void(size_t start, size_t end)>& visit) const;
  // Like forEachMatch, with the range of capture group `group` (start == end when unmatched).
  void forEachMatchGroup(std::u16string_view text, int group,
                         const std::function<void(size_t start, size_t end, size_t groupStart,
                                                  size_t groupEnd)>& visit) const;
  [[nodiscard]] bool matchesWhole(std::u16string_view text) const;
  [[nodiscard]] bool containsMatch(std::u16string_view text) const;

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace tolvara
