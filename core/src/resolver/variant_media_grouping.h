// The media half of the resolver: sound-file rules, dropping what the network cannot take,
// packing into posts and placing those posts on thread parts (adding media-only parts when
// needed). Each step writes its own notes, so the user learns why a file moved or vanished.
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
  std::vector<std::int64_t> partIndexes;  // parallel to `media`
  std::vector<std::string> parts;         // may be longer than the text's parts (media-only)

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

  // Maps each written part's media posts onto its thread parts (`partStarts`), adding media-only
  // parts when it has more posts than text parts. Added parts change the "(n/N)" labels, so
  // parts of `source` that no longer fit are split again.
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
