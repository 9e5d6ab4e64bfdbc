// Which article fields one network takes, and the report of the fields it has no place for.
#pragma once

#include <optional>
#include <string>

#include "article/article_render_report.h"
#include "model/article_document.h"

namespace tolvara {

struct ArticleFieldSupport {
  bool cover = false;  // feature image
  bool subtitle = false;
  bool excerpt = false;  // or "description"
  bool slug = false;
  bool canonicalUrl = false;
  bool drafts = false;             // API can create unpublished drafts
  bool subtitleAsExcerpt = false;  // no subtitle field: send the subtitle as the excerpt
  bool coverInBody = false;        // no cover field: put the cover image first in the body

  bool operator==(const ArticleFieldSupport&) const = default;

  // Adds an issue for each field the document sets and the network cannot hold. The excerpt
  // checked is `excerptOverride` when given (the one chosen for this network).
  void reportFields(const ArticleDocument& document, ArticleReportBuilder& builder,
                    const std::optional<std::string>& excerptOverride = std::nullopt) const;
};

}  // namespace tolvara
