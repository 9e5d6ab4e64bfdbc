#include "state/renditions/captioned_photos.h"

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include <algorithm>
#include <array>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <utility>

#include "fonts/caption_font_reference.h"
#include "media/caption_render.h"
#include "media/font_references.h"
#include "media/render_parameters.h"
#include "media/render_warnings.h"
#include "media/rendition_keys.h"
#include "media/text_card.h"
#include "model/connected_account.h"
#include "model/paragraph_media.h"
#include "model/post_placement.h"
#include "platform/app_log.h"
#include "platform/media_library.h"
#include "resolver/variant_resolver.h"
#include "state/renditions/derived_copy.h"
#include "state/renditions/rendition_outputs.h"
#include "state/renditions/time_limit.h"
#include "state/renditions/ui_thread.h"
#include "util/clock.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::string_view kStoryNetwork = "instagram";
constexpr double kTallFrameAspect = 0.5625;   // 9:16
constexpr double kPortraitFrameAspect = 0.8;  // 4:5
// Marks copies laid out with the band above; copies from before it lack the marker.
constexpr int kBandLayout = 2;

bool takesCaptions(std::string_view platformId) {
  return std::find(kCaptionNetworks.begin(), kCaptionNetworks.end(), platformId) !=
         kCaptionNetworks.end();
}

const MediaAttachment* findMedia(const Post& post, std::string_view id) {
  for (const MediaAttachment& attachment : post.media) {
    if (attachment.id == id) return &attachment;
  }
  return nullptr;
}

bool isGif(const MediaAttachment& attachment) {
  return attachment.mimeType == "image/gif";
}

// Neither a card, a sound nor a GIF: what a caption can be written on or above.
bool mayCarryCaption(const MediaAttachment& attachment) {
  return !isPostLevelGeneratedPicture(attachment) && !attachment.isAudio() && !isGif(attachment);
}

Json withoutKey(Json parameters, std::string_view key) {
  parameters.erase(std::string(key));
  return parameters;
}

// The same parameters with "fontFallback" set the other way, kept in its place in the order.
Json withFontFallbackFlipped(const Json& parameters) {
  if (parameters.contains("fontFallback")) return withoutKey(parameters, "fontFallback");
  Json flipped = Json::object();
  for (const auto& [key, value] : parameters.items()) {
    if (key == "layout") flipped["fontFallback"] = true;
    flipped[key] = value;
  }
  if (!flipped.contains("fontFallback")) flipped["fontFallback"] = true;
  return flipped;
}

class CaptionedPhotoRun {
 public:
  CaptionedPhotoRun(const RenditionServices& services, const AppSettings& settings,
                    const CaptionChoices& choices, const CaptionedPhotoOptions& options)
      : services_(services),
        settings_(settings),
        choices_(choices),
        options_(options),
        log_(appLogger("captions")) {}

  RenditionResult attach(const Post& post) {
    std::vector<MediaAttachment> kept;
    for (const MediaAttachment& attachment : post.media) {
      if (!isCaptionedCopy(attachment)) {
        kept.push_back(attachment);
        continue;
      }
      existing_.emplace(*attachment.fitKey, attachment);
      existingList_.push_back(attachment);
    }
    working_ = post.copyWith({.media = std::move(kept)});

    style_ = captionStyleFor(options_.style ? options_.style : captionStyleOfPost(post), settings_);
    band_ = style_.placement == CaptionPlacement::blockAbove;
    resolver_.options = settings_.resolverOptions();

    for (const PostTarget& target : post.targets) {
      if (const auto current = working_.targetFor(target.accountId)) feedCaptions(*current);
    }
    if (settings_.captionOnStory) {
      for (const PostTarget& target : post.targets) {
        if (const auto current = working_.targetFor(target.accountId)) storyCaptions(*current);
      }
    }

    RenditionResult result;
    for (const MediaAttachment& old : existingList_) {
      const bool reused = std::any_of(made_.begin(), made_.end(), [&](const MediaAttachment& copy) {
        return copy.id == old.id;
      });
      if (!reused) result.superseded.emplace_back(old.path);
    }
    std::vector<MediaAttachment> media = working_.media;
    media.insert(media.end(), made_.begin(), made_.end());
    result.post = working_.copyWith({.media = std::move(media)});
    return result;
  }

 private:
  struct Network {
    ConnectedAccount account;
    std::shared_ptr<PlatformAdapter> adapter;
    PlatformDescriptor descriptor;
  };

