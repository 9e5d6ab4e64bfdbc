// Read-only, bounds-checked access to the bytes of a file taken from outside: every read
// outside the data sees zeros, every range is clamped, and all offsets are 64-bit so that
// sizes read from the file can never wrap.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolvara {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(ByteSpan data) : data_(data) {}

  [[nodiscard]] std::int64_t size() const { return static_cast<std::int64_t>(data_.size()); }
  [[nodiscard]] bool empty() const { return data_.empty(); }
  [[nodiscard]] ByteSpan data() const { return data_; }

  // The byte at `i`, or 0 when `i` lies outside the data.
  [[nodiscard]] std::uint8_t at(std::int64_t i) const {
    return i >= 0 && i < size() ? data_[static_cast<std::size_t>(i)] : 0;
  }
  [[nodiscard]] std::uint32_t u16be(std::int64_t i) const;
  [[nodiscard]] std::uint32_t u24be(std::int64_t i) const;
  [[nodiscard]] std::uint32_t u32be(std::int64_t i) const;
  [[nodiscard]] std::uint64_t u64be(std::int64_t i) const;
  [[nodiscard]] std::uint32_t u16le(std::int64_t i) const;
  [[nodiscard]] std::uint32_t u32le(std::int64_t i) const;

  // A view (no copy): start is clamped into [0, size], end into [start, size].
  [[nodiscard]] ByteReader slice(std::int64_t start, std::int64_t end) const;
  // Exactly `count` characters, each one byte read as Latin-1 (0 past the end).
  [[nodiscard]] std::string ascii(std::int64_t start, std::int64_t count) const;
  // True when the bytes at `start` spell `magic`.
  [[nodiscard]] bool hasAt(std::int64_t start, std::string_view magic) const;

  // The number of bytes from `pos` to the end (0 when `pos` is past it).
  [[nodiscard]] std::int64_t remaining(std::int64_t pos) const {
    return pos < 0 ? size() : (pos >= size() ? 0 : size() - pos);
  }

 private:
  ByteSpan data_;
};

// Clamps a 64-bit position into [low, high].
[[nodiscard]] inline std::int64_t clampOffset(std::int64_t value, std::int64_t low,
                                              std::int64_t high) {
  return value < low ? low : (value > high ? high : value);
}

// start + length without overflow: saturates at INT64_MAX for sizes read from a file.
[[nodiscard]] std::int64_t addOffset(std::int64_t start, std::uint64_t length);

}  // namespace tolvara
