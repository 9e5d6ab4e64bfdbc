#include "state/renditions/shrunk_videos.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>

#include "media/render_warnings.h"
#include "media/rendition_keys.h"
#include "state/renditions/derived_copy.h"
#include "state/renditions/rendition_outputs.h"
#include "util/byte_size_text.h"
#include "util/clock.h"
#include "util/uuid.h"

namespace tolvara {

namespace {

struct DisplayedSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

DisplayedSize displayedSize(const VideoProbe& probe) {
  if (probe.rotation % 180 != 0) return {probe.height, probe.width};
  return {probe.width, probe.height};
}

// Shrinking cannot shorten a video, so one over the network's length limit is left alone.
bool tooLongForNetwork(const MediaAttachment& video, const MediaRules& rules) {
  return rules.maxVideoSeconds && video.durationMs &&
         *video.durationMs > static_cast<std::int64_t>(*rules.maxVideoSeconds) * 1000;
}

bool shrinkable(const MediaAttachment& video, const MediaRules& rules, std::int64_t limit) {
  return video.kind() == MediaKind::video && video.sizeBytes > limit &&
         !tooLongForNetwork(video, rules);
}

std::string shrunkCopySource(const MediaAttachment& copy) {
  if (copy.renderParameters && copy.renderParameters->is_object()) {
    const auto found = copy.renderParameters->find("source");
    if (found != copy.renderParameters->end() && found->is_string()) {
      return found->get<std::string>();
    }
  }
  return copy.derivedFrom.value_or("");
}

// The networks of the accounts for messages, each once, in account order.
std::string networkNames(const RenditionServices& services,
                         const std::vector<std::string>& accountIds) {
  std::vector<std::string> names;
  for (const auto& id : accountIds) {
    const auto account = services.accounts->get(id);
    if (!account) continue;
    const auto descriptor = services.registry->descriptor(account->platformId);
    std::string name = descriptor ? descriptor->displayName : account->platformId;
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  }
  if (names.empty()) return "this network";
  std::string joined;
  for (const auto& name : names) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

const MediaAttachment* findMedia(const Post& post, const std::string& id) {
  for (const auto& m : post.media) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

struct ShrinkJob {
  std::string accountId;
  bool story = false;
  bool mayStart = false;
  std::vector<std::pair<std::size_t, std::int64_t>> positions;  // position → byte limit
  std::vector<std::string> ids;
};

bool mayStartShrinking(const PostTarget& target, bool supported, const ShrinkOptions& options) {
  if (!supported) return false;
  if (target.status == TargetStatus::published || target.status == TargetStatus::handedOff ||
      target.status == TargetStatus::skipped) {
    return false;
  }
  return !options.onlyAccountIds || options.onlyAccountIds->contains(target.accountId);
}

// One new copy of `source` that fits `limit`, or nothing (its half-made file deleted).
std::optional<MediaAttachment> shrinkVideo(const RenditionServices& services,
                                           const MediaAttachment& source, const std::string& key,
                                           std::int64_t limit,
                                           const RenditionVideo::Progress& progress,
                                           const Logger& log) {
  const auto probe = services.video->probe(source.path);
  if (!probe) return std::nullopt;
  const std::string id = uuidV7(systemClock());
  const std::filesystem::path output = newMediaFilePath(services.storage->root(), id, "mp4");
  try {
    noteRenditionOutput(output);
    const auto fit = shrinkVideoToFit(*services.video, source.path, limit, progress,
                                      output.string(), *probe, log);
    if (!fit) {
      deleteMediaFile(output);
      return std::nullopt;
    }
    const DisplayedSize shown = displayedSize(*probe);
    const PixelSize frame = shrunkFrameSize(shown.width, shown.height, fit->plan.maxSide);
    return derivedCopy(
        {.id = id,
         .path = output.string(),
         .mimeType = "video/mp4",
         .sizeBytes = fit->sizeBytes,
         .width = frame.width,
         .height = frame.height,
         .durationMs = probe->durationMs > 0 ? std::optional(probe->durationMs) : source.durationMs,
         .altText = source.altText,
         .fileName = shrunkVideoFileName(source),
         .derivedFrom = source.derivedFrom.value_or(source.id),
         .fitKey = key,
         .renderParameters = Json{{"kind", render_kind::shrunkVideo},
                                  {"source", source.id},
                                  {"limitBytes", limit},
                                  {"videoBitrate", fit->plan.videoBitrate},
                                  {"audioBitrate", fit->plan.audioBitrate},
                                  {"maxSide", fit->plan.maxSide}}});
  } catch (const std::exception& error) {
    log.warn("Could not make " + source.fileName.value_or(source.id) + " smaller: " + error.what());
    deleteMediaFile(output);
    return std::nullopt;
  }
}

}  // namespace

Post withoutShrunkVideos(const Post& post) {
  std::map<std::string, std::string> sources;
  for (const auto& m : post.media) {
    if (isShrunkCopy(m)) sources.emplace(m.id, shrunkCopySource(m));
  }
  if (sources.empty()) return post;
  std::vector<MediaAttachment> media;
  for (const auto& m : post.media) {
    if (!isShrunkCopy(m)) media.push_back(m);
  }
  auto toSources = [&sources](std::vector<std::string> ids) {
    for (auto& id : ids) {
      const auto found = sources.find(id);
      if (found != sources.end()) id = found->second;
    }
    return ids;
  };
  std::vector<PostTarget> targets = post.targets;
  for (auto& target : targets) {
    if (target.overrides.mediaIds)
      target.overrides.mediaIds = toSources(*target.overrides.mediaIds);
    if (target.overrides.storyMediaIds) {
      target.overrides.storyMediaIds = toSources(*target.overrides.storyMediaIds);
    }
  }
  return post.copyWith({.media = std::move(media), .targets = std::move(targets)});
}

std::optional<ShrunkVideoFit> shrinkVideoToFit(RenditionVideo& video, const std::string& inputPath,
                                               std::int64_t limitBytes,
                                               const RenditionVideo::Progress& onProgress,
                                               const std::string& outputPath,
                                               const VideoProbe& probe, const Logger& log) {
  const DisplayedSize shown = displayedSize(probe);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const auto plan = planVideoShrink(probe.durationMs, shown.height, limitBytes, shown.width,
                                      attempt, probe.hasAudio);
    if (!plan) break;
    video.transcode(inputPath, outputPath, plan->videoBitrate, plan->audioBitrate,
                    static_cast<int>(plan->maxSide), onProgress);
    const auto size = static_cast<std::int64_t>(mediaFileLength(outputPath));
    if (size > 0 && size <= limitBytes) return ShrunkVideoFit{*plan, size};
    log.debug("A copy of " + inputPath + " came out at " + std::to_string(size) + " bytes, over " +
              std::to_string(limitBytes) + "; trying a lower bitrate.");
  }
  deleteMediaFile(outputPath);
  return std::nullopt;
}

RenditionResult attachShrunkVideos(const RenditionServices& services, const Post& post,
                                   const AppSettings& settings, const ShrinkOptions& options) {
  std::map<std::string, MediaAttachment> existing;
  for (const auto& m : post.media) {
    if (isShrunkCopy(m)) existing.emplace(*m.fitKey, m);
  }
  Post working = withoutShrunkVideos(post);
  RenditionResult result;
  if (!settings.shrinkOversizedVideos) {
    for (const auto& m : post.media) {
      if (isShrunkCopy(m)) result.superseded.emplace_back(m.path);
    }
    result.post = std::move(working);
    return result;
  }

  const bool supported = services.video && services.video->isSupported();
  std::vector<std::string> madeOrder;
  std::map<std::string, MediaAttachment> made;
  std::map<std::string, std::vector<std::string>> accountsPerKey;

  std::vector<ShrinkJob> jobs;
  for (const auto& target : working.targets) {
    const auto account = services.accounts->get(target.accountId);
    if (!account) continue;
    const auto adapter = services.registry->lookup(account->platformId);
    if (!adapter) continue;
    const PlatformDescriptor descriptor = adapter->descriptorForAccount(*account);
    const MediaRules& rules = descriptor.media;
    if (!rules.videoMaxBytes || *rules.videoMaxBytes <= 0) continue;
    const std::int64_t limit = *rules.videoMaxBytes;
    const bool mayStart = mayStartShrinking(target, supported, options);

    std::vector<std::pair<bool, std::vector<std::string>>> groups;
    groups.emplace_back(false, targetMediaIds(working, target));
    if (target.overrides.storyMediaIds) groups.emplace_back(true, *target.overrides.storyMediaIds);
    for (auto& [story, ids] : groups) {
      ShrinkJob job{target.accountId, story, mayStart, {}, ids};
      for (std::size_t position = 0; position < ids.size(); ++position) {
        const MediaAttachment* video = findMedia(working, ids[position]);
        if (!video || !shrinkable(*video, rules, limit)) continue;
        job.positions.emplace_back(position, limit);
        auto& keyAccounts = accountsPerKey[shrunkVideoKey(video->id, limit)];
        if (std::find(keyAccounts.begin(), keyAccounts.end(), target.accountId) ==
            keyAccounts.end()) {
          keyAccounts.push_back(target.accountId);
        }
      }
      if (!job.positions.empty()) jobs.push_back(std::move(job));
    }
  }

  const auto networksOf = [&](const std::string& key, const std::string& accountId) {
    const auto& keyAccounts = accountsPerKey[key];
    return networkNames(services, keyAccounts.empty() ? std::vector{accountId} : keyAccounts);
  };
  // Every copy to be made is started before the walk below takes them in its order, so that they
  // are made beside the post's other work (one at a time on the engine). The cancellation is
  // consulted as each one's turn comes.
  RenditionJobBatch<std::optional<MediaAttachment>> batch(services.jobs.get());
  std::map<std::string, std::size_t> started;  // key -> job in the batch
  for (const auto& job : jobs) {
    if (!job.mayStart) continue;
    for (const auto& [position, limit] : job.positions) {
      const MediaAttachment* source = findMedia(working, job.ids[position]);
      if (!source) continue;
      const std::string key = shrunkVideoKey(source->id, limit);
      if (existing.contains(key) || started.contains(key)) continue;
      RenditionVideo::Progress progress;
      if (options.onProgress) {
        progress = [&options, keyAccounts = accountsPerKey[key],
                    line = "Making " + source->fileName.value_or("the video") + " smaller to fit " +
                           formatFileSize(limit) + " for " + networksOf(key, job.accountId) +
                           "\u2026 "](double fraction) {
          const auto percent = std::llround(std::clamp(fraction, 0.0, 1.0) * 100);
          for (const auto& accountId : keyAccounts) {
            options.onProgress(accountId, line + std::to_string(percent) + "%");
          }
        };
      }
      started[key] = batch.add(
          {.memoryBytes = kVideoEngineJobMemory, .videoEngine = true},
          [&services, source = *source, key, limit, progress, log = options.log] {
            return shrinkVideo(services, source, key, limit, progress, log);
          },
          options.cancellation);
    }
  }

  // Each key's answer is taken once: a failure names every network sharing the key in one
  // warning, and the same inputs would only fail again.
  std::set<std::string> taken;
  for (const auto& job : jobs) {
    auto target =
        std::find_if(working.targets.begin(), working.targets.end(),
                     [&job](const PostTarget& t) { return t.accountId == job.accountId; });
    if (target == working.targets.end()) continue;
    std::vector<std::string> ids = job.ids;
    bool changed = false;
    for (const auto& [position, limit] : job.positions) {
      const MediaAttachment* source = findMedia(working, ids[position]);
      if (!source) continue;
      const std::string key = shrunkVideoKey(source->id, limit);
      std::optional<MediaAttachment> copy;
      if (const auto found = made.find(key); found != made.end()) {
        copy = found->second;
      } else if (const auto old = existing.find(key); old != existing.end()) {
        copy = old->second;
      }
      if (!copy && job.mayStart && started.contains(key) && taken.insert(key).second) {
        bool cancelled = false;
        try {
          copy = batch.take(started.at(key));
        } catch (const OperationCancelledException&) {
          cancelled = true;
        }
        if (!copy && !cancelled) {
          const std::string networks = networksOf(key, job.accountId);
          const std::string limitText = formatFileSize(limit);
          const std::string warning = source->fileName.value_or("A video") +
                                      " could not be made smaller than " + limitText + " for " +
                                      networks +
                                      ", so it goes as it is and that network may refuse it.";
          options.log.warn(warning);
          reportRenderWarning(QString::fromStdString(warning));
        }
      }
      if (!copy) continue;
      copy->altText = source->altText;
      if (!made.contains(key)) madeOrder.push_back(key);
      made.insert_or_assign(key, *copy);
      ids[position] = copy->id;
      changed = true;
    }
    if (!changed) continue;
    PostOverrides overrides = target->overrides;
    (job.story ? overrides.storyMediaIds : overrides.mediaIds) = ids;
    *target = target->copyWith({.overrides = std::move(overrides)});
  }

  auto isMade = [&made](const MediaAttachment& copy) {
    return std::any_of(made.begin(), made.end(),
                       [&copy](const auto& entry) { return entry.second.id == copy.id; });
  };
  std::vector<MediaAttachment> media = working.media;
  for (const auto& key : madeOrder) media.push_back(made.at(key));
  for (const auto& copy : post.media) {
    if (!isShrunkCopy(copy) || isMade(copy)) continue;
    // While the host cannot shrink, copies stay for when it can again.
    if (supported) {
      result.superseded.emplace_back(copy.path);
    } else {
      media.push_back(copy);
    }
  }
  result.post = working.copyWith({.media = std::move(media)});
  return result;
}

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
    if (!shrinkable(m, rules, limit)) continue;
    const std::string name = m.fileName.value_or("A video");
    if (m.durationMs &&
        !planVideoShrink(*m.durationMs, m.height.value_or(1080), limit, m.width.value_or(1920))) {
      out.push_back(ValidationIssue::error(
          "media.video_too_large",
          name + " is too long to shrink under " + formatFileSize(limit) + " for " +
              descriptor.displayName + " and still be watchable: trim it to post it there.",
          "media"));
      continue;
    }
    out.push_back(ValidationIssue::info("media.video_shrink",
                                        name + " (" + formatFileSize(m.sizeBytes) +
                                            ") will be shrunk to fit " + formatFileSize(limit) +
                                            " for " + descriptor.displayName,
                                        "media"));
  }
  return out;
}

