#include "state/renditions/fitted_photos.h"

#include <QByteArray>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "media/photo_fitter.h"
#include "media/rendition_keys.h"
#include "model/post_placement.h"
#include "platform/app_log.h"
#include "platform/app_storage.h"
#include "platform/media_library.h"
#include "resolver/variant_resolver.h"
#include "state/renditions/derived_copy.h"
#include "state/renditions/gif_videos.h"
#include "state/renditions/rendition_outputs.h"

namespace tolvara {
namespace {

QByteArray byteArrayOf(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Kept in the media for the later steps of the same sequence, which reuse or drop them.
bool isCarriedCopy(const MediaAttachment& attachment) {
  return isCaptionedCopy(attachment) || isShrunkCopy(attachment) || isAudioRendition(attachment);
}

// What one run of the step holds: the copies it found, those it made or reused (in the order
// first recorded) and the host's answer on videos, asked at most once.
class FittingRun {
 public:
  FittingRun(const RenditionServices& services, PhotoFitMode mode,
             std::vector<MediaAttachment> existing)
      : services_(services),
        mode_(mode),
        existingCopies_(std::move(existing)),
        batch_(services.jobs.get()) {
    for (const auto& copy : existingCopies_) existing_[fittedCopyLookupKey(copy)] = copy;
  }

  Post working;
  // The walk over the targets runs twice: planning, it only starts each copy the real walk will
  // ask for, so that the copies are made side by side; the real walk takes them in its order.
  bool planning = false;

  // The ids with each photo that breaks the rule replaced by its copy.
  std::vector<std::string> fitted(const std::vector<std::string>& ids, const PhotoFit& rule,
                                  const std::string& networkName) {
    std::vector<std::string> out;
    out.reserve(ids.size());
    for (const auto& id : ids) out.push_back(fittedId(id, rule, networkName));
    return out;
  }

  [[nodiscard]] const std::vector<MediaAttachment>& copies() const { return copies_; }

  // The copies started for the walk that it did not ask for after all: made, never used.
  [[nodiscard]] std::vector<std::filesystem::path> unaskedCopies() {
    std::vector<std::filesystem::path> paths;
    for (const auto& [key, index] : started_) {
      if (answers_.contains(key)) continue;
      if (const auto copy = answer(key)) paths.emplace_back(copy->path);
    }
    return paths;
  }

  // Every copy the post had that this run did not keep, a stray duplicate of a kept key among
  // them, so no file is left that no post points at.
  [[nodiscard]] std::vector<std::filesystem::path> unusedExisting() const {
    std::set<std::string> kept;
    for (const auto& copy : copies_) kept.insert(copy.id);
    std::vector<std::filesystem::path> paths;
    for (const auto& copy : existingCopies_) {
      if (!kept.contains(copy.id)) paths.emplace_back(copy.path);
    }
    return paths;
  }

 private:
  const MediaAttachment* attachment(const std::string& id) const {
    const auto found = std::find_if(working.media.begin(), working.media.end(),
                                    [&](const MediaAttachment& m) { return m.id == id; });
    return found != working.media.end() ? &*found : nullptr;
  }

  std::optional<MediaAttachment> known(const std::string& key) const {
    if (const auto made = recorded_.find(key); made != recorded_.end()) {
      return copies_[made->second];
    }
    if (const auto found = existing_.find(key); found != existing_.end()) return found->second;
    return std::nullopt;
  }

  // The copy takes its source's description again, so an edited alt text reaches the network.
  const MediaAttachment& record(const std::string& key, MediaAttachment copy,
                                const MediaAttachment& source) {
    copy.altText = source.altText;
    if (const auto made = recorded_.find(key); made != recorded_.end()) {
      copies_[made->second] = std::move(copy);
      return copies_[made->second];
    }
    recorded_[key] = copies_.size();
    copies_.push_back(std::move(copy));
    return copies_.back();
  }

  std::string fittedId(const std::string& id, const PhotoFit& rule,
                       const std::string& networkName) {
    const MediaAttachment* found = attachment(id);
    if (!found || found->generated) return id;
    const MediaAttachment source = *found;
    if (rule.problemsOf(source).empty()) return id;
    if (source.mimeType == "image/gif" && rule.includeGifs) {
      // The video engine makes these one at a time anyway: in the real walk.
      if (planning) return id;
      if (const auto video = gifVideo(source, rule)) return video->id;
    }
    const std::string key = source.id + "|" + fittedPhotoKey(rule, mode_);
    if (planning) {
      if (!known(key) && !started_.contains(key)) start(key, source, rule, networkName);
      return id;
    }
    std::optional<MediaAttachment> copy = known(key);
    if (!copy) copy = started_.contains(key) ? answer(key) : fitNow(source, rule, networkName);
    if (!copy) return id;
    return record(key, *copy, source).id;
  }

  void start(const std::string& key, const MediaAttachment& source, const PhotoFit& rule,
             const std::string& networkName) {
    const std::int64_t pixels = source.width && source.height ? *source.width * *source.height : 0;
    started_[key] =
        batch_.add({.memoryBytes = photoFitMemory(pixels, source.sizeBytes)},
                   [this, source, rule, networkName] { return fitNow(source, rule, networkName); });
  }

  // A started copy's answer, waited for once.
  std::optional<MediaAttachment> answer(const std::string& key) {
    if (const auto found = answers_.find(key); found != answers_.end()) return found->second;
    return answers_[key] = batch_.take(started_.at(key));
  }

  // Runs on the pool's workers, several at once: reads only what the run was made with.
  std::optional<MediaAttachment> fitNow(const MediaAttachment& source, const PhotoFit& rule,
                                        const std::string& networkName) const {
    try {
      const std::string bytes = services_.storage->readMedia(source.path);
      const auto photo =
          runPhotoFitJob(photoFitJobFor(byteArrayOf(bytes), source.mimeType, rule, mode_));
      if (!photo) return std::nullopt;
      if (photo->bytes.isEmpty()) throw std::runtime_error("the fitted photo is empty");
      const MediaAttachment imported = services_.media->importBytes(
          photo->bytes.toStdString(), fittedPhotoFileName(source, photo->mimeType == "image/png"),
          photo->mimeType, noteRenditionOutput);
      return derivedCopy({.id = imported.id,
                          .path = imported.path,
                          .mimeType = photo->mimeType,
                          .sizeBytes = imported.sizeBytes,
                          .width = photo->width,
                          .height = photo->height,
                          .altText = imported.altText,
                          .fileName = imported.fileName,
                          .derivedFrom = source.id,
                          .fitKey = fittedPhotoKey(rule, mode_)});
    } catch (const std::exception& error) {
      log_.warn("Could not fit " + mediumName(source) + " for " + networkName + ": " +
                error.what());
      return std::nullopt;
    }
  }

  std::optional<MediaAttachment> gifVideo(const MediaAttachment& gif, const PhotoFit& rule) {
    const std::string key = gif.id + "|" + gifVideoKey(rule, mode_);
    if (auto copy = known(key)) return record(key, *copy, gif);
    if (!videoSupported()) return std::nullopt;
    try {
      const std::string bytes = services_.media->read(gif);
      auto video =
          makeGifVideo(services_, gif, byteArrayOf(bytes), rule, mode_, *services_.video, log_);
      if (!video) return std::nullopt;
      return record(key, *video, gif);
    } catch (const std::exception& error) {
      log_.warn("Could not read " + mediumName(gif) + ": " + error.what());
      return std::nullopt;
    }
  }

  bool videoSupported() {
    if (!supported_) {
      try {
        supported_ = services_.video && services_.video->isSupported();
      } catch (const std::exception& error) {
        log_.warn(std::string("Could not ask whether videos can be made: ") + error.what());
        supported_ = false;
      }
    }
    return *supported_;
  }

  const RenditionServices& services_;
  PhotoFitMode mode_;
  std::vector<MediaAttachment> existingCopies_;      // in media order
  std::map<std::string, MediaAttachment> existing_;  // by source id + "|" + fit key
  std::vector<MediaAttachment> copies_;
  std::map<std::string, std::size_t> recorded_;  // key -> index in copies_
  std::optional<bool> supported_;
  Logger log_ = appLogger("fitted-photos");
  std::map<std::string, std::size_t> started_;  // key -> job in batch_
  std::map<std::string, std::optional<MediaAttachment>> answers_;
  // Last: leaving the run waits for its jobs before what they use goes.
  RenditionJobBatch<std::optional<MediaAttachment>> batch_;
};

// A shrunk copy names its immediate source (perhaps a captioned copy) under "source".
std::string sourceOfCopy(const Post& post, const MediaAttachment& copy) {
  if (isShrunkCopy(copy) && copy.renderParameters && copy.renderParameters->is_object()) {
    const auto found = copy.renderParameters->find("source");
    if (found != copy.renderParameters->end() && found->is_string()) {
      const std::string source = found->get<std::string>();
      for (const auto& attachment : post.media) {
        if (attachment.id == source) return source;
      }
    }
  }
  return *copy.derivedFrom;
}

std::vector<std::string> mappedIds(const std::vector<std::string>& ids,
                                   const std::map<std::string, std::string>& sources) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    const auto found = sources.find(id);
    out.push_back(found != sources.end() ? found->second : id);
  }
  return out;
}

bool holdsAny(const std::vector<std::string>& ids,
              const std::map<std::string, std::string>& sources) {
  for (const auto& id : ids) {
    if (sources.contains(id)) return true;
  }
  return false;
}

}  // namespace

