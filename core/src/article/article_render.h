// What every renderer returns: its output (text for HTML/Markdown, JSON for Portable Text, NPF
// and X) plus a report of anything that could not be carried over.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "article/article_render_report.h"
#include "util/json.h"

namespace tolvara {

struct ArticleRender {
  std::variant<std::string, Json> output;
  ArticleRenderReport report;

  // The output of a text format; throws std::bad_variant_access for a JSON format.
  [[nodiscard]] const std::string& text() const { return std::get<std::string>(output); }
  // The output of a JSON format; throws std::bad_variant_access for a text format.
  [[nodiscard]] const Json& json() const { return std::get<Json>(output); }
};

// Trimmed; a blank text counts as absent.
[[nodiscard]] std::optional<std::string> articleText(const std::optional<std::string>& text);

}  // namespace tolvara
