#include "state/renditions/sound_renditions.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <utility>

#include "audio/audio_cover.h"
#include "audio/audio_tag_effects.h"
#include "audio/tag_writer.h"
#include "characters/grapheme_clusters.h"
#include "media/audio_card_picture.h"
#include "media/audio_duration_text.h"
#include "media/audio_plan.h"
#include "media/card_design.h"
#include "media/card_geometry.h"
#include "media/photo_fitter.h"
#include "media/qt_image_codec.h"
#include "media/render_parameters.h"
#include "media/rendition_keys.h"
#include "media/text_card.h"
#include "state/renditions/card_design_renditions.h"
#include "state/renditions/derived_copy.h"
#include "state/renditions/rendition_outputs.h"
#include "state/renditions/ui_thread.h"
#include "util/clock.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::int64_t kStandardBitrate = 256000;
constexpr int kDefaultFrameRate = 30;
constexpr std::size_t kFirstWordsUnits = 160;

std::string errorText(const std::exception& error) {
  if (const auto* video = dynamic_cast<const VideoCompositionException*>(&error)) {
    return video->toString();
  }
  return error.what();
}

// The key an earlier rendition is found under.
std::string keyOf(const MediaAttachment& rendition) {
  return rendition.fitKey.value_or(rendition.id);
}

bool hasRenderKind(const MediaAttachment& attachment, std::string_view kind) {
  const auto found = renderKindOf(attachment);
  return found && *found == kind;
}

struct FrameSize {
  int width = 1080;
  int height = 1080;
};

FrameSize frameFor(std::string_view platformId) {
  if (platformId == "tiktok" || platformId == "instagram") return {1080, 1920};
  if (platformId == "youtube") return {1920, 1080};
  return {1080, 1080};
}

// The parts of a tall frame that a network covers with its own buttons and captions.
CardSafeInsets safeInsetsFor(std::string_view platformId, FrameSize frame) {
  if (static_cast<double>(frame.width) / frame.height >= 0.62) return {};
  if (platformId == "tiktok") return {0, 240, 150, 440};
  if (platformId == "instagram") return {0, 220, 120, 360};
  return {};
}

bool anyInset(const CardSafeInsets& safe) {
  return safe.left != 0 || safe.top != 0 || safe.right != 0 || safe.bottom != 0;
}

// The words of an audio card in the order the card lists them, as the key hashes them.
Json cardTextsJson(const CardTexts& texts) {
  Json out = Json::object();
  for (const CardBlockRole role : {CardBlockRole::title, CardBlockRole::artist,
                                   CardBlockRole::albumYear, CardBlockRole::handle}) {
    const auto found = texts.find(role);
    if (found != texts.end()) out[enumNameString(role)] = found->second.toStdString();
  }
  return out;
}

// The fonts the design's blocks are drawn with on the network, "platform" read as the
// network's own.
Json designFonts(const CardDesign& design, std::string_view platformId) {
  Json out = Json::array();
  for (const CardTextBlock& block : design.blocks) {
    TextCardFont font = block.font;
    if (font == TextCardFont::platform) {
      font = platformId == "tiktok"      ? TextCardFont::tiktokSans
             : platformId == "instagram" ? TextCardFont::instagramSans
                                         : TextCardFont::original;
    }
    out.push_back(enumNameString(font));
  }
  return out;
}

// What a sound video was given to draw: a chosen photo of the target, the cover, or a card.
struct VideoPicture {
  std::string listId;          // the id in the target's list
  MediaAttachment attachment;  // the photo drawn (the source of a fitted copy when it is kept)
};

struct MadeVideo {
  MediaAttachment rendition;
  bool photoDrawn = false;
};

