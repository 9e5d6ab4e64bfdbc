// The WordPress block grammar of an article: each block's HTML between block comments whose
// attributes are JSON, so the article stays editable in WordPress's own editor.
#pragma once

#include <string>

#include "article/article_assets.h"
#include "article/article_field_support.h"
#include "article/article_render.h"
#include "model/article_document.h"
#include "util/json.h"

namespace tolvara {

inline constexpr ArticleFieldSupport kGutenbergFieldSupport{.cover = true,
                                                            .subtitle = false,
                                                            .excerpt = true,
                                                            .slug = true,
                                                            .canonicalUrl = false,
                                                            .drafts = true,
                                                            .subtitleAsExcerpt = false,
                                                            .coverInBody = false};

[[nodiscard]] ArticleRender renderGutenberg(const ArticleDocument& document,
                                            const ArticleAssets& assets,
                                            const std::string& platformName);

// The compact JSON of block attributes as WordPress's serializer writes it: besides JSON's own
// escapes, "--", "<", ">" and "&" are written as \u escapes so that no value can end the
// block comment or open markup.
[[nodiscard]] std::string gutenbergAttributes(const Json& attributes);

}  // namespace tolvara
