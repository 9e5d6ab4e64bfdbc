// Readers of the text-based documents: plain text, Markdown and web pages.
#pragma once

#include <QByteArray>

#include <string>
#include <string_view>

#include "documents/document_budget.h"
#include "documents/document_model.h"

namespace tolvara {

// UTF-16 with a byte-order mark in either order, else UTF-8, else (malformed UTF-8) Latin-1.
[[nodiscard]] std::string decodeDocumentText(const QByteArray& bytes,
                                             const DocumentDeadline* deadline = nullptr);

// Paragraphs at blank lines; hard-wrapped text (most lines near the longest, 50 to 110
// UTF-16 units) has its wraps undone. Never fails.
[[nodiscard]] IngestedDocument readPlainText(const QByteArray& bytes,
                                             const DocumentDeadline* deadline = nullptr);

// GitHub Flavored Markdown, converted to HTML and read by the HTML block reader; pictures are
// asked of `loader`.
// Its shapes are bounded first (boundMarkdownShapes).
[[nodiscard]] IngestedDocument readMarkdown(const QByteArray& bytes, const ImageLoader& loader = {},
                                            const DocumentDeadline* deadline = nullptr);

[[nodiscard]] IngestedDocument readHtml(const QByteArray& bytes, const ImageLoader& loader = {},
                                        const DocumentDeadline* deadline = nullptr);

// Container markers (">", "-", "1." ...) one line of Markdown may open, its indentation, and the
// table cells one line may hold. The Markdown library compares every line with every open
// container, and writes every cell of a table's widest row for every row, so deeper or wider
// input would take hours.
inline constexpr int kMarkdownMaxLineMarkers = 32;
inline constexpr int kMarkdownMaxIndent = 128;
inline constexpr int kMarkdownMaxTableCells = 128;

// The Markdown with those shapes bounded: markers and indentation past the limits are dropped,
// and the pipes of a line with too many cells are escaped (the line reads as text).
// `deadline`, when given, is checked as the lines are read.
[[nodiscard]] std::string boundMarkdownShapes(std::string_view markdown,
                                              const DocumentDeadline* deadline = nullptr);

}  // namespace tolvara