// One run of attachAudioRenditions over one post.
class SoundRun {
 public:
  SoundRun(const RenditionServices& services, const Post& post, const AppSettings& settings,
           const AttachAudioOptions& options)
      : services_(services),
        post_(post),
        settings_(settings),
        log_(options.log),
        render_(options.render) {
    for (const MediaAttachment& attachment : post.media) {
      if (isAudioRendition(attachment)) {
        old_.push_back(attachment);
        oldByKey_.try_emplace(keyOf(attachment), attachment);
      } else {
        workingMedia_.push_back(attachment);
      }
    }
    working_ = post.copyWith({.media = workingMedia_});
    for (const MediaAttachment& attachment : workingMedia_) {
      if (attachment.kind() == MediaKind::audio && !attachment.generated) {
        originals_.emplace(attachment.id, attachment);
      }
    }
  }

  RenditionResult run() {
    if (originals_.empty()) {
      RenditionResult result{working_, {}};
      for (const MediaAttachment& rendition : old_) result.superseded.emplace_back(rendition.path);
      return result;
    }
    prepareHost();
    design_ = effectiveCardDesign(audioCardDesignOfPost(post_), settings_.audioCardDesign);
    for (const MediaAttachment& attachment : workingMedia_)
      byId_.emplace(attachment.id, attachment);
    ownIds_ = ownMediaIds(working_);

    const std::vector<PostTarget> targets = working_.targets;
    for (const PostTarget& listed : targets) {
      const auto current = working_.targetFor(listed.accountId);
      if (current) attachTo(*current);
    }

    RenditionResult result{working_, {}};
    std::set<std::string> madeIds;
    std::set<std::string> keptPaths;
    for (const std::string& key : madeOrder_) {
      const MediaAttachment& rendition = made_.at(key);
      madeIds.insert(rendition.id);
      keptPaths.insert(rendition.path);
      result.post.media.push_back(rendition);
    }
    for (const MediaAttachment& rendition : old_) {
      if (madeIds.contains(rendition.id) || keptPaths.contains(rendition.path)) continue;
      result.superseded.emplace_back(rendition.path);
    }
    return result;
  }

 private:
  void prepareHost() {
    supported_ = render_ && services_.video && services_.video->isSupported();
    format_ = standardAudioFormat(supported_ ? services_.video->audioOutputFormats()
                                             : std::vector<std::string>{});
    standardMime_ = standardAudioMimeType(format_);
    if (!format_) {
      // Copies made earlier keep being offered to the networks that take their type.
      for (const MediaAttachment& rendition : old_) {
        if (hasRenderKind(rendition, render_kind::audioTranscode)) {
          standardMime_ = rendition.mimeType;
          break;
        }
      }
    }
  }

  void attachTo(const PostTarget& target) {
    if (!services_.accounts || !services_.registry) return;
    const auto account = services_.accounts->get(target.accountId);
    if (!account) return;
    const auto adapter = services_.registry->lookup(account->platformId);
    if (!adapter) return;
    const PlatformDescriptor descriptor = adapter->descriptorForAccount(*account);

    const std::vector<std::string> list = target.overrides.mediaIds.value_or(ownIds_);
    const std::optional<std::vector<std::string>>& story = target.overrides.storyMediaIds;
    const auto namesOriginal = [&](const std::vector<std::string>& ids) {
      return std::any_of(ids.begin(), ids.end(),
                         [&](const std::string& id) { return originals_.contains(id); });
    };
    if (!namesOriginal(list) && !(story && namesOriginal(*story))) return;

    const auto newList = rendered(target, descriptor, list);
    const auto newStory = story ? rendered(target, descriptor, *story) : std::nullopt;
    if (!newList && !newStory) return;

    Json extra = target.overrides.extra.is_object() ? target.overrides.extra : Json::object();
    if (newList) {
      const auto& own = target.overrides.mediaIds;
      const bool followsPost = !own || users(*own) == ownIds_;
      extra[std::string(rendition_option::audioReplacedMediaIds)] =
          followsPost ? Json(true) : Json(users(*own));
    }
    if (newStory) {
      extra[std::string(rendition_option::audioReplacedStoryMediaIds)] = Json(users(*story));
    }
    PostOverrides overrides = target.overrides;
    if (newList) overrides.mediaIds = *newList;
    if (newStory) overrides.storyMediaIds = *newStory;
    overrides.extra = std::move(extra);
    working_ = working_.withTarget(target.copyWith({.overrides = std::move(overrides)}));
  }

