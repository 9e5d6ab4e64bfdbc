#include "util/byte_size_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tolvara {
namespace {

TEST(ByteSizeText, EachWordingKeepsItsUnitAndRounding) {
  struct Case {
    const char* wording;
    std::function<std::string(std::int64_t)> format;
    std::int64_t bytes;
    std::string text;
  };
  const Case cases[] = {
      // Decimal units, one decimal.
      {"formatBytes", formatBytes, 0, "0 bytes"},
      {"formatBytes", formatBytes, 999, "999 bytes"},
      {"formatBytes", formatBytes, 1000, "1.0 kB"},
      {"formatBytes", formatBytes, 1'500'000, "1.5 MB"},
      {"formatBytes", formatBytes, 200'000'000, "200.0 MB"},
      {"formatBytes", formatBytes, 1'500'000'000, "1.5 GB"},
      {"formatBytes", formatBytes, 5'000'000'000, "5.0 GB"},
      // Megabytes of 1,048,576 bytes, always one decimal, no unit.
      {"fixedMegabytes", fixedMegabytes, 16'777'216, "16.0"},
      {"fixedMegabytes", fixedMegabytes, 20'000'000, "19.1"},
      {"fixedMegabytes", fixedMegabytes, 0, "0.0"},
      // Megabytes of 1,048,576 bytes, half up, no ".0", with the unit.
      {"roundedMegabytes", roundedMegabytes, 16'777'216, "16 MB"},
      {"roundedMegabytes", roundedMegabytes, 41'943'041, "40 MB"},
      {"roundedMegabytes", roundedMegabytes, 52'000'000, "49.6 MB"},
      {"roundedMegabytes", roundedMegabytes, 55'000'000, "52.5 MB"},
      {"roundedMegabytes", roundedMegabytes, 0, "0 MB"},
      {"roundedMegabytes", roundedMegabytes, 103'809'024, "99 MB"},
      // Binary units as the screens show files: whole KB, MB with one decimal, GB with two.
      {"formatFileSize", formatFileSize, 1000, "1000 B"},
      {"formatFileSize", formatFileSize, 1023, "1023 B"},
      {"formatFileSize", formatFileSize, 1024, "1 KB"},
      {"formatFileSize", formatFileSize, 1500, "1 KB"},
      {"formatFileSize", formatFileSize, 1536, "2 KB"},
      {"formatFileSize", formatFileSize, 1'048'576, "1.0 MB"},
      {"formatFileSize", formatFileSize, 1'572'864, "1.5 MB"},
      {"formatFileSize", formatFileSize, 4'194'304, "4.0 MB"},
      {"formatFileSize", formatFileSize, 3'221'225'472, "3.00 GB"},
      // Kilobytes of 1000 bytes, whole, half up.
      {"wholeKilobytes", wholeKilobytes, 60'001, "60 KB"},
      {"wholeKilobytes", wholeKilobytes, 60'500, "61 KB"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.format(c.bytes), c.text) << c.wording << " " << c.bytes;
}

}  // namespace
}  // namespace tolvara
