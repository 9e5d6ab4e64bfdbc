#include <gtest/gtest.h>

#include "adapters/handoff_only/handoff_only_fixture.h"
#include "adapters/handoff_only/handoff_only_networks.h"

namespace tolvara {
namespace {

class HandoffOnlyChecksTest : public HandoffOnlyFixture {
 protected:
  // The network's own issues, after the rules check.
  static std::vector<std::string> own(const std::vector<ValidationIssue>& issues,
                                      const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& issue : issues) {
      if (issue.code.rfind(prefix, 0) == 0) out.push_back(issue.code);
    }
    return out;
  }
};

TEST_F(HandoffOnlyChecksTest, PhoneNumbersNeedNineDigitsOutsideAddresses) {
  struct Case {
    std::string text;
    bool flagged;
  } const cases[] = {
      {"Call 555 123 4567", true},
      {"Call +44 (20) 7946 0958 today", true},
      {"Open from 2024-05-01", false},
      {"See https://example.org/555/123/4567 for hours", false},
      {"Order 12 34 56", false},
      {"", false},
      // Digits of any script count, as the search finds them.
      {"Call \u0665\u0665\u0665 \u0661\u0662\u0663 \u0664\u0665\u0666\u0667", true},
      // Nine digits that make no number.
      {"1 2 3 4 5 6 7 8 9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GoogleBusinessAdapter::hasPhoneNumber(c.text), c.flagged) << c.text;
  }
  GoogleBusinessAdapter google;
  const auto issues = google.validate(post("Call 555 123 4567"), account("google_business"));
  ASSERT_EQ(own(issues, "google_business."),
            std::vector<std::string>{"google_business.phone_in_text"});
  EXPECT_EQ(issues.back().severity, IssueSeverity::warning);
  EXPECT_EQ(issues.back().message,
            "Google may remove posts with unverified contact details; add a \"Call now\" button "
            "instead of a phone number");
  EXPECT_EQ(issues.back().field, "text");
}

TEST_F(HandoffOnlyChecksTest, NetworkChecksFollowTheirThresholds) {
  const auto many = [](int n) {
    std::vector<MediaAttachment> media;
    for (int i = 0; i < n; ++i) media.push_back(image("i" + std::to_string(i)));
    return media;
  };
  LocalsAdapter locals;
  ParlerAdapter parler;
  SnapchatAdapter snapchat;
  SubstackAdapter substack;
  WhatsAppAdapter whatsapp;
  struct Case {
    const char* name;
    const PlatformAdapter* adapter;
    std::string platform;
    PostVariant variant;
    std::vector<std::string> codes;
  } const cases[] = {
      {"locals short text", &locals, "locals", post("Too short"), {"locals.text_too_short"}},
      {"locals ten units", &locals, "locals", post("Just right"), {}},
      {"locals empty text", &locals, "locals", post("", many(1)), {}},
      {"locals six photos",
       &locals,
       "locals",
       post("Enough text here", many(6)),
       {"locals.photo_limit_varies"}},
      {"locals five photos", &locals, "locals", post("Enough text here", many(5)), {}},
      {"locals long video",
       &locals,
       "locals",
       post("Enough text here", {video("v", 300'001)}),
       {"locals.member_media_limit"}},
      {"locals big video",
       &locals,
       "locals",
       post("Enough text here", {video("v", 1000, 209'715'200)}),
       {"locals.member_media_limit"}},
      {"locals five minutes",
       &locals,
       "locals",
       post("Enough text here", {video("v", 300'000, 209'715'199)}),
       {}},
      {"parler five", &parler, "parler", post("Hi", many(5)), {"parler.too_many_attachments"}},
      {"parler four", &parler, "parler", post("Hi", many(4)), {}},
      {"snapchat vertical", &snapchat, "snapchat", post("Hi", {image("a", 1080, 1920)}), {}},
      {"snapchat square",
       &snapchat,
       "snapchat",
       post("Hi", {image("a", 100, 100)}),
       {"snapchat.aspect_ratio"}},
      {"snapchat three by four", &snapchat, "snapchat", post("Hi", {image("a", 3, 4)}), {}},
      {"snapchat no height", &snapchat, "snapchat", post("Hi", {image("a", 100, 0)}), {}},
      {"substack gif",
       &substack,
       "substack",
       post("Hi", {image("a", 10, 10, "image/gif")}),
       {"substack.gif_web_only"}},
      {"whatsapp long video and two",
       &whatsapp,
       "whatsapp",
       post("Hi", {video("v", 60'001), image("a")}),
       {"whatsapp.status_video_length", "whatsapp.status_multiple"}},
      {"whatsapp minute video", &whatsapp, "whatsapp", post("Hi", {video("v", 60'000)}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(own(c.adapter->validate(c.variant, account(c.platform)), c.platform + "."), c.codes);
  }
  const auto parlerIssues = parler.validate(post("Hi", many(5)), account("parler"));
  EXPECT_EQ(parlerIssues.back().message,
            "5 photos and videos; Parler takes at most 4 per post, together");
  EXPECT_EQ(parlerIssues.back().severity, IssueSeverity::error);
}

}  // namespace
}  // namespace tolvara
