#include "handoff/handoff_plan.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

HandoffPlan fullPlan() {
  MediaAttachment photo;
  photo.id = "m1";
  photo.path = "media/m1.jpg";
  photo.mimeType = "image/jpeg";
  photo.sizeBytes = 2048;
  return HandoffPlan{
      .platformId = "whatsapp",
      .steps = "1. Tap **Send**.",
      .intentUri = "whatsapp://send?text=Hello",
      .text = "Hello",
      .html = "<p>Hello</p>",
      .clipboardText = "Hello",
      .media = {photo},
      .appPackage = "com.whatsapp",
      .appScheme = "whatsapp://",
      .webAddress = "https://web.whatsapp.com",
      .method = HandoffMethod::shareSheet,
      .note = "Only one photo goes through the share sheet.",
      .snippets = {{"Title", "Hello"}, {"Tags", "#a #b"}},
      .desktopUri = "https://web.whatsapp.com/send?text=Hello",
      .desktopSteps = "1. Click **Send**.",
  };
}

TEST(HandoffPlan, CopyWithReplacesOnlyTheSteps) {
  const auto plan = fullPlan();
  const auto copy = plan.copyWith({.steps = "Post it now.\n\n" + plan.steps});
  EXPECT_EQ(copy.steps, "Post it now.\n\n1. Tap **Send**.");
  auto expected = plan;
  expected.steps = copy.steps;
  EXPECT_EQ(copy, expected);  // every other field, media and snippets included, exactly kept
  EXPECT_EQ(plan.copyWith({}), plan);
}

TEST(HandoffPlan, HasMedia) {
  auto plan = fullPlan();
  EXPECT_TRUE(plan.hasMedia());
  plan.media.clear();
  EXPECT_FALSE(plan.hasMedia());
  EXPECT_FALSE(HandoffPlan{}.hasMedia());
}

}  // namespace
}  // namespace tolvara
