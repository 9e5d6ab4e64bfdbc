#include "resolver/variant_media_grouping.h"

#include <fmt/format.h>

#include <algorithm>

#include "resolver/media_packing.h"
#include "text/text_counter.h"
#include "text/text_splitter.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

bool contains(const std::vector<MediaAttachment>& list, const MediaAttachment& m) {
  return std::find(list.begin(), list.end(), m) != list.end();
}

struct Layout {
  std::vector<MediaAttachment> media;
  std::vector<std::int64_t> indexes;
  std::vector<std::string> parts;
  std::vector<bool> carriesText;
};

Layout lay(const std::vector<std::string>& parts, const std::vector<size_t>& starts,
           const std::map<size_t, std::vector<MediaPost>>& posts) {
  Layout out;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t first = std::min(starts[k], parts.size());
    const size_t end = k + 1 < starts.size() ? std::min(starts[k + 1], parts.size()) : parts.size();
    const size_t textCount = end > first ? end - first : 0;
    const auto found = posts.find(k);
    const std::vector<MediaPost> none;
    const std::vector<MediaPost>& own = found == posts.end() ? none : found->second;
    for (size_t j = 0; j < std::max(textCount, own.size()); ++j) {
      const auto index = static_cast<std::int64_t>(out.parts.size());
      out.parts.push_back(j < textCount ? parts[first + j] : std::string());
      out.carriesText.push_back(j < textCount);
      if (j < own.size()) {
        for (const MediaAttachment& m : own[j]) {
          out.media.push_back(m);
          out.indexes.push_back(index);
        }
      }
    }
  }
  return out;
}

// Every part that carries text fits with its label; parts of media alone are not measured.
bool layoutFits(const Layout& layout, const TextRules& rules) {
  if (!rules.maxLength) return true;
  const std::vector<std::string> labelled = TextSplitter::number(layout.parts);
  for (size_t i = 0; i < labelled.size(); ++i) {
    if (layout.carriesText[i] && !TextCounter::fits(labelled[i], rules)) return false;
  }
  return true;
}

