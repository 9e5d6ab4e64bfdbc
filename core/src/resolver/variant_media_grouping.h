// The resolver's steps that decide which media a network receives and which travel together:
// sound-file rules, media the network cannot take, packing into posts, and laying those posts
// onto the parts of a thread (adding parts of media alone). Each step adds its own notes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/media_attachment.h"
#include "model/media_rules.h"
#include "model/platform_descriptor.h"
#include "model/validation_issue.h"
#include "resolver/resolver_options.h"

namespace tolvara {

using MediaPost = std::vector<MediaAttachment>;

// A picture the application made from the post's text, not a rendition of a medium.
bool isTextCard(const MediaAttachment& m);

struct ThreadPlacement {
  std::vector<MediaAttachment> media;
  std::vector<std::int64_t> partIndexes;  // the thread part of each medium
  std::vector<std::string> parts;         // the final thread parts

  bool operator==(const ThreadPlacement&) const = default;
};

struct VariantMediaGrouping {
  // `partNumber` is the 1-based thread part where the written part begins (messages only).
  [[nodiscard]] static std::vector<MediaPost> mediaGroups(const std::vector<MediaAttachment>& media,
                                                          const PlatformDescriptor& descriptor,
                                                          std::vector<ValidationIssue>& notes,
                                                          std::optional<int> partNumber = {});

  // `asVideo`: media that go out as videos (sound files made into videos).
  [[nodiscard]] static std::vector<MediaPost> visualGroups(
      const std::vector<MediaAttachment>& media, const PlatformDescriptor& descriptor,
      std::vector<ValidationIssue>& notes, std::optional<int> partNumber = {},
      const std::vector<MediaAttachment>& asVideo = {});

  // Lays the posts of each written part onto its thread parts (given by `partStarts`); a written
  // part with more posts than text parts gets parts of media alone. `source` is the written parts,
  // split afresh when new labels push a part over the limit.
  [[nodiscard]] static ThreadPlacement placeInThread(
      const std::vector<std::string>& threadParts, const std::vector<size_t>& partStarts,
      const std::map<size_t, std::vector<MediaPost>>& postsPerWrittenPart,
      const PlatformDescriptor& descriptor, const ResolverOptions& options,
      std::vector<ValidationIssue>& notes,
      const std::optional<std::vector<std::string>>& source = std::nullopt);

  // The network's capacity in words: "4 photos or 1 video".
  [[nodiscard]] static std::string perPost(const MediaRules& rules);
};

}  // namespace tolvara
