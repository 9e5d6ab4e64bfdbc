// The checks every art site with an API shares: a post must be marked as artwork and carry a file
// the site takes, and failed checks end a publish before anything is sent.
#pragma once

#include <optional>
#include <vector>

#include "model/platform_descriptor.h"
#include "model/platform_tier.h"
#include "model/post_variant.h"
#include "model/publish_result.h"
#include "model/validation_issue.h"

namespace tolvara {

// The files the user added: the media without generated pictures that stand on their own (a
// text card made from the text), renditions of a picked file kept.
[[nodiscard]] std::vector<MediaAttachment> artworkFiles(const PostVariant& variant);
// Whether an artwork file is of a kind the site takes (a video when it takes videos, anything
// else when it takes images).
[[nodiscard]] bool hasUsableArtwork(const PostVariant& variant,
                                    const PlatformDescriptor& descriptor);
// "art.not_artwork" and "art.media_required", worded with the descriptor's display name.
[[nodiscard]] std::vector<ValidationIssue> artworkIssues(const PostVariant& variant,
                                                         const PlatformDescriptor& descriptor);
// The general rule check without its "media.required", then the artwork issues.
[[nodiscard]] std::vector<ValidationIssue> validateArtwork(const PostVariant& variant,
                                                           const PlatformDescriptor& descriptor,
                                                           PlatformTier tier);
// The errors among `issues` as one validation error (messages joined by "; "), or nothing.
[[nodiscard]] std::optional<PublishError> artworkRejection(
    const std::vector<ValidationIssue>& issues);

}  // namespace tolvara
