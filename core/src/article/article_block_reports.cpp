#include "article/article_block_reports.h"

#include <algorithm>

namespace tolvara {

ArticleRenderReport ArticleBlockReports::report(const ArticleDocument& document,
                                                const Render& render) {
  ArticleDocument head = document;
  head.blocks.clear();
  std::vector<ArticleRenderIssue> issues = render(head).issues();
  const auto add = [&issues](const std::vector<ArticleRenderIssue>& more) {
    for (const auto& issue : more) {
      if (std::find(issues.begin(), issues.end(), issue) == issues.end()) issues.push_back(issue);
    }
  };
  // Only the blocks of this document are kept, so the entries never outgrow the article.
  std::unordered_map<const ArticleBlock::Variant*, Known> next;
  next.reserve(document.blocks.size());
  for (const ArticleBlock& block : document.blocks) {
    const ArticleBlock::Variant* key = &block.variant();
    auto found = next.find(key);
    if (found == next.end()) {
      auto old = known_.find(key);
      if (old != known_.end()) {
        found = next.emplace(key, std::move(old->second)).first;
        known_.erase(old);
      } else {
        const ArticleDocument single{.blocks = {block}};
        found = next.emplace(key, Known{block, render(single).issues()}).first;
      }
    }
    add(found->second.issues);
  }
  known_ = std::move(next);
  return ArticleRenderReport(std::move(issues));
}

}  // namespace tolvara
