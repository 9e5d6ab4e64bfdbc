// Which article fields one network takes, and the report of the fields it has no place for.
#pragma once

#include <optional>
#include <string>

#include "article/article_render_report.h"
#include "model/article_document.h"

namespace tolvara {

struct ArticleFieldSupport {
  bool cover = false;              // a cover (feature) image field
  bool subtitle = false;           // a subtitle field
  bool excerpt = false;            // an excerpt or description field
  bool slug = false;               // takes a slug
  bool canonicalUrl = false;       // takes a canonical URL
  bool drafts = false;             // its API can create drafts
  bool subtitleAsExcerpt = false;  // without a subtitle field, the subtitle may go as excerpt
  bool coverInBody = false;        // without a cover field, the cover goes at the top of the body

  bool operator==(const ArticleFieldSupport&) const = default;

  // Adds an issue for each field the document sets and the network cannot hold. The excerpt
  // checked is `excerptOverride` when given (the one chosen for this network).
  void reportFields(const ArticleDocument& document, ArticleReportBuilder& builder,
                    const std::optional<std::string>& excerptOverride = std::nullopt) const;
};

}  // namespace tolvara
