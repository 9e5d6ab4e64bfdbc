#include "util/byte_size_text.h"

#include <fmt/format.h>

#include <string_view>

namespace tolvara {
namespace {

constexpr std::int64_t kMebibyte = 1'048'576;

}  // namespace

std::string formatBytes(std::int64_t bytes) {
  const auto scaled = [bytes](double unit, std::string_view suffix) {
    return fmt::format("{:.1f} {}", static_cast<double>(bytes) / unit, suffix);
  };
  if (bytes >= 1'000'000'000) return scaled(1e9, "GB");
  if (bytes >= 1'000'000) return scaled(1e6, "MB");
  if (bytes >= 1000) return scaled(1e3, "kB");
  return std::to_string(bytes) + " bytes";
}

std::string fixedMegabytes(std::int64_t bytes) {
  return fmt::format("{:.1f}", static_cast<double>(bytes) / static_cast<double>(kMebibyte));
}

std::string roundedMegabytes(std::int64_t bytes) {
  // Whole numbers of tenths, so the rounding does not depend on floating point.
  const std::int64_t tenths = (bytes * 10 + kMebibyte / 2) / kMebibyte;
  const std::int64_t whole = tenths / 10;
  const std::int64_t fraction = tenths % 10;
  if (fraction == 0) return std::to_string(whole) + " MB";
  return std::to_string(whole) + "." + std::to_string(fraction) + " MB";
}

}  // namespace tolvara
