// A parsed media type ("type/subtype; name=value"), as the request builder reads a caller's
// Content-Type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvara {

struct MediaType {
  std::string type;                                             // lower case
  std::string subtype;                                          // lower case
  std::vector<std::pair<std::string, std::string>> parameters;  // names lower case

  // Nothing when the text is not a media type.
  static std::optional<MediaType> parse(std::string_view text);
  bool hasParameter(std::string_view name) const;
  std::string toString() const;
};

}  // namespace tolvara
