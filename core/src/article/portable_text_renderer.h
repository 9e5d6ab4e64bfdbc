// Portable Text of an article (the JSON content model of structured-content engines), in the
// block, span and link shapes of the Markdown conversion, plus image, gallery and video
// objects.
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