  // The account's network, or nothing when it has no adapter here.
  std::optional<Network> networkOf(ConnectedAccount account) {
    std::shared_ptr<PlatformAdapter> adapter = services_.registry->lookup(account.platformId);
    if (!adapter) return std::nullopt;
    PlatformDescriptor descriptor = adapter->descriptorForAccount(account);
    return Network{std::move(account), std::move(adapter), std::move(descriptor)};
  }

  PostPlacement placementOf(const PostTarget& target, const Network& network) const {
    try {
      return placementOfExtra(
          resolver_.resolve(working_, target, network.descriptor, network.account).extra);
    } catch (const std::exception& error) {
      log_.warn("Could not read where the post goes on " + network.account.platformId + ": " +
                error.what());
      return PostPlacement::feed;
    }
  }

  std::vector<MediaAttachment> mediaOf(const std::vector<std::string>& ids) const {
    std::vector<MediaAttachment> media;
    for (const std::string& id : ids) {
      if (const MediaAttachment* found = findMedia(working_, id)) media.push_back(*found);
    }
    return media;
  }

  // The words of the post for a caption on this target: the style's own, else the post's.
  std::string wordsFor(const PostTarget& target) const {
    return style_.wordsFor(textCardText(working_, target));
  }

  void feedCaptions(const PostTarget& target) {
    std::optional<ConnectedAccount> account = services_.accounts->get(target.accountId);
    if (!account || !takesCaptions(account->platformId) ||
        !captionOnPhotoFor(account->platformId, settings_, choices_)) {
      return;
    }
    const std::string platform = account->platformId;
    std::vector<std::string> ids = targetMediaIds(working_, target);
    if (ids.empty()) return;
    const std::optional<Network> network = networkOf(*account);
    if (!network) return;

    const auto paragraphs =
        paragraphCaptionWords(working_, target, network->descriptor, mediaOf(ids), style_);
    if (paragraphs) {
      std::optional<double> aspect;
      if (band_) aspect = photoFrameAspect(platform, placementOf(target, *network));
      captionParagraphs(target, ids, *paragraphs, platform, aspect, false);
      return;
    }

    const MediaAttachment* first = findMedia(working_, ids.front());
    if (!first || !mayCarryCaption(*first)) return;
    const bool video = first->kind() == MediaKind::video;
    if (video && !band_) return;
    const std::string words = wordsFor(target);
    if (isBlank(words)) return;

    std::optional<MediaAttachment> copy;
    if (video) {
      copy = videoCopy(*first, words, platform);
    } else {
      std::optional<double> aspect;
      if (band_) aspect = photoFrameAspect(platform, placementOf(target, *network));
      copy = photoCopy(*first, words, platform, aspect, false);
    }
    if (!copy) return;
    ids.front() = copy->id;
    setMediaIds(target, std::move(ids), false);
  }

  void storyCaptions(const PostTarget& target) {
    const auto& story = target.overrides.storyMediaIds;
    if (!story || story->empty()) return;
    std::optional<ConnectedAccount> account = services_.accounts->get(target.accountId);
    if (!account || account->platformId != kStoryNetwork ||
        !captionOnPhotoFor(kStoryNetwork, settings_, choices_)) {
      return;
    }
    const std::optional<Network> network = networkOf(*account);
    if (!network || placementOf(target, *network) != PostPlacement::feedAndStory) return;

    const std::optional<double> aspect =
        band_ ? std::optional<double>(kTallFrameAspect) : std::nullopt;
    std::vector<std::string> ids = *story;
    const auto paragraphs =
        paragraphCaptionWords(working_, target, network->descriptor, mediaOf(ids), style_);
    if (paragraphs) {
      captionParagraphs(target, ids, *paragraphs, std::string(kStoryNetwork), aspect, true);
      return;
    }

    const MediaAttachment* first = findMedia(working_, ids.front());
    if (!first || !mayCarryCaption(*first) || first->kind() != MediaKind::image) return;
    const std::string words = wordsFor(target);
    if (isBlank(words)) return;
    const auto copy = photoCopy(*first, words, std::string(kStoryNetwork), aspect, true);
    if (!copy) return;
    ids.front() = copy->id;
    setMediaIds(target, std::move(ids), true);
  }

