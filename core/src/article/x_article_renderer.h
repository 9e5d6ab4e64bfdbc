// The X article form of an article: a title, an optional cover and the rich-text content
// state (text blocks with style and entity ranges in UTF-16 units, and the entities they
// point to), built from media the adapter already uploaded to X.
#pragma once

#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "article/article_assets.h"
#include "article/article_field_support.h"
#include "article/article_render.h"
#include "model/article_document.h"

namespace tolvara {

inline constexpr ArticleFieldSupport kXArticleFieldSupport{.cover = true,
                                                           .subtitle = false,
                                                           .excerpt = false,
                                                           .slug = false,
                                                           .canonicalUrl = false,
                                                           .drafts = true,
                                                           .subtitleAsExcerpt = false,
                                                           .coverInBody = false};

[[nodiscard]] ArticleRender renderXArticle(const ArticleDocument& document,
                                           const ArticleAssets& assets,
                                           const std::string& platformName,
                                           const std::string& title);

// The address of one post on X (x.com or twitter.com, optionally www. or mobile.); the first
// capture group is the post number. Matched against the whole trimmed address.
[[nodiscard]] const std::regex& xPostUrl();
// The post number of an X post address, or nothing.
[[nodiscard]] std::optional<std::string> xPostNumber(std::string_view url);

}  // namespace tolvara
