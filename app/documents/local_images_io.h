// Pictures a document on disk refers to, read from beside the document.
#pragma once

#include <cstdint>
#include <filesystem>

#include "documents/document_model.h"

namespace tolvara {

// A picture file larger than this is left out rather than read.
inline constexpr std::int64_t kLocalImageMaxBytes = 50 * 1024 * 1024;

// A loader for relative references (percent-decoded: img/My%20Photo.png finds "My Photo.png")
// that stays inside `folder`: web and "file" addresses, absolute paths, and paths that leave the
// folder (by ".." or a symbolic link) answer nothing, and so do anything other than a regular
// file and files over kLocalImageMaxBytes. A document can name any path; only its own pictures
// may be read.
[[nodiscard]] ImageLoader localImageLoader(const std::filesystem::path& folder);

}  // namespace tolvara