  // Each photo of the list bound to a paragraph gets a copy with that paragraph's words, in its
  // place in the target's feed or story list.
  void captionParagraphs(const PostTarget& target, const std::vector<std::string>& ids,
                         const std::map<std::string, std::string>& paragraphs,
                         const std::string& platform, std::optional<double> aspect, bool story) {
    std::vector<std::string> captioned = ids;
    for (const std::string& id : ids) {
      const auto words = paragraphs.find(id);
      const MediaAttachment* source = findMedia(working_, id);
      if (words == paragraphs.end() || !source || source->kind() != MediaKind::image ||
          !mayCarryCaption(*source)) {
        continue;
      }
      if (auto copy = photoCopy(*source, words->second, platform, aspect, story)) {
        captioned = withRenditionInPlace(std::move(captioned), id, copy->id);
      }
    }
    if (captioned != ids) setMediaIds(target, std::move(captioned), story);
  }

  void setMediaIds(const PostTarget& target, std::vector<std::string> ids, bool story) {
    PostOverrides::Changes changes;
    if (story) {
      changes.storyMediaIds = std::move(ids);
    } else {
      changes.mediaIds = std::move(ids);
    }
    working_ =
        working_.withTarget(target.copyWith({.overrides = target.overrides.copyWith(changes)}));
  }

  // Tall for TikTok and for a post placed only in the story, portrait for the Instagram feed.
  static double photoFrameAspect(std::string_view platformId, PostPlacement placement) {
    if (platformId == "instagram" && placement != PostPlacement::story) {
      return kPortraitFrameAspect;
    }
    return kTallFrameAspect;
  }

  Json parameters(const std::string& platform, bool story, const std::string& words,
                  std::optional<double> frameAspect, bool video) {
    Json p = Json::object();
    p["kind"] = std::string(render_kind::caption);
    p["platform"] = platform;
    if (story) p["story"] = true;
    p["style"] = style_.toJson();
    p["textHash"] = stableHash(words);
    if (frameAspect) p["frameAspect"] = *frameAspect;
    if (frameAspect && !video) p["fit"] = enumNameString(settings_.photoFit);
    if (video) p["video"] = true;
    if (fontMissing()) p["fontFallback"] = true;
    if (frameAspect) p["layout"] = kBandLayout;
    return p;
  }

  std::optional<MediaAttachment> lookup(const std::string& key) const {
    if (const auto made = madeByKey_.find(key); made != madeByKey_.end()) return made->second;
    if (const auto old = existing_.find(key); old != existing_.end()) return old->second;
    return std::nullopt;
  }

  // Keeps the copy for this run under `key` and gives it the source's description again.
  MediaAttachment record(const std::string& key, MediaAttachment copy,
                         const MediaAttachment& source) {
    copy.altText = source.altText;
    madeByKey_.insert_or_assign(key, copy);
    const auto same = std::find_if(made_.begin(), made_.end(),
                                   [&](const MediaAttachment& m) { return m.id == copy.id; });
    if (same == made_.end()) {
      made_.push_back(copy);
    } else {
      *same = copy;
    }
    return copy;
  }

  std::optional<MediaAttachment> photoCopy(const MediaAttachment& source, const std::string& words,
                                           const std::string& platform,
                                           std::optional<double> frameAspect, bool story) {
    // A framed caption draws the photo anew, so a fitted photo is framed from its own source.
    const MediaAttachment* drawnOn = &source;
    if (frameAspect && source.derivedFrom) {
      if (const MediaAttachment* original = findMedia(working_, *source.derivedFrom)) {
        drawnOn = original;
      }
    }
    const std::string_view keyPlatform = story ? kStoryCaptionPlatform : platform;
    const Json params = parameters(platform, story, words, frameAspect, false);
    const std::string key = captionKey(keyPlatform, drawnOn->id, words, params);

    std::optional<MediaAttachment> found = lookup(key);
    if (!found && style_ == CaptionStyle{}) {
      const auto old = existing_.find(legacyCaptionKey(keyPlatform, drawnOn->id, words));
      if (old != existing_.end()) found = old->second;
    }
    if (!found) {
      found = renderPhoto(source, *drawnOn, words, platform, frameAspect, story, key, params);
    }
    if (!found) return std::nullopt;
    return record(key, *found, source);
  }