std::string plural(int n, const char* one, const char* many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

bool isTextCard(const MediaAttachment& m) {
  return m.generated && !m.derivedFrom;
}

std::vector<MediaPost> VariantMediaGrouping::mediaGroups(const std::vector<MediaAttachment>& media,
                                                         const PlatformDescriptor& descriptor,
                                                         std::vector<ValidationIssue>& notes,
                                                         std::optional<int> partNumber) {
  if (media.empty()) return {};
  const MediaRules& rules = descriptor.media;
  const std::string& name = descriptor.displayName;
  const bool anySound =
      std::any_of(media.begin(), media.end(), [](const MediaAttachment& m) { return m.isAudio(); });
  if (!anySound) return visualGroups(media, descriptor, notes, partNumber);

  const auto position = [&](const MediaAttachment& m) {
    return std::find(media.begin(), media.end(), m) - media.begin();
  };
  const auto inInputOrder = [&](MediaPost& post) {
    std::stable_sort(post.begin(), post.end(),
                     [&](const auto& a, const auto& b) { return position(a) < position(b); });
  };

  std::vector<MediaAttachment> kept;
  int dropped = 0;
  for (const MediaAttachment& m : media) {
    if (!m.isAudio()) continue;
    const bool take = rules.maxAudio > 0 ? static_cast<int>(kept.size()) < rules.maxAudio
                                         : rules.audioAsVideo || rules.audioAsLink;
    if (take) {
      kept.push_back(m);
    } else {
      ++dropped;
    }
  }
  if (dropped > 0) {
    notes.push_back(ValidationIssue::warning(
        "media.audio_dropped",
        rules.maxAudio > 0 ? fmt::format("{} sound file(s) left out: {} takes {} per post", dropped,
                                         name, rules.maxAudio)
                           : fmt::format("{} takes no sound files; {} left out", name, dropped),
        "media"));
  }
  std::vector<MediaAttachment> visual;
  std::copy_if(media.begin(), media.end(), std::back_inserter(visual),
               [](const MediaAttachment& m) { return !m.isAudio(); });

  if (!kept.empty() && rules.maxAudio == 0 && rules.audioAsVideo) {
    // The sound goes out as a video; the first real photo becomes its still picture.
    const auto cover = std::find_if(visual.begin(), visual.end(), [](const MediaAttachment& m) {
      return m.kind() == MediaKind::image && !isTextCard(m);
    });
    std::vector<MediaAttachment> rest;
    for (const MediaAttachment& m : media) {
      if (m.isAudio() ? contains(kept, m) : !(cover != visual.end() && m == *cover)) {
        rest.push_back(m);
      }
    }
    std::vector<MediaPost> posts = visualGroups(rest, descriptor, notes, partNumber, kept);
    if (cover == visual.end()) return posts;
    for (MediaPost& post : posts) {
      if (std::any_of(post.begin(), post.end(),
                      [&](const MediaAttachment& m) { return contains(kept, m); })) {
        post.push_back(*cover);
        inInputOrder(post);
        break;
      }
    }
    return posts;
  }

  std::vector<MediaAttachment> toGroup = visual;
  if (!kept.empty() && rules.maxAudio > 0 && !rules.audioWithMedia && !visual.empty()) {
    notes.push_back(ValidationIssue::warning(
        "media.audio_alone",
        fmt::format("{} takes a sound file on its own; {} photo(s)/video(s) left out", name,
                    visual.size()),
        "media"));
    toGroup.clear();
  }
  std::vector<MediaPost> posts = visualGroups(toGroup, descriptor, notes, partNumber);
  if (kept.empty()) return posts;
  MediaPost first = kept;
  if (!posts.empty()) first.insert(first.end(), posts.front().begin(), posts.front().end());
  inInputOrder(first);
  if (posts.empty()) {
    posts.push_back(std::move(first));
  } else {
    posts.front() = std::move(first);
  }
  return posts;
}

std::vector<MediaPost> VariantMediaGrouping::visualGroups(
    const std::vector<MediaAttachment>& media, const PlatformDescriptor& descriptor,
    std::vector<ValidationIssue>& notes, std::optional<int> partNumber,
    const std::vector<MediaAttachment>& asVideo) {
  if (media.empty()) return {};
  const MediaRules& rules = descriptor.media;
  const std::string& name = descriptor.displayName;
  if (rules.maxImages == 0 && rules.maxVideos == 0) {
    notes.push_back(ValidationIssue::warning(
        "media.dropped", fmt::format("{} takes no media; {} file(s) dropped", name, media.size()),
        "media"));
    return {};
  }
  const auto countsAsVideo = [&](const MediaAttachment& m) {
    return m.kind() == MediaKind::video || contains(asVideo, m);
  };
  int kindNotTaken = 0;
  int typeNotTaken = 0;
  std::vector<MediaAttachment> remaining;
  for (const MediaAttachment& m : media) {
    const bool video = countsAsVideo(m);
    if (video ? rules.maxVideos <= 0 : rules.maxImages <= 0) {
      ++kindNotTaken;
      continue;
    }
    bool typeOk = true;
    if (!contains(asVideo, m)) {
      if (m.kind() == MediaKind::video) {
        typeOk = rules.videoTypes.count(m.mimeType) > 0;
      } else if (m.kind() == MediaKind::gif) {
        typeOk = rules.imageTypes.count("image/gif") > 0 || rules.gifsAsVideo;
      }
    }
    if (!typeOk) {
      ++typeNotTaken;
      continue;
    }
    remaining.push_back(m);
  }
  if (kindNotTaken + typeNotTaken > 0) {
    std::vector<std::string> reasons;
    if (kindNotTaken > 0) {
      reasons.push_back(name + (rules.maxVideos == 0 ? " takes no videos" : " takes no photos"));
    }
    if (typeNotTaken > 0) reasons.push_back(name + " does not take that type of video");
    std::string message = fmt::format("{} file(s) dropped", kindNotTaken + typeNotTaken);
    if (partNumber) message += fmt::format(" from part {}", *partNumber);
    message += ": " + fmt::format("{}", fmt::join(reasons, "; "));
    notes.push_back(ValidationIssue::warning("media.dropped", message, "media"));
  }
  return packMediaIntoPosts(remaining, rules, countsAsVideo);
}

ThreadPlacement VariantMediaGrouping::placeInThread(
    const std::vector<std::string>& threadParts, const std::vector<size_t>& partStarts,
    const std::map<size_t, std::vector<MediaPost>>& postsPerWrittenPart,
    const PlatformDescriptor& descriptor, const ResolverOptions& options,
    std::vector<ValidationIssue>& notes, const std::optional<std::vector<std::string>>& source) {
  Layout layout = lay(threadParts, partStarts, postsPerWrittenPart);
  if (layout.parts.size() == threadParts.size()) {
    return {std::move(layout.media), std::move(layout.indexes), std::move(layout.parts)};
  }
  if (options.threadNumbering) {
    std::vector<std::string> unlabelled;
    for (size_t i = 0; i < threadParts.size(); ++i) {
      unlabelled.push_back(TextSplitter::withoutNumber(threadParts[i], i, threadParts.size()));
    }
    layout = lay(unlabelled, partStarts, postsPerWrittenPart);
    const bool mayResplit = options.overflow == OverflowStrategy::threadOrError ||
                            options.overflow == OverflowStrategy::threadOrTruncate;
    if (source && mayResplit && !layoutFits(layout, descriptor.text)) {
      size_t room = TextSplitter::suffixLength(layout.parts.size());
      for (int attempt = 0; attempt < 4; ++attempt) {
        const SplitParts split = TextSplitter::splitPartsWithStarts(*source, descriptor.text, false,
                                                                    static_cast<int>(room));
        layout = lay(split.parts, split.starts, postsPerWrittenPart);
        const size_t label = TextSplitter::suffixLength(layout.parts.size());
        if (label <= room) break;
        room = label;
      }
    }
    layout.parts = TextSplitter::number(layout.parts);
    for (std::string& part : layout.parts) part = trimSpace(part);
  }
  notes.erase(std::remove_if(notes.begin(), notes.end(),
                             [](const ValidationIssue& n) { return n.code == "text.threaded"; }),
              notes.end());
  const auto mediaOnly = std::count(layout.carriesText.begin(), layout.carriesText.end(), false);
  notes.push_back(ValidationIssue::info("text.threaded",
                                        fmt::format("Published as a {}-part thread on {}",
                                                    layout.parts.size(), descriptor.displayName),
                                        "text"));
  notes.push_back(ValidationIssue::info(
      "media.threaded",
      fmt::format("{} takes {} per post: the rest go in {} more {} of the thread",
                  descriptor.displayName, perPost(descriptor.media), mediaOnly,
                  mediaOnly == 1 ? "post" : "posts"),
      "media"));
  return {std::move(layout.media), std::move(layout.indexes), std::move(layout.parts)};
}

std::string VariantMediaGrouping::perPost(const MediaRules& rules) {
  const int p = rules.maxImages;
  const int v = rules.maxVideos;
  if (v == 0) return plural(p, "photo", "photos");
  if (p == 0) return plural(v, "video", "videos");
  if (rules.mixedMedia && p == v) return fmt::format("{} photos and videos", p);
  return plural(p, "photo", "photos") + (rules.mixedMedia ? " and " : " or ") +
         plural(v, "video", "videos");
}

}  // namespace tolvara
