// The shared vocabulary of the copies made of a post's media for each network: how a generated
// entry is told from the user's own media and from the other kinds, the key under which each
// copy is found again on the next save, its display file name, and the option keys the steps
// write into a target. Every step that makes, reuses or takes out copies uses these, so a copy
// made by one run is recognised by the next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/media_attachment.h"
#include "model/photo_fit.h"
#include "model/post.h"
#include "model/post_target.h"
#include "util/json.h"

namespace tolvara {

// Values of "kind" in the render parameters.
namespace render_kind {
inline constexpr std::string_view textCard = "textCard";
inline constexpr std::string_view textCardBackground = "textCardBackground";
inline constexpr std::string_view gifVideo = "gifVideo";
inline constexpr std::string_view caption = "caption";
inline constexpr std::string_view shrunkVideo = "shrunkVideo";
inline constexpr std::string_view audioTranscode = "audioTranscode";
inline constexpr std::string_view audioVideo = "audioVideo";
}  // namespace render_kind

// Keys the steps write into a target's option map.
namespace rendition_option {
inline constexpr std::string_view textCardReplacedMediaIds = "textCardReplacedMediaIds";
inline constexpr std::string_view textCardEveryNetwork = "textCardEveryNetwork";
inline constexpr std::string_view textCardOnly = "textCardOnly";
inline constexpr std::string_view textCardStyle = "textCardStyle";
inline constexpr std::string_view emphasisMarkup = "emphasisMarkup";
inline constexpr std::string_view textCardDesign = "textCardDesign";
inline constexpr std::string_view audioCardDesign = "audioCardDesign";
inline constexpr std::string_view audioReplacedMediaIds = "audioReplacedMediaIds";
inline constexpr std::string_view audioReplacedStoryMediaIds = "audioReplacedStoryMediaIds";
}  // namespace rendition_option

// The platform part of a caption key for an Instagram story photo.
inline constexpr std::string_view kStoryCaptionPlatform = "instagram-story";

// --- Keys -------------------------------------------------------------------------------------

// A fitted photo's key is the rule's own key, with no prefix.
[[nodiscard]] std::string fittedPhotoKey(const PhotoFit& rule, PhotoFitMode mode);
[[nodiscard]] std::string gifVideoKey(const PhotoFit& rule, PhotoFitMode mode);
// The words and the parameters are hashed, so a changed word or style makes a new copy.
// `platformPart` is the platform id, or kStoryCaptionPlatform for a story photo.
[[nodiscard]] std::string captionKey(std::string_view platformPart, std::string_view drawnOnId,
                                     std::string_view words, const Json& parameters);
// The older form, without the parameters, still accepted for the default caption style.
[[nodiscard]] std::string legacyCaptionKey(std::string_view platformPart,
                                           std::string_view drawnOnId, std::string_view words);
[[nodiscard]] std::string shrunkVideoKey(std::string_view sourceId, std::int64_t byteLimit);
// Shared by the sound copy and the sound video of one sound.
[[nodiscard]] std::string audioRenditionKey(std::string_view soundId, const Json& parameters);
// How fitted copies are looked up: the source id, "|", the fit key.
[[nodiscard]] std::string fittedCopyLookupKey(const MediaAttachment& copy);

// --- File names -------------------------------------------------------------------------------

// The name the steps' messages give a medium: its file name, else its id.
[[nodiscard]] std::string mediumName(const MediaAttachment& attachment);
// The source's file name (else its id) without its extension; a leading dot is no extension.
[[nodiscard]] std::string renditionStem(const MediaAttachment& source);
[[nodiscard]] std::string fittedPhotoFileName(const MediaAttachment& source, bool png);
[[nodiscard]] std::string gifVideoFileName(const MediaAttachment& source);
[[nodiscard]] std::string captionedFileName(const MediaAttachment& source, bool video);
[[nodiscard]] std::string shrunkVideoFileName(const MediaAttachment& source);

// --- Which entry is which ---------------------------------------------------------------------

// Generated and made from no single medium: text cards and their background copies.
[[nodiscard]] bool isPostLevelGeneratedPicture(const MediaAttachment& attachment);
[[nodiscard]] bool isTextCardBackground(const MediaAttachment& attachment);
[[nodiscard]] bool isRenderedTextCard(const MediaAttachment& attachment);
[[nodiscard]] bool isCaptionedCopy(const MediaAttachment& attachment);
[[nodiscard]] bool isShrunkCopy(const MediaAttachment& attachment);
[[nodiscard]] bool isAudioRendition(const MediaAttachment& attachment);
// A derived copy that is none of the captioned, shrunk and sound copies: fitted photos and GIF
// videos.
[[nodiscard]] bool isFittedCopy(const MediaAttachment& attachment);

// --- Target media lists -----------------------------------------------------------------------

// The ids of the post's own media (not generated), in media order.
[[nodiscard]] std::vector<std::string> ownMediaIds(const Post& post);
// The target's list, or the post's own media when it has none.
[[nodiscard]] std::vector<std::string> targetMediaIds(const Post& post, const PostTarget& target);
// `ids` with every `sourceId` replaced in place by `renditionId`.
[[nodiscard]] std::vector<std::string> withRenditionInPlace(std::vector<std::string> ids,
                                                            std::string_view sourceId,
                                                            std::string_view renditionId);

}  // namespace tolvara
