// Which media go with which paragraph of a single-part post, and the paragraph split that all
// of it depends on (blank lines separate; a code fence stays whole). Change the split only
// here, or stored bindings point at the wrong paragraphs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/media_attachment.h"
#include "model/paragraph_media_style.h"
#include "util/json.h"

namespace tolvara {

// Paragraph index (zero-based, into paragraph_media::split of the text) to media ids in order.
using ParagraphMedia = std::map<std::int64_t, std::vector<std::string>>;

// Consecutive paragraphs and the media that follow them.
struct ParagraphSection {
  std::string text{};
  std::vector<MediaAttachment> media{};

  bool operator==(const ParagraphSection&) const = default;
  // "ParagraphSection(<UTF-16 length> chars, <n> files)"
  [[nodiscard]] std::string toString() const;
};

// Pure functions. Results are normalised unless noted, so equal bindings compare equal: keys
// ascending and in range (when the count is known), no empty lists, each id once (lowest
// paragraph keeps it), no unknown ids (when the ids are known).
namespace paragraph_media {

// Non-blank line runs, trimmed; inside a code fence blank lines do not end the paragraph.
// CR LF is read as LF.
[[nodiscard]] std::vector<std::string> split(std::string_view text);

struct Limits {
  std::optional<std::set<std::string>> mediaIds{};  // the known media ids
  std::optional<std::int64_t> paragraphs{};         // the paragraph count
};
[[nodiscard]] ParagraphMedia normalized(const ParagraphMedia& binding, const Limits& limits = {});

// One member per paragraph, named by its index in decimal, in ascending order.
[[nodiscard]] Json toJson(const ParagraphMedia& binding);
// Reads any JSON value; whatever is not a valid binding is dropped.
[[nodiscard]] ParagraphMedia fromJson(const Json& json);

// True when the attachment is the medium `id` or a rendition derived from it.
[[nodiscard]] bool names(std::string_view id, const MediaAttachment& media);

// Drops ids of media the post no longer has (an id may also name a rendition's source).
[[nodiscard]] ParagraphMedia present(const ParagraphMedia& binding,
                                     const std::vector<MediaAttachment>& media);

// The attachments in paragraph order; unbound ones follow in their given order.
[[nodiscard]] std::vector<MediaAttachment> ordered(const std::vector<MediaAttachment>& media,
                                                   const ParagraphMedia& binding);

// The text cut after each paragraph with media; paragraphs without media join the next one
// that has some, and media bound to nothing go with the last section.
[[nodiscard]] std::vector<ParagraphSection> sections(std::string_view text,
                                                     const ParagraphMedia& binding,
                                                     const std::vector<MediaAttachment>& media);

// Media id to the words of its section (for captions); only the first medium of a section
// receives words, and following sections without media are added to it.
[[nodiscard]] std::map<std::string, std::string> wordsByMedia(
    std::string_view text, const ParagraphMedia& binding,
    const std::vector<MediaAttachment>& media);

// The text with " (1-2/4)" after each paragraph whose media are attachments 1 to 2 of 4;
// unchanged with fewer than two attachments or when nothing is bound.
[[nodiscard]] std::string withMarkers(std::string_view text, const ParagraphMedia& binding,
                                      const std::vector<MediaAttachment>& media);

// The binding with `paragraph` holding exactly `ids` (unbound when empty) and no other
// paragraph holding any of them.
[[nodiscard]] ParagraphMedia link(const ParagraphMedia& binding, std::int64_t paragraph,
                                  const std::vector<std::string>& ids);

[[nodiscard]] ParagraphMedia withoutMedia(const ParagraphMedia& binding, std::string_view id);

// The first paragraph whose list holds the id.
[[nodiscard]] std::optional<std::int64_t> paragraphOf(const ParagraphMedia& binding,
                                                      std::string_view id);

// The binding moved to the paragraphs of the edited text: unchanged paragraphs at either end
// keep their media, an edited paragraph passes its media to the most alike new paragraph.
[[nodiscard]] ParagraphMedia remap(std::string_view oldText, std::string_view newText,
                                   const ParagraphMedia& binding);

}  // namespace paragraph_media
}  // namespace tolvara
