// What one target gets when it differs from the main post, as the customize sheet edits it: the
// fields it starts from, the option values it keeps, the overrides it saves and the reset it
// offers. Pure functions of the composer, the target and the network's options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/post_option.h"
#include "model/post_overrides.h"
#include "publish/target_preview.h"
#include "state/app_settings.h"
#include "state/composer/composer_state.h"
#include "util/json.h"

namespace tolvara {

// The sheet's fields while it is open.
struct TargetCustomization {
  std::string text;
  std::string title;
  std::string contentWarning;
  std::vector<std::string> media;  // chosen ids
  std::optional<Visibility> visibility;
  Json extra = Json::object();  // option id to own value, alias keys made canonical
};

// The text the target gets from the main post: every part joined when its variant has several.
[[nodiscard]] std::string customizeMainText(const ComposerState& state,
                                            const TargetPreview& preview);

[[nodiscard]] TargetCustomization customizeStart(const ComposerState& state,
                                                 const TargetPreview& preview,
                                                 const std::vector<PostOption>& options);

// The account's "postDefaults" with alias keys made canonical; empty when there are none.
[[nodiscard]] Json customizeAccountDefaults(const ConnectedAccount& account,
                                            const std::vector<PostOption>& options);

// What an option is when the post sets nothing of its own.
[[nodiscard]] std::optional<Json> customizeBaseline(const PostOption& option,
                                                    const std::string& platformId,
                                                    const Json& accountDefaults,
                                                    const AppSettings& settings);

// The option values worth keeping: coerced, media lists cut to the post's media, values equal
// to the baseline dropped, and `false` dropped under keys the network does not define.
[[nodiscard]] Json customizedExtra(const Json& extra, const std::vector<PostOption>& options,
                                   const std::vector<Json>& baselines,
                                   const std::vector<std::string>& postMediaIds,
                                   const std::vector<PostOption>& networkOptions);

// The overrides Save stores. Fields the sheet does not show come from `previous`; a text equal
// to the main text (spaces around it aside) is no text of its own.
[[nodiscard]] PostOverrides customizedOverrides(const ComposerState& state,
                                                const std::string& mainText,
                                                const PostOverrides& previous,
                                                const TargetCustomization& fields,
                                                const Json& extra);

// Whether there is anything to reset besides the story placement and the target's own time.
[[nodiscard]] bool customizeCanReset(const PostOverrides& overrides);
// What Reset leaves: the placement and the target's own time.
[[nodiscard]] PostOverrides customizeResetOverrides(const PostOverrides& overrides);

// The account defaults after remembering the rememberable options' values.
struct RememberedDefaults {
  Json defaults = Json::object();
  Json extra = Json::object();  // the post's values, without the remembered ones
};
[[nodiscard]] RememberedDefaults rememberOptionDefaults(const Json& accountDefaults,
                                                        const Json& extra,
                                                        const std::vector<PostOption>& options,
                                                        const std::vector<Json>& baselines);

}  // namespace tolvara
