#include "text/rules_validator.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "characters/grapheme_clusters.h"
#include "text/text_counter.h"
#include "util/byte_size_text.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

bool asciiWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// "#" not after an ASCII word character, followed by one. Read from the bytes: every byte of a
// character beyond ASCII is no word character, and every check runs at each typing pause.
size_t hashtagCount(std::string_view text) {
  size_t count = 0;
  for (size_t at = text.find('#'); at != std::string_view::npos; at = text.find('#', at + 1)) {
    if ((at == 0 || !asciiWordByte(text[at - 1])) && at + 1 < text.size() &&
        asciiWordByte(text[at + 1]))
      ++count;
  }
  return count;
}

std::string labelOrId(const MediaAttachment& m) {
  return m.fileName.value_or(m.id);
}

}  // namespace

std::string RulesValidator::clock(std::int64_t s) {
  if (s < 60) return fmt::format("{} s", s);
  if (s < 3600) return fmt::format("{}:{:02}", s / 60, s % 60);
  return fmt::format("{}:{:02}:{:02}", s / 3600, (s % 3600) / 60, s % 60);
}

std::vector<ValidationIssue> RulesValidator::validate(const PostVariant& variant,
                                                      const PlatformDescriptor& descriptor,
                                                      PlatformTier tier) {
  std::vector<ValidationIssue> issues;
  const TextRules& text = descriptor.text;
  const MediaRules& media = descriptor.media;
  const std::string& name = descriptor.displayName;

  // 1. Text length.
  const bool sectionsArticle = variant.hasParagraphMedia() &&
                               media.paragraphMediaStyle == ParagraphMediaStyle::sections &&
                               text.threads;
  const bool articleForm = variant.article.has_value() && descriptor.articleOptionId.has_value();
  if (text.maxLength && !sectionsArticle && !articleForm) {
    const bool many = variant.threadParts.size() > 1;
    const std::span<const std::string> measured =
        many ? std::span<const std::string>(variant.threadParts)
             : std::span<const std::string>(&variant.text, 1);
    for (size_t i = 0; i < measured.size(); ++i) {
      const size_t count = TextCounter::count(measured[i], text);
      if (static_cast<long>(count) <= *text.maxLength) continue;
      issues.push_back(ValidationIssue::error(
          "text.too_long",
          many ? fmt::format("Part {} is {}/{} characters for {}", i + 1, count, *text.maxLength,
                             name)
               : fmt::format("Text is {}/{} characters for {}", count, *text.maxLength, name),
          "text"));
    }
  }

  // 2. Empty post.
  if (isBlank(variant.text) && variant.media.empty() && isBlank(variant.title.value_or("")) &&
      isBlank(variant.link.value_or(""))) {
    issues.push_back(ValidationIssue::error("post.empty", "Nothing to post", "text"));
  }

  // 3, 4. Title.
  if (text.titleRequired && isBlank(variant.title.value_or(""))) {
    issues.push_back(
        ValidationIssue::error("title.required", name + " posts need a title", "title"));
  }
  if (text.maxTitleLength && variant.title) {
    const size_t length = utf16Length(*variant.title);
    if (static_cast<long>(length) > *text.maxTitleLength) {
      issues.push_back(ValidationIssue::error(
          "title.too_long", fmt::format("Title is {}/{} characters", length, *text.maxTitleLength),
          "title"));
    }
  }

  // 5. Tags.
  if (text.maxTags) {
    const size_t count = text.tagField ? variant.tags.size() : hashtagCount(variant.text);
    if (static_cast<long>(count) > *text.maxTags) {
      issues.push_back(ValidationIssue::warning(
          "hashtags.too_many", fmt::format("{} hashtags; {} allows {}", count, name, *text.maxTags),
          "text"));
    }
  }

  // 6. Required media.
  if (media.mediaRequired && variant.media.empty()) {
    std::string message;
    if (media.maxImages == 0 && media.maxVideos > 0) {
      message = name + " uploads a video, and this post has none";
    } else if (media.maxVideos == 0 && media.maxImages > 0) {
      message = name + " needs at least one image";
    } else {
      message = name + " posts need at least one image or video";
    }
    issues.push_back(ValidationIssue::error("media.required", message, "media"));
  }

  // 7. Sound files.
  std::vector<MediaAttachment> soundFiles;
  std::copy_if(variant.media.begin(), variant.media.end(), std::back_inserter(soundFiles),
               [](const MediaAttachment& m) { return m.isAudio(); });
  if (!soundFiles.empty()) {
    for (ValidationIssue& found : validateAudio(soundFiles, variant, descriptor)) {
      issues.push_back(std::move(found));
    }
  }

  // 8. A network that takes no media at all.
  const bool hasVisual = std::any_of(variant.media.begin(), variant.media.end(),
                                     [](const MediaAttachment& m) { return !m.isAudio(); });
  if (media.maxImages <= 0 && media.maxVideos <= 0 && media.maxAudio <= 0 && hasVisual) {
    issues.push_back(ValidationIssue::warning(
        "media.unsupported", name + " does not take media; it will be dropped", "media"));
  } else {
    // 9. Media per post.
    const auto groups =
        variant.article ? std::vector<std::vector<MediaAttachment>>{} : variant.mediaGroups();
    const std::string where = groups.size() > 1 ? " in one post" : "";
    for (const auto& group : groups) {
      const auto p = std::count_if(group.begin(), group.end(),
                                   [](const MediaAttachment& m) { return m.isImage(); });
      const auto v = std::count_if(group.begin(), group.end(),
                                   [](const MediaAttachment& m) { return m.isVideo(); });
      if (p > media.maxImages) {
        issues.push_back(ValidationIssue::error(
            "media.too_many_images",
            fmt::format("{} images{}; {} allows {}", p, where, name, media.maxImages), "media"));
      }
      if (v > media.maxVideos) {
        issues.push_back(ValidationIssue::error(
            "media.too_many_videos",
            fmt::format("{} videos{}; {} allows {}", v, where, name, media.maxVideos), "media"));
      }
      if (media.maxMedia && p + v > *media.maxMedia) {
        issues.push_back(ValidationIssue::error("media.too_many",
                                                fmt::format("{} photos and videos{}; {} allows {}",
                                                            p + v, where, name, *media.maxMedia),
                                                "media"));
      }
      if (p > 0 && v > 0 && !media.mixedMedia) {
        issues.push_back(ValidationIssue::error(
            "media.mixed", name + " cannot mix images and video in one post", "media"));
      }
    }

    // 10. Each photo.
    for (const MediaAttachment& m : variant.media) {
      if (!m.isImage()) continue;
      if (media.imageMaxBytes && m.sizeBytes > *media.imageMaxBytes) {
        issues.push_back(ValidationIssue::error(
            "media.image_too_large",
            fmt::format("{} is {} MB; limit {} MB", labelOrId(m), fixedMegabytes(m.sizeBytes),
                        fixedMegabytes(*media.imageMaxBytes)),
            "media"));
      }
      if (media.imageTypes.count(m.mimeType) == 0) {
        issues.push_back(ValidationIssue::error(
            "media.image_type", m.mimeType + " is not accepted by " + name, "media"));
      }
    }

    // 11. Each video.
    for (const MediaAttachment& m : variant.media) {
      if (!m.isVideo()) continue;
      const std::string label = m.fileName.value_or("A video");
      if (media.videoMaxBytes && m.sizeBytes > *media.videoMaxBytes) {
        issues.push_back(
            ValidationIssue::error("media.video_too_large",
                                   fmt::format("{} is {} MB, {} MB over the {} MB limit for {}",
                                               label, fixedMegabytes(m.sizeBytes),
                                               fixedMegabytes(m.sizeBytes - *media.videoMaxBytes),
                                               fixedMegabytes(*media.videoMaxBytes), name),
                                   "media"));
      }
      if (media.maxVideoSeconds && m.durationMs &&
          *m.durationMs > static_cast<std::int64_t>(*media.maxVideoSeconds) * 1000) {
        const std::int64_t s = (*m.durationMs + 999) / 1000;
        issues.push_back(ValidationIssue::error(
            "media.video_too_long",
            fmt::format("{} is {} long, {} over the {} limit for {}", label, clock(s),
                        clock(s - *media.maxVideoSeconds), clock(*media.maxVideoSeconds), name),
            "media"));
      }
      if (media.videoTypes.count(m.mimeType) == 0) {
        issues.push_back(ValidationIssue::error(
            "media.video_type", m.mimeType + " is not accepted by " + name, "media"));
      }
    }
  }

  // 12. Alt text.
  if (media.altText &&
      std::any_of(variant.media.begin(), variant.media.end(), [](const MediaAttachment& m) {
        return !m.isAudio() && (!m.altText || m.altText->empty());
      })) {
    issues.push_back(
        ValidationIssue::info("media.no_alt", "Add alt text for accessibility", "media"));
  }

  // 13. Poll.
  if (variant.poll && descriptor.pollRules) {
    for (ValidationIssue& found : validatePoll(*variant.poll, variant, name)) {
      issues.push_back(std::move(found));
    }
  }

  // 14. Thread on hand-off.
  if (tier == PlatformTier::handoff && variant.threadParts.size() > 1) {
    issues.push_back(ValidationIssue::warning(
        "thread.handoff", "Threads cannot be handed off; only the first part will be prefilled",
        "text"));
  }
  return issues;
}

