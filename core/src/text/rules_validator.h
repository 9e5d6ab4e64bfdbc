// The final check of a resolved variant against its network's rules. Reports every problem,
// not just the first, with the message the user will see; never fixes anything itself (that
// is the resolver's job).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/media_attachment.h"
#include "model/platform_descriptor.h"
#include "model/platform_tier.h"
#include "model/post_poll.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"

namespace tolvara {

struct RulesValidator {
  [[nodiscard]] static std::vector<ValidationIssue> validate(const PostVariant& variant,
                                                             const PlatformDescriptor& descriptor,
                                                             PlatformTier tier);

  // The issues of the variant's sound files (in media order).
  [[nodiscard]] static std::vector<ValidationIssue> validateAudio(
      const std::vector<MediaAttachment>& soundFiles, const PostVariant& variant,
      const PlatformDescriptor& descriptor);
  [[nodiscard]] static std::vector<ValidationIssue> validatePoll(const PostPoll& poll,
                                                                 const PostVariant& variant,
                                                                 const std::string& name);
  // "45 s", "10:00", "1:02:05".
  [[nodiscard]] static std::string clock(std::int64_t seconds);
};

}  // namespace tolvara
