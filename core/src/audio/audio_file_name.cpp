#include "audio/audio_file_name.h"

#include "model/audio_format.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr std::size_t kStemMaxUtf16 = 120;

bool isUnsafeInFileName(char32_t c) {
  switch (c) {
    case U'\\':
    case U'/':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
      return true;
    default:
      return c < 0x20;
  }
}

}  // namespace

std::string safeAudioFileStem(std::string_view text) {
  // Unsafe characters and white-space runs become single spaces; malformed bytes become U+FFFD
  // so the name is always valid UTF-8.
  std::string collapsed;
  bool pendingSpace = false;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = decodeUtf8At(text, pos);
    if (isUnsafeInFileName(c)) c = U' ';
    if (isTrimmedSpace(c)) {
      pendingSpace = true;
      continue;
    }
    if (pendingSpace && !collapsed.empty()) collapsed += ' ';
    pendingSpace = false;
    appendUtf8(collapsed, c);
  }

  const auto first = collapsed.find_first_not_of(". ");
  if (first == std::string::npos) return {};
  const auto last = collapsed.find_last_not_of(". ");
  std::string stem = collapsed.substr(first, last - first + 1);

  if (utf16Length(stem) <= kStemMaxUtf16) return stem;
  // Cut at a code-point boundary so that a surrogate pair is never split.
  std::string cut;
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < stem.size();) {
    const char32_t c = decodeUtf8At(stem, pos);
    const std::size_t width = c >= 0x10000 ? 2 : 1;
    if (units + width > kStemMaxUtf16) break;
    units += width;
    appendUtf8(cut, c);
  }
  return trimSpaceEnd(cut);
}

std::optional<std::string> audioTaggedFileName(const MediaAttachment& media) {
  if (!media.audioTags || !media.isAudio()) return std::nullopt;
  const std::string artist = trimSpace(media.audioTags->artist.value_or(""));
  const std::string title = trimSpace(media.audioTags->title.value_or(""));
  std::string base;
  if (!artist.empty() && !title.empty()) {
    base = artist + " - " + title;
  } else {
    base = artist.empty() ? title : artist;
  }
  const std::string stem = safeAudioFileStem(base);
  if (stem.empty()) return std::nullopt;
  const auto canonical = canonicalAudioMimeType(media.mimeType);
  return stem + "." + (canonical ? audioExtensionFor(*canonical) : std::string("bin"));
}

}  // namespace tolvara
