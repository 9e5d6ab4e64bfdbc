#include <gtest/gtest.h>

#include "adapters/handoff_only/handoff_only_fixture.h"
#include "adapters/handoff_only/handoff_only_networks.h"
#include "handoff/handoff_plan.h"
#include "model/article_document.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

class HandoffOnlyPlansTest : public HandoffOnlyFixture {};

TEST_F(HandoffOnlyPlansTest, GoogleBusinessStepsFollowMediaAndLink) {
  GoogleBusinessAdapter google;
  struct Case {
    PostVariant variant;
    std::string steps;
    std::string note;
  };
  PostVariant withLink = post("  Open late today  ", {image("a")});
  withLink.link = " https://example.org/hours ";
  const Case cases[] = {
      {withLink,
       "1. Open your profile on **business.google.com**, choose **Posts** > **Add post** and "
       "pick **Update**.\n"
       "2. Paste your text (it is on the clipboard) and add your photo or video.\n"
       "3. Under **Button**, pick **Learn more** and enter https://example.org/hours\n"
       "4. Select **Post**.",
       "Google has no link that opens a prefilled update, so your text is on the clipboard and "
       "you add the photo or video yourself."},
      {post(""),
       "1. Open your profile on **business.google.com**, choose **Posts** > **Add post** and "
       "pick **Update**.\n"
       "2. Paste your text: it is on the clipboard.\n"
       "3. Select **Post**.",
       "Google has no link that opens a prefilled update, so your text is on the clipboard."},
  };
  for (const auto& c : cases) {
    const HandoffPlan plan = *google.buildHandoff(c.variant, account("google_business"));
    EXPECT_EQ(plan.steps, c.steps);
    EXPECT_EQ(plan.note, c.note);
    // The text is handed over even when empty; nothing goes to the clipboard field.
    EXPECT_EQ(plan.text, trimSpace(c.variant.text));
    EXPECT_EQ(plan.clipboardText, std::nullopt);
    EXPECT_EQ(plan.media, c.variant.media);
    EXPECT_EQ(plan.appPackage, "com.google.android.apps.maps");
    EXPECT_EQ(plan.appScheme, "comgooglemaps://");
    EXPECT_EQ(plan.method, HandoffMethod::manual);
  }
}

TEST_F(HandoffOnlyPlansTest, LocalsOpensTheCommunityOrTheNewsFeed) {
  LocalsAdapter locals;
  PostVariant titled = post("Part one\n", {image("a"), video("b", 1000)});
  titled.threadParts = {"Part one", "Part two"};
  titled.title = " Meetup ";
  const HandoffPlan full =
      *locals.buildHandoff(titled, account("locals", Json{{"community", "kiteclub"}}));
  EXPECT_EQ(full.steps,
            "1. Your community's feed opens on locals.com (sign in if asked).\n"
            "2. Click **Regular Post** and press Ctrl+V (⌘V on a Mac) in the post: your text is "
            "on the clipboard. In the app: My Communities, then **+**.\n"
            "3. Copy the **Title** from here into **Title:**.\n"
            "4. Add your photos, video or sound with the buttons under the post: click **Save "
            "media to Downloads** here, then pick them on Locals. Keep the page open until the "
            "upload ends.\n"
            "5. Click **Publish**.");
  EXPECT_EQ(full.text, "Part one\n\nPart two");
  EXPECT_EQ(full.clipboardText, "Part one\n\nPart two");
  EXPECT_EQ(full.snippets, (std::vector<HandoffSnippet>{{"Title", "Meetup"}}));
  EXPECT_EQ(full.webAddress, "https://locals.com/kiteclub/feed");
  EXPECT_EQ(full.appPackage, "com.locals.localsapp");
  EXPECT_EQ(full.appScheme, std::nullopt);
  EXPECT_EQ(full.note,
            "Locals has no posting API and no link that fills in a post, so your text is on the "
            "clipboard and you add the media yourself. With the TOLVARA browser extension, the "
            "post is filled in for you.");

  const HandoffPlan empty = *locals.buildHandoff(post(" "), account("locals"));
  EXPECT_EQ(empty.steps,
            "1. Your Locals news feed opens (sign in if asked). It has no composer: open your "
            "community's feed (locals.com/your community/feed).\n"
            "2. Click **Regular Post**. In the app: My Communities, then **+**.\n"
            "3. Click **Publish**.");
  EXPECT_EQ(empty.text, std::nullopt);
  EXPECT_EQ(empty.clipboardText, std::nullopt);
  EXPECT_TRUE(empty.snippets.empty());
  EXPECT_EQ(empty.webAddress, "https://locals.com/_/feed");
}

