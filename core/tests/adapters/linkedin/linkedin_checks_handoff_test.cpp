#include <gtest/gtest.h>

#include "handoff/handoff_plan.h"
#include "linkedin_fixture.h"

namespace tolvara {
namespace {

using LinkedInChecksTest = LinkedInFixture;

std::vector<std::string> codesOf(const std::vector<ValidationIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) out.push_back(issue.code);
  return out;
}

bool hasCode(const std::vector<ValidationIssue>& issues, const std::string& code) {
  const auto codes = codesOf(issues);
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

MediaAttachment sized(const std::string& id, const std::string& mime, std::int64_t bytes,
                      std::optional<std::int64_t> w = {}, std::optional<std::int64_t> h = {},
                      std::optional<std::int64_t> ms = {}) {
  MediaAttachment m;
  m.id = id;
  m.path = "/media/" + id;
  m.mimeType = mime;
  m.sizeBytes = bytes;
  m.width = w;
  m.height = h;
  m.durationMs = ms;
  return m;
}

TEST_F(LinkedInChecksTest, MediaLimits) {
  const struct {
    const char* name;
    MediaAttachment media;
    const char* code;  // nullptr: no LinkedIn issue
  } cases[] = {
      {"36,156,000 pixels", sized("a", "image/jpeg", 1000, 6000, 6026), "media.image_pixels"},
      {"36,150,000 pixels", sized("b", "image/jpeg", 1000, 6000, 6025), nullptr},
      {"74,999-byte video", sized("c", "video/mp4", 74'999, {}, {}, 5000), "media.video_too_small"},
      {"75,000-byte video", sized("d", "video/mp4", 75'000, {}, {}, 5000), nullptr},
      {"2.9 s video", sized("e", "video/mp4", 90'000, {}, {}, 2999), "media.video_too_short"},
      {"video of unknown length", sized("f", "video/mp4", 90'000), nullptr},
      {"alt text of 4,087",
       sized("g", "image/png", 1000).copyWith({.altText = std::string(4087, 'a')}),
       "media.alt_too_long"},
      {"alt text of 4,086",
       sized("h", "image/png", 1000).copyWith({.altText = std::string(4086, 'a')}), nullptr},
  };
  for (const auto& c : cases) {
    PostVariant v = post("x");
    v.media = {c.media};
    const auto issues = adapter().validate(v, memberAccount());
    for (const char* code : {"media.image_pixels", "media.video_too_small", "media.video_too_short",
                             "media.alt_too_long"}) {
      EXPECT_EQ(hasCode(issues, code), c.code != nullptr && std::string(code) == c.code)
          << c.name << " / " << code;
    }
  }
  PostVariant big = post("x");
  big.media = {sized("a", "image/jpeg", 1000, 6000, 6026)};
  big.media[0].fileName = "wide.jpg";
  for (const auto& issue : adapter().validate(big, memberAccount())) {
    if (issue.code == "media.image_pixels") {
      EXPECT_EQ(issue.message,
                "wide.jpg has 36156000 pixels; LinkedIn allows fewer than 36,152,320");
    }
  }
}

TEST_F(LinkedInChecksTest, TextLengthAndEscapingBudget) {
  const std::string fifteen = "()()()()()()()(";
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> link;
    bool media;
    const char* expected;  // nullptr: neither issue
  } cases[] = {
      {"2,990 characters with fifteen parentheses",
       std::string(2975, 'a') + fifteen,
       {},
       false,
       "text.escape_budget"},
      {"3,000 plain characters", std::string(3000, 'a'), {}, false, nullptr},
      {"2,990 characters plus a link with a photo", std::string(2990, 'a'),
       "https://example.org/page", true, "text.too_long"},
      {"2,990 characters and a link card", std::string(2990, 'a'), "https://example.org/page",
       false, nullptr},
  };
  for (const auto& c : cases) {
    PostVariant v = post(c.text);
    v.link = c.link;
    if (c.media) v.media = {sized("p", "image/jpeg", 1000)};
    const auto issues = adapter().validate(v, memberAccount());
    EXPECT_EQ(hasCode(issues, "text.escape_budget"),
              c.expected && std::string(c.expected) == "text.escape_budget")
        << c.name;
    EXPECT_EQ(hasCode(issues, "text.too_long"),
              c.expected && std::string(c.expected) == "text.too_long")
        << c.name;
  }
  PostVariant withLink = post(std::string(2990, 'a'));
  withLink.link = "https://example.org/page";
  withLink.media = {sized("p", "image/jpeg", 1000)};
  for (const auto& issue : adapter().validate(withLink, memberAccount())) {
    if (issue.code == "text.too_long") {
      EXPECT_EQ(issue.message, "Text plus link is 3016/3000 characters for LinkedIn");
    }
  }
}

TEST_F(LinkedInChecksTest, AccountThreadVisibilityAndTitle) {
  ConnectedAccount half = memberAccount();
  half.config = Json{{"clientId", "x"}};
  PostVariant thread = post("one");
  thread.threadParts = {"one", "two"};
  EXPECT_TRUE(hasCode(adapter().validate(thread, memberAccount()), "thread.unsupported"));
  EXPECT_TRUE(hasCode(adapter().validate(post("x"), half), "account.not_connected"));

  PostVariant v = post("x");
  v.visibility = Visibility::unlisted;
  EXPECT_TRUE(hasCode(adapter().validate(v, memberAccount()), "visibility.unlisted"));
  v.visibility = Visibility::private_;
  EXPECT_TRUE(hasCode(adapter().validate(v, memberAccount()), "visibility.private"));

  PostVariant titled = post("x");
  titled.title = "Title";
  titled.media = {sized("p1", "image/jpeg", 1000), sized("p2", "image/jpeg", 1000)};
  EXPECT_TRUE(hasCode(adapter().validate(titled, memberAccount()), "title.unused"));
  titled.media = {sized("v", "video/mp4", 90'000)};
  EXPECT_FALSE(hasCode(adapter().validate(titled, memberAccount()), "title.unused"));
  titled.media.clear();
  titled.link = "https://example.org";
  EXPECT_FALSE(hasCode(adapter().validate(titled, memberAccount()), "title.unused"));

  // A hand-off account: only the descriptor's own length rule.
  PostVariant longText = post(std::string(2975, 'a') + "()()()()()()()(");
  const auto handoff = adapter().validate(longText, handoffAccount());
  EXPECT_FALSE(hasCode(handoff, "text.escape_budget"));
  EXPECT_FALSE(hasCode(handoff, "account.not_connected"));
  EXPECT_TRUE(
      hasCode(adapter().validate(post(std::string(3001, 'a')), handoffAccount()), "text.too_long"));
}

TEST_F(LinkedInChecksTest, HandoffPlans) {
  const std::string web = server.base();
  {
    SCOPED_TRACE("a link alone: the share-offsite page");
    PostVariant v = post("Worth a read");
    v.link = "https://example.org/a b";
    const HandoffPlan plan = *adapter().buildHandoff(v, handoffAccount());
    EXPECT_EQ(plan.intentUri,
              web + "/sharing/share-offsite/?url=https%3A%2F%2Fexample.org%2Fa%20b");
    EXPECT_EQ(plan.text, "Worth a read");
    EXPECT_EQ(plan.clipboardText, "Worth a read\n\nhttps://example.org/a b");
    EXPECT_EQ(plan.method, HandoffMethod::webIntent);
    EXPECT_FALSE(plan.note);
  }
  {
    SCOPED_TRACE("a link and a photo: the share sheet with the link in the text");
    PostVariant v = post("Look");
    v.link = "https://example.org";
    v.media = {sized("p", "image/jpeg", 1000)};
    const HandoffPlan plan = *adapter().buildHandoff(v, handoffAccount());
    EXPECT_EQ(plan.intentUri,
              web + "/feed/?shareActive=true&text=Look%0A%0Ahttps%3A%2F%2Fexample.org");
    EXPECT_EQ(plan.clipboardText, "Look\n\nhttps://example.org");
    EXPECT_EQ(plan.method, HandoffMethod::shareSheet);
    EXPECT_TRUE(plan.note);
    EXPECT_NE(plan.steps.find("Open 127.0.0.1 and click **Start a post**"), std::string::npos);
  }
  {
    SCOPED_TRACE("text only: the feed composer");
    const HandoffPlan plan = *adapter().buildHandoff(post("Hello (all)  "), handoffAccount());
    EXPECT_EQ(plan.intentUri, web + "/feed/?shareActive=true&text=Hello%20(all)");
    EXPECT_EQ(plan.clipboardText, "Hello (all)");
    EXPECT_EQ(plan.webAddress, web + "/feed/");
    EXPECT_EQ(plan.appPackage, "com.linkedin.android");
    EXPECT_EQ(plan.appScheme, "linkedin://");
    EXPECT_FALSE(plan.note);
  }
}

TEST_F(LinkedInChecksTest, DescriptorAndForms) {
  const PlatformDescriptor d = adapter().descriptor();
  EXPECT_EQ(d.id, "linkedin");
  EXPECT_EQ(d.text.maxLength, 3000);
  EXPECT_EQ(d.text.counting, CountingRule::utf16);
  EXPECT_EQ(d.media.maxImages, 20);
  EXPECT_EQ(d.media.maxVideos, 1);
  EXPECT_EQ(d.quotas.at(0).limit, 150);
  EXPECT_EQ(adapter().photoFit(memberAccount()).maxPixels, 36'152'320);
  const auto specs = adapter().connectSpecs();
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_TRUE(specs[0].loopbackRedirect);
  EXPECT_FALSE(specs[0].customSchemeRedirect);
  EXPECT_TRUE(specs[0].fields[1].secret);
  EXPECT_NE(specs[0].intro.find("<" + server.base() + "/developers/apps>"), std::string::npos);
}

}  // namespace
}  // namespace tolvara