  // The ids with every generated entry replaced by the id it was made from.
  std::vector<std::string> users(const std::vector<std::string>& ids) const {
    std::vector<std::string> out;
    out.reserve(ids.size());
    for (const std::string& id : ids) {
      const auto found = byId_.find(id);
      if (found != byId_.end() && found->second.generated && found->second.derivedFrom) {
        out.push_back(*found->second.derivedFrom);
      } else {
        out.push_back(id);
      }
    }
    return out;
  }

  // The list with each sound the network cannot take as it is replaced by its rendition;
  // nothing when no sound was replaced.
  std::optional<std::vector<std::string>> rendered(const PostTarget& target,
                                                   const PlatformDescriptor& descriptor,
                                                   const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    std::set<std::string> consumed;
    bool changed = false;
    for (const std::string& id : ids) {
      const auto original = originals_.find(id);
      if (original == originals_.end()) {
        out.push_back(id);
        continue;
      }
      const MediaAttachment& sound = original->second;
      const bool canMakeVideo =
          supported_ || std::any_of(old_.begin(), old_.end(), [&](const MediaAttachment& r) {
            return r.derivedFrom == sound.id && hasRenderKind(r, render_kind::audioVideo);
          });
      const AudioRoute route = audioRouteFor(descriptor.media, sound, working_.audioQuality,
                                             canMakeVideo, standardMime_);
      std::optional<MediaAttachment> result;
      if (route == AudioRoute::standardCopy) {
        result = standardCopy(sound);
      } else if (route == AudioRoute::video) {
        const auto picture = pictureFor(ids);
        if (auto made = video(target, sound, picture, descriptor)) {
          if (made->photoDrawn && picture) consumed.insert(picture->listId);
          result = std::move(made->rendition);
        }
      }
      if (result) {
        out.push_back(result->id);
        changed = true;
      } else {
        out.push_back(id);
      }
    }
    if (!changed) return std::nullopt;
    std::erase_if(out, [&](const std::string& id) { return consumed.contains(id); });
    return out;
  }

  // The first photo of the list that can stand for the sound: no GIF, video or sound, and no
  // text card (generated without a source).
  std::optional<VideoPicture> pictureFor(const std::vector<std::string>& ids) const {
    for (const std::string& id : ids) {
      const auto found = byId_.find(id);
      if (found == byId_.end()) continue;
      const MediaAttachment& entry = found->second;
      const std::string& mime = entry.mimeType;
      if (mime == "image/gif" || mime.starts_with("video/") || mime.starts_with("audio/")) continue;
      if (entry.generated && !entry.derivedFrom) continue;
      if (entry.generated) {
        const auto source = byId_.find(*entry.derivedFrom);
        if (source != byId_.end()) return VideoPicture{id, source->second};
      }
      return VideoPicture{id, entry};
    }
    return std::nullopt;
  }

  void store(const std::string& key, const MediaAttachment& rendition) {
    if (!made_.contains(key)) madeOrder_.push_back(key);
    made_.insert_or_assign(key, rendition);
  }

  // An earlier rendition under the key, its tags brought up to date when it is a copy; the
  // one this run already took under that key comes first.
  std::optional<MediaAttachment> reuse(const std::string& key, const MediaAttachment& sound) {
    if (const auto found = made_.find(key); found != made_.end()) return found->second;
    const auto old = oldByKey_.find(key);
    if (old == oldByKey_.end()) return std::nullopt;
    MediaAttachment taken = old->second;
    if (hasRenderKind(taken, render_kind::audioTranscode)) taken = withTags(taken, sound, false);
    store(key, taken);
    return taken;
  }

