// What an article rendering lost: each issue says whether a part of the article is left out
// (dropped) or kept in a lesser form (degraded), with a user sentence naming the network. The
// builder collects the issues of one rendering; the report is what previews and notes show.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/article_block.h"
#include "model/validation_issue.h"
#include "util/enum_names.h"

namespace tolvara {

enum class ArticleRenderOutcome { dropped, degraded };

template <>
struct EnumTraits<ArticleRenderOutcome> {
  static constexpr std::array<std::string_view, 2> names{"dropped", "degraded"};
};

struct ArticleRenderIssue {
  ArticleRenderOutcome outcome = ArticleRenderOutcome::dropped;
  std::string code;     // lower case with underscores, no prefix: "media_unavailable"
  std::string message;  // one sentence naming the network
  std::optional<std::string> blockId;  // "cover" for the cover
  std::optional<std::string> field;    // "subtitle", "excerpt", "slug", "canonicalUrl", "status"

  bool operator==(const ArticleRenderIssue&) const = default;

  [[nodiscard]] bool isDropped() const { return outcome == ArticleRenderOutcome::dropped; }
  // "ArticleRenderIssue(dropped code block: message)".
  [[nodiscard]] std::string toString() const;
};

class ArticleRenderReport {
 public:
  ArticleRenderReport() = default;
  explicit ArticleRenderReport(std::vector<ArticleRenderIssue> issues);

  static const ArticleRenderReport& empty();

  // In the order found, without duplicates.
  [[nodiscard]] const std::vector<ArticleRenderIssue>& issues() const& { return issues_; }
  // A temporary report hands its issues over, so a loop over render(...).report.issues() is
  // safe.
  [[nodiscard]] std::vector<ArticleRenderIssue> issues() && { return std::move(issues_); }
  [[nodiscard]] std::vector<ArticleRenderIssue> degraded() const;
  [[nodiscard]] std::vector<ArticleRenderIssue> dropped() const;
  [[nodiscard]] std::vector<ArticleRenderIssue> forBlock(std::string_view blockId) const;
  // Dropped parts become warnings, degraded ones information; codes "article." + code, field
  // "article".
  [[nodiscard]] std::vector<ValidationIssue> toValidationIssues() const;

  bool operator==(const ArticleRenderReport&) const = default;

 private:
  std::vector<ArticleRenderIssue> issues_;
};

// Where an issue points: a block (or "cover") or an article field.
struct ArticleIssueTarget {
  std::optional<std::string> blockId = std::nullopt;
  std::optional<std::string> field = std::nullopt;
};

class ArticleReportBuilder {
 public:
  explicit ArticleReportBuilder(std::string platformName);

  [[nodiscard]] const std::string& platformName() const { return platformName_; }

  // Each adds its issue unless an equal one is already listed.
  void dropped(std::string code, std::string message, ArticleIssueTarget target = {});
  void degraded(std::string code, std::string message, ArticleIssueTarget target = {});
  void unknown(const ArticleBlock& block);
  void mediaUnavailable(const ArticleBlock& block);
  void captionAsText(const ArticleBlock& block);

  [[nodiscard]] ArticleRenderReport build() const;

 private:
  void add(ArticleRenderIssue issue);

  std::string platformName_;
  std::vector<ArticleRenderIssue> issues_;
};

}  // namespace tolvara
