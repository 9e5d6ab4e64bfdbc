#include "state/renditions/card_design_renditions.h"

#include <QFuture>

#include <algorithm>
#include <cctype>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "media/card_design_edits.h"
#include "media/card_picture.h"
#include "media/font_references.h"
#include "media/render_parameters.h"
#include "media/rendition_keys.h"
#include "platform/app_log.h"
#include "state/renditions/rendition_services.h"
#include "state/renditions/ui_thread.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

// The object under `key` of the first target that holds an object there.
std::optional<Json> firstTargetObject(const Post& post, std::string_view key) {
  for (const PostTarget& target : post.targets) {
    const Json& extra = target.overrides.extra;
    if (!extra.is_object()) continue;
    const auto found = extra.find(std::string(key));
    if (found != extra.end() && found->is_object()) return *found;
  }
  return std::nullopt;
}

std::string trimmed(const std::optional<std::string>& text) {
  return text ? trimSpace(*text) : std::string();
}

std::vector<double> decorativeLevelsOf(const MediaAttachment& sound) {
  const std::string key = std::to_string(sound.sizeBytes) + "|" + sound.fileName.value_or("null") +
                          "|" + (sound.durationMs ? std::to_string(*sound.durationMs) : "null");
  return decorativeWaveform(waveformSeed(key));
}

WaveformLevels measureWaveform(const MediaAttachment& sound) {
  if (!measuresWaveformOf(sound.mimeType)) return {decorativeLevelsOf(sound)};
  try {
    if (auto levels = measurePcmFile(QString::fromStdString(sound.path))) {
      return {std::move(*levels)};
    }
  } catch (const std::exception& error) {
    renditionLog().debug("Could not read the levels of " + sound.fileName.value_or(sound.id) +
                         ": " + error.what());
  }
  return {decorativeLevelsOf(sound)};
}

QByteArray renderCard(const CardRenderInput& input, bool png, CardPictureCache* cache) {
  // The words are painted where the fonts and emoji are known; composing runs on this worker.
  const CardComposeJob job = callOnUiThread([&] { return paintCardDesignJob(input, png, cache); });
  return composeCardDesign(job, cache);
}

}  // namespace

Post withCardDesigns(const Post& post, const std::optional<Json>& audioDesign,
                     const std::optional<Json>& textDesign) {
  std::vector<PostTarget> targets;
  targets.reserve(post.targets.size());
  for (const PostTarget& target : post.targets) {
    PostOverrides overrides = withoutCardDesigns(target.overrides);
    if (textDesign || audioDesign) {
      Json extra = overrides.extra.is_object() ? overrides.extra : Json::object();
      if (textDesign) extra[std::string(rendition_option::textCardDesign)] = *textDesign;
      if (audioDesign) extra[std::string(rendition_option::audioCardDesign)] = *audioDesign;
      overrides = overrides.copyWith({.extra = std::move(extra)});
    }
    targets.push_back(target.copyWith({.overrides = std::move(overrides)}));
  }
  return post.copyWith({.targets = std::move(targets)});
}

PostOverrides withoutCardDesigns(const PostOverrides& overrides) {
  const Json& extra = overrides.extra;
  const std::string text(rendition_option::textCardDesign);
  const std::string audio(rendition_option::audioCardDesign);
  if (!extra.is_object() || (!extra.contains(text) && !extra.contains(audio))) return overrides;
  Json cleaned = extra;
  cleaned.erase(text);
  cleaned.erase(audio);
  return overrides.copyWith({.extra = std::move(cleaned)});
}

std::optional<Json> textCardDesignChoiceOfPost(const Post& post) {
  return firstTargetObject(post, rendition_option::textCardDesign);
}

std::optional<Json> audioCardDesignChoiceOfPost(const Post& post) {
  return firstTargetObject(post, rendition_option::audioCardDesign);
}

std::optional<Json> audioCardDesignOfPost(const Post& post) {
  if (auto choice = audioCardDesignChoiceOfPost(post)) return choice;
  for (const MediaAttachment& media : post.media) {
    if (!media.generated || !media.renderParameters || !media.renderParameters->is_object()) {
      continue;
    }
    const Json& parameters = *media.renderParameters;
    const auto kind = parameters.find("kind");
    if (kind == parameters.end() || *kind != render_kind::audioVideo) continue;
    const auto design = parameters.find("design");
    return design != parameters.end() && design->is_object() ? *design : Json::object();
  }
  return std::nullopt;
}

std::optional<CardDesign> effectiveCardDesign(const std::optional<Json>& choice,
                                              const Json& fallback) {
  return CardDesign::tryParse(choice ? *choice : fallback);
}

bool prepareCaptionFontForRender(const AppStorage& storage, const CaptionFontReference& font,
                                 const QString& usage) {
  const std::filesystem::path dataDir = storage.root();
  QFuture<bool> ready = callOnUiThread(
      [&] { return CaptionFonts::instance().prepareForRender(dataDir, font, usage); });
  try {
    return awaitFuture(std::move(ready));
  } catch (const std::exception& error) {
    renditionLog().debug("Could not prepare the font " + font.family + ": " + error.what());
    return false;
  }
}

bool prepareCardDesignFonts(const AppStorage& storage, const CardDesign& design,
                            const QString& usage) {
  bool allReady = true;
  for (const CaptionFontReference& font : design.customFonts()) {
    if (!prepareCaptionFontForRender(storage, font, usage)) allReady = false;
  }
  return allReady;
}

