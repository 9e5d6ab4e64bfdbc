// The stored post: what the user wrote once (text or thread, media, poll, tags, article, ...)
// and one target per account with that account's overrides and outcome. Every store, backup,
// sync and export writes and reads it through this one JSON form.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/article_document.h"
#include "model/artwork_details.h"
#include "model/audio_tags.h"
#include "model/media_attachment.h"
#include "model/paragraph_media.h"
#include "model/post_poll.h"
#include "model/post_target.h"
#include "model/text_block_style.h"
#include "model/visibility.h"
#include "util/enum_names.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

// An unknown name fails the read, since it decides what is published.
enum class PostStatus { draft, scheduled, publishing, published, partial, failed, cancelled };

template <>
struct EnumTraits<PostStatus> {
  static constexpr std::array<std::string_view, 7> names{
      "draft", "scheduled", "publishing", "published", "partial", "failed", "cancelled"};
};

// Quality of the sound sent to networks; an unknown name reads as standard.
enum class AudioQuality { standard, lossless };

template <>
struct EnumTraits<AudioQuality> {
  static constexpr std::array<std::string_view, 2> names{"standard", "lossless"};
};

struct Post {
  std::string id{};
  std::string text{};  // thread part 1; may be empty
  Timestamp createdAt{};
  Timestamp updatedAt{};  // never changed implicitly
  std::optional<std::string> title{};
  std::optional<std::string> link{};
  std::vector<MediaAttachment> media{};  // in display order
  std::optional<std::string> contentWarning{};
  bool sensitive = false;
  Visibility visibility = Visibility::public_;
  std::optional<std::string> language{};
  std::optional<Timestamp> scheduledAt{};  // targets may still carry their own times
  std::vector<PostTarget> targets{};       // one per account
  PostStatus status = PostStatus::draft;
  std::vector<std::string> tags{};
  std::optional<PostPoll> poll{};
  std::vector<std::string> additionalParts{};  // thread parts after `text`, in order
  std::optional<ArtworkDetails> artwork{};
  AudioQuality audioQuality = AudioQuality::standard;
  std::map<std::string, AudioTags> audioDetails{};  // sound tags per media id
  // Media id to the thread part it is placed with (0 is `text`).
  std::map<std::string, std::int64_t> mediaParts{};
  ParagraphMedia paragraphMedia{};
  std::optional<ArticleDocument> article{};
  // Headings and lists of the document the words came from, for networks that show them.
  TextBlockStyles blockStyles{};

  bool operator==(const Post&) const = default;

  struct Changes {
    std::optional<std::string> text{};
    std::optional<std::vector<MediaAttachment>> media{};
    std::optional<Timestamp> scheduledAt{};
    bool clearScheduledAt = false;
    std::optional<std::vector<PostTarget>> targets{};
    std::optional<PostStatus> status{};
    std::optional<std::vector<std::string>> additionalParts{};
    std::optional<Timestamp> updatedAt{};
  };
  [[nodiscard]] Post copyWith(const Changes& changes) const;

  // The first target for this account, or nothing.
  [[nodiscard]] std::optional<PostTarget> targetFor(std::string_view accountId) const;
  // Every target of the same account replaced by `target`; never appends.
  [[nodiscard]] Post withTarget(const PostTarget& target) const;

  // A target's own time overrides the post's; both may be absent.
  [[nodiscard]] std::optional<Timestamp> dueAtFor(const PostTarget& target) const;
  // Attempted targets are due at once; others when their time is absent or not after `now`.
  [[nodiscard]] bool isTargetDue(const PostTarget& target, Timestamp now) const;
  // The pending targets, in order.
  [[nodiscard]] std::vector<PostTarget> upcomingTargets() const;
  [[nodiscard]] bool schedulesEachTarget() const;
  [[nodiscard]] bool hasHeldTargets() const;
  // The earliest time at which a pending target becomes due.
  [[nodiscard]] std::optional<Timestamp> nextDueAt() const;
  // The earliest time at which a network publishes a post it holds.
  [[nodiscard]] std::optional<Timestamp> nextHeldAt() const;
  // The post with scheduledAt moved to the next moment anything of it happens, targets that
  // followed the post's time keeping that time as their own.
  [[nodiscard]] Post withScheduleFromTargets() const;
  // Clears the post's time and every target's.
  [[nodiscard]] Post withoutSchedule() const;

  // Paragraph bindings apply only to a single-part post.
  [[nodiscard]] bool hasParagraphMedia() const;

  [[nodiscard]] Json toJson() const;
  static Post fromJson(const Json& json);
};

}  // namespace tolvara
