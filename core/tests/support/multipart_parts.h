// The parts of a multipart/form-data request in the order they were sent (httplib's own
// `files` map sorts them by name), read through the handler's content reader.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvara::testing {

struct MultipartPart {
  std::string name;
  std::string filename;  // empty for a text field
  std::string contentType;
  std::string content;
};

// Nothing when the request is not multipart or its body cannot be read as such.
[[nodiscard]] std::optional<std::vector<MultipartPart>> readMultipart(
    const httplib::Request& req, const httplib::ContentReader& reader);

// The text value of the first part named `name`, or empty.
[[nodiscard]] std::string partValue(const std::vector<MultipartPart>& parts,
                                    const std::string& name);

}  // namespace tolvara::testing
