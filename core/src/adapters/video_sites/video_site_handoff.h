// What the three video sites share: the title to prefill and the hand-off plan of an upload
// the user finishes on the site.
#pragma once

#include <optional>
#include <string>

#include "handoff/handoff_plan.h"
#include "model/platform_descriptor.h"

namespace tolvara {

struct PostVariant;

// The variant's title, else the first line of its text; cut to `maximum` UTF-16 units with
// "…" when longer.
[[nodiscard]] std::string videoTitle(const PostVariant& variant, std::size_t maximum);

struct VideoSite {
  std::string name;  // "BitChute"
  std::string platformId;
  std::size_t titleMaximum = 100;
  std::string webAddress;
  std::optional<std::string> appPackage{};
  std::optional<std::size_t> tagMaximum{};
  std::string extraStep{};
};

[[nodiscard]] HandoffPlan videoSiteHandoff(const PostVariant& variant, const VideoSite& site);

// The descriptor the three sites share; the caller sets names, limits and types.
[[nodiscard]] PlatformDescriptor videoSiteDescriptor(const std::string& id,
                                                     const std::string& displayName,
                                                     const std::string& homepage);

}  // namespace tolvara
