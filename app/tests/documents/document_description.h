// Blocks written as short lines, so a test states a whole document as a table.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "documents/document_model.h"

namespace tolvara::testing_support {

// "H2 text", "P text", "LI text", "IMG image/png alt=... name=...".
inline std::string describe(const DocumentBlock& block) {
  if (const auto* heading = std::get_if<DocumentHeading>(&block)) {
    return "H" + std::to_string(heading->level) + " " + heading->text;
  }
  if (const auto* paragraph = std::get_if<DocumentParagraph>(&block)) {
    return (paragraph->listItem ? "LI " : "P ") + paragraph->text;
  }
  const auto& image = std::get<DocumentImage>(block);
  return "IMG " + image.mimeType + " alt=" + image.alt.value_or("-") +
         " name=" + image.name.value_or("-");
}

inline std::vector<std::string> describe(const std::vector<DocumentBlock>& blocks) {
  std::vector<std::string> lines;
  for (const auto& block : blocks) lines.push_back(describe(block));
  return lines;
}

}  // namespace tolvara::testing_support
