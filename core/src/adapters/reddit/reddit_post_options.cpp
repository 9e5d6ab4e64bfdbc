#include "adapters/reddit/reddit_post_options.h"

#include "adapters/lenient_json.h"
#include "model/post_variant.h"
#include "util/whitespace.h"

namespace tolvara {

namespace reddit_options {

std::optional<std::string> text(const PostVariant& variant,
                                std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Json* value = lenient_json::at(variant.extra, key);
    if (value != nullptr && value->is_string() && !isBlank(value->get<std::string>())) {
      return trimSpace(value->get<std::string>());
    }
  }
  return std::nullopt;
}

bool toggle(const PostVariant& variant, std::initializer_list<const char*> keys, bool fallback) {
  for (const char* key : keys) {
    const Json* value = lenient_json::at(variant.extra, key);
    if (value == nullptr) continue;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_string() && value->get<std::string>() == "true") return true;
    if (value->is_string() && value->get<std::string>() == "false") return false;
  }
  return fallback;
}

}  // namespace reddit_options

}  // namespace tolvara