TEST_F(HandoffOnlyPlansTest, ParlerAndSubstackNotesPlans) {
  ParlerAdapter parler;
  const HandoffPlan p = *parler.buildHandoff(post("Hi there", {image("a")}), account("parler"));
  EXPECT_EQ(p.platformId, "parler");
  EXPECT_EQ(p.steps,
            "1. Parler's composer opens at app.parler.com (sign in if asked).\n"
            "2. Click **What's on your mind?** and press Ctrl+V (⌘V on a Mac): your text is on "
            "the clipboard.\n"
            "3. Add your photos or video: click **Save media to Downloads** here, then **Attach "
            "media** in Parler and pick them (or drag them in).\n"
            "4. Click **Post**.");
  EXPECT_EQ(p.webAddress, "https://app.parler.com/compose");
  EXPECT_EQ(p.clipboardText, "Hi there");
  const HandoffPlan bare = *parler.buildHandoff(post(""), account("parler"));
  EXPECT_EQ(bare.steps,
            "1. Parler's composer opens at app.parler.com (sign in if asked).\n"
            "2. Click **Post**.");
  EXPECT_EQ(bare.note,
            "Parler has no posting API and documents no link that fills in its composer, so your "
            "text is on the clipboard. With the TOLVARA browser extension paired, it fills in the "
            "composer for you.");

  SubstackAdapter substack;
  const HandoffPlan note = *substack.buildHandoff(post("Note", {image("a")}), account("substack"));
  EXPECT_EQ(note.steps,
            "1. On Substack Notes, click **What's on your mind?** at the top (or **Create** > "
            "**Note**; in the app: the Notes tab, then **+**).\n"
            "2. Press Ctrl+V (⌘V on a Mac): your text is on the clipboard.\n"
            "3. Add your images: copy each with its button in TOLVARA and paste it into the note "
            "if the composer takes pasted images, or use the photo icon (after **Save media to "
            "Downloads**).\n"
            "4. Click **Post**.");
  EXPECT_EQ(note.webAddress, "https://substack.com/notes");
  EXPECT_EQ(note.html, std::nullopt);
  EXPECT_EQ(note.note,
            "Substack has no link that opens the note composer or fills it in, so your text is on "
            "the clipboard and you add the media yourself.");
  const HandoffPlan textOnly = *substack.buildHandoff(post("Note"), account("substack"));
  EXPECT_EQ(textOnly.steps.substr(textOnly.steps.rfind('\n') + 1), "3. Click **Post**.");
}

