// Word documents (Office Open XML packages) read into headings, paragraphs, list items, tables
// as text, and the pictures held inside the package, in reading order.
#pragma once

#include <string_view>

#include "documents/document_budget.h"
#include "documents/document_model.h"

namespace tolvara {

// Throws DocumentReadException for a file that is not a ZIP package, has no readable main
// document, or would inflate beyond the reader's limits.
[[nodiscard]] IngestedDocument readDocx(std::string_view bytes,
                                        const DocumentDeadline* deadline = nullptr);

}  // namespace tolvara
