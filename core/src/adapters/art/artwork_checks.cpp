#include "adapters/art/artwork_checks.h"

#include "text/rules_validator.h"
#include "util/joined.h"

namespace tolvara {

std::vector<MediaAttachment> artworkFiles(const PostVariant& variant) {
  std::vector<MediaAttachment> files;
  for (const MediaAttachment& media : variant.media) {
    if (media.generated && !media.derivedFrom) continue;
    files.push_back(media);
  }
  return files;
}

bool hasUsableArtwork(const PostVariant& variant, const PlatformDescriptor& descriptor) {
  for (const MediaAttachment& media : artworkFiles(variant)) {
    if (media.isVideo() ? descriptor.media.maxVideos > 0 : descriptor.media.maxImages > 0) {
      return true;
    }
  }
  return false;
}

std::vector<ValidationIssue> artworkIssues(const PostVariant& variant,
                                           const PlatformDescriptor& descriptor) {
  std::vector<ValidationIssue> issues;
  const std::string& name = descriptor.displayName;
  if (!variant.artwork) {
    issues.push_back(ValidationIssue::error(
        "art.not_artwork",
        name + " only receives artwork. Turn on Artwork for this post, or leave " + name + " out.",
        "account"));
  }
  if (!hasUsableArtwork(variant, descriptor)) {
    issues.push_back(ValidationIssue::error("art.media_required",
                                            descriptor.media.maxVideos > 0
                                                ? name + " needs at least one image or video."
                                                : name + " needs at least one image.",
                                            "media"));
  }
  return issues;
}

std::vector<ValidationIssue> validateArtwork(const PostVariant& variant,
                                             const PlatformDescriptor& descriptor,
                                             PlatformTier tier) {
  std::vector<ValidationIssue> issues;
  for (ValidationIssue& issue : RulesValidator::validate(variant, descriptor, tier)) {
    if (issue.code != "media.required") issues.push_back(std::move(issue));
  }
  for (ValidationIssue& issue : artworkIssues(variant, descriptor)) {
    issues.push_back(std::move(issue));
  }
  return issues;
}

std::optional<PublishError> artworkRejection(const std::vector<ValidationIssue>& issues) {
  std::vector<std::string> messages;
  for (const ValidationIssue& issue : issues) {
    if (issue.severity == IssueSeverity::error) messages.push_back(issue.message);
  }
  if (messages.empty()) return std::nullopt;
  return PublishError{
      .kind = PublishErrorKind::validation, .message = joined(messages, "; "), .retryable = false};
}

}  // namespace tolvara
