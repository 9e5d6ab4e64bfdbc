#include "support/multipart_parts.h"

namespace tolvara::testing {

std::optional<std::vector<MultipartPart>> readMultipart(const httplib::Request& req,
                                                        const httplib::ContentReader& reader) {
  if (!req.is_multipart_form_data()) return std::nullopt;
  std::vector<MultipartPart> parts;
  const bool read = reader(
      [&](const httplib::MultipartFormData& head) {
        parts.push_back(MultipartPart{head.name, head.filename, head.content_type, ""});
        return true;
      },
      [&](const char* data, std::size_t length) {
        if (parts.empty()) return false;
        parts.back().content.append(data, length);
        return true;
      });
  if (!read) return std::nullopt;
  return parts;
}

std::string partValue(const std::vector<MultipartPart>& parts, const std::string& name) {
  for (const MultipartPart& part : parts) {
    if (part.name == name) return part.content;
  }
  return {};
}

}  // namespace tolvara::testing