  std::optional<MediaAttachment> renderPhoto(const MediaAttachment& source,
                                             const MediaAttachment& drawnOn,
                                             const std::string& words, const std::string& platform,
                                             std::optional<double> frameAspect, bool story,
                                             const std::string& key, const Json& params) {
    try {
      QObject* context = drawingContext();
      const QByteArray bytes = QByteArray::fromStdString(services_.media->read(drawnOn));
      const TextCardFont font = captionFontFor(style_.font, platform);
      const PhotoFitMode fit = settings_.photoFit;
      const CaptionStyle style = style_;
      const QString text = QString::fromStdString(words);
      const std::optional<std::optional<CaptionedPhoto>> drawn =
          runWithTimeLimit<std::optional<CaptionedPhoto>>(
              [=] {
                return awaitFuture(renderCaptionedPhoto(context, bytes, fit, font, frameAspect,
                                                        platform, style, text));
              },
              options_.drawingLimit);
      if (!drawn) {
        reportRenderWarning(story ? storyTimeOutSentence() : photoTimeOutSentence(platform));
        return std::nullopt;
      }
      if (!*drawn) throw std::runtime_error("the photo could not be read");
      const CaptionedPhoto& picture = **drawn;
      if (picture.jpeg.isEmpty()) throw std::runtime_error("the captioned photo came out empty");

      const MediaAttachment imported =
          services_.media->importBytes(picture.jpeg.toStdString(), captionedFileName(source, false),
                                       "image/jpeg", noteRenditionOutput);
      return derivedCopy({.id = imported.id,
                          .path = imported.path,
                          .mimeType = "image/jpeg",
                          .sizeBytes = imported.sizeBytes,
                          .width = picture.width,
                          .height = picture.height,
                          .altText = imported.altText,
                          .fileName = captionedFileName(source, false),
                          .derivedFrom = source.derivedFrom.value_or(source.id),
                          .fitKey = key,
                          .renderParameters = params});
    } catch (const std::logic_error&) {
      throw;
    } catch (const std::exception& error) {
      log_.warn((story ? "Could not write the caption on the story photo "
                       : "Could not write the caption on ") +
                mediumName(source) + ": " + error.what());
      return std::nullopt;
    }
  }

  std::optional<MediaAttachment> videoCopy(const MediaAttachment& source, const std::string& words,
                                           const std::string& platform) {
    const Json params = parameters(platform, false, words, kTallFrameAspect, true);
    const std::string key = captionKey(platform, source.id, words, params);
    std::optional<MediaAttachment> found = lookup(key);
    if (!found && !options_.composeVideos) {
      // Publishing must not compose: a copy made at save time is taken even when the font has
      // come or gone since, or when it was made before the layout marker.
      const Json flipped = withFontFallbackFlipped(params);
      const std::array<Json, 3> others{flipped, withoutKey(params, "layout"),
                                       withoutKey(flipped, "layout")};
      for (const Json& other : others) {
        found = lookup(captionKey(platform, source.id, words, other));
        if (found) break;
      }
    }
    if (!found && options_.composeVideos)
      found = composeVideo(source, words, platform, key, params);
    if (!found) return std::nullopt;
    return record(key, *found, source);
  }

  std::optional<MediaAttachment> composeVideo(const MediaAttachment& source,
                                              const std::string& words, const std::string& platform,
                                              const std::string& key, const Json& params) {
    if (!videoSupported()) return std::nullopt;
    const std::string id = uuidV7(systemClock());
    const std::filesystem::path path = newMediaFilePath(services_.storage->root(), id, "mp4");
    try {
      noteRenditionOutput(path);
      std::optional<double> videoAspect;
      if (source.width && source.height && *source.height > 0) {
        videoAspect = static_cast<double>(*source.width) / static_cast<double>(*source.height);
      }
      const CaptionStyle style = style_;
      const QString text = QString::fromStdString(words);
      const CaptionBlockOverlay overlay = callOnThreadOf(drawingContext(), [=] {
        return renderCaptionBlockOverlay(platform, style, text, videoAspect, kTallFrameAspect);
      });
      VideoComposeRequest request;
      request.inputPath = source.path;
      request.outputPath = path.string();
      request.overlayPng = overlay.png;
      request.frameWidth = overlay.width;
      request.frameHeight = overlay.height;
      request.videoArea = {overlay.videoRect.left(), overlay.videoRect.top(),
                           overlay.videoRect.right(), overlay.videoRect.bottom()};
      request.backgroundRgb = overlay.backgroundArgb & 0xFFFFFFu;
      services_.video->compose(request);
      const std::uintmax_t size = mediaFileLength(path);
      if (size == 0) throw std::runtime_error("the captioned video came out empty");

      return derivedCopy({.id = id,
                          .path = path.string(),
                          .mimeType = "video/mp4",
                          .sizeBytes = static_cast<std::int64_t>(size),
                          .width = overlay.width,
                          .height = overlay.height,
                          .durationMs = source.durationMs,
                          .fileName = captionedFileName(source, true),
                          .derivedFrom = source.id,
                          .fitKey = key,
                          .renderParameters = params});
    } catch (const std::logic_error&) {
      services_.storage->deleteMedia(path);
      throw;
    } catch (const std::exception& error) {
      log_.warn("Could not put the caption above " + mediumName(source) + ": " + error.what());
      // Half a video is no use to anyone and no post points at it.
      services_.storage->deleteMedia(path);
      return std::nullopt;
    }
  }