  std::optional<MediaAttachment> standardCopy(const MediaAttachment& sound) {
    std::optional<std::string> earlierKey;
    for (const MediaAttachment& rendition : old_) {
      if (rendition.derivedFrom == sound.id &&
          hasRenderKind(rendition, render_kind::audioTranscode)) {
        earlierKey = keyOf(rendition);
        break;
      }
    }
    const auto earlier = [&]() -> std::optional<MediaAttachment> {
      if (!earlierKey) return std::nullopt;
      return reuse(*earlierKey, sound);
    };
    if (!format_) return earlier();

    Json parameters = Json::object();
    parameters["kind"] = render_kind::audioTranscode;
    parameters["format"] = *format_;
    parameters["bitrate"] = kStandardBitrate;
    const std::string key = audioRenditionKey(sound.id, parameters);
    if (auto found = reuse(key, sound)) return found;
    if (!supported_) return earlier();

    const std::string id = uuidV7(systemClock());
    const std::filesystem::path path = newMediaFilePath(services_.storage->root(), id, *format_);
    MediaAttachment placeholder;
    placeholder.id = id;
    placeholder.path = path.string();
    placeholder.mimeType = *standardMime_;
    try {
      noteRenditionOutput(path);
      services_.video->transcodeAudio(sound.path, placeholder.path, *format_);
      const auto size = static_cast<std::int64_t>(mediaFileLength(path));
      if (size <= 0) throw std::runtime_error("the new file is empty");
      MediaAttachment copy = derivedCopy({.id = id,
                                          .path = placeholder.path,
                                          .mimeType = placeholder.mimeType,
                                          .sizeBytes = size,
                                          .durationMs = sound.durationMs,
                                          .fileName = audioTrackTitle(sound) + "." + *format_,
                                          .derivedFrom = sound.id,
                                          .fitKey = key,
                                          .renderParameters = parameters});
      copy.audioCodec = *format_ == "mp3" ? "mp3" : "aac";
      copy = withTags(copy, sound, true);
      store(key, copy);
      return copy;
    } catch (const std::exception& error) {
      log_.debug("Could not convert " + mediumName(sound) + " to " + *format_ + ": " +
                 errorText(error));
      services_.media->discard(placeholder);
      return std::nullopt;
    }
  }

  // The copy with the post's tags for the sound written into its file. A fresh copy keeps its
  // id and file; an earlier one gets a new file, so the stored post never points at a file
  // that changed under it.
  MediaAttachment withTags(const MediaAttachment& copy, const MediaAttachment& sound, bool fresh) {
    const AudioTags tags = effectiveAudioTagsOf(working_, sound).value_or(AudioTags{});
    const std::string stamp = audioTagsStamp(tags);
    const Json* recorded = nullptr;
    if (copy.renderParameters && copy.renderParameters->is_object()) {
      const auto found = copy.renderParameters->find("tags");
      if (found != copy.renderParameters->end()) recorded = &*found;
    }
    if (recorded && recorded->is_string() && recorded->get<std::string>() == stamp) return copy;
    if (!recorded && tags.isEmpty()) return copy;

    std::optional<std::string> cover;
    if (tags.hasCover()) {
      try {
        cover = services_.storage->readMedia(*tags.coverPath);
      } catch (const std::exception& error) {
        log_.debug("Could not read the cover " + *tags.coverPath + ": " + errorText(error));
      }
    }
    try {
      const auto tagged = embedAudioTagsJob(
          {services_.media->read(copy), copy.mimeType, tags.toJson(), std::move(cover)});
      if (!tagged) return copy;
      const auto dot = copy.path.rfind('.');
      const auto slash = copy.path.find_last_of('/');
      const std::string extension =
          dot == std::string::npos || (slash != std::string::npos && dot < slash)
              ? "bin"
              : copy.path.substr(dot + 1);
      const std::string id = fresh ? copy.id : uuidV7(systemClock());
      noteRenditionOutput(newMediaFilePath(services_.storage->root(), id, extension));
      const std::filesystem::path path = services_.storage->saveMedia(id, extension, *tagged);
      MediaAttachment out = copy;
      out.id = id;
      out.path = path.string();
      out.sizeBytes = static_cast<std::int64_t>(tagged->size());
      Json parameters = copy.renderParameters.value_or(Json::object());
      parameters["tags"] = stamp;
      out.renderParameters = std::move(parameters);
      return out;
    } catch (const std::exception& error) {
      log_.debug("Could not write the tags into " + copy.path + ": " + errorText(error));
      return copy;
    }
  }

