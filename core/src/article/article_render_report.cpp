#include "article/article_render_report.h"

#include <algorithm>

namespace tolvara {

namespace {

std::vector<ArticleRenderIssue> withOutcome(const std::vector<ArticleRenderIssue>& issues,
                                            ArticleRenderOutcome outcome) {
  std::vector<ArticleRenderIssue> out;
  for (const auto& issue : issues) {
    if (issue.outcome == outcome) out.push_back(issue);
  }
  return out;
}

}  // namespace

std::string ArticleRenderIssue::toString() const {
  std::string out = "ArticleRenderIssue(";
  out += enumName(outcome);
  out += ' ';
  out += code;
  out += ' ';
  if (blockId) {
    out += *blockId;
  } else if (field) {
    out += *field;
  }
  out += ": ";
  out += message;
  out += ')';
  return out;
}

ArticleRenderReport::ArticleRenderReport(std::vector<ArticleRenderIssue> issues)
    : issues_(std::move(issues)) {}

const ArticleRenderReport& ArticleRenderReport::empty() {
  static const ArticleRenderReport report;
  return report;
}

std::vector<ArticleRenderIssue> ArticleRenderReport::degraded() const {
  return withOutcome(issues_, ArticleRenderOutcome::degraded);
}

std::vector<ArticleRenderIssue> ArticleRenderReport::dropped() const {
  return withOutcome(issues_, ArticleRenderOutcome::dropped);
}

std::vector<ArticleRenderIssue> ArticleRenderReport::forBlock(std::string_view blockId) const {
  std::vector<ArticleRenderIssue> out;
  for (const auto& issue : issues_) {
    if (issue.blockId == blockId) out.push_back(issue);
  }
  return out;
}

std::vector<ValidationIssue> ArticleRenderReport::toValidationIssues() const {
  std::vector<ValidationIssue> out;
  out.reserve(issues_.size());
  for (const auto& issue : issues_) {
    out.push_back(ValidationIssue::withSeverity(
        issue.isDropped() ? IssueSeverity::warning : IssueSeverity::info, "article." + issue.code,
        issue.message, "article"));
  }
  return out;
}

ArticleReportBuilder::ArticleReportBuilder(std::string platformName)
    : platformName_(std::move(platformName)) {}

void ArticleReportBuilder::add(ArticleRenderIssue issue) {
  if (std::find(issues_.begin(), issues_.end(), issue) == issues_.end()) {
    issues_.push_back(std::move(issue));
  }
}

void ArticleReportBuilder::dropped(std::string code, std::string message,
                                   ArticleIssueTarget target) {
  add({ArticleRenderOutcome::dropped, std::move(code), std::move(message),
       std::move(target.blockId), std::move(target.field)});
}

void ArticleReportBuilder::degraded(std::string code, std::string message,
                                    ArticleIssueTarget target) {
  add({ArticleRenderOutcome::degraded, std::move(code), std::move(message),
       std::move(target.blockId), std::move(target.field)});
}

void ArticleReportBuilder::unknown(const ArticleBlock& block) {
  dropped("unknown_block",
          "This block was made by a newer TOLVARA and is left out on " + platformName_ +
              "; update TOLVARA to send it",
          {.blockId = block.id()});
}

void ArticleReportBuilder::mediaUnavailable(const ArticleBlock& block) {
  const std::string noun(block.noun());
  dropped("media_unavailable",
          platformName_ + " does not get the file of this " + noun + ", so the " + noun +
              " is left out",
          {.blockId = block.id()});
}

void ArticleReportBuilder::captionAsText(const ArticleBlock& block) {
  degraded("caption_as_text",
           platformName_ + " has no captions; the caption goes in a line of text under the " +
               std::string(block.noun()),
           {.blockId = block.id()});
}

ArticleRenderReport ArticleReportBuilder::build() const {
  return ArticleRenderReport(issues_);
}

}  // namespace tolvara