  // Asked once per run, and only when a picture needs it.
  bool fontMissing() {
    if (!fontMissing_) {
      fontMissing_ = false;
      const std::optional<CaptionFontReference> font =
          style_.customFont ? CaptionFontReference::tryParse(*style_.customFont) : std::nullopt;
      if (font) {
        const std::filesystem::path dataDir = services_.storage->root();
        const CaptionFontReference reference = *font;
        fontMissing_ = !awaitFuture(callOnThreadOf(drawingContext(), [=] {
          return CaptionFonts::instance().prepareForRender(dataDir, reference);
        }));
      }
    }
    return *fontMissing_;
  }

  bool videoSupported() {
    if (!videoSupported_) videoSupported_ = videoCaptionsSupportedProvider(services_);
    return *videoSupported_;
  }

  QObject* drawingContext() const {
    QObject* context =
        options_.drawingContext ? options_.drawingContext : QCoreApplication::instance();
    if (!context) throw std::logic_error("captions are drawn only inside the application");
    if (QThread::currentThread() == context->thread()) {
      throw std::logic_error("captions were asked for on the thread that draws them");
    }
    return context;
  }

  QString photoTimeOutSentence(const std::string& platform) const {
    const std::optional<PlatformDescriptor> descriptor = services_.registry->descriptor(platform);
    const QString name = QString::fromStdString(descriptor ? descriptor->displayName : platform);
    return QStringLiteral("Writing the caption on the photo for ") + name +
           QStringLiteral(
               " took too long, so the photo goes without it. To try again, open the post and "
               "turn Caption on photo back on.");
  }

  static QString storyTimeOutSentence() {
    return QStringLiteral(
        "Writing the caption on the Instagram story took too long, so the story goes without it. "
        "To try again, open the post and save it again.");
  }

  const RenditionServices& services_;
  const AppSettings& settings_;
  const CaptionChoices& choices_;
  const CaptionedPhotoOptions& options_;
  Logger log_;

  Post working_;
  CaptionStyle style_;
  bool band_ = false;
  VariantResolver resolver_;
  std::map<std::string, MediaAttachment, std::less<>> existing_;
  std::vector<MediaAttachment> existingList_;
  std::map<std::string, MediaAttachment, std::less<>> madeByKey_;
  std::vector<MediaAttachment> made_;
  std::optional<bool> fontMissing_;
  std::optional<bool> videoSupported_;
};

}  // namespace

RenditionResult attachCaptionedPhotos(const RenditionServices& services, const Post& post,
                                      const AppSettings& settings, const CaptionChoices& choices,
                                      const CaptionedPhotoOptions& options) {
  return CaptionedPhotoRun(services, settings, choices, options).attach(post);
}

CaptionStyle captionStyleFor(const std::optional<Json>& style, const AppSettings& settings) {
  return CaptionStyle::fromJson(style ? *style : settings.captionStyle);
}

bool captionOnPhotoFor(std::string_view platformId, const AppSettings& settings,
                       const CaptionChoices& choices) {
  if (!takesCaptions(platformId)) return false;
  if (const auto choice = choices.find(platformId); choice != choices.end()) return choice->second;
  return settings.captionOnPhoto(platformId);
}

