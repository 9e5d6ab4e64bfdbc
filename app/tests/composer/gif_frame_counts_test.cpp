#include "state/composer/gif_frame_counts.h"

#include <gtest/gtest.h>

#include <string>

#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

// Made by fixtures/make_fixtures.sh.
std::string gifFixture(const char* name) {
  return std::string(QT_TESTCASE_SOURCEDIR) + "/tests/composer/fixtures/" + name;
}

TEST(GifFrameCounts, ReadsFramesOnceInTheBackground) {
  EXPECT_EQ(readGifFrameCount(gifFixture("moving.gif")), 3);
  EXPECT_EQ(readGifFrameCount(gifFixture("still.gif")), 1);
  EXPECT_EQ(readGifFrameCount(gifFixture("missing.gif")), 0);

  GifFrameCounts counts;
  int signals = 0;
  QObject::connect(&counts, &GifFrameCounts::changed, [&] { ++signals; });
  EXPECT_EQ(counts.frames(gifFixture("moving.gif")), std::nullopt) << "not read yet";
  ASSERT_TRUE(waitUntil([&] { return signals == 1; }));
  EXPECT_EQ(counts.frames(gifFixture("moving.gif")), 3);
  EXPECT_EQ(signals, 1) << "read once";
}

}  // namespace
}  // namespace tolvara