  std::optional<MadeVideo> video(const PostTarget& target, const MediaAttachment& sound,
                                 const std::optional<VideoPicture>& picture,
                                 const PlatformDescriptor& descriptor) {
    const std::string& platformId = descriptor.id;
    const FrameSize frame = frameFor(platformId);
    const std::optional<AudioTags> tags = effectiveAudioTagsOf(working_, sound);
    const std::optional<std::string> coverPath =
        tags && tags->hasCover() ? tags->coverPath : std::nullopt;
    const std::string title = audioTrackTitle(sound, working_.title, tags);
    const std::optional<std::string> words =
        audioCardFirstWords(textCardText(working_, target), title);
    std::string details = sound.audioFormatLabel();
    if (sound.durationMs) details += " · " + formatAudioDuration(*sound.durationMs);
    const CardTexts cardTexts =
        design_ ? audioCardTexts(tags, QString::fromStdString(title)) : CardTexts{};
    const CardSafeInsets safe = safeInsetsFor(platformId, frame);
    const std::optional<int> frameRate = descriptor.media.audioVideoFps;

    Json parameters = Json::object();
    parameters["kind"] = render_kind::audioVideo;
    parameters["width"] = frame.width;
    parameters["height"] = frame.height;
    if (design_) {
      parameters["design"] = design_->toJson();
      parameters["card"] = stableJsonHash(cardTextsJson(cardTexts));
      if (coverPath) {
        parameters["cover"] = *coverPath;
      } else if (picture) {
        parameters["cover"] = picture->attachment.id;
      }
      if (anyInset(safe)) parameters["safe"] = Json{safe.left, safe.top, safe.right, safe.bottom};
      parameters["fonts"] = designFonts(*design_, platformId);
    } else if (picture) {
      parameters["picture"] = picture->attachment.id;
    } else {
      parameters["card"] = stableHash(title + "|" + words.value_or("null") + "|" + details + "|" +
                                      (tags ? audioTagsStamp(*tags) : std::string()));
    }
    if (!design_ && (picture || coverPath)) parameters["fit"] = enumName(settings_.photoFit);
    if (frameRate) parameters["fps"] = *frameRate;
    const std::string key = audioRenditionKey(sound.id, parameters);

    if (auto found = reuse(key, sound)) {
      const Json& stored = found->renderParameters.value_or(Json::object());
      const auto drawn = stored.find("photoDrawn");
      return MadeVideo{*found, drawn != stored.end() && drawn->is_boolean() && drawn->get<bool>()};
    }
    if (!supported_) return std::nullopt;

    const std::string id = uuidV7(systemClock());
    const std::filesystem::path path = newMediaFilePath(services_.storage->root(), id, "mp4");
    MediaAttachment placeholder;
    placeholder.id = id;
    placeholder.path = path.string();
    placeholder.mimeType = "video/mp4";
    try {
      noteRenditionOutput(path);
      bool photoDrawn = false;
      QByteArray png;
      if (design_) {
        std::optional<PhotoPixels> pixels;
        if (coverPath) {
          pixels = decodeCardPicture(*services_.storage, *coverPath);
        } else if (picture) {
          pixels = decodeCardPicture(*services_.storage, picture->attachment.path);
          photoDrawn = pixels.has_value();
        }
        std::optional<WaveformLevels> levels;
        if (design_->waveform.visible) levels = waveformOfSound(sound);
        png = renderDesignedAudioCard(*services_.storage, pixels, *design_, platformId, safe,
                                      QSizeF(frame.width, frame.height), cardTexts, levels);
      } else {
        std::optional<QByteArray> framed;
        if (picture) {
          const std::string bytes = services_.media->read(picture->attachment);
          framed =
              framePhotoPngBytes(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                 frame.height, settings_.photoFit, frame.width);
          photoDrawn = framed.has_value();
        }
        png = framed ? *framed
                     : plainAudioCardPng(picture ? std::nullopt : coverPath, details, frame, words,
                                         title);
      }
      services_.video->renderAudioVideo(sound.path, placeholder.path, png, frame.width,
                                        frame.height, frameRate.value_or(kDefaultFrameRate));
      const auto size = static_cast<std::int64_t>(mediaFileLength(path));
      if (size <= 0) throw std::runtime_error("the new video is empty");

      if (photoDrawn) parameters["photoDrawn"] = true;
      const MediaAttachment rendition =
          derivedCopy({.id = id,
                       .path = placeholder.path,
                       .mimeType = "video/mp4",
                       .sizeBytes = size,
                       .width = frame.width,
                       .height = frame.height,
                       .durationMs = sound.durationMs,
                       .altText = photoDrawn ? picture->attachment.altText : std::nullopt,
                       .fileName = title + " (video).mp4",
                       .derivedFrom = sound.id,
                       .fitKey = key,
                       .renderParameters = parameters});
      store(key, rendition);
      return MadeVideo{rendition, photoDrawn};
    } catch (const std::exception& error) {
      log_.debug("Could not make a video of " + mediumName(sound) + " for " + platformId + ": " +
                 errorText(error));
      services_.media->discard(placeholder);
      return std::nullopt;
    }
  }