std::optional<Json> captionStyleOfPost(const Post& post) {
  bool captioned = false;
  for (const MediaAttachment& attachment : post.media) {
    if (!isCaptionedCopy(attachment)) continue;
    captioned = true;
    const std::optional<Json>& p = attachment.renderParameters;
    if (!p || !p->is_object()) continue;
    const auto kind = p->find("kind");
    const auto style = p->find("style");
    if (kind != p->end() && kind->is_string() &&
        kind->get_ref<const std::string&>() == render_kind::caption && style != p->end() &&
        style->is_object()) {
      return *style;
    }
  }
  if (captioned) return CaptionStyle{}.toJson();
  return std::nullopt;
}

CaptionChoices captionChoicesOfPost(
    const Post& post,
    const std::function<std::optional<std::string>(const std::string& accountId)>& platformOf) {
  CaptionChoices choices;
  for (const PostTarget& target : post.targets) {
    const std::optional<std::string> platform = platformOf(target.accountId);
    if (!platform || !takesCaptions(*platform)) continue;
    const std::vector<std::string> ids = targetMediaIds(post, target);
    if (post.hasParagraphMedia() && std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
          const MediaAttachment* found = findMedia(post, id);
          return found && isCaptionedCopy(*found);
        })) {
      choices[*platform] = true;
      continue;
    }
    if (ids.empty()) continue;
    const MediaAttachment* first = findMedia(post, ids.front());
    if (!first) continue;
    if (isShrunkCopy(*first)) {
      // A smaller copy of a captioned video still shows the caption.
      const std::optional<Json>& p = first->renderParameters;
      std::optional<std::string> sourceId;
      if (p && p->is_object() && p->contains("source") && (*p)["source"].is_string()) {
        sourceId = (*p)["source"].get<std::string>();
      }
      if (const MediaAttachment* source = sourceId ? findMedia(post, *sourceId) : nullptr) {
        first = source;
      } else if (const MediaAttachment* origin = findMedia(post, *first->derivedFrom)) {
        first = origin;
      }
    }
    if (!mayCarryCaption(*first)) continue;
    const bool captioned = isCaptionedCopy(*first);
    bool& choice = choices[*platform];
    choice = choice || captioned;
  }
  return choices;
}

CaptionChoices captionChoicesOfSavedPost(const RenditionServices& services, const Post& post) {
  std::map<std::string, std::optional<std::string>> platforms;
  for (const PostTarget& target : post.targets) {
    if (platforms.contains(target.accountId)) continue;
    const std::optional<ConnectedAccount> account = services.accounts->get(target.accountId);
    platforms[target.accountId] =
        account ? std::optional<std::string>(account->platformId) : std::nullopt;
  }
  return captionChoicesOfPost(post, [&](const std::string& accountId) {
    const auto found = platforms.find(accountId);
    return found == platforms.end() ? std::nullopt : found->second;
  });
}

std::optional<std::map<std::string, std::string>> paragraphCaptionWords(
    const Post& post, const PostTarget& target, const PlatformDescriptor& descriptor,
    const std::vector<MediaAttachment>& targetMedia, const CaptionStyle& style) {
  if (!post.hasParagraphMedia() || target.overrides.text) return std::nullopt;
  if (style.text && !isBlank(*style.text)) return std::nullopt;
  if (descriptor.media.paragraphMediaStyle == ParagraphMediaStyle::none) return std::nullopt;
  const auto paragraphs = static_cast<std::int64_t>(paragraph_media::split(post.text).size());
  const ParagraphMedia binding =
      paragraph_media::normalized(post.paragraphMedia, {.paragraphs = paragraphs});
  const std::vector<MediaAttachment> ordered = paragraph_media::ordered(targetMedia, binding);
  std::map<std::string, std::string> words;
  for (const auto& [id, text] : paragraph_media::wordsByMedia(post.text, binding, ordered)) {
    std::string kept = trimSpace(withoutTrailingTagsAndLinks(text));
    if (!kept.empty()) words.emplace(id, std::move(kept));
  }
  if (words.empty()) return std::nullopt;
  return words;
}

std::optional<double> videoFrameAspect(std::string_view platformId) {
  if (!takesCaptions(platformId)) return std::nullopt;
  return kTallFrameAspect;
}

bool videoCaptionsSupportedProvider(const RenditionServices& services) {
  if (!services.video) return false;
  try {
    return services.video->isSupported();
  } catch (const std::exception& error) {
    appLogger("captions")
        .warn(std::string("The video compositor is not available: ") + error.what());
    return false;
  }
}

}  // namespace tolvara
