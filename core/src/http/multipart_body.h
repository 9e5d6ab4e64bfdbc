// A multipart/form-data body: form fields first, then one part per file.
#pragma once

#include <string>
#include <vector>

#include "util/url.h"

namespace tolvara {

struct HttpFilePart {
  std::string field;
  std::string bytes;
  std::string filename;
  std::string contentType;

  bool operator==(const HttpFilePart&) const = default;
};

struct MultipartBody {
  std::string contentType;  // "multipart/form-data; boundary=..."
  std::string bytes;

  // The boundary is random. A file's content type that is not a media type is left to the
  // default, application/octet-stream.
  static MultipartBody build(const QueryParameters& fields, const std::vector<HttpFilePart>& files);
};

}  // namespace tolvara
