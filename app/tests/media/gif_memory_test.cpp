// What making a GIF into video frames holds at most, measured in a process of its own for each
// GIF: a screen far wider than any frame budget is refused before decoding, and the largest
// screen that is made stays within the budget too.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "media/gif_video.h"
#include "media/media_fixtures.h"
#include "support/child_peak.h"

namespace tolvara {
namespace {
namespace gif_memory_test {

constexpr const char* kCaseVariable = "TOLVARA_GIF_MEMORY_CASE";
constexpr double kBudgetMb = 300;

struct MemoryCase {
  const char* what;
  int width;
  int height;
  const char* outcome;
};

// Two frames covering the whole screen, made into 1920 x 1080 video frames.
const std::vector<MemoryCase> kCases = {
    {"a GIF of 4,096 x 4,096", 4096, 4096, "made"},
    {"a GIF of 32,768 x 900", 32768, 900, "refused"},
};

TEST(GifMemoryChild, ReportsThePeakOfOneGif) {
  const auto wanted = testing::childCase(kCaseVariable);
  if (!wanted) GTEST_SKIP() << "run by GifMemory.MakingAGifIntoVideoFramesStaysWithinTheBudget";
  const auto found = std::find_if(kCases.begin(), kCases.end(),
                                  [&](const MemoryCase& c) { return *wanted == c.what; });
  ASSERT_NE(found, kCases.end()) << *wanted;
  QTemporaryDir folder;
  // Made before the peak is measured.
  const GifFramesJob job{
      media_fixtures::gif(found->width, found->height,
                          {{found->width, found->height, 10}, {found->width, found->height, 10}}),
      1920,
      1080,
      PhotoFitMode::pad,
      {0, 1},
      {folder.filePath("f0.png"), folder.filePath("f1.png")}};
  testing::reportChildPeak(
      [&] { return std::string(renderGifFramesJob(job) ? "made" : "refused"); });
}

TEST(GifMemory, MakingAGifIntoVideoFramesStaysWithinTheBudget) {
  for (const MemoryCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string output;
    const auto peak = testing::runChildCase("GifMemoryChild.ReportsThePeakOfOneGif", kCaseVariable,
                                            c.what, output);
    ASSERT_TRUE(peak) << output.substr(0, 2000);
    std::printf("%s: %.1f MB, %s\n", c.what, peak->increaseMb, peak->outcome.c_str());
    EXPECT_EQ(peak->outcome, c.outcome);
    EXPECT_LT(peak->increaseMb, kBudgetMb);
    if (std::string(c.outcome) == "made") {
      EXPECT_GT(peak->increaseMb, 0) << "the peak was not measured";
    }
  }
}

}  // namespace gif_memory_test
}  // namespace
}  // namespace tolvara
