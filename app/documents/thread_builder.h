// Cuts an imported document into the parts of a thread: whole paragraphs packed up to a length,
// a new part at every heading, and each picture with the part open when it occurs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "documents/document_model.h"
#include "model/text_block_style.h"

namespace tolvara {

struct DocumentThreadPart {
  // Blocks separated by "\n\n", consecutive list items by "\n"; empty when only pictures.
  std::string text;
  std::vector<DocumentImage> pictures;  // in document order
  // The headings and lists among the text's blocks, so that a blog can show them as such.
  TextBlockStyles styles;

  bool operator==(const DocumentThreadPart&) const = default;
};

struct DocumentThread {
  std::vector<DocumentThreadPart> parts;

  [[nodiscard]] std::size_t imageCount() const;
};

// `maxLength` counts UTF-16 units. A paragraph is never split: a longer one is a part of its
// own, and a heading keeps the paragraph after it whatever its length.
[[nodiscard]] DocumentThread buildDocumentThread(const IngestedDocument& document, int maxLength);

}  // namespace tolvara
