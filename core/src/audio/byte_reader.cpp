#include "audio/byte_reader.h"

#include <limits>

namespace tolvara {

std::uint32_t ByteReader::u16be(std::int64_t i) const {
  return (std::uint32_t{at(i)} << 8) | at(i + 1);
}

std::uint32_t ByteReader::u24be(std::int64_t i) const {
  return (std::uint32_t{at(i)} << 16) | (std::uint32_t{at(i + 1)} << 8) | at(i + 2);
}

std::uint32_t ByteReader::u32be(std::int64_t i) const {
  return (std::uint32_t{at(i)} << 24) | (std::uint32_t{at(i + 1)} << 16) |
         (std::uint32_t{at(i + 2)} << 8) | at(i + 3);
}

std::uint64_t ByteReader::u64be(std::int64_t i) const {
  return (std::uint64_t{u32be(i)} << 32) | u32be(i + 4);
}

std::uint32_t ByteReader::u16le(std::int64_t i) const {
  return std::uint32_t{at(i)} | (std::uint32_t{at(i + 1)} << 8);
}

std::uint32_t ByteReader::u32le(std::int64_t i) const {
  return std::uint32_t{at(i)} | (std::uint32_t{at(i + 1)} << 8) | (std::uint32_t{at(i + 2)} << 16) |
         (std::uint32_t{at(i + 3)} << 24);
}

ByteReader ByteReader::slice(std::int64_t start, std::int64_t end) const {
  const std::int64_t from = clampOffset(start, 0, size());
  const std::int64_t to = clampOffset(end, from, size());
  return ByteReader(
      data_.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

std::string ByteReader::ascii(std::int64_t start, std::int64_t count) const {
  std::string out;
  if (count <= 0) return out;
  out.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) out += static_cast<char>(at(start + i));
  return out;
}

bool ByteReader::hasAt(std::int64_t start, std::string_view magic) const {
  if (start < 0 || remaining(start) < static_cast<std::int64_t>(magic.size())) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (at(start + static_cast<std::int64_t>(i)) != static_cast<std::uint8_t>(magic[i])) {
      return false;
    }
  }
  return true;
}

std::int64_t addOffset(std::int64_t start, std::uint64_t length) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  if (start < 0) start = 0;
  if (length > static_cast<std::uint64_t>(kMax - start)) return kMax;
  return start + static_cast<std::int64_t>(length);
}

}  // namespace tolvara
