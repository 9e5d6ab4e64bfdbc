// gzip streams (RFC 1952) as the backup envelope and the sync file carry their plaintext.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvara {

class GzipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The stream inflates to more than the caller's bound.
class GzipTooLarge : public GzipError {
 public:
  using GzipError::GzipError;
};

// One gzip member at zlib's default compression level.
[[nodiscard]] std::vector<std::uint8_t> gzipCompress(std::string_view data);

// Inflates one gzip member. A stream that would inflate to more than `maxSize` bytes throws
// GzipTooLarge without holding more than the bound; truncated or corrupt input, or bytes after
// the member, throw GzipError.
[[nodiscard]] std::string gzipDecompress(std::span<const std::uint8_t> data, std::size_t maxSize);

// The same for data not needed afterwards, which is given back to the system as it is read (it
// reads as zeros after): the data and the text together hold little more than the larger of the
// two. The text is reserved to `maxSize` at once, so `maxSize` must be a size it may take.
[[nodiscard]] std::string gzipDecompressConsuming(std::span<std::uint8_t> data,
                                                  std::size_t maxSize);

}  // namespace tolvara
