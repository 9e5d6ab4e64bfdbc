#include "model/post_overrides.h"

#include "model/optional_change.h"
#include "util/control_characters.h"

namespace tolvara {

PostOverrides PostOverrides::copyWith(const Changes& changes) const {
  PostOverrides out = *this;
  changeOptional(out.text, changes.text, changes.clearText);
  changeOptional(out.mediaIds, changes.mediaIds, changes.clearMediaIds);
  if (changes.extra) {
    if (!changes.extra->is_object()) throw std::invalid_argument("extra must be a JSON object");
    out.extra = *changes.extra;
  }
  changeOptional(out.scheduledAt, changes.scheduledAt, changes.clearScheduledAt);
  changeOptional(out.storyMediaIds, changes.storyMediaIds, changes.clearStoryMediaIds);
  if (changes.excludedBlockIds) out.excludedBlockIds = *changes.excludedBlockIds;
  return out;
}

bool PostOverrides::isEmpty() const {
  return !text && !title && !link && !mediaIds && !contentWarning && !sensitive && !visibility &&
         !scheduledAt && !storyMediaIds && extra.empty() && excludedBlockIds.empty();
}

Json PostOverrides::toJson() const {
  Json out = Json::object();
  json::putIf(out, "text", text);
  json::putIf(out, "title", title);
  json::putIf(out, "link", link);
  json::putIf(out, "mediaIds", mediaIds);
  json::putIf(out, "contentWarning", contentWarning);
  json::putIf(out, "sensitive", sensitive);
  if (visibility) out["visibility"] = enumName(*visibility);
  if (!extra.empty()) out["extra"] = extra;
  json::putIf(out, "scheduledAt", scheduledAt);
  json::putIf(out, "storyMediaIds", storyMediaIds);
  if (!excludedBlockIds.empty()) out["excludedBlockIds"] = excludedBlockIds;
  return out;
}

PostOverrides PostOverrides::fromJson(const Json& json) {
  json::requireObject(json, "overrides");
  PostOverrides overrides;
  // A target's own text is post text: read without the control characters it never holds.
  overrides.text = json::optionalString(json, "text");
  if (overrides.text) overrides.text = removeControlCharacters(*overrides.text);
  overrides.title = json::optionalString(json, "title");
  if (overrides.title) overrides.title = removeControlCharacters(*overrides.title);
  overrides.link = json::optionalString(json, "link");
  overrides.mediaIds = json::optionalStringList(json, "mediaIds");
  overrides.contentWarning = json::optionalString(json, "contentWarning");
  if (overrides.contentWarning)
    overrides.contentWarning = removeControlCharacters(*overrides.contentWarning);
  overrides.sensitive = json::optionalBool(json, "sensitive");
  overrides.visibility = json::optionalEnumStrict<Visibility>(json, "visibility");
  if (const Json* extra = json::optionalObject(json, "extra")) overrides.extra = *extra;
  overrides.scheduledAt = json::optionalTimestamp(json, "scheduledAt");
  overrides.storyMediaIds = json::optionalStringList(json, "storyMediaIds");
  overrides.excludedBlockIds = json::stringListSkipping(json, "excludedBlockIds");
  return overrides;
}

}  // namespace tolvara
