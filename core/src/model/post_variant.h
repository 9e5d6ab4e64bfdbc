// What one account actually gets from a post: fitted text (single, thread or truncated), media
// spread over the parts, options, and a note for each choice the resolver made. Rebuilt for
// every publish and preview and never stored, so it cannot go stale against the post.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "model/article_document.h"
#include "model/artwork_details.h"
#include "model/media_attachment.h"
#include "model/paragraph_media.h"
#include "model/post_placement.h"
#include "model/post_poll.h"
#include "model/text_block_style.h"
#include "model/validation_issue.h"
#include "model/visibility.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

struct PostVariant {
  std::string text{};                      // the first (or only) post
  std::vector<std::string> threadParts{};  // every part, the first included; empty: one post
  std::optional<std::string> title{};
  std::optional<std::string> link{};
  std::vector<MediaAttachment> media{};
  std::optional<std::string> contentWarning{};
  bool sensitive = false;
  Visibility visibility = Visibility::public_;
  std::optional<std::string> language{};
  std::vector<std::string> tags{};
  Json extra = Json::object();             // post-option id to value, placement keys included
  std::optional<Timestamp> scheduledAt{};  // when the network itself is to publish it
  std::vector<ValidationIssue> notes{};    // what the resolver changed or left out
  std::string postId{};
  std::int64_t attemptSeries = 0;  // the target's: part of the network's create key
  std::optional<PostPoll> poll{};
  std::optional<ArtworkDetails> artwork{};
  std::vector<MediaAttachment> storyMedia{};  // empty: the story uses `media`
  // Thread part of each entry of `media`, by position; a medium without an entry goes with part 0.
  std::vector<std::int64_t> mediaPartIndexes{};
  std::vector<PostVariant> series{};  // further posts that follow when the media do not fit one
  std::vector<std::string> postedThreadIds{};  // parts already live, so publishing resumes after
  ParagraphMedia paragraphMedia{};
  std::optional<ArticleDocument> article{};
  TextBlockStyles blockStyles{};  // the post's, for a body in HTML; plain text ignores them

  bool operator==(const PostVariant&) const = default;

  struct Changes {
    std::optional<std::string> text{};
    std::optional<std::vector<std::string>> threadParts{};
    std::optional<std::string> title{};
    std::optional<std::string> link{};
    std::optional<std::vector<MediaAttachment>> media{};
    std::optional<bool> sensitive{};
    std::optional<Json> extra{};
    std::optional<std::vector<MediaAttachment>> storyMedia{};
    std::optional<std::vector<std::int64_t>> mediaPartIndexes{};
    std::optional<std::vector<std::string>> postedThreadIds{};
  };
  // New media without new indexes keep the old indexes only when the count is unchanged.
  [[nodiscard]] PostVariant copyWith(const Changes& changes) const;

  [[nodiscard]] bool isThread() const { return threadParts.size() > 1; }
  [[nodiscard]] bool hasMedia() const { return !media.empty(); }
  [[nodiscard]] bool isSeries() const { return !series.empty(); }
  [[nodiscard]] bool hasMediaInLaterParts() const;

  // The media of one thread part, in `media` order.
  [[nodiscard]] std::vector<MediaAttachment> mediaOfPart(std::int64_t part) const;
  // One group with every medium when nothing goes with a later part; otherwise the non-empty
  // media of each part in part order.
  [[nodiscard]] std::vector<std::vector<MediaAttachment>> mediaGroups() const;

  [[nodiscard]] bool hasParagraphMedia() const;
  // The text cut into paragraph sections with their media, or one section with all of it.
  [[nodiscard]] std::vector<ParagraphSection> paragraphSections() const;

  // The extra value under the key when present and of type T (bool, std::string, std::int64_t,
  // double, Json); nothing otherwise, never an error.
  template <typename T>
  [[nodiscard]] std::optional<T> extraAs(std::string_view key) const;

  // The variant without the media the test picks, their part indexes removed with them.
  [[nodiscard]] PostVariant withoutMedia(
      const std::function<bool(const MediaAttachment&)>& test) const;

  [[nodiscard]] PostPlacement placement() const { return placementOfExtra(extra); }
  // The story's frames: the story media, or the post's media when none were chosen.
  [[nodiscard]] const std::vector<MediaAttachment>& storyFrames() const;
  // The feed form: placement feed, no story media.
  [[nodiscard]] PostVariant asFeed() const;
  // The story form: no text or parts, the story frames as media, placement story.
  [[nodiscard]] PostVariant asStory() const;
};

// A network's check of one variant (the adapter's validation for the account it is meant for).
using VariantCheck = std::function<std::vector<ValidationIssue>(const PostVariant&)>;

// The check's issues for the variant; for feed-and-story, the feed form's issues followed by the
// story form's that the feed form did not raise, each marked "Story: ".
[[nodiscard]] std::vector<ValidationIssue> validatePlacements(const PostVariant& variant,
                                                              const VariantCheck& check);

template <typename T>
std::optional<T> PostVariant::extraAs(std::string_view key) const {
  if (!extra.is_object()) return std::nullopt;
  const auto found = extra.find(key);
  if (found == extra.end()) return std::nullopt;
  const Json& value = *found;
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (value.is_boolean()) return value.get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (value.is_string()) return value.get<std::string>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
  } else if constexpr (std::is_same_v<T, double>) {
    if (value.is_number()) return value.get<double>();
  } else {
    static_assert(sizeof(T) == 0, "unsupported extra value type");
  }
  return std::nullopt;
}

}  // namespace tolvara
