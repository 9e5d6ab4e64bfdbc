// File sizes as the messages show them. Each wording the messages use has its own function, so a
// message keeps its unit and rounding wherever it is built.
#pragma once

#include <cstdint>
#include <string>

namespace tolvara {

// Decimal units with one decimal, for the media hosts' limits, which the hosts state in decimal
// units (their messages and their "Up to" pills): "999 bytes", "1.0 kB", "200.0 MB", "1.5 GB".
[[nodiscard]] std::string formatBytes(std::int64_t bytes);

// Binary units, for the sizes of files the screens show (media tray, progress rows, shrink notes):
// "1000 B", whole "KB" below 1,048,576 bytes ("4 KB"), "MB" with one decimal below 1,073,741,824
// ("4.0 MB"), else "GB" with two decimals ("3.00 GB").
[[nodiscard]] std::string formatFileSize(std::int64_t bytes);

// Megabytes of 1,048,576 bytes with exactly one decimal and no unit, for the rule checks'
// messages that write " MB" themselves: 16,777,216 gives "16.0", 20,000,000 gives "19.1".
[[nodiscard]] std::string fixedMegabytes(std::int64_t bytes);

// Megabytes of 1,048,576 bytes rounded half up to a tenth, the decimal left out when it is zero,
// with the unit: "16 MB", "49.6 MB".
[[nodiscard]] std::string roundedMegabytes(std::int64_t bytes);

// Kilobytes of 1000 bytes rounded half up to a whole number, with the unit: 60,500 gives "61 KB".
[[nodiscard]] std::string wholeKilobytes(std::int64_t bytes);

}  // namespace tolvara