TEST_F(HandoffOnlyPlansTest, ASubstackArticleGoesOnTheClipboardWithItsMarkers) {
  SubstackAdapter substack;
  PostVariant v = post("A note that is ignored", {image("photo")});
  v.title = " The long road ";
  ArticleDocument article;
  article.subtitle = "  Notes from the trail ";
  article.blocks = {ArticleParagraph{.id = "p", .spans = {ArticleSpan{.text = "First day."}}},
                    ArticleImage{.id = "i", .media = {.mediaId = "photo"}}};
  v.article = article;
  const HandoffPlan plan = *substack.buildHandoff(v, account("substack"));
  EXPECT_EQ(plan.steps,
            "1. On Substack, open your publication's dashboard and press **Create new** > "
            "**Text post**.\n"
            "2. Copy the title into the title field, and the subtitle under it.\n"
            "3. Click the body and press Ctrl+V (⌘V on a Mac): the article is on the clipboard "
            "with its formatting.\n"
            "4. Replace each [Photo: ...] marker with that file (the image button, after **Save "
            "media to Downloads**).\n"
            "5. Press **Continue** and publish.");
  EXPECT_EQ(plan.snippets, (std::vector<HandoffSnippet>{{"Title", "The long road"},
                                                        {"Subtitle", "Notes from the trail"}}));
  ASSERT_TRUE(plan.html);
  EXPECT_NE(plan.html->find("First day."), std::string::npos);
  ASSERT_TRUE(plan.clipboardText);
  EXPECT_NE(plan.clipboardText->find("[Photo: "), std::string::npos);
  EXPECT_EQ(plan.clipboardText->find("A note that is ignored"), std::string::npos);
  EXPECT_EQ(plan.webAddress, "https://substack.com/home");
  EXPECT_EQ(plan.note,
            "Substack has no API for posts, so the article is on the clipboard and you add its "
            "photos where the [Photo: ...] markers are.");
}

TEST_F(HandoffOnlyPlansTest, SnapchatSharesMediaAndWhatsAppPrefillsText) {
  SnapchatAdapter snapchat;
  const HandoffPlan snap =
      *snapchat.buildHandoff(post("Caption", {image("a")}), account("snapchat"));
  EXPECT_EQ(snap.method, HandoffMethod::shareSheet);
  EXPECT_EQ(snap.text, "Caption");
  EXPECT_EQ(snap.clipboardText, std::nullopt);
  EXPECT_EQ(snap.webAddress, "https://www.snapchat.com/web/");
  EXPECT_EQ(snap.steps.rfind("1. Use **Save media to Downloads** and open your photo", 0), 0u);
  const HandoffPlan noSnap = *snapchat.buildHandoff(post(""), account("snapchat"));
  EXPECT_EQ(noSnap.method, HandoffMethod::manual);
  EXPECT_EQ(noSnap.text, std::nullopt);
  EXPECT_EQ(noSnap.steps.rfind("1. Snapchat posts need a photo or video", 0), 0u);

  WhatsAppAdapter whatsapp;
  struct Case {
    PostVariant variant;
    HandoffMethod method;
    std::optional<std::string> intent;
    std::string desktopUri;
    std::string adds;
  } const cases[] = {
      {post("Tea & cake? 100%"), HandoffMethod::webIntent,
       "https://wa.me/?text=Tea%20%26%20cake%3F%20100%25",
       "https://wa.me/?text=Tea%20%26%20cake%3F%20100%25", "your text"},
      {post(""), HandoffMethod::webIntent, std::nullopt, "https://web.whatsapp.com/", "your text"},
      {post("Hi", {image("a")}), HandoffMethod::shareSheet, "https://wa.me/?text=Hi",
       "https://wa.me/?text=Hi", "your text and files"},
      {post(" ", {image("a")}), HandoffMethod::shareSheet, std::nullopt,
       "https://web.whatsapp.com/", "your files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant.text);
    const HandoffPlan plan = *whatsapp.buildHandoff(c.variant, account("whatsapp"));
    EXPECT_EQ(plan.method, c.method);
    EXPECT_EQ(plan.intentUri, c.intent);
    EXPECT_EQ(plan.desktopUri, c.desktopUri);
    EXPECT_EQ(plan.webAddress, "https://web.whatsapp.com/");
    EXPECT_NE(plan.desktopSteps->find("3. The TOLVARA browser extension adds " + c.adds +
                                      ". If it did so"),
              std::string::npos);
    EXPECT_EQ(plan.media, c.variant.media);
  }
}

}  // namespace
}  // namespace tolvara
