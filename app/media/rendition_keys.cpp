#include "media/rendition_keys.h"

#include <algorithm>
#include <utility>

#include "media/render_parameters.h"

namespace tolvara {
namespace {

bool fitKeyStartsWith(const MediaAttachment& attachment, std::string_view prefix) {
  return attachment.derivedFrom.has_value() && attachment.fitKey.has_value() &&
         std::string_view(*attachment.fitKey).substr(0, prefix.size()) == prefix;
}

bool hasKind(const MediaAttachment& attachment, std::string_view kind) {
  const auto found = renderKindOf(attachment);
  return found && *found == kind;
}

}  // namespace

std::string fittedPhotoKey(const PhotoFit& rule, PhotoFitMode mode) {
  return rule.keyFor(mode);
}

std::string gifVideoKey(const PhotoFit& rule, PhotoFitMode mode) {
  return "gifVideo|" + rule.keyFor(mode) + "|v1";
}

std::string legacyCaptionKey(std::string_view platformPart, std::string_view drawnOnId,
                             std::string_view words) {
  std::string key = "caption|";
  key += platformPart;
  key += '|';
  key += drawnOnId;
  key += '|';
  key += stableHash(words);
  return key;
}

std::string captionKey(std::string_view platformPart, std::string_view drawnOnId,
                       std::string_view words, const Json& parameters) {
  return legacyCaptionKey(platformPart, drawnOnId, words) + "|" + stableJsonHash(parameters);
}

std::string shrunkVideoKey(std::string_view sourceId, std::int64_t byteLimit) {
  std::string key = "shrunk|";
  key += sourceId;
  key += '|';
  key += std::to_string(byteLimit);
  return key;
}

std::string audioRenditionKey(std::string_view soundId, const Json& parameters) {
  std::string key = "audio|";
  key += soundId;
  key += '|';
  key += stableJsonHash(parameters);
  return key;
}

std::string fittedCopyLookupKey(const MediaAttachment& copy) {
  return copy.derivedFrom.value_or("") + "|" + copy.fitKey.value_or("");
}

std::string mediumName(const MediaAttachment& attachment) {
  return attachment.fileName.value_or(attachment.id);
}

std::string renditionStem(const MediaAttachment& source) {
  std::string name = mediumName(source);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string fittedPhotoFileName(const MediaAttachment& source, bool png) {
  return renditionStem(source) + (png ? " (fitted).png" : " (fitted).jpg");
}

std::string gifVideoFileName(const MediaAttachment& source) {
  return renditionStem(source) + " (video).mp4";
}

std::string captionedFileName(const MediaAttachment& source, bool video) {
  return renditionStem(source) + (video ? " (captioned).mp4" : " (captioned).jpg");
}

std::string shrunkVideoFileName(const MediaAttachment& source) {
  return renditionStem(source) + " (smaller).mp4";
}

bool isPostLevelGeneratedPicture(const MediaAttachment& attachment) {
  return attachment.generated && !attachment.derivedFrom;
}

bool isTextCardBackground(const MediaAttachment& attachment) {
  return attachment.generated && hasKind(attachment, render_kind::textCardBackground);
}

bool isRenderedTextCard(const MediaAttachment& attachment) {
  return isPostLevelGeneratedPicture(attachment) && !isTextCardBackground(attachment);
}

bool isCaptionedCopy(const MediaAttachment& attachment) {
  return fitKeyStartsWith(attachment, "caption|");
}

bool isShrunkCopy(const MediaAttachment& attachment) {
  return fitKeyStartsWith(attachment, "shrunk|");
}

bool isAudioRendition(const MediaAttachment& attachment) {
  return attachment.generated && attachment.derivedFrom &&
         (hasKind(attachment, render_kind::audioTranscode) ||
          hasKind(attachment, render_kind::audioVideo));
}

bool isFittedCopy(const MediaAttachment& attachment) {
  return attachment.derivedFrom && !isCaptionedCopy(attachment) && !isShrunkCopy(attachment) &&
         !isAudioRendition(attachment);
}

std::vector<std::string> ownMediaIds(const Post& post) {
  std::vector<std::string> ids;
  for (const auto& attachment : post.media) {
    if (!attachment.generated) ids.push_back(attachment.id);
  }
  return ids;
}

std::vector<std::string> targetMediaIds(const Post& post, const PostTarget& target) {
  if (target.overrides.mediaIds) return *target.overrides.mediaIds;
  return ownMediaIds(post);
}

std::vector<std::string> withRenditionInPlace(std::vector<std::string> ids,
                                              std::string_view sourceId,
                                              std::string_view renditionId) {
  std::replace(ids.begin(), ids.end(), std::string(sourceId), std::string(renditionId));
  return ids;
}

}  // namespace tolvara