Post withoutFittedPhotos(const Post& post) {
  std::map<std::string, std::string> sources;  // copy id -> source id
  for (const auto& attachment : post.media) {
    if (attachment.derivedFrom && !isAudioRendition(attachment)) {
      sources[attachment.id] = sourceOfCopy(post, attachment);
    }
  }
  if (sources.empty()) return post;

  // A copy made from another copy (a shrunk captioned video) goes back to that copy's source.
  std::map<std::string, std::string> collapsed = sources;
  for (auto& [copy, source] : collapsed) {
    const auto further = sources.find(source);
    if (further != sources.end()) source = further->second;
  }

  std::vector<MediaAttachment> media;
  for (const auto& attachment : post.media) {
    if (!collapsed.contains(attachment.id)) media.push_back(attachment);
  }
  Post out = post.copyWith({.media = media});
  const std::vector<std::string> ownIds = ownMediaIds(out);

  std::vector<PostTarget> targets;
  targets.reserve(post.targets.size());
  for (const auto& target : post.targets) {
    PostOverrides overrides = target.overrides;
    if (overrides.mediaIds && holdsAny(*overrides.mediaIds, collapsed)) {
      auto ids = mappedIds(*overrides.mediaIds, collapsed);
      if (ids == ownIds) {
        overrides.mediaIds.reset();
      } else {
        overrides.mediaIds = std::move(ids);
      }
    }
    if (overrides.storyMediaIds && holdsAny(*overrides.storyMediaIds, collapsed)) {
      overrides.storyMediaIds = mappedIds(*overrides.storyMediaIds, collapsed);
    }
    targets.push_back(target.copyWith({.overrides = overrides}));
  }
  return out.copyWith({.targets = targets});
}

