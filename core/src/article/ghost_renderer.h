// Ghost body HTML. Text reuses the semantic HTML renderer; photos and galleries use Ghost's
// image and gallery cards, video and sound fall back to its HTML card.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "article/article_assets.h"
#include "article/article_field_support.h"
#include "article/article_render.h"
#include "model/article_document.h"

namespace tolvara {

// The markup the Ghost adapter supplies for a sound-file block; inserted unchanged.
using GhostAudioHtml = std::function<std::string(const ArticleMediaRef&, const ArticleAsset&)>;

inline constexpr ArticleFieldSupport kGhostFieldSupport{.cover = true,
                                                        .subtitle = false,
                                                        .excerpt = true,
                                                        .slug = true,
                                                        .canonicalUrl = true,
                                                        .drafts = true,
                                                        .subtitleAsExcerpt = true,
                                                        .coverInBody = false};

// `excerpt` is the excerpt chosen for the network, checked instead of the document's.
[[nodiscard]] ArticleRender renderGhostHtml(const ArticleDocument& document,
                                            const ArticleAssets& assets,
                                            const std::optional<std::string>& excerpt,
                                            const std::string& platformName,
                                            const GhostAudioHtml& audioHtml = nullptr);

}  // namespace tolvara
