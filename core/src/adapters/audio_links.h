// Sound files for networks that cannot carry them: each is put on the user's media host and
// posted as a link (a Markdown line, a bare address, or the post's link card); article networks
// get the hosted addresses to embed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "article/article_assets.h"
#include "audio/image_codec.h"
#include "http/multipart_body.h"
#include "media_hosts/media_host.h"
#include "model/post_variant.h"

namespace tolvara {

// For networks that take no sound: uploads each sound file to the media host and puts its link
// in the text (or the link card) instead. Throws when no host is set up.
[[nodiscard]] PostVariant withAudioLinks(const PostVariant& variant, AdapterContext& context,
                                         bool markdownLinks, const std::string& networkName,
                                         bool linkCard = false);
// One asset per sound file of the variant, with its hosted address.
[[nodiscard]] std::vector<ArticleAsset> hostArticleAudio(const PostVariant& variant,
                                                         AdapterContext& context,
                                                         const std::string& networkName);
// Uploads the attachment's file, read from disk as it is sent, and answers a lasting address; a
// file larger than the host takes is refused before anything is sent, and a host that only
// makes temporary links is refused and its copy removed.
[[nodiscard]] std::string hostPermanently(MediaHost& host, const MediaAttachment& media,
                                          const std::string& networkName, AdapterContext& context);
// "Artist – Title (MP3)", the file name without extension, or "Listen (MP3)".
[[nodiscard]] std::string audioLinkLabel(const MediaAttachment& media);

// The sound's cover as the upload's "thumbnail" file part, converted to fit upload limits; none
// (with a warning) when it has no cover, the cover cannot be read or is no usable picture.
[[nodiscard]] std::optional<HttpFilePart> audioCoverUploadPart(const MediaAttachment& media,
                                                               AdapterContext& context,
                                                               const ImageCodec& codec);

// The cover hook of adapters that send a cover beside a sound file; empty (no cover is sent)
// without a codec.
using AudioCoverPart =
    std::function<std::optional<HttpFilePart>(const MediaAttachment&, AdapterContext&)>;
[[nodiscard]] AudioCoverPart audioCoverPartWith(std::shared_ptr<const ImageCodec> codec);

}  // namespace tolvara
