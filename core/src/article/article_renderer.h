// Front door to the per-format article renderers. Callers outside article/ go through here
// for the preview report (rendered against placeholder media), a network's excerpt and the
// hand-off HTML/Markdown, so no screen needs to know which renderer a format uses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "article/article_assets.h"
#include "article/article_field_support.h"
#include "article/article_render.h"
#include "model/article_document.h"
#include "model/article_format.h"
#include "model/media_attachment.h"
#include "model/platform_descriptor.h"
#include "model/platform_tier.h"
#include "model/post_variant.h"
#include "util/json.h"

namespace tolvara {

inline constexpr ArticleFieldSupport kMicropubFieldSupport{.cover = true,
                                                           .subtitle = false,
                                                           .excerpt = true,
                                                           .slug = true,
                                                           .canonicalUrl = false,
                                                           .drafts = true,
                                                           .subtitleAsExcerpt = false,
                                                           .coverInBody = false};
inline constexpr ArticleFieldSupport kHandoffFieldSupport{.cover = false,
                                                          .subtitle = true,
                                                          .excerpt = true,
                                                          .slug = true,
                                                          .canonicalUrl = true,
                                                          .drafts = true,
                                                          .subtitleAsExcerpt = false,
                                                          .coverInBody = true};

struct ArticleHandoff {
  std::string html;
  std::string markdown;
  ArticleRenderReport report;  // of the HTML
};

struct ArticleRenderer {
  // For previews: formats that carry the title get the stand-in "Title". Adapters publishing
  // the real thing call those renderers themselves with the real title.
  [[nodiscard]] static ArticleRender render(const ArticleDocument& document, ArticleFormat format,
                                            const ArticleAssets& assets,
                                            const std::optional<std::string>& excerpt,
                                            const std::string& platformName);

  // The report of `render` against placeholder assets of the media.
  [[nodiscard]] static ArticleRenderReport report(const ArticleDocument& document,
                                                  ArticleFormat format,
                                                  const std::optional<std::string>& excerpt,
                                                  const std::vector<MediaAttachment>& media,
                                                  const std::string& platformName);

  // For the preview: the article as this network will get it (excluded blocks gone), or the
  // hand-off HTML on the hand-off tier. Empty without an article or article support.
  [[nodiscard]] static ArticleRenderReport reportFor(const PostVariant& variant,
                                                     const PlatformDescriptor& descriptor,
                                                     PlatformTier tier);

  // Networks name the excerpt option differently ("description" on DEV, "excerpt" on
  // WordPress, Ghost, Portable Text); nullopt for other formats or a non-string value.
  [[nodiscard]] static std::optional<std::string> excerptOption(const Json& extra,
                                                                ArticleFormat format);

  [[nodiscard]] static ArticleHandoff handoff(const ArticleDocument& document,
                                              const std::vector<MediaAttachment>& media,
                                              const std::string& platformName);
};

}  // namespace tolvara
