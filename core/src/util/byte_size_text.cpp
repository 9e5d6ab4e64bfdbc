#include "util/byte_size_text.h"

#include <fmt/format.h>

#include <string_view>

namespace tolvara {
namespace {

constexpr std::int64_t kKibibyte = 1024;
constexpr std::int64_t kMebibyte = 1'048'576;
constexpr std::int64_t kGibibyte = 1'073'741'824;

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

std::string formatFileSize(std::int64_t bytes) {
  if (bytes < kKibibyte) return std::to_string(bytes) + " B";
  if (bytes < kMebibyte) return std::to_string((bytes + kKibibyte / 2) / kKibibyte) + " KB";
  if (bytes < kGibibyte)
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / static_cast<double>(kMebibyte));
  return fmt::format("{:.2f} GB", static_cast<double>(bytes) / static_cast<double>(kGibibyte));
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

std::string wholeKilobytes(std::int64_t bytes) {
  return std::to_string((bytes + 500) / 1000) + " KB";
}

}  // namespace tolvara
