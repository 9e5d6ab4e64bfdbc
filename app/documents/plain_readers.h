// Readers of the text-based documents: plain text, Markdown and web pages.
#pragma once

#include <QByteArray>

#include <string>

#include "documents/document_model.h"

namespace tolvara {

// UTF-16 with a byte-order mark in either order, else UTF-8, else (malformed UTF-8) Latin-1.
[[nodiscard]] std::string decodeDocumentText(const QByteArray& bytes);

// Paragraphs at blank lines; hard-wrapped text (most lines near the longest, 50 to 110
// UTF-16 units) has its wraps undone. Never fails.
[[nodiscard]] IngestedDocument readPlainText(const QByteArray& bytes);

// GitHub Flavored Markdown, converted to HTML and read by the HTML block reader; pictures are
// asked of `loader`.
[[nodiscard]] IngestedDocument readMarkdown(const QByteArray& bytes,
                                            const ImageLoader& loader = {});

[[nodiscard]] IngestedDocument readHtml(const QByteArray& bytes, const ImageLoader& loader = {});

}  // namespace tolvara