std::vector<ValidationIssue> RulesValidator::validateAudio(
    const std::vector<MediaAttachment>& soundFiles, const PostVariant& variant,
    const PlatformDescriptor& descriptor) {
  std::vector<ValidationIssue> issues;
  const MediaRules& media = descriptor.media;
  const std::string& name = descriptor.displayName;
  if (media.maxAudio > 0) {
    const auto groups = variant.mediaGroups();
    const std::string where = groups.size() > 1 ? " in one post" : "";
    for (const auto& group : groups) {
      const auto a = std::count_if(group.begin(), group.end(),
                                   [](const MediaAttachment& m) { return m.isAudio(); });
      if (a > media.maxAudio) {
        issues.push_back(ValidationIssue::error(
            "media.too_many_audios",
            fmt::format("{} sound files{}; {} allows {}", a, where, name, media.maxAudio),
            "media"));
      }
      if (!media.audioWithMedia && a > 0 &&
          std::any_of(group.begin(), group.end(),
                      [](const MediaAttachment& m) { return !m.isAudio(); })) {
        issues.push_back(ValidationIssue::error(
            "media.audio_mixed", name + " takes a sound file on its own, without photos or videos",
            "media"));
      }
    }
    for (const MediaAttachment& m : soundFiles) {
      if (media.audioMaxBytes && m.sizeBytes > *media.audioMaxBytes) {
        issues.push_back(ValidationIssue::error(
            "media.audio_too_large",
            fmt::format("{} is {} MB; {} takes sound files up to {} MB", labelOrId(m),
                        fixedMegabytes(m.sizeBytes), name, fixedMegabytes(*media.audioMaxBytes)),
            "media"));
      }
      if (media.audioTypes.count(m.mimeType) == 0) {
        issues.push_back(ValidationIssue::error(
            "media.audio_type", name + " does not take " + m.audioFormatLabel() + " files",
            "media"));
      }
    }
    return issues;
  }
  if (media.audioAsVideo) {
    issues.push_back(ValidationIssue::error(
        "media.audio_needs_video",
        name + " takes sound only as a video; this device can't make one", "media"));
  } else if (media.audioAsLink) {
    issues.push_back(ValidationIssue::info(
        "media.audio_link", name + " gets the track as a link to the file on your media host",
        "media"));
  } else {
    issues.push_back(ValidationIssue::warning(
        "media.audio_unsupported", name + " does not take sound files; the track will be left out",
        "media"));
  }
  return issues;
}

