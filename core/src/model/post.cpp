#include "model/post.h"

#include <algorithm>

#include "model/optional_change.h"
#include "util/control_characters.h"

namespace tolvara {

namespace {

// The earliest of the candidates; the first of equal times wins.
void keepEarliest(std::optional<Timestamp>& best, Timestamp candidate) {
  if (!best || candidate < *best) best = candidate;
}

bool hasOwnTime(const PostTarget& target) {
  return target.overrides.scheduledAt.has_value();
}

std::map<std::string, AudioTags> audioDetailsFromJson(const Json* value,
                                                      const std::vector<MediaAttachment>& media) {
  std::map<std::string, AudioTags> out;
  if (!value || !value->is_object() || value->empty()) return out;
  const bool current = std::all_of(value->begin(), value->end(),
                                   [](const Json& member) { return member.is_object(); });
  if (current) {
    for (const auto& [id, tags] : value->items()) out.emplace(id, AudioTags::fromJson(tags));
    return out;
  }
  // The older form: one tag set for every sound file the user added.
  const AudioTags shared = AudioTags::fromJson(*value);
  for (const auto& m : media) {
    if (m.isAudio() && !m.generated) out.insert_or_assign(m.id, shared);
  }
  return out;
}

}  // namespace

Post Post::copyWith(const Changes& changes) const {
  Post out = *this;
  if (changes.text) out.text = *changes.text;
  if (changes.media) out.media = *changes.media;
  changeOptional(out.scheduledAt, changes.scheduledAt, changes.clearScheduledAt);
  if (changes.targets) out.targets = *changes.targets;
  if (changes.status) out.status = *changes.status;
  if (changes.additionalParts) out.additionalParts = *changes.additionalParts;
  if (changes.updatedAt) out.updatedAt = *changes.updatedAt;
  return out;
}

std::optional<PostTarget> Post::targetFor(std::string_view accountId) const {
  for (const auto& target : targets) {
    if (target.accountId == accountId) return target;
  }
  return std::nullopt;
}

Post Post::withTarget(const PostTarget& target) const {
  Post out = *this;
  for (auto& t : out.targets) {
    if (t.accountId == target.accountId) t = target;
  }
  return out;
}

std::optional<Timestamp> Post::dueAtFor(const PostTarget& target) const {
  return target.overrides.scheduledAt ? target.overrides.scheduledAt : scheduledAt;
}

bool Post::isTargetDue(const PostTarget& target, Timestamp now) const {
  if (target.attempts > 0) return true;
  const auto due = dueAtFor(target);
  return !due || *due <= now;
}

std::vector<PostTarget> Post::upcomingTargets() const {
  std::vector<PostTarget> out;
  for (const auto& target : targets) {
    if (target.status == TargetStatus::pending) out.push_back(target);
  }
  return out;
}

bool Post::schedulesEachTarget() const {
  return std::any_of(targets.begin(), targets.end(), hasOwnTime);
}

bool Post::hasHeldTargets() const {
  return std::any_of(targets.begin(), targets.end(), [](const PostTarget& target) {
    return target.status == TargetStatus::heldByPlatform;
  });
}

std::optional<Timestamp> Post::nextDueAt() const {
  std::optional<Timestamp> best;
  for (const auto& target : targets) {
    if (target.status != TargetStatus::pending) continue;
    // A retry counts from its last attempt, which is past, so it is due at once.
    const auto time =
        target.attempts > 0 && target.lastAttemptAt ? target.lastAttemptAt : dueAtFor(target);
    if (time) keepEarliest(best, *time);
  }
  return best;
}

std::optional<Timestamp> Post::nextHeldAt() const {
  std::optional<Timestamp> best;
  for (const auto& target : targets) {
    if (target.status != TargetStatus::heldByPlatform) continue;
    if (target.result && target.result->scheduledFor)
      keepEarliest(best, *target.result->scheduledFor);
  }
  return best;
}

Post Post::withScheduleFromTargets() const {
  if (!schedulesEachTarget()) return *this;
  auto next = nextDueAt();
  if (!next) next = nextHeldAt();
  if (!next || next == scheduledAt) return *this;
  if (!scheduledAt || std::all_of(targets.begin(), targets.end(), hasOwnTime)) {
    return copyWith({.scheduledAt = next});
  }
  // The post's time moves, so targets that followed it take the old time as their own.
  std::vector<PostTarget> moved;
  moved.reserve(targets.size());
  for (const auto& target : targets) {
    if (hasOwnTime(target)) {
      moved.push_back(target);
    } else {
      PostOverrides overrides = target.overrides;
      overrides.scheduledAt = scheduledAt;
      moved.push_back(target.copyWith({.overrides = std::move(overrides)}));
    }
  }
  return copyWith({.scheduledAt = next, .targets = std::move(moved)});
}

Post Post::withoutSchedule() const {
  Post out = copyWith({.clearScheduledAt = true});
  for (auto& target : out.targets) {
    if (hasOwnTime(target)) target.overrides.scheduledAt.reset();
  }
  return out;
}

bool Post::hasParagraphMedia() const {
  return !paragraphMedia.empty() && additionalParts.empty();
}

Json Post::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  out["text"] = text;
  json::putTime(out, "createdAt", createdAt);
  json::putTime(out, "updatedAt", updatedAt);
  json::putIf(out, "title", title);
  json::putIf(out, "link", link);
  Json mediaArray = Json::array();
  for (const auto& m : media) mediaArray.push_back(m.toJson());
  out["media"] = std::move(mediaArray);
  json::putIf(out, "contentWarning", contentWarning);
  out["sensitive"] = sensitive;
  out["visibility"] = enumName(visibility);
  json::putIf(out, "language", language);
  json::putIf(out, "scheduledAt", scheduledAt);
  Json targetArray = Json::array();
  for (const auto& target : targets) targetArray.push_back(target.toJson());
  out["targets"] = std::move(targetArray);
  out["status"] = enumName(status);
  out["tags"] = tags;
  if (poll) out["poll"] = poll->toJson();
  if (!additionalParts.empty()) out["additionalParts"] = additionalParts;
  if (artwork) out["artwork"] = artwork->toJson();
  if (audioQuality != AudioQuality::standard) out["audioQuality"] = enumName(audioQuality);
  Json details = Json::object();
  for (const auto& [mediaId, tags] : audioDetails) {
    if (!tags.isEmpty()) details[mediaId] = tags.toJson();
  }
  if (!details.empty()) out["audioDetails"] = std::move(details);
  if (!mediaParts.empty()) out["mediaParts"] = mediaParts;
  if (!paragraphMedia.empty()) {
    // Written from the normalised binding; a binding that normalises to nothing is not written.
    Json binding = paragraph_media::toJson(paragraphMedia);
    if (!binding.empty()) out["paragraphMedia"] = std::move(binding);
  }
  if (article) out["article"] = article->toJson();
  if (!blockStyles.empty()) out["blockStyles"] = text_block_styles::toJson(blockStyles);
  return out;
}

