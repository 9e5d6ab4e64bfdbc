// A multipart/form-data body: form fields first, then one part per file. A file part taken
// from disk stays on disk; the body reads it as it is sent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "http/request_body.h"
#include "util/url.h"

namespace tolvara {

struct HttpFilePart {
  std::string field{};
  std::string bytes{};
  std::string filename{};
  std::string contentType{};
  // When set, the part's content is this file, read from disk, and `bytes` is not used.
  std::optional<std::filesystem::path> file{};
  // A stretch of the file only (one chunk of a large upload): from this offset, this many
  // bytes or to the end.
  std::int64_t fileOffset = 0;
  std::optional<std::int64_t> fileLength{};

  // The bytes the part carries (measures the file).
  [[nodiscard]] std::int64_t contentSize() const;

  bool operator==(const HttpFilePart&) const = default;
};

struct MultipartBody {
  std::string contentType;  // "multipart/form-data; boundary=..."
  RequestBody body;

  // The boundary is random. A file's content type that is not a media type is left to the
  // default, application/octet-stream. Throws std::filesystem::filesystem_error for a file part
  // that cannot be read.
  static MultipartBody build(const QueryParameters& fields, const std::vector<HttpFilePart>& files);
};

}  // namespace tolvara
