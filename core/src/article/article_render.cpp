#include "article/article_render.h"

#include "util/whitespace.h"

namespace tolvara {

std::optional<std::string> articleText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = trimSpace(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace tolvara
