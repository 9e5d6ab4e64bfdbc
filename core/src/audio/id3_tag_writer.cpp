#include "audio/id3_tag_writer.h"

#include <string>

#include "audio/audio_cover_mime_type.h"
#include "audio/audio_format_error.h"
#include "audio/byte_joiner.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::int64_t kMaxSyncsafe = 268'435'455;

void appendSyncsafe(Bytes& out, std::int64_t value) {
  if (value < 0 || value > kMaxSyncsafe) throw AudioFormatError("Tag too large");
  out.push_back(static_cast<std::uint8_t>((value >> 21) & 0x7F));
  out.push_back(static_cast<std::uint8_t>((value >> 14) & 0x7F));
  out.push_back(static_cast<std::uint8_t>((value >> 7) & 0x7F));
  out.push_back(static_cast<std::uint8_t>(value & 0x7F));
}

// The Latin-1 bytes of a UTF-8 text, or none when a character lies above U+00FF.
std::optional<Bytes> latin1Bytes(std::string_view text) {
  Bytes out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = decodeUtf8At(text, pos);
    if (c > 0xFF) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

// A text value as (encoding byte, bytes): Latin-1 when every character fits, else UTF-16
// little-endian behind the byte-order mark FF FE.
struct EncodedText {
  std::uint8_t encoding = 0;
  Bytes bytes;
};

EncodedText encodeText(std::string_view text) {
  if (auto latin1 = latin1Bytes(text)) return {0, std::move(*latin1)};
  const std::u16string units = toUtf16(text);
  EncodedText encoded{1, {0xFF, 0xFE}};
  encoded.bytes.reserve(2 + units.size() * 2);
  for (const char16_t unit : units) {
    encoded.bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    encoded.bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return encoded;
}

void appendFrame(Bytes& tag, std::string_view id, const Bytes& body) {
  tag.insert(tag.end(), id.begin(), id.end());
  appendSyncsafe(tag, static_cast<std::int64_t>(body.size()));
  tag.push_back(0);
  tag.push_back(0);
  tag.insert(tag.end(), body.begin(), body.end());
}

// Blank counts as absent, so no empty frame gets written.
std::optional<std::string> present(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string trimmed = trimSpace(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

void appendTextFrame(Bytes& tag, std::string_view id, const std::optional<std::string>& value) {
  if (!value) return;
  EncodedText text = encodeText(*value);
  Bytes body{text.encoding};
  body.insert(body.end(), text.bytes.begin(), text.bytes.end());
  appendFrame(tag, id, body);
}

// COMM and USLT: language "eng", an empty description, then the text.
void appendLanguageFrame(Bytes& tag, std::string_view id, const std::optional<std::string>& value) {
  if (!value) return;
  EncodedText text = encodeText(*value);
  Bytes body{text.encoding, 'e', 'n', 'g'};
  if (text.encoding == 0) {
    body.push_back(0);
  } else {
    body.insert(body.end(), {0xFF, 0xFE, 0x00, 0x00});
  }
  body.insert(body.end(), text.bytes.begin(), text.bytes.end());
  appendFrame(tag, id, body);
}

}  // namespace

Bytes buildId3v24Tag(const AudioTags& tags, std::optional<ByteSpan> picture,
                     std::optional<std::string_view> pictureMime) {
  Bytes frames;
  appendTextFrame(frames, "TIT2", present(tags.title));
  appendTextFrame(frames, "TPE1", present(tags.artist));
  appendTextFrame(frames, "TALB", present(tags.album));
  appendTextFrame(frames, "TPE2", present(tags.albumArtist));
  std::optional<std::string> date = present(tags.date);
  if (!date && tags.year) date = std::to_string(*tags.year);
  appendTextFrame(frames, "TDRC", date);
  appendTextFrame(frames, "TCON", present(tags.genre));
  if (tags.trackNumber) {
    std::string track = std::to_string(*tags.trackNumber);
    if (tags.trackTotal) track += "/" + std::to_string(*tags.trackTotal);
    appendTextFrame(frames, "TRCK", track);
  }
  if (tags.discNumber) appendTextFrame(frames, "TPOS", std::to_string(*tags.discNumber));
  appendTextFrame(frames, "TCOM", present(tags.composer));
  appendLanguageFrame(frames, "COMM", present(tags.comment));
  appendLanguageFrame(frames, "USLT", present(tags.lyrics));
  if (picture && !picture->empty()) {
    std::string_view mime = "image/jpeg";
    if (const auto sniffed = audioCoverMimeTypeOf(*picture)) {
      mime = *sniffed;
    } else if (pictureMime) {
      mime = *pictureMime;
    }
    const std::optional<Bytes> mimeBytes = latin1Bytes(mime);
    if (!mimeBytes) throw AudioFormatError("Picture type is not Latin-1");
    Bytes body;
    body.reserve(mimeBytes->size() + picture->size() + 4);
    body.push_back(0);
    body.insert(body.end(), mimeBytes->begin(), mimeBytes->end());
    body.insert(body.end(), {0x00, 0x03, 0x00});
    body.insert(body.end(), picture->begin(), picture->end());
    appendFrame(frames, "APIC", body);
  }
  Bytes tag{'I', 'D', '3', 4, 0, 0};
  appendSyncsafe(tag, static_cast<std::int64_t>(frames.size()));
  return joinBytes({tag, frames});
}

Bytes embedId3v24Tag(ByteSpan file, const AudioTags& tags, std::optional<ByteSpan> picture,
                     std::optional<std::string_view> pictureMime) {
  const ByteReader bytes(file);
  std::int64_t pos = 0;
  while (bytes.remaining(pos) >= 10 && bytes.hasAt(pos, "ID3")) {
    const std::uint32_t raw = bytes.u32be(pos + 6);
    std::int64_t length = 10 + (((raw >> 24) & 0x7F) << 21 | ((raw >> 16) & 0x7F) << 14 |
                                ((raw >> 8) & 0x7F) << 7 | (raw & 0x7F));
    if (bytes.at(pos + 3) >= 4 && (bytes.at(pos + 5) & 0x10)) length += 10;
    if (length > bytes.remaining(pos)) break;
    pos += length;
  }
  const Bytes tag = buildId3v24Tag(tags, picture, pictureMime);
  return joinBytes({tag, file.subspan(static_cast<std::size_t>(pos))});
}

}  // namespace tolvara