  // The plain card of the sound, or its cover framed to the video when the cover decodes.
  QByteArray plainAudioCardPng(const std::optional<std::string>& coverPath,
                               const std::string& details, FrameSize frame,
                               const std::optional<std::string>& words,
                               const std::string& title) const {
    AudioCardRequest request;
    if (coverPath) {
      try {
        const std::string bytes = services_.storage->readMedia(*coverPath);
        request.cover = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
      } catch (const std::exception& error) {
        log_.debug("Could not read the cover " + *coverPath + ": " + errorText(error));
      }
    }
    request.details = QString::fromStdString(details);
    request.fit = settings_.photoFit;
    request.height = frame.height;
    if (words) request.subtitle = QString::fromStdString(*words);
    request.title = QString::fromStdString(title);
    request.width = frame.width;
    // The card is painted where the engine's fonts and emoji live.
    QFuture<QByteArray> picture =
        callOnUiThread([&] { return renderAudioCardPng(QCoreApplication::instance(), request); });
    return awaitFuture(std::move(picture));
  }

  const RenditionServices& services_;
  const Post& post_;
  const AppSettings& settings_;
  Logger log_;
  bool render_;

  std::vector<MediaAttachment> old_;
  std::map<std::string, MediaAttachment> oldByKey_;
  std::vector<MediaAttachment> workingMedia_;
  Post working_;
  std::map<std::string, MediaAttachment> originals_;
  std::map<std::string, MediaAttachment> byId_;
  std::vector<std::string> ownIds_;

  std::optional<CardDesign> design_;
  bool supported_ = false;
  std::optional<std::string> format_;
  std::optional<std::string> standardMime_;

  std::map<std::string, MediaAttachment> made_;
  std::vector<std::string> madeOrder_;
};

std::vector<std::string> textEntries(const Json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const Json& entry : value) {
    if (entry.is_string()) out.push_back(entry.get<std::string>());
  }
  return out;
}

}  // namespace

RenditionResult attachAudioRenditions(const RenditionServices& services, const Post& post,
                                      const AppSettings& settings,
                                      const AttachAudioOptions& options) {
  return SoundRun(services, post, settings, options).run();
}