Post Post::fromJson(const Json& json) {
  json::requireObject(json, "a post");
  Post post;
  post.id = json::requireString(json, "id");
  // Stored text is read as typed text is taken: without the control characters it never holds.
  post.text = removeControlCharacters(json::requireString(json, "text"));
  post.createdAt = json::requireTimestamp(json, "createdAt");
  post.updatedAt = json::requireTimestamp(json, "updatedAt");
  post.title = json::optionalString(json, "title");
  if (post.title) post.title = removeControlCharacters(*post.title);
  post.link = json::optionalString(json, "link");
  if (const Json* array = json::optionalArray(json, "media")) {
    post.media.reserve(array->size());
    for (const auto& element : *array) post.media.push_back(MediaAttachment::fromJson(element));
  }
  post.contentWarning = json::optionalString(json, "contentWarning");
  if (post.contentWarning) post.contentWarning = removeControlCharacters(*post.contentWarning);
  post.sensitive = json::boolOr(json, "sensitive", false);
  post.visibility = json::enumStrict(json, "visibility", Visibility::public_);
  post.language = json::optionalString(json, "language");
  post.scheduledAt = json::optionalTimestamp(json, "scheduledAt");
  if (const Json* array = json::optionalArray(json, "targets")) {
    post.targets.reserve(array->size());
    for (const auto& element : *array) post.targets.push_back(PostTarget::fromJson(element));
  }
  post.status = json::enumStrict(json, "status", PostStatus::draft);
  post.tags = json::stringList(json, "tags");
  if (const Json* poll = json::optionalObject(json, "poll")) post.poll = PostPoll::fromJson(*poll);
  post.additionalParts = json::stringList(json, "additionalParts");
  for (std::string& part : post.additionalParts) part = removeControlCharacters(part);
  if (const Json* artwork = json::optionalObject(json, "artwork")) {
    post.artwork = ArtworkDetails::fromJson(*artwork);
  }
  post.audioQuality = json::enumLenient(json, "audioQuality", AudioQuality::standard);
  post.audioDetails = audioDetailsFromJson(json::member(json, "audioDetails"), post.media);
  if (const Json* parts = json::optionalObject(json, "mediaParts")) {
    for (const auto& [mediaId, index] : parts->items()) {
      if (json::isInteger(index)) post.mediaParts.emplace(mediaId, index.get<std::int64_t>());
    }
  }
  if (const Json* binding = json::member(json, "paragraphMedia")) {
    post.paragraphMedia = paragraph_media::fromJson(*binding);
  }
  if (const Json* article = json::member(json, "article"); article && article->is_object()) {
    post.article = ArticleDocument::fromJson(*article);
  }
  if (const Json* styles = json::member(json, "blockStyles")) {
    post.blockStyles = text_block_styles::fromJson(*styles);
  }
  return post;
}

}  // namespace tolvara
