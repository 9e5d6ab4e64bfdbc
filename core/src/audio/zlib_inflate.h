// Inflates a zlib stream under a hard output limit, growing its buffer only as data arrives,
// so that a stream which claims or produces more than the limit costs no more than the limit.
#pragma once

#include <cstdint>
#include <optional>

#include "audio/byte_reader.h"

namespace tolvara {

struct InflateResult {
  std::optional<Bytes> bytes;  // none when the stream is damaged, incomplete or too large
  std::int64_t produced = 0;   // bytes inflated, also when the stream was refused
};

// Inflates `input`; a stream that would give more than `maxOutput` bytes is refused.
[[nodiscard]] InflateResult inflateZlib(ByteSpan input, std::int64_t maxOutput);

}  // namespace tolvara
