// One-tap rewrites of a network's own version of the post (fit to the limit, move or thin out
// hashtags, drop or replace links, airy paragraphs) and a writing tip per network. Pure
// functions of the text and the network's description.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/connected_account.h"
#include "model/platform_descriptor.h"
#include "util/enum_names.h"

namespace tolvara {

enum class VersionTransform {
  fit,
  hashtagsToEnd,
  fewerHashtags,
  noHashtags,
  linkInBio,
  noLink,
  airy
};

template <>
struct EnumTraits<VersionTransform> {
  static constexpr std::array<std::string_view, 7> names{
      "fit", "hashtagsToEnd", "fewerHashtags", "noHashtags", "linkInBio", "noLink", "airy"};
};

[[nodiscard]] std::string_view versionTransformLabel(VersionTransform transform);

struct NetworkStyle {
  std::string tip{};
  int tags = 3;  // the hashtags "Fewer hashtags" keeps
};

[[nodiscard]] NetworkStyle styleFor(std::string_view platformId);

// The rewrites that would change the text, in declaration order.
[[nodiscard]] std::vector<VersionTransform> usefulTransforms(const std::string& text,
                                                             const PlatformDescriptor& descriptor);
[[nodiscard]] std::string applyTransform(VersionTransform transform, const std::string& text,
                                         const PlatformDescriptor& descriptor);

struct AppSettings;
struct ComposerState;

// What a version starts from for this network: the main post's text with its thread parts
// joined, before any splitting or cutting, ignoring a version already typed.
[[nodiscard]] std::string baseVersionText(const ComposerState& state,
                                          const ConnectedAccount& account,
                                          const PlatformDescriptor& descriptor,
                                          const AppSettings& settings);

}  // namespace tolvara
