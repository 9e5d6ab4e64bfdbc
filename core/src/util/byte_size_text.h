// File sizes as the messages show them. Each wording the messages use has its own function, so a
// message keeps its unit and rounding wherever it is built.
#pragma once

#include <cstdint>
#include <string>

namespace tolvara {

// Decimal units with one decimal, for the media hosts: "999 bytes", "1.0 kB", "200.0 MB",
// "1.5 GB".
[[nodiscard]] std::string formatBytes(std::int64_t bytes);

// Megabytes of 1,048,576 bytes with exactly one decimal and no unit, for the rule checks'
// messages that write " MB" themselves: 16,777,216 gives "16.0", 20,000,000 gives "19.1".
[[nodiscard]] std::string fixedMegabytes(std::int64_t bytes);

// Megabytes of 1,048,576 bytes rounded half up to a tenth, the decimal left out when it is zero,
// with the unit: "16 MB", "49.6 MB".
[[nodiscard]] std::string roundedMegabytes(std::int64_t bytes);

}  // namespace tolvara
