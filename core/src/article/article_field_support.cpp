#include "article/article_field_support.h"

#include "util/whitespace.h"

namespace tolvara {

namespace {

std::string trimmed(const std::optional<std::string>& text) {
  return text ? trimSpace(*text) : std::string();
}

}  // namespace

void ArticleFieldSupport::reportFields(const ArticleDocument& document,
                                       ArticleReportBuilder& builder,
                                       const std::optional<std::string>& excerptOverride) const {
  const std::string& name = builder.platformName();
  const std::string subtitleText = trimmed(document.subtitle);
  const std::string excerptText = trimmed(excerptOverride ? excerptOverride : document.excerpt);

  if (!subtitleText.empty() && !subtitle) {
    if (subtitleAsExcerpt && excerptText.empty()) {
      builder.degraded(
          "subtitle_as_excerpt",
          name + " has no subtitle; it goes in the excerpt, which shows under the title",
          {.field = "subtitle"});
    } else {
      builder.dropped("subtitle", name + " has no subtitle field; the subtitle is left out",
                      {.field = "subtitle"});
    }
  }
  if (!excerptText.empty() && !excerpt) {
    builder.dropped("excerpt", name + " has no excerpt field; the excerpt is left out",
                    {.field = "excerpt"});
  }
  if (!trimmed(document.slug).empty() && !slug) {
    builder.dropped("slug", name + " makes the address itself; the slug is left out",
                    {.field = "slug"});
  }
  if (!trimmed(document.canonicalUrl).empty() && !canonicalUrl) {
    builder.dropped("canonical_url", name + " has no canonical URL field; it is left out",
                    {.field = "canonicalUrl"});
  }
  if (document.status == ArticleStatus::draft && !drafts) {
    builder.degraded("status", name + " has no drafts through its API; the article is published",
                     {.field = "status"});
  }
  if (document.cover && !cover) {
    if (coverInBody) {
      builder.degraded("cover_in_body",
                       name + " has no cover image; the cover goes at the top of the post",
                       {.blockId = "cover"});
    } else {
      builder.dropped("cover", name + " has no cover image; the cover is left out",
                      {.blockId = "cover"});
    }
  }
}

}  // namespace tolvara
