// The budget of a smaller video copy: bit rates for sound and picture, the largest side that
// keeps enough bits per pixel, the retries that lower the budget, and the copy's even frame.
#include <gtest/gtest.h>

#include <unordered_set>

#include "media/video_shrink.h"

namespace tolvara {
namespace {

struct PlanCase {
  const char* what;
  std::int64_t durationMs, width, height, maxBytes;
  int attempt;
  bool hasAudio;
  std::optional<VideoShrinkPlan> plan;
};

TEST(VideoShrinkPlanning, FitsTheBudgetWithWatchableFrames) {
  const PlanCase cases[] = {
      {"large limit keeps the full frame", 60'000, 1920, 1080, 50'000'000, 0, true,
       VideoShrinkPlan{6'272'000, 128'000, 1920}},
      {"8 MiB for two minutes steps down to 720", 120'000, 1920, 1080, 8'388'608, 0, true,
       VideoShrinkPlan{440'870, 96'000, 720}},
      {"first retry", 120'000, 1920, 1080, 8'388'608, 1, true,
       VideoShrinkPlan{360'340, 96'000, 640}},
      {"second retry", 120'000, 1920, 1080, 8'388'608, 2, true,
       VideoShrinkPlan{291'889, 96'000, 480}},
      {"third retry", 120'000, 1920, 1080, 8'388'608, 3, true,
       VideoShrinkPlan{233'705, 96'000, 480}},
      {"small video keeps its own side", 10'000, 640, 360, 100'000'000, 0, true,
       VideoShrinkPlan{76'672'000, 128'000, 640}},
      {"portrait without sound", 60'000, 1080, 1920, 15'728'640, 0, false,
       VideoShrinkPlan{2'013'265, 0, 1280}},
      {"own side below the top rung passes", 60'000, 1080, 720, 50'000'000, 0, true,
       VideoShrinkPlan{6'272'000, 128'000, 1080}},
      {"ten minutes in 8 MiB is too little", 600'000, 1920, 1080, 8'388'608, 0, true, std::nullopt},
      {"no limit", 60'000, 1920, 1080, 0, 0, true, std::nullopt},
      {"no length", 0, 1920, 1080, 50'000'000, 0, true, std::nullopt},
      {"no width", 60'000, 0, 1080, 50'000'000, 0, true, std::nullopt},
      {"negative height", 60'000, 1920, -1, 50'000'000, 0, true, std::nullopt},
      {"negative retry", 60'000, 1920, 1080, 50'000'000, -1, true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(planVideoShrink(c.durationMs, c.height, c.maxBytes, c.width, c.attempt, c.hasAudio),
              c.plan)
        << c.what;
  }
}

TEST(VideoShrinkPlanning, SmallestBudgetEndsTheWalkAt360) {
  // 30 s of a 4K video in 700 kB: every rung fails the bits-per-pixel test.
  const auto plan = planVideoShrink(30'000, 2160, 700'000, 3840, 0, false);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->maxSide, 360);
  EXPECT_GE(plan->videoBitrate, 64'000);
}

TEST(VideoShrinkPlanning, TextFormEqualityAndHash) {
  const VideoShrinkPlan plan{6'272'000, 128'000, 1920};
  EXPECT_EQ(plan.toString(),
            "VideoShrinkPlan(video 6272000 bit/s, audio 128000 bit/s, max side 1920)");
  const std::unordered_set<VideoShrinkPlan, VideoShrinkPlanHash> plans{
      plan, VideoShrinkPlan{6'272'000, 128'000, 1920}, VideoShrinkPlan{6'272'000, 128'000, 1280},
      VideoShrinkPlan{6'272'000, 96'000, 1920}};
  EXPECT_EQ(plans.size(), 3u);
}

TEST(VideoShrinkPlanning, FrameSizesAreEvenAndNeverEnlarged) {
  struct Case {
    std::int64_t width, height, maxSide;
    PixelSize size;
  } const cases[] = {
      {1920, 1080, 720, {720, 406}},    // 405 is raised to the even 406
      {640, 360, 1920, {640, 360}},     // never enlarged
      {1080, 1920, 1280, {720, 1280}},  // portrait
      {1921, 1081, 4000, {1922, 1082}},
      {8000, 10, 8000, {4096, 16}},  // clamped to 16 ... 4096
      {0, 0, 720, {16, 16}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shrunkFrameSize(c.width, c.height, c.maxSide), c.size)
        << c.width << "x" << c.height << " max " << c.maxSide;
  }
}

}  // namespace
}  // namespace tolvara
