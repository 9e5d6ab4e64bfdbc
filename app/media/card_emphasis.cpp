#include "media/card_emphasis.h"

#include <algorithm>
#include <string>

#include "media/json_fields.h"
#include "text/emphasis.h"

namespace tolvara {

namespace {

bool cardEmphasisMarked(const PostTarget& target) {
  const std::string key(kEmphasisMarkupKey);
  return json_fields::flagOr(target.overrides.extra, key.c_str(), false);
}

}  // namespace

bool designedCardDrawsEmphasis(const Json& design, std::string_view words) {
  if (!design.is_object()) return false;
  const auto blocks = design.find("blocks");
  if (blocks == design.end() || !blocks->is_array()) return false;
  const bool showsWords = std::any_of(blocks->begin(), blocks->end(), [](const Json& block) {
    if (!block.is_object()) return false;
    const auto role = block.find("role");
    return role != block.end() && *role == "postText" &&
           json_fields::flagOr(block, "visible", true);
  });
  return showsWords && hasEmphasis(words);
}

Post withCardEmphasis(Post post, bool emphasis) {
  if (std::all_of(post.targets.begin(), post.targets.end(),
                  [&](const PostTarget& t) { return cardEmphasisMarked(t) == emphasis; })) {
    return post;
  }
  const std::string key(kEmphasisMarkupKey);
  for (auto& target : post.targets) {
    Json& extra = target.overrides.extra;
    if (!extra.is_object()) extra = Json::object();
    if (emphasis) {
      extra[key] = true;
    } else {
      extra.erase(key);
    }
  }
  return post;
}

}  // namespace tolvara
