// Tumblr's Neue Post Format of an article: text, image, video and link blocks with their
// layout rows, and a report of every block NPF cannot hold as it is.
#pragma once

#include <string>

#include "article/article_assets.h"
#include "article/article_field_support.h"
#include "article/article_render.h"
#include "model/article_document.h"

namespace tolvara {

inline constexpr ArticleFieldSupport kNpfFieldSupport{.cover = false,
                                                      .subtitle = true,
                                                      .excerpt = false,
                                                      .slug = true,
                                                      .canonicalUrl = true,
                                                      .drafts = true,
                                                      .subtitleAsExcerpt = false,
                                                      .coverInBody = true};

// Photos NPF takes in one post; the rest are left out.
inline constexpr int kNpfMaxPhotos = 30;

// Output: {"content": [...]}, plus "layout" only when some row holds several blocks.
[[nodiscard]] ArticleRender renderNpf(const ArticleDocument& document, const ArticleAssets& assets,
                                      const std::string& platformName, const std::string& title);

}  // namespace tolvara