RenditionResult attachFittedPhotos(const RenditionServices& services, const Post& post,
                                   const AppSettings& settings) {
  std::vector<MediaAttachment> existing;
  for (const auto& attachment : post.media) {
    if (isFittedCopy(attachment)) existing.push_back(attachment);
  }
  FittingRun run(services, settings.photoFit, existing);
  run.working = withoutFittedPhotos(post);

  std::set<std::string> workingIds;
  for (const auto& attachment : run.working.media) workingIds.insert(attachment.id);
  std::vector<MediaAttachment> carried;
  for (const auto& attachment : post.media) {
    if (isCarriedCopy(attachment) && !workingIds.contains(attachment.id)) {
      carried.push_back(attachment);
    }
  }
  const auto withMedia = [&](std::vector<MediaAttachment> media) {
    media.insert(media.end(), carried.begin(), carried.end());
    return run.working.copyWith({.media = std::move(media)});
  };

  if (settings.photoFit == PhotoFitMode::off) {
    RenditionResult result{withMedia(run.working.media), {}};
    for (const auto& copy : existing) result.superseded.emplace_back(copy.path);
    return result;
  }

  const VariantResolver resolver{settings.resolverOptions()};
  const std::vector<std::string> defaultIds = ownMediaIds(run.working);
  const std::vector<PostTarget> targets = run.working.targets;
  const auto walk = [&] {
    for (const auto& listed : targets) {
      const auto target = run.working.targetFor(listed.accountId);
      if (!target) continue;
      const auto account = services.accounts->get(target->accountId);
      if (!account) continue;
      const auto adapter = services.registry->lookup(account->platformId);
      if (!adapter) continue;

      const PlatformDescriptor descriptor = adapter->descriptorForAccount(*account);
      const PostVariant variant = resolver.resolve(run.working, *target, descriptor, *account);
      const PhotoFit rule = effectivePhotoFit(*adapter, *account, variant, settings);

      PostOverrides overrides = target->overrides;
      const std::vector<std::string> ids = overrides.mediaIds.value_or(defaultIds);
      auto fittedIds = run.fitted(ids, rule, descriptor.displayName);
      if (fittedIds != ids) overrides.mediaIds = std::move(fittedIds);

      const bool feedAndStory = variant.placement() == PostPlacement::feedAndStory;
      const std::vector<std::string> storyIds = overrides.storyMediaIds.value_or(ids);
      if (adapter->supportsStories(*account) && feedAndStory && !storyIds.empty()) {
        const PhotoFit storyRule =
            effectivePhotoFit(*adapter, *account, variant.asStory(), settings);
        overrides.storyMediaIds = run.fitted(storyIds, storyRule, descriptor.displayName);
      } else if (overrides.storyMediaIds && !feedAndStory) {
        overrides.storyMediaIds.reset();
      }

      if (overrides != target->overrides) {
        run.working = run.working.withTarget(target->copyWith({.overrides = overrides}));
      }
    }
  };
  const Post unwalked = run.working;
  run.planning = true;
  walk();
  run.planning = false;
  run.working = unwalked;
  walk();

  std::vector<MediaAttachment> media = run.working.media;
  media.insert(media.end(), run.copies().begin(), run.copies().end());
  RenditionResult result{withMedia(std::move(media)), run.unusedExisting()};
  const auto unasked = run.unaskedCopies();
  result.superseded.insert(result.superseded.end(), unasked.begin(), unasked.end());
  return result;
}

PhotoFit effectivePhotoFit(const PlatformAdapter& adapter, const ConnectedAccount& account,
                           const PostVariant& variant, const AppSettings& settings) {
  PhotoFit rule = adapter.photoFitFor(account, variant);
  if (settings.fillsFrame(account.platformId)) {
    if (const auto aspect = fullFrameAspect(account.platformId, variant)) {
      rule.minAspect = aspect;
      rule.maxAspect = aspect;
    }
  }
  return rule;
}

std::optional<double> fullFrameAspect(std::string_view platformId, const PostVariant& variant) {
  constexpr double kPortrait = 9.0 / 16.0;  // 0.5625
  constexpr double kFeedPortrait = 4.0 / 5.0;
  if (platformId == "tiktok") return kPortrait;
  if (platformId == "instagram") {
    return variant.placement() == PostPlacement::story ? kPortrait : kFeedPortrait;
  }
  return std::nullopt;
}

}  // namespace tolvara
