#include <gtest/gtest.h>

#include "adapters/video_sites/video_handoff_sites.h"
#include "adapters/video_sites/video_site_handoff.h"
#include "adapters/video_sites/video_sites_fixture.h"
#include "handoff/handoff_plan.h"

namespace tolvara {
namespace {

class VideoSiteHandoffTest : public VideoSitesFixture {};

TEST_F(VideoSiteHandoffTest, TitlesComeFromTheTitleOrTheFirstLine) {
  const auto titled = [](std::optional<std::string> title, const std::string& text) {
    PostVariant v = post(text);
    v.title = std::move(title);
    return v;
  };
  std::string longTitle = std::string(97, 'a') + "  " + std::string(51, 'b');  // 150 units
  struct Case {
    PostVariant variant;
    std::size_t maximum;
    std::string title;
  } const cases[] = {
      {titled(longTitle, ""), 100, std::string(97, 'a') + "…"},
      {titled(std::string(100, 'x'), ""), 100, std::string(100, 'x')},
      {titled(std::string(101, 'x'), ""), 100, std::string(99, 'x') + "…"},
      {titled(std::nullopt, "  First line  \nSecond line"), 100, "First line"},
      {titled("   ", "Only line"), 100, "Only line"},
      {titled(std::nullopt, ""), 100, ""},
      // A cut never splits a character made of two UTF-16 units.
      {titled(std::string(98, 'x') + "😀😀", ""), 100, std::string(98, 'x') + "…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(videoTitle(c.variant, c.maximum), c.title)
        << c.variant.title.value_or("-") << " / " << c.variant.text;
  }
}

TEST_F(VideoSiteHandoffTest, PlansPerSite) {
  BitChuteAdapter bitchute;
  RumbleAdapter rumble;
  OdyseeAdapter odysee;
  const MediaAttachment clip = video("clip");
  const std::vector<std::string> five{"#kites", "beach", "wind", "sport", "summer"};
  struct Case {
    const char* name;
    const PlatformAdapter* adapter;
    PostVariant variant;
    std::string steps;
    std::vector<HandoffSnippet> snippets;
    std::string webAddress;
    std::optional<std::string> appPackage;
  } const cases[] = {
      {"bitchute with five tags",
       &bitchute,
       post("Kites over the bay\nMore words", {clip}, five),
       "1. BitChute's upload page opens (sign in if asked).\n"
       "2. Choose your video: click **Save media to Downloads** here, then pick it in "
       "BitChute's file picker (or drag it in).\n"
       "3. Copy the **Title** into the title field and paste the description (it is on the "
       "clipboard).\n"
       "4. Copy the **Tags** into the tags field.\n"
       "5. Click the **upload** icon (top right) first if the upload form is not open, and pick "
       "a thumbnail.\n"
       "6. Publish on BitChute.",
       {{"Title", "Kites over the bay"}, {"Tags", "#kites, beach, wind"}},
       "https://www.bitchute.com/",
       std::nullopt},
      {"rumble without media or tags",
       &rumble,
       post("Kites"),
       "1. Rumble's upload page opens (sign in if asked).\n"
       "2. Rumble needs a video: add one in TOLVARA first, or pick it on Rumble.\n"
       "3. Copy the **Title** into the title field and paste the description (it is on the "
       "clipboard).\n"
       "4. Choose a category, the licence and the visibility Rumble asks for.\n"
       "5. Publish on Rumble.",
       {{"Title", "Kites"}},
       "https://rumble.com/upload.php",
       "com.rumble.battles"},
      {"rumble keeps every tag",
       &rumble,
       post("Kites", {clip}, five),
       "1. Rumble's upload page opens (sign in if asked).\n"
       "2. Choose your video: click **Save media to Downloads** here, then pick it in Rumble's "
       "file picker (or drag it in).\n"
       "3. Copy the **Title** into the title field and paste the description (it is on the "
       "clipboard).\n"
       "4. Copy the **Tags** into the tags field.\n"
       "5. Choose a category, the licence and the visibility Rumble asks for.\n"
       "6. Publish on Rumble.",
       {{"Title", "Kites"}, {"Tags", "#kites, beach, wind, sport, summer"}},
       "https://rumble.com/upload.php",
       "com.rumble.battles"},
      {"odysee hand-off",
       &odysee,
       post("", {clip}, five),
       "1. Odysee's upload page opens (sign in if asked).\n"
       "2. Choose your video: click **Save media to Downloads** here, then pick it in Odysee's "
       "file picker (or drag it in).\n"
       "3. Copy the **Title** into the title field and paste the description (it is on the "
       "clipboard).\n"
       "4. Copy the **Tags** into the tags field.\n"
       "5. Pick the channel to publish in, then a thumbnail if Odysee asks for one.\n"
       "6. Publish on Odysee.",
       {{"Tags", "#kites, beach, wind, sport, summer"}},
       "https://odysee.com/$/upload",
       "com.odysee.app"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HandoffPlan plan = *c.adapter->buildHandoff(c.variant, handoffAccount("x"));
    EXPECT_EQ(plan.platformId, c.adapter->descriptor().id);
    EXPECT_EQ(plan.steps, c.steps);
    EXPECT_EQ(plan.snippets, c.snippets);
    EXPECT_EQ(plan.webAddress, c.webAddress);
    EXPECT_EQ(plan.appPackage, c.appPackage);
    EXPECT_EQ(plan.method, HandoffMethod::manual);
    EXPECT_EQ(plan.media, c.variant.media);
    EXPECT_EQ(plan.text,
              c.variant.text.empty() ? std::nullopt : std::optional<std::string>(c.variant.text));
    EXPECT_EQ(plan.clipboardText, std::nullopt);
    EXPECT_EQ(plan.appScheme, std::nullopt);
    EXPECT_EQ(plan.note, c.adapter->descriptor().displayName +
                             " has no upload API that TOLVARA can use, so you upload the video on "
                             "its website yourself; TOLVARA prepares the title, description and "
                             "tags.");
  }
}

TEST_F(VideoSiteHandoffTest, BitChuteNotesTagsBeyondThreeAndNeitherSitePublishes) {
  BitChuteAdapter bitchute;
  const auto issues = bitchute.validate(post("Kites", {video("a")}, {"a", "b", "c", "d", "e"}),
                                        handoffAccount("bitchute"));
  ASSERT_FALSE(issues.empty());
  EXPECT_EQ(issues.back().code, "bitchute.tags");
  EXPECT_EQ(issues.back().severity, IssueSeverity::info);
  EXPECT_EQ(issues.back().field, "tags");
  for (const auto& issue : bitchute.validate(post("Kites", {video("a")}, {"a", "b", "c"}),
                                             handoffAccount("bitchute"))) {
    EXPECT_NE(issue.code, "bitchute.tags");
  }

  RumbleAdapter rumble;
  auto context = makeContext();
  for (PlatformAdapter* adapter : std::vector<PlatformAdapter*>{&bitchute, &rumble}) {
    const PublishResult result = adapter->publish(
        post("Kites", {video("a")}), handoffAccount(adapter->descriptor().id), {}, *context);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, PublishErrorKind::unsupported);
    const ConnectResult account = adapter->connect(PlatformTier::handoff, {}, *context);
    EXPECT_EQ(account.account.displayName, adapter->descriptor().displayName + " (hand-off)");
  }
  EXPECT_EQ(readsIntoMemory, 0);
}

}  // namespace
}  // namespace tolvara