namespace {

// What both kinds of designed card start from, once the design's fonts had their chance: a font
// still missing is drawn with the default font.
CardRenderInput designedCardInput(const AppStorage& storage, const CardDesign& design,
                                  const QString& usage, const std::string& platform,
                                  const CardSafeInsets& safe, QSizeF size) {
  (void)prepareCardDesignFonts(storage, design, usage);
  CardRenderInput input;
  input.design = design;
  input.size = size;
  input.safe = safe;
  input.platform = platform;
  return input;
}

}  // namespace

QByteArray renderDesignedTextCard(const AppStorage& storage,
                                  const std::optional<TextCardBackdrop>& backdrop,
                                  const std::optional<std::string>& handle,
                                  const CardDesign& design, const std::string& platform,
                                  const CardSafeInsets& safe, const std::string& text, QSizeF size,
                                  bool branded, CardPictureCache* cache) {
  // A shown handle needs a block to be drawn in: a design without one (Sunset, Vinyl, ...) gets
  // the handle block its template places, so "Show @handle" shows it on every design.
  const CardDesign drawn = handle ? designWithHandle(design, handle) : design;
  CardRenderInput input =
      designedCardInput(storage, drawn, QStringLiteral("the text card"), platform, safe, size);
  input.texts[CardBlockRole::postText] = QString::fromStdString(text);
  input.texts[CardBlockRole::handle] = QString::fromStdString(handle.value_or(""));
  if (!branded) input.texts[CardBlockRole::signature] = QString();
  // Seeded by the words, so the same card gets the same waveform every time.
  if (design.waveform.visible) input.waveform = decorativeWaveform(waveformSeed(text));
  if (backdrop) {
    input.photo = backdrop->pixels();
    input.cover = backdrop->pixels();
    input.photoStyle = backdrop->background();
  }
  return renderCard(input, false, cache);
}

QByteArray renderDesignedAudioCard(const AppStorage& storage,
                                   const std::optional<PhotoPixels>& picture,
                                   const CardDesign& design, const std::string& platform,
                                   const CardSafeInsets& safe, QSizeF size, const CardTexts& texts,
                                   const std::optional<WaveformLevels>& waveform, bool png,
                                   CardPictureCache* cache) {
  CardRenderInput input =
      designedCardInput(storage, design, QStringLiteral("the audio card"), platform, safe, size);
  input.texts = texts;
  input.photo = picture;
  input.cover = picture;
  if (waveform) input.waveform = waveform->levels;
  return renderCard(input, png, cache);
}

std::optional<PhotoPixels> decodeCardPicture(const AppStorage& storage,
                                             const std::filesystem::path& path) {
  try {
    const std::string bytes = storage.readMedia(path);
    auto pixels =
        readPhotoPixels(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), 1600);
    if (!pixels) throw std::runtime_error("the file is not a picture");
    return pixels;
  } catch (const std::exception& error) {
    renditionLog().debug(std::string("Could not read the picture for the card: ") + error.what());
    return std::nullopt;
  }
}

WaveformLevels waveformOfSound(const MediaAttachment& sound) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_future<WaveformLevels>> memo;
  std::promise<WaveformLevels> measured;
  std::shared_future<WaveformLevels> shared;
  {
    std::lock_guard lock(mutex);
    if (const auto found = memo.find(sound.path); found != memo.end()) {
      shared = found->second;
    } else {
      memo.emplace(sound.path, measured.get_future().share());
    }
  }
  if (shared.valid()) return shared.get();
  // measureWaveform never throws: a failure is already the made-up waveform.
  WaveformLevels levels = measureWaveform(sound);
  measured.set_value(levels);
  return levels;
}

bool measuresWaveformOf(std::string_view mimeType) {
  std::string lower(mimeType);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto endsWith = [&](std::string_view end) {
    return lower.size() >= end.size() &&
           lower.compare(lower.size() - end.size(), end.size(), end) == 0;
  };
  return endsWith("wav") || endsWith("aiff") || endsWith("aif");
}

std::int64_t waveformSeed(std::string_view text) {
  return static_cast<std::int64_t>(std::stoull(stableHash(text), nullptr, 16));
}

CardTexts audioCardTexts(const std::optional<AudioTags>& tags, const QString& fallbackTitle) {
  const AudioTags none;
  const AudioTags& t = tags ? *tags : none;
  const std::string title = trimmed(t.title);
  const std::string artist = trimmed(t.artist ? t.artist : t.albumArtist);
  std::vector<std::string> parts;
  if (const std::string album = trimmed(t.album); !album.empty()) parts.push_back(album);
  if (t.year) parts.push_back(std::to_string(*t.year));
  std::string albumYear;
  for (const std::string& part : parts) {
    albumYear += (albumYear.empty() ? "" : " \u00B7 ") + part;
  }
  CardTexts texts;
  texts[CardBlockRole::title] = title.empty() ? fallbackTitle : QString::fromStdString(title);
  texts[CardBlockRole::artist] = QString::fromStdString(artist);
  texts[CardBlockRole::albumYear] = QString::fromStdString(albumYear);
  texts[CardBlockRole::handle] = QString();
  return texts;
}

}  // namespace tolvara
