#include "model/audio_format.h"

#include <array>

#include "util/ascii.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

struct AudioFormat {
  std::string_view canonical;
  std::string_view label;
  std::string_view extension;
};

constexpr std::array<AudioFormat, 6> kFormats{{
    {"audio/mpeg", "MP3", "mp3"},
    {"audio/mp4", "M4A", "m4a"},
    {"audio/wav", "WAV", "wav"},
    {"audio/flac", "FLAC", "flac"},
    {"audio/aiff", "AIFF", "aiff"},
    {"audio/ogg", "Ogg", "ogg"},
}};

struct Alias {
  std::string_view input;
  std::string_view canonical;
};

constexpr std::array<Alias, 26> kAliases{{
    {"audio/mpeg", "audio/mpeg"},     {"audio/mp3", "audio/mpeg"},
    {"audio/mpeg3", "audio/mpeg"},    {"audio/x-mpeg", "audio/mpeg"},
    {"audio/x-mp3", "audio/mpeg"},    {"audio/mp4", "audio/mp4"},
    {"audio/x-m4a", "audio/mp4"},     {"audio/m4a", "audio/mp4"},
    {"audio/aac", "audio/mp4"},       {"audio/x-aac", "audio/mp4"},
    {"audio/mp4a-latm", "audio/mp4"}, {"audio/wav", "audio/wav"},
    {"audio/x-wav", "audio/wav"},     {"audio/wave", "audio/wav"},
    {"audio/vnd.wave", "audio/wav"},  {"audio/x-pn-wav", "audio/wav"},
    {"audio/flac", "audio/flac"},     {"audio/x-flac", "audio/flac"},
    {"audio/aiff", "audio/aiff"},     {"audio/x-aiff", "audio/aiff"},
    {"audio/aif", "audio/aiff"},      {"audio/x-aifc", "audio/aiff"},
    {"audio/ogg", "audio/ogg"},       {"audio/opus", "audio/ogg"},
    {"audio/vorbis", "audio/ogg"},    {"audio/x-ogg", "audio/ogg"},
}};

const AudioFormat* formatOf(std::string_view canonical) {
  for (const auto& format : kFormats) {
    if (format.canonical == canonical) return &format;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> canonicalAudioMimeType(std::optional<std::string_view> mimeType) {
  if (!mimeType) return std::nullopt;
  std::string_view essence = *mimeType;
  if (const auto semicolon = essence.find(';'); semicolon != std::string_view::npos) {
    essence = essence.substr(0, semicolon);
  }
  // ASCII lower-casing suffices: no other character lower-cases into an alias.
  const std::string key = asciiLower(trimSpace(essence));
  for (const auto& alias : kAliases) {
    if (alias.input == key) return std::string(alias.canonical);
  }
  return std::nullopt;
}

std::string audioExtensionFor(std::string_view mimeType) {
  const AudioFormat* format = formatOf(mimeType);
  return std::string(format ? format->extension : "bin");
}

std::optional<std::string_view> audioFormatLabelOfType(std::string_view mimeType) {
  const AudioFormat* format = formatOf(mimeType);
  if (!format) return std::nullopt;
  return format->label;
}

}  // namespace tolvara
