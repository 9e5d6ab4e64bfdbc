#include <gtest/gtest.h>

#include "adapters/x/x_descriptor.h"
#include "adapters/x/x_fixture.h"
#include "handoff/handoff_plan.h"

namespace tolvara {
namespace {

class XChecksTest : public XFixture {
 protected:
  std::vector<std::string> codes(const PostVariant& v, const ConnectedAccount& account) {
    std::vector<std::string> out;
    for (const auto& issue : adapter().validate(v, account)) out.push_back(issue.code);
    return out;
  }
  const ValidationIssue* find(const std::vector<ValidationIssue>& issues, const std::string& code) {
    for (const auto& issue : issues) {
      if (issue.code == code) return &issue;
    }
    return nullptr;
  }
};

TEST_F(XChecksTest, LongPostsNeedAPaidPlan) {
  const PostVariant longOne = post(std::string(300, 'a'));
  ConnectedAccount paid = keysAccount();
  paid.config["subscriptionTier"] = "premium";
  const auto paidIssues = adapter().validate(longOne, paid);
  const auto* note = find(paidIssues, "x.long_post");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->message,
            "One long post: this account has X Premium, which takes up to 25,000 characters. "
            "Timelines show the first 280 before \"Show more\".");
  EXPECT_EQ(find(paidIssues, "text.too_long"), nullptr);
  const auto freeIssues = adapter().validate(longOne, keysAccount());
  EXPECT_EQ(find(freeIssues, "x.long_post"), nullptr);
  EXPECT_FALSE(errors(freeIssues).empty());
}

TEST_F(XChecksTest, MediaRules) {
  PostVariant v = post("media");
  MediaAttachment jpeg = photo("big");
  jpeg.sizeBytes = 10 * 1024 * 1024;
  MediaAttachment gif = file("g", "image/gif", 100);
  gif.sizeBytes = 10 * 1024 * 1024;
  v.media = {jpeg, gif};
  const auto issues = adapter().validate(v, keysAccount());
  const auto* tooLarge = find(issues, "media.image_too_large");
  ASSERT_NE(tooLarge, nullptr);
  EXPECT_EQ(tooLarge->message, "big.jpg is over the 5 MB X allows for photos");
  std::size_t tooLargeCount = 0;
  for (const auto& issue : issues) tooLargeCount += issue.code == "media.image_too_large";
  EXPECT_EQ(tooLargeCount, 1u);  // not the GIF
  EXPECT_NE(find(issues, "x.gif_alone"), nullptr);

  PostVariant tall = post("video");
  MediaAttachment video = file("v", "video/mp4", 100);
  video.width = 100;
  video.height = 400;
  video.altText = std::string(1001, 'a');
  tall.media = {video};
  const auto videoIssues = adapter().validate(tall, keysAccount());
  EXPECT_NE(find(videoIssues, "x.video_aspect"), nullptr);
  EXPECT_NE(find(videoIssues, "x.alt_too_long"), nullptr);
}

TEST_F(XChecksTest, LinkCostAndMissingClientId) {
  PostVariant v = thread({"see example.com", "no link", "and https://x.org/a"});
  const auto issues = adapter().validate(v, keysAccount());
  const auto* cost = find(issues, "x.link_cost");
  ASSERT_NE(cost, nullptr);
  EXPECT_EQ(cost->message, "X charges $0.20 instead of $0.015 for 2 posts containing a link");
  EXPECT_EQ(find(issues, "account.not_configured"), nullptr);

  ConnectedAccount noClient = bearerAccount();
  noClient.config.erase("clientId");
  const auto single = adapter().validate(post("see a.io"), noClient);
  EXPECT_NE(find(single, "account.not_configured"), nullptr);
  ASSERT_NE(find(single, "x.link_cost"), nullptr);
  EXPECT_EQ(find(single, "x.link_cost")->message,
            "X charges $0.20 instead of $0.015 for a post containing a link");
}

TEST_F(XChecksTest, LargeMediaNotes) {
  PostVariant v = post("six");
  for (int i = 0; i < 6; ++i) v.media.push_back(photo("p" + std::to_string(i)));
  const auto freshIssues = adapter().validate(v, keysAccount());
  const auto* fresh = find(freshIssues, "x.media_one_post");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->message,
            "X now takes up to 20 photos and videos in one post: these 6 go in one post. If X "
            "refuses them for this account, TOLVARA sends them as a thread right away.");

  ConnectedAccount refused = keysAccount();
  refused.config.update(
      XLargeMediaRecord{.accepted = false, .at = clock.clock()() - std::chrono::hours(24 * 5)}
          .toConfig());
  const auto refusedIssues = adapter().validate(v, refused);
  const auto* thread = find(refusedIssues, "x.media_thread");
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(thread->message.find("TOLVARA tries one post again in 2 days."), std::string::npos);
}

TEST(XHandoff, ComposerAddressAndSteps) {
  PostVariant v;
  v.text = "Read https://example.com/a";
  v.link = "https://example.com/a";
  const HandoffPlan plain = *XAdapter().buildHandoff(v, ConnectedAccount{});
  EXPECT_EQ(plain.intentUri, "https://x.com/intent/tweet?text=Read+https%3A%2F%2Fexample.com%2Fa");
  EXPECT_EQ(plain.clipboardText, v.text);
  EXPECT_EQ(plain.method, HandoffMethod::webIntent);

  v.text = "Read example.com/a";  // the link only in another form
  const HandoffPlan other = *XAdapter().buildHandoff(v, ConnectedAccount{});
  EXPECT_NE(other.intentUri->find("&url=https%3A%2F%2Fexample.com%2Fa"), std::string::npos);
  EXPECT_EQ(other.clipboardText, "Read example.com/a\n\nhttps://example.com/a");

  PostVariant t;
  t.text = "one";
  t.threadParts = {"one", "two", "three"};
  MediaAttachment m;
  m.id = "m";
  m.mimeType = "image/png";
  t.media = {m};
  const HandoffPlan threadPlan = *XAdapter().buildHandoff(t, ConnectedAccount{});
  EXPECT_EQ(threadPlan.steps,
            "1. TOLVARA opens the X composer with your text filled in (it is also on your "
            "clipboard).\n2. Check that your photos or video are attached; on a computer, attach "
            "them yourself.\n3. Read it over and press **Post**.\n4. For the rest of the thread, "
            "reply to your post and paste the next part.");
  EXPECT_EQ(threadPlan.desktopSteps,
            "1. TOLVARA opens the X composer with your text filled in, and the TOLVARA browser "
            "extension adds your photos or video and the other 2 parts of the thread.\n2. Read "
            "it over and press **Post all**.");
  EXPECT_EQ(threadPlan.text, "one\n\ntwo\n\nthree");
  EXPECT_EQ(threadPlan.method, HandoffMethod::shareSheet);
  EXPECT_EQ(threadPlan.appPackage, "com.twitter.android");
}

}  // namespace
}  // namespace tolvara
