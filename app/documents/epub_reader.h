// EPUB books: the chapters of the spine, in order, read as HTML with their pictures.
#pragma once

#include <QByteArray>

#include <cstdint>

#include "documents/document_budget.h"
#include "documents/document_model.h"

namespace tolvara {

// Limits on what a book may make the reader hold; nothing is extracted to disk.
inline constexpr std::int64_t kEpubMaxEntries = 10'000;
inline constexpr std::int64_t kEpubMaxEntryBytes = 50 * 1024 * 1024;
inline constexpr std::int64_t kEpubMaxTotalBytes = 200 * 1024 * 1024;

// Throws DocumentReadException with a sentence for the user when the book cannot be read.
[[nodiscard]] IngestedDocument readEpub(const QByteArray& bytes,
                                        const DocumentDeadline* deadline = nullptr);

}  // namespace tolvara
