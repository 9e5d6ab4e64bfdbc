// What Reddit's media uploads need besides the lease: the type and file name sent, the plain
// poster a video gets when the user picked none, and the message Reddit's status socket sends
// once a media post has been made (or could not be).
#pragma once

#include <optional>
#include <string>

#include "model/media_attachment.h"

namespace tolvara {

// The media type lower-cased, with the old JPEG names turned into "image/jpeg".
[[nodiscard]] std::string redditMimeType(const MediaAttachment& media);
// The file name with an extension that matches the type sent.
[[nodiscard]] std::string redditFileName(const MediaAttachment& media, const std::string& mimeType);
// The type of a poster picture chosen by its path.
[[nodiscard]] std::string posterMimeFor(const std::string& path);
// A 320 by 180 PNG in #333333, made here without an image library.
[[nodiscard]] const std::string& placeholderPosterPng();
// The id in a post address ("/comments/<id>"), or nothing.
[[nodiscard]] std::optional<std::string> postIdFromUrl(const std::string& address);

// One message of a status socket.
struct RedditMediaStatus {
  bool failed = false;
  std::optional<std::string> redirect{};
  std::optional<std::string> message{};

  [[nodiscard]] std::optional<std::string> postId() const;
  // Nothing for text that is not a JSON object.
  [[nodiscard]] static std::optional<RedditMediaStatus> parse(const std::string& text);
};

}  // namespace tolvara