RenditionResult withoutAudioRenditions(const Post& post, const WithoutAudioOptions& options) {
  const std::string listKey(rendition_option::audioReplacedMediaIds);
  const std::string storyKey(rendition_option::audioReplacedStoryMediaIds);
  std::map<std::string, std::string> sources;
  for (const MediaAttachment& attachment : post.media) {
    if (isAudioRendition(attachment)) sources.emplace(attachment.id, *attachment.derivedFrom);
  }
  const auto recorded = [&](const PostTarget& target) {
    const Json& extra = target.overrides.extra;
    return extra.is_object() && (extra.contains(listKey) || extra.contains(storyKey));
  };
  if (sources.empty() && std::none_of(post.targets.begin(), post.targets.end(), recorded)) {
    return {post, {}};
  }

  RenditionResult result{post, {}};
  if (!options.keepFiles) {
    std::vector<MediaAttachment> media;
    for (const MediaAttachment& attachment : post.media) {
      if (isAudioRendition(attachment)) {
        result.superseded.emplace_back(attachment.path);
      } else {
        media.push_back(attachment);
      }
    }
    result.post.media = std::move(media);
  }
  const auto mapped = [&](const std::optional<std::vector<std::string>>& ids)
      -> std::optional<std::vector<std::string>> {
    if (!ids) return std::nullopt;
    if (std::none_of(ids->begin(), ids->end(),
                     [&](const std::string& id) { return sources.contains(id); })) {
      return std::nullopt;
    }
    std::vector<std::string> out;
    for (const std::string& id : *ids) {
      const auto found = sources.find(id);
      out.push_back(found == sources.end() ? id : found->second);
    }
    return out;
  };

  std::vector<PostTarget> targets;
  for (const PostTarget& target : post.targets) {
    PostOverrides::Changes changes;
    const Json& extra = target.overrides.extra;
    const bool hasKeys = recorded(target);
    if (hasKeys) {
      Json cleaned = extra;
      cleaned.erase(listKey);
      cleaned.erase(storyKey);
      changes.extra = std::move(cleaned);
    }
    const Json* list = hasKeys && extra.contains(listKey) ? &extra.at(listKey) : nullptr;
    if (list && list->is_boolean() && list->get<bool>()) {
      changes.clearMediaIds = true;
    } else if (list && list->is_array()) {
      changes.mediaIds = textEntries(*list);
    } else {
      changes.mediaIds = mapped(target.overrides.mediaIds);
    }
    const Json* story = hasKeys && extra.contains(storyKey) ? &extra.at(storyKey) : nullptr;
    if (story && story->is_array()) {
      changes.storyMediaIds = textEntries(*story);
    } else {
      changes.storyMediaIds = mapped(target.overrides.storyMediaIds);
    }
    targets.push_back(target.copyWith({.overrides = target.overrides.copyWith(changes)}));
  }
  result.post = result.post.copyWith({.targets = std::move(targets)});
  return result;
}

std::string audioTagsStamp(const AudioTags& tags) {
  return stableJsonHash(tags.toJson());
}

std::optional<std::string> embedAudioTagsJob(const EmbedAudioTagsJob& job) {
  const AudioTags tags = AudioTags::fromJson(job.tags);
  const ByteSpan file(reinterpret_cast<const std::uint8_t*>(job.bytes.data()), job.bytes.size());
  std::optional<ByteSpan> cover;
  if (job.cover) {
    cover = ByteSpan(reinterpret_cast<const std::uint8_t*>(job.cover->data()), job.cover->size());
  }
  const auto tagged =
      embedAudioTags(file, job.mimeType, tags, cover, coverPreparerFor(qtImageCodec()));
  if (!tagged) return std::nullopt;
  return std::string(tagged->begin(), tagged->end());
}

std::optional<std::string> audioCardFirstWords(const std::string& text, const std::string& title) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = trimSpace(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (line == title) return std::nullopt;
    const std::u16string units = toUtf16(line);
    if (units.size() <= kFirstWordsUnits) return line;
    // The last character boundary within 159 units: an emoji sequence or a flag is never cut.
    std::size_t cut = 0;
    for (const std::size_t boundary : graphemeBoundaries(units)) {
      if (boundary > kFirstWordsUnits - 1) break;
      cut = boundary;
    }
    return toUtf8(std::u16string_view(units).substr(0, cut)) + "…";
  }
  return std::nullopt;
}

}  // namespace tolvara
