// CommonMark bodies for the Markdown blogs. One renderer, four dialects; they differ only in
// fields, cover placement, embed syntax and tags-as-hashtags.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "article/article_assets.h"
#include "article/article_render.h"
#include "model/article_document.h"
#include "util/enum_names.h"

namespace tolvara {

enum class ArticleMarkdownDialect { devto, hashnode, writeFreely, commonMark };

template <>
struct EnumTraits<ArticleMarkdownDialect> {
  static constexpr std::array<std::string_view, 4> names{"devto", "hashnode", "writeFreely",
                                                         "commonMark"};
};

struct MarkdownOptions {
  std::optional<std::string> excerptOverride = std::nullopt;  // checked instead of the excerpt
  std::vector<std::string> tags = {};                         // become hashtags in writeFreely
};

[[nodiscard]] ArticleRender renderMarkdown(const ArticleDocument& document,
                                           const ArticleAssets& assets,
                                           ArticleMarkdownDialect dialect,
                                           const std::string& platformName,
                                           const MarkdownOptions& options = {});

[[nodiscard]] std::string markdownInline(const std::vector<ArticleSpan>& spans);

// The text escaped so that Markdown shows it as written (also for captions and citations);
// line feeds become hard line breaks.
[[nodiscard]] std::string markdownEscape(std::string_view text);

}  // namespace tolvara
