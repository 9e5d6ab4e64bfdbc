#include "state/composer/gif_animations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/app_storage.h"
#include "state/renditions/gif_videos.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

// Made by fixtures/make_fixtures.sh.
std::string gifFixture(const char* name) {
  return std::string(QT_TESTCASE_SOURCEDIR) + "/tests/composer/fixtures/" + name;
}

TEST(GifAnimations, ReadsEachFileOnceInTheBackground) {
  testing::TempFolder data;
  GifAnimations animations(
      std::make_shared<GifAnimationProvider>(std::make_shared<AppStorage>(data.path())));
  int signals = 0;
  QObject::connect(&animations, &GifAnimations::changed, [&] { ++signals; });

  EXPECT_EQ(animations.animation(gifFixture("moving.gif")), std::nullopt) << "not read yet";
  ASSERT_TRUE(waitUntil([&] { return signals == 1; }));
  const auto moving = animations.animation(gifFixture("moving.gif"));
  ASSERT_TRUE(moving);
  EXPECT_EQ(moving->delaysMs.size(), 3u);
  EXPECT_EQ(signals, 1) << "read once";

  EXPECT_EQ(animations.animation(gifFixture("still.gif")), std::nullopt);
  EXPECT_EQ(animations.animation(gifFixture("missing.gif")), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return signals == 3; }));
  ASSERT_TRUE(animations.animation(gifFixture("still.gif")));
  EXPECT_EQ(animations.animation(gifFixture("still.gif"))->delaysMs.size(), 1u);
  EXPECT_EQ(animations.animation(gifFixture("missing.gif")), std::nullopt) << "no GIF there";
  EXPECT_EQ(signals, 3) << "an unreadable file is not read again";
}

}  // namespace
}  // namespace tolvara
