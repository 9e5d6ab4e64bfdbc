// Portable Text (Sanity-style JSON blocks). Blocks, spans and links take the shapes a Markdown
// import would produce, so the result looks native to the engine; media become image, gallery
// and video objects.
#pragma once

#include <string>

#include "article/article_assets.h"
#include "article/article_field_support.h"
#include "article/article_render.h"
#include "model/article_document.h"

namespace tolvara {

inline constexpr ArticleFieldSupport kPortableTextFieldSupport{.cover = true,
                                                               .subtitle = false,
                                                               .excerpt = true,
                                                               .slug = true,
                                                               .canonicalUrl = false,
                                                               .drafts = true,
                                                               .subtitleAsExcerpt = false,
                                                               .coverInBody = false};

// The output is a JSON array of block objects; `keyPrefix` starts every block key and list id.
[[nodiscard]] ArticleRender renderPortableText(const ArticleDocument& document,
                                               const ArticleAssets& assets,
                                               const std::string& keyPrefix,
                                               const std::string& platformName);

}  // namespace tolvara