std::vector<ValidationIssue> RulesValidator::validatePoll(const PostPoll& poll,
                                                          const PostVariant& variant,
                                                          const std::string& name) {
  std::vector<ValidationIssue> issues;
  const std::vector<std::string> answers = poll.cleanOptions();
  const bool quiz = poll.kind == PollKind::quiz;
  const std::string word = quiz ? "quiz" : "poll";
  if (isBlank(variant.text)) {
    issues.push_back(ValidationIssue::error(
        "poll.no_question", "Write the " + word + " question as the post text", "text"));
  }
  if (answers.size() < 2 || answers.size() > 4) {
    issues.push_back(ValidationIssue::error(
        "poll.option_count",
        fmt::format("A {} {} needs 2 to 4 answers ({} given)", name, word, answers.size()),
        "poll"));
  }
  if (answers.size() != poll.options.size()) {
    issues.push_back(
        ValidationIssue::warning("poll.empty_option", "Empty answers are left out", "poll"));
  }
  const size_t limit = poll.imageOptions ? 36 : (quiz ? 80 : 65);
  for (size_t i = 0; i < answers.size(); ++i) {
    const size_t length = graphemeCount(std::string_view(answers[i]));
    if (length > limit) {
      issues.push_back(ValidationIssue::error(
          "poll.option_too_long",
          fmt::format("Answer {} is {}/{} characters for {}", i + 1, length, limit, name), "poll"));
    }
  }
  if (quiz) {
    const auto& index = poll.correctIndex;
    if (!index || *index < 0 || *index >= static_cast<std::int64_t>(poll.options.size()) ||
        isBlank(poll.options[static_cast<size_t>(*index)])) {
      issues.push_back(
          ValidationIssue::error("poll.no_correct", "Mark the correct answer of the quiz", "poll"));
    }
    const size_t explanation =
        graphemeCount(std::string_view(trimSpace(poll.explanation.value_or(""))));
    if (explanation > 500) {
      issues.push_back(ValidationIssue::error(
          "poll.explanation_too_long",
          fmt::format("The explanation is {}/500 characters for {}", explanation, name), "poll"));
    }
  }
  if (poll.imageOptions) {
    const auto k = std::count_if(variant.media.begin(), variant.media.end(),
                                 [](const MediaAttachment& m) { return m.isImage(); });
    if (static_cast<size_t>(k) != answers.size()) {
      issues.push_back(ValidationIssue::error(
          "poll.image_count",
          fmt::format("An image poll needs one image per answer ({} image{}, {} answers)", k,
                      k == 1 ? "" : "s", answers.size()),
          "poll"));
    }
  }
  return issues;
}

}  // namespace tolvara
