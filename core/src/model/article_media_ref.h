// Points from an article at one of the post's attachments. Caption, alt text and credit
// belong to this use in the article, not to the file.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/media_attachment.h"
#include "util/json.h"

namespace tolvara {

struct ArticleMediaRef {
  std::string mediaId{};  // may name a rendition's source, so the reference survives a re-fit
  std::optional<std::string> caption{};
  std::optional<std::string> altText{};  // overrides the attachment's own
  std::optional<std::string> credit{};

  bool operator==(const ArticleMediaRef&) const = default;

  // Trimmed caption and credit joined by " · ", either alone, or the empty string.
  [[nodiscard]] std::string captionLine() const;
  [[nodiscard]] bool hasCaptionLine() const { return !captionLine().empty(); }
  // This reference's alt text when it says something, else the attachment's (both trimmed).
  [[nodiscard]] std::string altFor(const MediaAttachment& media) const;

  [[nodiscard]] Json toJson() const;
  static ArticleMediaRef fromJson(const Json& json);
};

}  // namespace tolvara

template <>
struct std::hash<tolvara::ArticleMediaRef> {
  std::size_t operator()(const tolvara::ArticleMediaRef& ref) const;
};
