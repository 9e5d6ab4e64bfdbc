// What the composer hears about a Reddit post before it goes, its progress shape, and the
// hand-off to Reddit's Create post page.
#include <gtest/gtest.h>

#include "adapters/reddit/reddit_adapter.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"

namespace tolvara {
namespace {

ConnectedAccount redditAccount(PlatformTier tier, Json config = Json::object()) {
  ConnectedAccount account;
  account.id = "reddit-x";
  account.platformId = "reddit";
  account.tier = tier;
  account.displayName = "u/ada_posts";
  account.config = std::move(config);
  return account;
}

PostVariant redditPost(const std::string& title, const std::string& text) {
  PostVariant variant;
  variant.title = title;
  variant.text = text;
  return variant;
}

MediaAttachment file(const std::string& id, const std::string& mime) {
  MediaAttachment media;
  media.id = id;
  media.path = "/tmp/" + id;
  media.mimeType = mime;
  media.sizeBytes = 10;
  return media;
}

std::vector<std::string> redditCodes(const std::vector<ValidationIssue>& issues) {
  std::vector<std::string> codes;
  for (const auto& issue : issues) {
    if (issue.code.starts_with("reddit.") || issue.code == "account.not_configured") {
      codes.push_back(issue.code);
    }
  }
  return codes;
}

TEST(RedditChecks, EachRuleOnItsOwnPost) {
  const RedditAdapter adapter;
  const Json configured{{"clientId", "q-XvTmWd83kPzA"}, {"defaultSubreddit", "test"}};
  const auto api = redditAccount(PlatformTier::byokApi, configured);
  const auto handoff = redditAccount(PlatformTier::handoff);

  struct Case {
    std::string name;
    PostVariant variant;
    ConnectedAccount account;
    std::vector<std::string> codes;
  };
  PostVariant bad = redditPost("T", "x");
  bad.extra = Json{{"subreddit", "r/a"}};
  PostVariant flair = redditPost("T", "x");
  flair.extra = Json{{"flair_id", std::string(37, 'f')}, {"flairText", std::string(65, 't')}};
  PostVariant linkAndMedia = redditPost("T", "words");
  linkAndMedia.link = "https://example.org";
  linkAndMedia.media = {file("a", "image/png")};
  PostVariant longComment = redditPost("T", std::string(10'001, 'w'));
  longComment.link = "https://example.org";
  PostVariant dropped = redditPost("T", "words");
  dropped.media = {file("v", "video/mp4")};
  dropped.extra = Json{{"bodyAsComment", false}, {"videoPoster", "/tmp/p.png"}};
  PostVariant video = redditPost("T", "");
  video.media = {file("v", "video/mp4")};
  const std::vector<Case> cases{
      {"api without subreddit",
       redditPost("T", "x"),
       redditAccount(PlatformTier::byokApi, {{"clientId", "c"}}),
       {"reddit.subreddit_required"}},
      {"hand-off without subreddit", redditPost("T", "x"), handoff, {}},
      {"invalid for hand-off too", bad, handoff, {"reddit.subreddit_invalid"}},
      {"flair lengths", flair, api, {"reddit.flair_id", "reddit.flair_text"}},
      {"link and media", linkAndMedia, api, {"reddit.link_in_body", "reddit.body_as_comment"}},
      {"link and media by hand", linkAndMedia, handoff, {"reddit.link_in_body"}},
      {"comment too long", longComment, api, {"reddit.body_as_comment", "reddit.comment_too_long"}},
      {"body dropped", dropped, api, {"reddit.body_dropped"}},
      {"video without poster", video, api, {"reddit.video_poster"}},
      {"no client id",
       redditPost("T", "x"),
       redditAccount(PlatformTier::openApi, {{"defaultSubreddit", "test"}}),
       {"account.not_configured"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(redditCodes(adapter.validate(c.variant, c.account)), c.codes);
  }
  const auto issues = adapter.validate(bad, handoff);
  const auto invalid = std::find_if(issues.begin(), issues.end(), [](const auto& issue) {
    return issue.code == "reddit.subreddit_invalid";
  });
  ASSERT_NE(invalid, issues.end());
  EXPECT_EQ(invalid->message, "\"a\" is not a valid subreddit name");
}

TEST(RedditChecks, MediaPostsWaitWithoutANumber) {
  const RedditAdapter adapter;
  PostVariant image = redditPost("T", "");
  image.media = {file("a", "image/png")};
  EXPECT_EQ(adapter.progressShape(image).family, ProgressFamily::waitNoNumber);
  PostVariant gallery = image;
  gallery.media.push_back(file("b", "image/jpeg"));
  EXPECT_EQ(adapter.progressShape(gallery).family, ProgressFamily::direct);
  EXPECT_EQ(adapter.progressShape(redditPost("T", "x")).family, ProgressFamily::direct);
}

TEST(RedditHandoff, TheCreatePostPageFilledIn) {
  const RedditAdapter adapter;
  const auto account = redditAccount(PlatformTier::handoff, {{"defaultSubreddit", "test"}});

  PostVariant text = redditPost("Hello there", "Some words & more");
  auto plan = adapter.buildHandoff(text, account);
  ASSERT_TRUE(plan);
  EXPECT_EQ(
      plan->webAddress,
      "https://www.reddit.com/r/test/submit?title=Hello%20there&text=Some%20words%20%26%20more");
  EXPECT_EQ(plan->intentUri, plan->webAddress);
  EXPECT_EQ(plan->steps,
            "1. TOLVARA opens Reddit's Create post page for r/test with the title filled in; "
            "your text is on the clipboard.\n"
            "2. Paste the text if it is missing, add flair if the community asks for it, and "
            "press **Post**.");
  EXPECT_EQ(plan->method, HandoffMethod::webIntent);
  EXPECT_EQ(plan->appPackage, "com.reddit.frontpage");
  EXPECT_EQ(plan->appScheme, std::nullopt);
  EXPECT_EQ(plan->note, std::nullopt);

  PostVariant profile = redditPost("Me", "About me");
  profile.extra = Json{{"subreddit", "u/ada_posts"}};
  plan = adapter.buildHandoff(profile, account);
  EXPECT_TRUE(plan->webAddress->starts_with("https://www.reddit.com/submit?"));
  EXPECT_NE(plan->steps.find("2. Choose the community (your profile) to post in."),
            std::string::npos);

  PostVariant link = redditPost("Read", "");
  link.link = "https://example.org/a?b=1";
  plan = adapter.buildHandoff(link, account);
  EXPECT_EQ(
      plan->webAddress,
      "https://www.reddit.com/r/test/submit?title=Read&url=https%3A%2F%2Fexample.org%2Fa%3Fb%3D1");
  EXPECT_EQ(plan->text, "https://example.org/a?b=1");
  EXPECT_EQ(plan->clipboardText, "Read\n\nhttps://example.org/a?b=1");

  PostVariant linkAndMedia = redditPost("Pics", "Look");
  linkAndMedia.link = "https://example.org";
  linkAndMedia.media = {file("a", "image/png")};
  plan = adapter.buildHandoff(linkAndMedia, account);
  EXPECT_EQ(plan->text, "Look\n\nhttps://example.org");
  EXPECT_NE(plan->webAddress->find("&text=Look%0A%0Ahttps%3A%2F%2Fexample.org"), std::string::npos);
  EXPECT_EQ(plan->method, HandoffMethod::shareSheet);
  EXPECT_NE(plan->steps.find("Attach your images or video"), std::string::npos);
  EXPECT_EQ(plan->note,
            "Reddit's website cannot receive files from a link: attach them yourself on the page "
            "(the title and text are on the clipboard).");
  EXPECT_EQ(plan->media.size(), 1U);
}

TEST(RedditDescriptor, OnlyTheSubredditIsOfferedToHandOff) {
  const auto descriptor = RedditAdapter().descriptor();
  EXPECT_FALSE(descriptor.supportsTier(PlatformTier::openApi));
  std::vector<std::string> offered;
  for (const auto& option : descriptor.userOptionsFor(PlatformTier::handoff)) {
    offered.push_back(option.id);
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"subreddit"}));
  EXPECT_EQ(descriptor.userOptionsFor(PlatformTier::byokApi).size(), 9U);
}

}  // namespace
}  // namespace tolvara
