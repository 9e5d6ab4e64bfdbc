// The hand-off plan an art site with an API offers in its hand-off tier: the site's upload page,
// the title and tags to copy, the description on the clipboard and the site's own steps.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "handoff/handoff_plan.h"
#include "model/post_variant.h"

namespace tolvara {

struct ArtworkHandoffOptions {
  std::optional<std::size_t> titleMax{};  // in UTF-16 code units
  std::optional<std::size_t> maxTags{};
  std::string tagSeparator = ", ";
  std::string openStep{};         // empty: "<name>'s upload page opens (sign in if asked)."
  std::string descriptionStep{};  // empty: paste the description
  std::string continueStep{};     // empty: none
  bool hasApp = false;
  std::optional<std::string> androidPackage{};
  bool browserExtensionFills = false;  // the extension fills `uploadUrl`
};

// `finalStep` empty: "Publish on <name>.".
[[nodiscard]] HandoffPlan artworkHandoff(const PostVariant& variant, const std::string& finalStep,
                                         const std::string& name, const std::string& platformId,
                                         const std::vector<std::string>& extraSteps,
                                         const std::string& uploadUrl,
                                         const ArtworkHandoffOptions& options = {});

}  // namespace tolvara
