// Finds links as the networks' counters do, since they weigh links differently: "http(s)://"
// links, and bare domains with a known top-level domain.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvara {

struct UrlMatch {
  size_t start = 0;  // in UTF-16 code units, like the editor's cursor
  size_t end = 0;    // exclusive, trailing punctuation already trimmed
  std::string text;  // as written, not normalised
  bool hasScheme = false;

  bool operator==(const UrlMatch&) const = default;

  // The address to send: `text`, with "https://" in front of a bare domain.
  [[nodiscard]] std::string normalized() const;
};

// Where a link is, in UTF-16 code units: what counting needs, without a copy of its text.
struct UrlSpan {
  size_t start = 0;
  size_t end = 0;
  bool hasScheme = false;

  bool operator==(const UrlSpan&) const = default;
};

struct UrlDetector {
  // Ordered by start, never overlapping.
  [[nodiscard]] static std::vector<UrlMatch> find(std::string_view text);
  [[nodiscard]] static std::vector<UrlMatch> find(std::u16string_view text);
  // The same links as `find`, positions only.
  [[nodiscard]] static std::vector<UrlSpan> findSpans(std::u16string_view text);

  // Length of the RFC 3492 encoding of `label` (UTF-8), without the "xn--" prefix.
  [[nodiscard]] static size_t punycodeLength(std::string_view label);
  [[nodiscard]] static size_t punycodeLength(std::u32string_view label);
};

}  // namespace tolvara
