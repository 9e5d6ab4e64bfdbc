#include "model/post_placement.h"

namespace tolvara {

namespace {
constexpr const char* kPlacement = "placement";
constexpr const char* kStoryMode = "storyMode";
}  // namespace

std::optional<PostPlacement> tryParsePostPlacement(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return enumFromName<PostPlacement>(value.get_ref<const std::string&>());
}

PostPlacement placementOfExtra(const Json& extra) {
  if (!extra.is_object()) return PostPlacement::feed;
  if (auto found = extra.find(kPlacement); found != extra.end()) {
    if (auto placement = tryParsePostPlacement(*found)) return *placement;
  }
  auto storyMode = extra.find(kStoryMode);
  if (storyMode != extra.end() && storyMode->is_boolean() && storyMode->get<bool>()) {
    return PostPlacement::story;
  }
  return PostPlacement::feed;
}

Json extraWithPlacement(const Json& extra, PostPlacement placement) {
  Json out = extra.is_object() ? extra : Json::object();
  out.erase(kPlacement);
  out.erase(kStoryMode);
  switch (placement) {
    case PostPlacement::story:
      out[kPlacement] = enumName(PostPlacement::story);
      out[kStoryMode] = true;
      break;
    case PostPlacement::feedAndStory:
      out[kPlacement] = enumName(PostPlacement::feedAndStory);
      break;
    case PostPlacement::feed:
      break;
  }
  return out;
}

}  // namespace tolvara
