// One run of inline article text with its emphasis marks and optional link.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/enum_names.h"
#include "util/json.h"

namespace tolvara {

enum class ArticleMark { bold, italic, code };

template <>
struct EnumTraits<ArticleMark> {
  static constexpr std::array<std::string_view, 3> names{"bold", "italic", "code"};
};

struct ArticleSpan {
  std::string text{};
  std::set<ArticleMark> marks{};  // a set: the order marks were added in does not matter
  std::optional<std::string> link{};

  bool operator==(const ArticleSpan&) const = default;

  [[nodiscard]] bool bold() const { return marks.contains(ArticleMark::bold); }
  [[nodiscard]] bool italic() const { return marks.contains(ArticleMark::italic); }
  [[nodiscard]] bool code() const { return marks.contains(ArticleMark::code); }
  [[nodiscard]] bool isPlain() const { return marks.empty() && !link; }

  // Diagnostic form: ArticleSpan(bold+italic -> https://x "text").
  [[nodiscard]] std::string toString() const;

  // Fixed mark order (bold, italic, code) keeps the files stable; unknown marks are dropped.
  [[nodiscard]] Json toJson() const;
  static ArticleSpan fromJson(const Json& json);
};

// The text of every span, concatenated.
[[nodiscard]] std::string articleSpansText(const std::vector<ArticleSpan>& spans);

}  // namespace tolvara

template <>
struct std::hash<tolvara::ArticleSpan> {
  std::size_t operator()(const tolvara::ArticleSpan& span) const;
};
