#include <gtest/gtest.h>

#include "adapters/art/pixelfed_fixture.h"
#include "handoff/handoff_plan.h"

namespace tolvara {
namespace {

class PixelfedPublishTest : public PixelfedFixture {
 protected:
  PublishResult publish(const PostVariant& variant,
                        const ConnectedAccount& account = ConnectedAccount()) {
    PixelfedAdapter pixelfed = adapter();
    auto context = makeContext();
    return pixelfed.publish(variant, account.id.empty() ? pixelfedAccount() : account, secrets,
                            *context);
  }

  static std::vector<std::string> codes(const std::vector<ValidationIssue>& issues) {
    std::vector<std::string> out;
    for (const auto& issue : issues) out.push_back(issue.code);
    return out;
  }

  static PostVariant titled(const std::string& title, const std::string& text) {
    PostVariant v = post(text);
    if (!title.empty()) v.title = title;
    return v;
  }
};

TEST_F(PixelfedPublishTest, TheTitleLeadsTheCaption) {
  struct Case {
    std::string title;
    std::string text;
    std::string caption;
  } const cases[] = {
      {"Sunset", "Sunset over the bay", "Sunset over the bay"},
      {" Sunset ", "", "Sunset"},
      {"Sunset", "A walk by the bay", "Sunset\n\nA walk by the bay"},
      {"", "Just the text", "Just the text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PixelfedAdapter::captionVariant(titled(c.title, c.text)).text, c.caption)
        << c.title << " / " << c.text;
  }
  PostVariant mature = post("Figure study");
  mature.artwork = ArtworkDetails{.maturity = ArtworkMaturity::mature};
  EXPECT_TRUE(PixelfedAdapter::captionVariant(mature).sensitive);
  EXPECT_FALSE(PixelfedAdapter::captionVariant(post("Landscape")).sensitive);
}

TEST_F(PixelfedPublishTest, PostsTheCaptionWithItsPictureAndMaturity) {
  PostVariant variant = titled("Sunset", "Over the bay");
  variant.media = {image("a", "A red sky")};
  variant.artwork = ArtworkDetails{.maturity = ArtworkMaturity::adult};
  const PublishResult result = publish(variant);
  ASSERT_TRUE(result.success) << result.toString();
  const auto statuses = server.statuses();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].field("status"), "Sunset\n\nOver the bay");
  EXPECT_EQ(statuses[0].field("sensitive"), "true");
  ASSERT_EQ(server.media().size(), 1u);
  EXPECT_EQ(server.media()[0].description, "A red sky");
  EXPECT_EQ(result.remoteId, statuses[0].id);
  for (const auto& line : logs) EXPECT_EQ(line.find("token-A"), std::string::npos) << line;
  for (const auto& line : progress) EXPECT_EQ(line.find("token-A"), std::string::npos) << line;
}

TEST_F(PixelfedPublishTest, PicturesAreSentFromTheirFiles) {
  PostVariant variant = post("Two views");
  variant.media = {image("a"), image("b")};
  auto context = countingContext();
  const PublishResult result = adapter().publish(variant, pixelfedAccount(), secrets, *context);
  ASSERT_TRUE(result.success) << result.toString();
  ASSERT_EQ(server.media().size(), 2u);
  EXPECT_EQ(server.media()[0].size, 2048u);
  EXPECT_EQ(readsIntoMemory, 0);
}

TEST_F(PixelfedPublishTest, APostWithoutAPictureNeverReachesTheServer) {
  // The art sites' wording replaces the general one, with the server's own media rules.
  const auto issues = adapter().validate(post("Words only"), pixelfedAccount());
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues.front().code, "art.media_required");
  EXPECT_EQ(issues.front().message, "Pixelfed needs at least one image.");
  const PublishResult result = publish(post("Words only"));
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::validation);
  EXPECT_EQ(result.error->message, "Pixelfed needs at least one image.");
  EXPECT_TRUE(server.requestsTo("POST", "/api/v1/statuses").empty());
  // A text card made from the text is no picture of the user's.
  PostVariant card = post("Words on a card");
  card.media = {image("card", "The words")};
  card.media[0].generated = true;
  EXPECT_EQ(codes(adapter().validate(card, pixelfedAccount())),
            std::vector<std::string>{"art.media_required"});
  EXPECT_FALSE(publish(card).success);
  EXPECT_TRUE(server.media().empty());
  // The Mastodon share page does not exist here, so its hand-off checks do not apply.
  ConnectedAccount handoff = pixelfedAccount();
  handoff.tier = PlatformTier::handoff;
  for (const auto& issue : adapter().validate(post("Hi"), handoff)) {
    EXPECT_NE(issue.code.rfind("handoff.", 0), 0u) << issue.code;
  }
}

