#include "media/video_limit_advice.h"

#include <string>

#include "util/byte_size_text.h"

namespace tolvara {

std::vector<ValidationIssue> withVideoLimitAdvice(const std::vector<ValidationIssue>& issues,
                                                  const PostVariant& variant,
                                                  const PlatformDescriptor& descriptor,
                                                  bool canShrink, bool shrinkingOn) {
  const MediaRules& rules = descriptor.media;
  if (!rules.videoMaxBytes && !rules.maxVideoSeconds) return issues;
  shrinkingOn = shrinkingOn && canShrink;
  std::vector<ValidationIssue> out;
  for (const auto& issue : issues) {
    if (issue.code == "media.video_too_long") {
      out.push_back(ValidationIssue::error(
          issue.code,
          issue.message + ". Shrinking cannot shorten a video: trim it to post it there.",
          issue.field));
    } else if (issue.code == "media.video_too_large") {
      if (shrinkingOn) continue;
      if (canShrink) {
        out.push_back(ValidationIssue::error(
            issue.code, issue.message + ". Settings > Posting can shrink it for that network.",
            issue.field));
      } else {
        out.push_back(issue);
      }
    } else {
      out.push_back(issue);
    }
  }
  if (!shrinkingOn || !rules.videoMaxBytes) return out;
  const std::int64_t limit = *rules.videoMaxBytes;
  for (const auto& m : variant.media) {
    if (!m.isVideo() || m.sizeBytes <= limit) continue;
    // Too long a video stays an error that shrinking cannot mend.
    if (rules.maxVideoSeconds && m.durationMs &&
        *m.durationMs > static_cast<std::int64_t>(*rules.maxVideoSeconds) * 1000) {
      continue;
    }
    const std::string name = m.fileName.value_or("A video");
    out.push_back(ValidationIssue::info("media.video_shrink",
                                        name + " (" + formatFileSize(m.sizeBytes) +
                                            ") will be shrunk to fit " + formatFileSize(limit) +
                                            " for " + descriptor.displayName,
                                        "media"));
  }
  return out;
}

}  // namespace tolvara
