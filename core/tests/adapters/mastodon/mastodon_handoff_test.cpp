#include "adapters/mastodon/mastodon_handoff.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

ConnectedAccount handoffOn(const std::string& software) {
  ConnectedAccount account;
  account.id = "acct";
  account.platformId = "mastodon";
  account.tier = PlatformTier::handoff;
  account.config = {
      {"instance", "https://m.example"}, {"domain", "m.example"}, {"software", software}};
  return account;
}

TEST(MastodonHandoffTest, MastodonOpensTheSharePageWithTheText) {
  PostVariant variant;
  variant.text = "Hello & welcome";
  variant.visibility = Visibility::unlisted;
  variant.contentWarning = "food";
  const HandoffPlan plan = mastodonHandoff(variant, handoffOn("mastodon"), "mastodon");
  EXPECT_EQ(plan.method, HandoffMethod::webIntent);
  EXPECT_EQ(plan.intentUri, "https://m.example/share?text=Hello+%26+welcome&visibility=unlisted");
  EXPECT_EQ(plan.desktopUri, plan.intentUri);
  EXPECT_EQ(plan.steps,
            "1. TOLVARA opens the composer on m.example with your text filled in (sign in there if "
            "asked).\n2. Check the text.\n3. Add the content warning \"food\" with the CW "
            "button.\n4. Press **Publish**.");
  EXPECT_EQ(plan.desktopSteps,
            "1. TOLVARA opens the composer on m.example with your text filled in (sign in there if "
            "asked).\n2. Add the content warning \"food\" with the CW button.\n3. Press "
            "**Publish**.");
  EXPECT_EQ(plan.webAddress, "https://m.example");
  EXPECT_EQ(plan.appScheme, "mastodon://");
  EXPECT_FALSE(plan.note);
}

TEST(MastodonHandoffTest, OtherSoftwareCopiesTheText) {
  PostVariant variant;
  variant.text = "One";
  variant.threadParts = {"One", "Two"};
  const HandoffPlan plan = mastodonHandoff(variant, handoffOn("gotosocial"), "mastodon");
  EXPECT_EQ(plan.method, HandoffMethod::manual);
  EXPECT_FALSE(plan.intentUri);
  EXPECT_EQ(plan.text, "One\n\nTwo");
  EXPECT_EQ(plan.clipboardText, "One");
  EXPECT_EQ(plan.steps,
            "1. Open m.example; your text is on the clipboard.\n2. Paste the text if it is not "
            "filled in already.\n3. Press **Publish**.");
  EXPECT_FALSE(plan.desktopSteps);
}

TEST(MastodonHandoffTest, MediaGoThroughTheShareSheet) {
  MediaAttachment photo;
  photo.id = "p";
  photo.mimeType = "image/jpeg";
  PostVariant variant;
  variant.text = "Look";
  variant.threadParts = {"Look", "More"};
  variant.media = {photo};
  const HandoffPlan plan = mastodonHandoff(variant, handoffOn("mastodon"), "mastodon");
  EXPECT_EQ(plan.method, HandoffMethod::shareSheet);
  EXPECT_TRUE(
      plan.steps.starts_with("1. Pick the Mastodon app (or your usual client) in the "
                             "share sheet; your images are attached."));
  EXPECT_EQ(plan.note,
            "The web share page cannot attach files; attach them yourself in the composer.");
  EXPECT_EQ(plan.media.size(), 1u);
  EXPECT_EQ(plan.desktopSteps,
            "1. TOLVARA opens the composer on m.example with your text filled in (sign in there if "
            "asked).\n2. Click the TOLVARA extension's toolbar button and choose **Fill in this "
            "page**. It adds your files. Where the composer can hold a whole thread it adds the "
            "other parts too; otherwise they are in its panel.\n3. Press **Publish**.\n4. If the "
            "other parts are still in the panel, reply to your post and **Insert** the next part.");

  ConnectedAccount unknown = handoffOn("mastodon");
  unknown.config = Json::object();
  const HandoffPlan nowhere = mastodonHandoff(variant, unknown, "mastodon");
  EXPECT_EQ(nowhere.webAddress, "https://joinmastodon.org/apps");
}

}  // namespace
}  // namespace tolvara