TEST_F(PixelfedPublishTest, OnlyArtworkIsPosted) {
  PostVariant photo = post("A plain photo");
  photo.media = {image("a", "A harbour")};
  photo.artwork.reset();
  const auto issues = adapter().validate(photo, pixelfedAccount());
  ASSERT_EQ(codes(issues), std::vector<std::string>{"art.not_artwork"});
  EXPECT_EQ(issues[0].field, "account");
  const PublishResult result = publish(photo);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::validation);
  EXPECT_EQ(result.error->message,
            "Pixelfed only receives artwork. Turn on Artwork for this post, or leave Pixelfed "
            "out.");
  EXPECT_TRUE(server.media().empty());
  EXPECT_TRUE(server.requestsTo("POST", "/api/v1/statuses").empty());
}

TEST_F(PixelfedPublishTest, ALostAnswerIsNeverASecondPost) {
  server.configure([](auto& c) { c.loseStatusAnswers = 3; });
  PostVariant variant = post("Hello");
  variant.media = {image("a")};
  const PublishResult lost = publish(variant);
  ASSERT_FALSE(lost.success);
  EXPECT_EQ(server.statuses().size(), 1u);
  // Every try of the create carried the same key, so the server made it once.
  const auto creates = server.requestsTo("POST", "/api/v1/statuses");
  ASSERT_FALSE(creates.empty());
  for (const auto& create : creates) {
    EXPECT_EQ(create.header("idempotency-key"), creates[0].header("idempotency-key"));
  }
  const PublishResult again = publish(variant);
  ASSERT_TRUE(again.success) << again.toString();
  EXPECT_EQ(server.statuses().size(), 1u);
}

TEST_F(PixelfedPublishTest, HandOffPlansOpenTheServersComposer) {
  PixelfedAdapter pixelfed = adapter();
  ConnectedAccount account = pixelfedAccount();
  account.tier = PlatformTier::handoff;
  MediaAttachment clip = image("v");
  clip.mimeType = "video/mp4";

  PostVariant full = titled("Sunset", "Over the bay");
  full.media = {image("a"), clip};
  full.sensitive = true;
  full.contentWarning = " Flashing ";
  const HandoffPlan plan = *pixelfed.buildHandoff(full, account);
  EXPECT_EQ(plan.steps,
            "1. The **Create New Post** page on pixelfed.test opens (sign in if asked).\n"
            "2. Add your 2 files: click **Save media to Downloads** here, then pick them in the "
            "file picker.\n"
            "3. Paste the caption (it is on the clipboard).\n"
            "4. Turn on **Sensitive** (contains NSFW content).\n"
            "5. Add the content warning \"Flashing\".\n"
            "6. Press **Post**.");
  EXPECT_EQ(plan.clipboardText, "Sunset\n\nOver the bay");
  EXPECT_EQ(plan.method, HandoffMethod::shareSheet);
  EXPECT_EQ(plan.webAddress, server.base() + "/i/compose");
  EXPECT_EQ(plan.note,
            "Add the files on the Create New Post page; the caption is on the clipboard.");

  PostVariant one = post("");
  one.media = {image("a")};
  EXPECT_NE(pixelfed.buildHandoff(one, account)
                ->steps.find("2. Add your image: click **Save media to Downloads** here, then "
                             "pick it in the file picker.\n3. Press **Post**."),
            std::string::npos);

  ConnectedAccount nowhere = account;
  nowhere.config = Json::object();
  const HandoffPlan bare = *pixelfed.buildHandoff(post(""), nowhere);
  EXPECT_EQ(bare.steps,
            "1. The **Create New Post** page on your Pixelfed server opens (sign in if asked).\n"
            "2. Pixelfed needs an image: add one in TOLVARA first, or pick it there.\n"
            "3. Press **Post**.");
  EXPECT_EQ(bare.method, HandoffMethod::manual);
  EXPECT_EQ(bare.webAddress, "https://pixelfed.org");
  EXPECT_EQ(bare.text, std::nullopt);
  EXPECT_EQ(bare.note, std::nullopt);
}

}  // namespace
}  // namespace tolvara
