// The report of a whole article put together from the reports of its blocks, so that after an
// edit to one block of a long article only that block is rendered again. One instance serves one
// rendering context (format, network, media, excerpt); it is not thread-safe.
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "article/article_render_report.h"
#include "model/article_document.h"

namespace tolvara {

class ArticleBlockReports {
 public:
  // Renders a document in this context and returns its report.
  using Render = std::function<ArticleRenderReport(const ArticleDocument&)>;

  // Equal to render(document) for renderers that render each block on its own: the issues of
  // the document without blocks, then each block's in order, without duplicates.
  [[nodiscard]] ArticleRenderReport report(const ArticleDocument& document, const Render& render);

 private:
  struct Known {
    ArticleBlock block;  // keeps the shared content, and so its address, alive
    std::vector<ArticleRenderIssue> issues;
  };
  // By the address of the shared block content: copies of an unchanged block find their entry.
  std::unordered_map<const ArticleBlock::Variant*, Known> known_;
};

}  // namespace tolvara
