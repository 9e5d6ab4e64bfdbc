// Automatic target choice: which accounts are candidates, and why a candidate cannot take the
// post as it stands.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/adapter_registry.h"
#include "model/connected_account.h"
#include "model/media_attachment.h"
#include "model/platform_descriptor.h"
#include "util/enum_names.h"

namespace tolvara {

// Who ticked or unticked an account: the user, or the automatic targets.
enum class TargetChoice { automatic, ticked, unticked };

template <>
struct EnumTraits<TargetChoice> {
  static constexpr std::array<std::string_view, 3> names{"automatic", "ticked", "unticked"};
};

// Enabled, not hand-off, and of the post's kind (art accounts for artwork), in the given order.
[[nodiscard]] std::vector<ConnectedAccount> automaticTargetCandidates(
    const std::vector<ConnectedAccount>& accounts, const AdapterRegistry& registry, bool artwork);

// "Needs a video", "Needs a photo", "Needs a photo or video", or none when the network can take
// the post. Generated media do not count.
[[nodiscard]] std::optional<std::string> automaticSkipReason(
    const PlatformDescriptor& descriptor, bool hasText, const std::vector<MediaAttachment>& media,
    bool textCardsOn);

}  // namespace tolvara
