#include "state/composer/target_customization.h"

#include <algorithm>

#include "state/composer/story_placements.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

bool customizeHas(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// None and empty are the same title; a title equal to the main one is not the target's own.
std::optional<std::string> customizeOwnLine(const std::string& typed,
                                            const std::optional<std::string>& main) {
  std::string trimmed = trimSpace(typed);
  if (trimmed.empty() || trimmed == main.value_or(std::string())) return std::nullopt;
  return trimmed;
}

}  // namespace

std::string customizeMainText(const ComposerState& state, const TargetPreview& preview) {
  return preview.variant.threadParts.size() > 1 ? state.joinedParts() : state.text;
}

TargetCustomization customizeStart(const ComposerState& state, const TargetPreview& preview,
                                   const std::vector<PostOption>& options) {
  const PostOverrides& own = preview.target.overrides;
  TargetCustomization fields;
  fields.text = own.text ? *own.text : customizeMainText(state, preview);
  fields.title = own.title ? *own.title : state.title.value_or(std::string());
  fields.contentWarning =
      own.contentWarning ? *own.contentWarning : state.contentWarning.value_or(std::string());
  if (own.mediaIds) {
    fields.media = *own.mediaIds;
  } else {
    for (const auto& m : state.media) fields.media.push_back(m.id);
  }
  fields.visibility = own.visibility;
  fields.extra = canonicalOptionKeys(options, own.extra.is_object() ? own.extra : Json::object());
  return fields;
}

Json customizeAccountDefaults(const ConnectedAccount& account,
                              const std::vector<PostOption>& options) {
  if (!account.config.is_object()) return Json::object();
  const auto found = account.config.find("postDefaults");
  if (found == account.config.end() || !found->is_object()) return Json::object();
  return canonicalOptionKeys(options, *found);
}

std::optional<Json> customizeBaseline(const PostOption& option, const std::string& platformId,
                                      const Json& accountDefaults, const AppSettings& settings) {
  if (platformId == "discord" && option.id == "mentionEveryone")
    return Json(settings.discordMentionEveryone);
  if (const auto raw = option.rawValueIn(accountDefaults)) {
    if (auto value = option.coerce(*raw)) return value;
  }
  return option.defaultValue;
}

Json customizedExtra(const Json& extra, const std::vector<PostOption>& options,
                     const std::vector<Json>& baselines,
                     const std::vector<std::string>& postMediaIds,
                     const std::vector<PostOption>& networkOptions) {
  Json out = extra.is_object() ? extra : Json::object();
  for (size_t i = 0; i < options.size(); ++i) {
    const PostOption& option = options[i];
    const std::optional<Json> raw = option.rawValueIn(out);
    for (const auto& alias : option.aliases) out.erase(alias);
    std::optional<Json> value = raw ? option.coerce(*raw) : std::nullopt;
    if (value && value->is_array()) {
      Json kept = Json::array();
      for (const auto& id : *value) {
        if (id.is_string() && customizeHas(postMediaIds, id.get<std::string>())) kept.push_back(id);
      }
      value = kept.empty() ? std::nullopt : std::optional<Json>(kept);
    }
    const Json& baseline = i < baselines.size() ? baselines[i] : Json();
    if (!value || (!baseline.is_null() && *value == baseline)) {
      out.erase(option.id);
    } else {
      out[option.id] = *value;
    }
  }
  Json kept = Json::object();
  for (const auto& [key, value] : out.items()) {
    if (value.is_null()) continue;
    const bool defined = std::any_of(networkOptions.begin(), networkOptions.end(),
                                     [&](const PostOption& o) { return o.id == key; });
    if (value.is_boolean() && !value.get<bool>() && !defined) continue;
    kept[key] = value;
  }
  return kept;
}

PostOverrides customizedOverrides(const ComposerState& state, const std::string& mainText,
                                  const PostOverrides& previous, const TargetCustomization& fields,
                                  const Json& extra) {
  PostOverrides next;
  // A version typed back to the main post follows the main post again.
  if (trimSpace(fields.text) != trimSpace(mainText)) next.text = fields.text;
  next.title = customizeOwnLine(fields.title, state.title);
  next.contentWarning = customizeOwnLine(fields.contentWarning, state.contentWarning);
  bool every = true;
  for (const auto& m : state.media) every = every && customizeHas(fields.media, m.id);
  if (!every) {
    std::vector<std::string> chosen;
    for (const auto& m : state.media) {
      if (customizeHas(fields.media, m.id)) chosen.push_back(m.id);
    }
    next.mediaIds = std::move(chosen);
  }
  next.visibility = fields.visibility;
  next.extra = extra.is_object() ? extra : Json::object();
  next.scheduledAt = previous.scheduledAt;
  // What the sheet does not show stays as it was.
  next.link = previous.link;
  next.sensitive = previous.sensitive;
  next.storyMediaIds = previous.storyMediaIds;
  next.excludedBlockIds = previous.excludedBlockIds;
  return next;
}

bool customizeCanReset(const PostOverrides& overrides) {
  PostOverrides rest = withoutPlacement(overrides);
  rest.scheduledAt.reset();
  return !rest.isEmpty();
}

PostOverrides customizeResetOverrides(const PostOverrides& overrides) {
  PostOverrides kept = hasOwnPlacement(overrides) ? placementOnly(overrides) : PostOverrides{};
  kept.scheduledAt = overrides.scheduledAt;
  return kept;
}

RememberedDefaults rememberOptionDefaults(const Json& accountDefaults, const Json& extra,
                                          const std::vector<PostOption>& options,
                                          const std::vector<Json>& baselines) {
  RememberedDefaults out;
  out.defaults = accountDefaults.is_object() ? accountDefaults : Json::object();
  out.extra = extra.is_object() ? extra : Json::object();
  for (size_t i = 0; i < options.size(); ++i) {
    const PostOption& option = options[i];
    if (option.scope == PostOptionScope::post) continue;
    std::optional<Json> value;
    if (const auto raw = option.rawValueIn(out.extra)) {
      value = option.coerce(*raw);
    } else if (i < baselines.size() && !baselines[i].is_null()) {
      value = baselines[i];
    }
    for (const auto& alias : option.aliases) out.defaults.erase(alias);
    if (!value || (option.defaultValue && *value == *option.defaultValue)) {
      out.defaults.erase(option.id);
    } else {
      out.defaults[option.id] = *value;
    }
    out.extra.erase(option.id);
  }
  return out;
}

}  // namespace tolvara
