// Byte builders and fixture access for the audio tests: ID3 frames and tags, MP4 boxes, zlib
// streams, and the small sound files kept under fixtures/audio.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "audio/byte_reader.h"
#include "support/test_fixtures.h"

namespace tolvara::testing {

inline std::filesystem::path audioFixturePath(std::string_view name) {
  return testFixtures() / "audio" / name;
}

inline Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing file " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline Bytes fixture(std::string_view name) {
  return readFile(audioFixturePath(name));
}

inline Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes be32(std::uint64_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline Bytes be64(std::uint64_t v) {
  return cat({be32(v >> 32), be32(v & 0xFFFFFFFF)});
}

inline Bytes le32(std::uint64_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

inline Bytes syncsafe(std::uint32_t v) {
  return {static_cast<std::uint8_t>((v >> 21) & 0x7F), static_cast<std::uint8_t>((v >> 14) & 0x7F),
          static_cast<std::uint8_t>((v >> 7) & 0x7F), static_cast<std::uint8_t>(v & 0x7F)};
}

// An ID3v2 tag of `version` (2, 3 or 4) around `body`.
inline Bytes id3Tag(int version, std::uint8_t flags, const Bytes& body) {
  return cat({bytesOf("ID3"),
              {static_cast<std::uint8_t>(version), 0, flags},
              syncsafe(static_cast<std::uint32_t>(body.size())),
              body});
}

// One frame; 2.2 has 3-character ids and 24-bit sizes, 2.3 plain and 2.4 syncsafe sizes.
inline Bytes id3Frame(int version, std::string_view id, const Bytes& payload,
                      std::uint8_t formatFlags = 0) {
  const auto size = static_cast<std::uint32_t>(payload.size());
  if (version == 2) {
    return cat({bytesOf(id),
                {static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 8),
                 static_cast<std::uint8_t>(size)},
                payload});
  }
  return cat({bytesOf(id), version == 3 ? be32(size) : syncsafe(size), {0, formatFlags}, payload});
}

// A Latin-1 text payload (encoding byte 0).
inline Bytes latin1Text(std::string_view text) {
  return cat({{0}, bytesOf(text)});
}

inline Bytes zlibCompress(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK) {
    throw std::runtime_error("compress failed");
  }
  out.resize(size);
  return out;
}

// An MP4 box with a 32-bit size.
inline Bytes mp4Box(std::string_view type, const Bytes& content) {
  return cat({be32(content.size() + 8), bytesOf(type), content});
}

// An MP4 item holding one "data" box of the given type code.
inline Bytes mp4Item(std::string_view type, std::uint32_t typeCode, const Bytes& value) {
  return mp4Box(type, mp4Box("data", cat({be32(typeCode & 0xFFFFFF), be32(0), value})));
}

// A minimal MP3 frame header followed by silence, so that readers see MPEG audio.
inline Bytes mpegAudio() {
  Bytes audio{0xFF, 0xFB, 0x10, 0xC4};
  audio.resize(104, 0);
  return audio;
}

}  // namespace tolvara::testing
