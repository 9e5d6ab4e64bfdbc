#include "adapters/audio_links.h"

#include <cstdint>

#include "adapters/adapter_exception.h"
#include "audio/audio_cover.h"
#include "audio/audio_tag_effects.h"
#include "media_hosts/audio_text_template.h"
#include "media_hosts/media_host_exception.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

PublishError noHostError(const std::string& networkName) {
  return PublishError{.kind = PublishErrorKind::configuration,
                      .message = networkName +
                                 " takes a sound file only as a link, so the file must be on a "
                                 "media host first. Set one up in Settings > Media hosting."};
}

std::vector<MediaAttachment> soundsOf(const PostVariant& variant) {
  std::vector<MediaAttachment> sounds;
  for (const auto& media : variant.media) {
    if (media.kind() == MediaKind::audio) sounds.push_back(media);
  }
  return sounds;
}

std::string hostSound(const MediaAttachment& sound, std::size_t index, std::size_t count,
                      AdapterContext& context, const std::string& networkName) {
  MediaHost& host = *context.mediaHost();
  context.uploading(sound, "Uploading sound file " + std::to_string(index) + " of " +
                               std::to_string(count) + " to " + host.name());
  return hostPermanently(host, sound, networkName, context);
}

std::optional<std::string> nonEmptyText(const PostVariant& variant, const char* key) {
  auto value = variant.extraAs<std::string>(key);
  if (!value || trimSpace(*value).empty()) return std::nullopt;
  return trimSpace(*value);
}

std::string appendLines(const std::string& text, const std::string& lines) {
  if (trimSpace(text).empty()) return lines;
  return trimSpaceEnd(text) + "\n\n" + lines;
}

}  // namespace

std::string audioLinkLabel(const MediaAttachment& media) {
  const std::string fileName = trimSpace(media.fileName.value_or(""));
  std::string base;
  if (auto caption = audioCaption(media)) {
    base = *caption;
  } else {
    const auto dot = fileName.rfind('.');
    base = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
  }
  std::erase_if(base, [](char c) { return c == '[' || c == ']'; });
  const std::string format = media.audioFormatLabel();
  return base.empty() ? "Listen (" + format + ")" : base + " (" + format + ")";
}

std::string hostPermanently(MediaHost& host, const MediaAttachment& media,
                            const std::string& networkName, AdapterContext& context) {
  const MediaFile file = context.mediaFile(media);
  if (const auto limit = host.maxBytes(); limit && file.size > *limit) {
    const std::string unnamed = media.isAudio() ? "The sound file" : "The file";
    throw AdapterException(PublishError{.kind = PublishErrorKind::validation,
                                        .message = media.fileName.value_or(unnamed) +
                                                   " is larger than " + host.name() + " accepts."});
  }
  HostedMedia hosted;
  try {
    hosted = host.uploadFile(media, file.path, std::nullopt, &context.http());
  } catch (const MediaHostException& e) {
    throw AdapterException(e.toPublishError());
  }
  if (!hosted.expiresAt) return hosted.url;
  // A post keeps its link; a temporary copy would leave it dead, so none is left behind.
  try {
    host.delete_(hosted);
  } catch (const std::exception& e) {
    context.log().warn("Could not delete the temporary copy on " + host.name() + ": " + e.what());
  }
  throw AdapterException(PublishError{
      .kind = PublishErrorKind::configuration,
      .message = host.name() + " only makes temporary links, but the link in a " + networkName +
                 " post stays. Choose a media host with lasting links in Settings > Media "
                 "hosting."});
}

PostVariant withAudioLinks(const PostVariant& variant, AdapterContext& context, bool markdownLinks,
                           const std::string& networkName, bool linkCard) {
  const auto sounds = soundsOf(variant);
  if (sounds.empty() || variant.article) return variant;
  if (!context.mediaHost()) throw AdapterException(noHostError(networkName));
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    const std::string address = hostSound(sounds[i], i + 1, sounds.size(), context, networkName);
    entries.push_back(markdownLinks ? "[" + audioLinkLabel(sounds[i]) + "](" + address + ")"
                                    : address);
  }
  PostVariant stripped =
      variant.withoutMedia([](const MediaAttachment& m) { return m.kind() == MediaKind::audio; });
  if (linkCard && sounds.size() == 1 && trimSpace(variant.link.value_or("")).empty()) {
    Json extra = variant.extra.is_object() ? variant.extra : Json::object();
    const auto& tags = sounds[0].audioTags;
    std::optional<std::string> title = nonEmptyText(variant, "linkTitle");
    if (!title && tags) title = tags->artistAndTitle();
    if (!title) title = audioLinkLabel(sounds[0]);
    std::optional<std::string> description = nonEmptyText(variant, "linkDescription");
    if (!description && tags) {
      const std::string album = renderAudioText("{album} · {year}", *tags);
      if (!album.empty()) description = album;
    }
    if (title) extra["linkTitle"] = *title;
    if (description) extra["linkDescription"] = *description;
    return stripped.copyWith({.link = entries[0], .extra = extra});
  }
  std::string joined;
  for (const auto& entry : entries) joined += (joined.empty() ? "" : "\n") + entry;
  if (variant.threadParts.size() > 1) {
    std::vector<std::string> parts = stripped.threadParts;
    parts.back() = appendLines(parts.back(), joined);
    return stripped.copyWith({.text = parts.front(), .threadParts = parts});
  }
  return stripped.copyWith({.text = appendLines(stripped.text, joined)});
}

std::vector<ArticleAsset> hostArticleAudio(const PostVariant& variant, AdapterContext& context,
                                           const std::string& networkName) {
  const auto sounds = soundsOf(variant);
  if (sounds.empty()) return {};
  if (!context.mediaHost()) throw AdapterException(noHostError(networkName));
  std::vector<ArticleAsset> assets;
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    assets.push_back(
        ArticleAsset{.media = sounds[i],
                     .url = hostSound(sounds[i], i + 1, sounds.size(), context, networkName)});
  }
  return assets;
}

std::optional<HttpFilePart> audioCoverUploadPart(const MediaAttachment& media,
                                                 AdapterContext& context, const ImageCodec& codec) {
  const auto cover = audioCover(media);
  if (!cover) return std::nullopt;
  const std::string name = isBlank(media.fileName.value_or("")) ? media.id : *media.fileName;
  std::string bytes;
  try {
    bytes = context.readMedia(*cover);
  } catch (const AdapterException& failure) {
    context.log().warn("Could not read the cover of " + name + ": " + failure.what());
    return std::nullopt;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  auto prepared = audioCoverForUploadSync(ByteSpan(data, bytes.size()), codec);
  if (!prepared) {
    context.log().warn("The cover of " + name +
                       " is not a picture TOLVARA can read; the file goes without it");
    return std::nullopt;
  }
  return HttpFilePart{
      .field = "thumbnail",
      .bytes = std::string(prepared->bytes.begin(), prepared->bytes.end()),
      .filename = prepared->mimeType == "image/png" ? "cover.png" : "cover.jpg",
      .contentType = prepared->mimeType,
  };
}

AudioCoverPart audioCoverPartWith(std::shared_ptr<const ImageCodec> codec) {
  if (!codec) return {};
  return [codec = std::move(codec)](const MediaAttachment& media, AdapterContext& context) {
    return audioCoverUploadPart(media, context, *codec);
  };
}

}  // namespace tolvara
