// Inflates a zlib or gzip stream under a hard output limit, growing its buffer only as data
// arrives, so that a stream which claims or produces more than the limit costs no more than the
// limit. The one inflater of the core: tag frames and backup envelopes both go through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolvara {

enum class InflateFormat { zlib, gzip };

enum class InflateStatus {
  complete,  // the stream ended within the limit
  damaged,   // corrupt or cut short
  tooLarge,  // it would give more than the limit
};

struct InflateResult {
  InflateStatus status = InflateStatus::damaged;
  std::int64_t produced = 0;    // bytes inflated, also when the stream was refused
  std::size_t unusedInput = 0;  // input bytes after the end of a complete stream
};

// Inflates `input` into `out` (its old content is replaced). `out` holds the whole output only
// when the status is complete. `maxOutput` below zero refuses every stream.
[[nodiscard]] InflateResult inflateBounded(std::span<const std::uint8_t> input,
                                           InflateFormat format, std::int64_t maxOutput,
                                           std::vector<std::uint8_t>& out);
[[nodiscard]] InflateResult inflateBounded(std::span<const std::uint8_t> input,
                                           InflateFormat format, std::int64_t maxOutput,
                                           std::string& out);

// The same for input that is not needed afterwards, and output that may be large: the pages of
// input already inflated are given back to the system as it goes (they read as zeros after), and
// `out` is reserved to the limit at once, so that it never moves as it grows (pages it has not
// written cost nothing). Input and output together then hold little more than the larger of the
// two, where they would otherwise hold their sum and, while the output moves, the output twice.
[[nodiscard]] InflateResult inflateConsuming(std::span<std::uint8_t> input, InflateFormat format,
                                             std::int64_t maxOutput, std::string& out);

}  // namespace tolvara