MediaAttachment withProbedDuration(const MediaAttachment& attachment,
                                   const std::optional<VideoProbe>& probe) {
  if (attachment.durationMs || !probe || probe->durationMs <= 0) return attachment;
  MediaAttachment completed = attachment;
  completed.durationMs = probe->durationMs;
  const DisplayedSize shown = displayedSize(*probe);
  if (!completed.width) completed.width = shown.width;
  if (!completed.height) completed.height = shown.height;
  completed.audioCodec.reset();
  completed.audioTags.reset();
  return completed;
}

VideoShrinkingSupportedProvider::VideoShrinkingSupportedProvider(
    std::shared_ptr<RenditionVideo> video)
    : video_(std::move(video)) {}

bool VideoShrinkingSupportedProvider::get() {
  if (!video_) return false;
  return answer_.get(0, [this] { return video_->isSupported(); });
}

void VideoShrinkingSupportedProvider::invalidate() {
  answer_.invalidate(0);
}

VideoProbeProvider::VideoProbeProvider(std::shared_ptr<RenditionVideo> video)
    : video_(std::move(video)) {}

std::optional<VideoProbe> VideoProbeProvider::get(const std::string& path) {
  if (!video_) return std::nullopt;
  return probes_.get(path, [this, &path] { return video_->probe(path); });
}

void VideoProbeProvider::invalidate(const std::string& path) {
  probes_.invalidate(path);
}

}  // namespace tolvara
