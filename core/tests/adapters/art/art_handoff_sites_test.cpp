// The art sites TOLVARA only hands off to: the plan each one builds (upload address, steps,
// snippets, share sheet or browser extension), the artwork checks and each site's own rules.
#include <gtest/gtest.h>

#include <memory>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/art/art_handoff_sites.h"
#include "model/post_variant.h"

namespace tolvara::art_sites {
namespace {

MediaAttachment picture(const std::string& id, std::int64_t width = 1200, std::int64_t height = 900,
                        const std::string& type = "image/jpeg", std::int64_t bytes = 1000) {
  MediaAttachment m;
  m.id = id;
  m.path = "/media/" + id;
  m.mimeType = type;
  m.sizeBytes = bytes;
  m.width = width;
  m.height = height;
  return m;
}

MediaAttachment clip(const std::string& id, std::int64_t bytes = 1000) {
  MediaAttachment m;
  m.id = id;
  m.path = "/media/" + id;
  m.mimeType = "video/mp4";
  m.sizeBytes = bytes;
  m.width = 1280;
  m.height = 720;
  m.durationMs = 5000;
  return m;
}

MediaAttachment textCard() {
  MediaAttachment card = picture("card");
  card.generated = true;
  return card;
}

PostVariant art(std::vector<MediaAttachment> media, std::vector<std::string> tags = {},
                std::optional<ArtworkDetails> details = ArtworkDetails{}) {
  PostVariant v;
  v.title = "Harbour at dusk";
  v.text = "Oil on canvas, painted over a week.";
  v.media = std::move(media);
  v.tags = std::move(tags);
  v.artwork = details;
  return v;
}

ConnectedAccount handoffAccount(const std::string& platformId) {
  ConnectedAccount a;
  a.id = platformId + ":handoff:1";
  a.platformId = platformId;
  a.tier = PlatformTier::handoff;
  a.displayName = platformId;
  return a;
}

std::vector<std::shared_ptr<ArtHandoffAdapter>> allSites() {
  return {std::make_shared<ArtfolAdapter>(),        std::make_shared<ArtStationAdapter>(),
          std::make_shared<BehanceAdapter>(),       std::make_shared<CaraAdapter>(),
          std::make_shared<FiveHundredPxAdapter>(), std::make_shared<FurAffinityAdapter>(),
          std::make_shared<ItakuAdapter>(),         std::make_shared<KofiAdapter>(),
          std::make_shared<NewgroundsAdapter>(),    std::make_shared<PixivAdapter>(),
          std::make_shared<WeasylAdapter>()};
}

std::shared_ptr<ArtHandoffAdapter> siteFor(const std::string& id) {
  for (auto& site : allSites())
    if (site->descriptor().id == id) return site;
  ADD_FAILURE() << "no site " << id;
  return nullptr;
}

std::vector<std::string> codes(const std::vector<ValidationIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) out.push_back(issue.code);
  return out;
}

const ValidationIssue* issueOf(const std::vector<ValidationIssue>& issues,
                               const std::string& code) {
  for (const auto& issue : issues)
    if (issue.code == code) return &issue;
  return nullptr;
}

std::vector<ValidationIssue> check(const std::string& id, const PostVariant& variant) {
  return siteFor(id)->validate(variant, handoffAccount(id));
}

HandoffPlan planOf(const std::string& id, const PostVariant& variant) {
  const auto plan = siteFor(id)->buildHandoff(variant, handoffAccount(id));
  EXPECT_TRUE(plan.has_value());
  return plan.value_or(HandoffPlan{});
}

std::string snippet(const HandoffPlan& plan, const std::string& label) {
  for (const auto& s : plan.snippets)
    if (s.label == label) return s.text;
  return "<none>";
}

// Each site's constants as its plan shows them, for a post with one picture and two tags.
TEST(ArtHandoffSites, EachSiteOpensItsOwnPageWithItsOwnShape) {
  struct Case {
    std::string id;
    std::string address;
    bool uploadPage;
    bool shares;
    std::optional<std::string> package;
    std::string tags;
  };
  const std::vector<Case> cases{
      {"artfol", "https://artfol.app/", false, true, std::nullopt, "ink, sea"},
      {"artstation", "https://www.artstation.com/myartstation/projects/new", true, false,
       std::nullopt, "NoAI, ink, sea"},
      {"behance", "https://www.behance.net/portfolio/editor", true, false, std::nullopt,
       "ink, sea"},
      {"cara", "https://cara.app/", false, true, "com.caraproject.app", "ink, sea"},
      {"fivehundredpx", "https://500px.com/", false, true, std::nullopt, "ink, sea"},
      {"furaffinity", "https://www.furaffinity.net/submit/", true, false, std::nullopt, "ink, sea"},
      {"itaku", "https://itaku.ee/new/image", true, false, std::nullopt, "ink, sea"},
      {"kofi", "https://ko-fi.com/", false, false, std::nullopt, "ink, sea"},
      {"newgrounds", "https://www.newgrounds.com/projects/art/new", true, false, std::nullopt,
       "ink, sea"},
      {"pixiv", "https://www.pixiv.net/illustration/create", true, true, "jp.pxv.android",
       "ink, sea"},
      {"weasyl", "https://www.weasyl.com/submit/visual", true, false, std::nullopt, "ink sea"},
  };
  ASSERT_EQ(cases.size(), allSites().size());
  const PostVariant variant = art({picture("p1"), textCard()}, {"ink", "", "sea"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto site = siteFor(c.id);
    const PlatformDescriptor d = site->descriptor();
    EXPECT_EQ(d.tiers, std::set<PlatformTier>{PlatformTier::handoff});
    EXPECT_TRUE(d.isArtPlatform());
    EXPECT_TRUE(d.media.mediaRequired);
    EXPECT_EQ(d.docsPath, "docs/platforms/" + c.id + ".md");

    const HandoffPlan plan = planOf(c.id, variant);
    EXPECT_EQ(plan.platformId, c.id);
    EXPECT_EQ(plan.webAddress, c.address);
    EXPECT_EQ(plan.appPackage, c.package);
    EXPECT_EQ(plan.method, c.shares ? HandoffMethod::shareSheet : HandoffMethod::manual);
    // The text card made from the text is not artwork and is not handed over.
    ASSERT_EQ(plan.media.size(), 1u);
    EXPECT_EQ(plan.media[0].id, "p1");
    EXPECT_EQ(plan.text, "Oil on canvas, painted over a week.");
    EXPECT_FALSE(plan.clipboardText.has_value());
    EXPECT_EQ(snippet(plan, "Title"), "Harbour at dusk");
    EXPECT_EQ(snippet(plan, "Tags"), c.tags);
    const std::string page = c.uploadPage ? d.displayName + "'s upload page" : d.displayName;
    const std::string opening = "1. " + page + " opens (sign in if asked).";
    EXPECT_EQ(plan.steps.substr(0, opening.size()), opening);
    EXPECT_EQ(plan.note, d.displayName +
                             " has no upload API that TOLVARA can use, so you upload the work on "
                             "its website yourself; TOLVARA prepares the title, description and "
                             "tags.");
    EXPECT_EQ(plan.desktopUri.has_value(), c.uploadPage);
    EXPECT_EQ(plan.desktopSteps.has_value(), c.uploadPage);
    if (c.uploadPage) {
      EXPECT_EQ(plan.desktopUri, c.address);
    }

    const std::string intro = site->connectIntro().value_or("");
    EXPECT_EQ(intro.rfind("**" + d.displayName +
                              " works by hand-off.** There is nothing to "
                              "create or sign in to.\n\n",
                          0),
              0u);
    EXPECT_TRUE(intro.ends_with(" only receives artwork: turn on **Artwork** under **Post to**."));
  }
}

// The whole plan of a site with both an upload page and an app: the form steps in order, and the
// extension's list holding only what the extension does not do itself.
TEST(ArtHandoffSites, PixivListsItsFormAndLeavesTheExtensionOnlyTheRest) {
  const HandoffPlan plan =
      planOf("pixiv", art({picture("p1"), picture("p2")}, {"ink"},
                          ArtworkDetails{.maturity = ArtworkMaturity::adult, .aiGenerated = true}));
  EXPECT_EQ(plan.steps,
            "1. pixiv's upload page opens (sign in if asked).\n"
            "2. Click **Save media to Downloads** here, then add the images in "
            "pixiv's file picker (drag the thumbnails to set the page order) (or drag them in).\n"
            "3. Copy the **Title** into **Title**.\n"
            "4. Paste the description into **Caption** (it is on the clipboard).\n"
            "5. Copy the **Tags** into **Tags**.\n"
            "6. Set **Age restriction** to **R-18** (**R-18G** for grotesque content).\n"
            "7. Set **AI-generated** to **Yes**.\n"
            "8. Click **Post**.");
  EXPECT_EQ(plan.desktopSteps,
            "1. pixiv's upload page opens in your browser (sign in if asked).\n"
            "2. The TOLVARA extension adds your files, title, description and tags. Copy anything "
            "it misses from here.\n"
            "3. Set **Age restriction** to **R-18** (**R-18G** for grotesque content).\n"
            "4. Set **AI-generated** to **Yes**.\n"
            "5. Click **Post**.");

  // Ko-fi has neither: no extension list, and a plain opening step.
  const HandoffPlan kofi = planOf("kofi", art({picture("p1")}));
  EXPECT_EQ(kofi.steps.substr(0, 38), "1. Ko-fi opens (sign in if asked).\n2. ");
  EXPECT_FALSE(kofi.desktopSteps.has_value());
}

TEST(ArtHandoffSites, StepsFollowTheFilesTitleTagsAndMaturity) {
  // Without files an app-sharing site falls back to a manual plan that asks for artwork.
  const HandoffPlan empty = planOf("artfol", art({textCard()}));
  EXPECT_EQ(empty.method, HandoffMethod::manual);
  EXPECT_TRUE(empty.media.empty());
  EXPECT_NE(empty.steps.find("\n3. Artfol needs your artwork: add an image in TOLVARA first.\n"),
            std::string::npos)
      << empty.steps;

  // A mixed post says "files"; a single picture "image".
  EXPECT_NE(planOf("artstation", art({picture("p"), clip("v")}))
                .steps.find("add the files in the project"),
            std::string::npos);
  EXPECT_NE(planOf("weasyl", art({picture("p")})).steps.find("add the image in"),
            std::string::npos);

  // ArtStation's own tags lead the list and are named in the tags step.
  PostVariant noAi = art({picture("p")}, {"ink", "sea", "boat"});
  const HandoffPlan artStation = planOf("artstation", noAi);
  EXPECT_EQ(snippet(artStation, "Tags"), "NoAI, ink, sea, boat");
  EXPECT_NE(artStation.steps.find("Copy the **Tags** into the tags field (they include NoAI)."),
            std::string::npos);
  noAi.artwork->aiGenerated = true;
  EXPECT_NE(planOf("artstation", noAi).steps.find("(they include NoAI and CreatedWithAI)."),
            std::string::npos);
  noAi.artwork = ArtworkDetails{.disallowAiTraining = false};
  EXPECT_NE(planOf("artstation", noAi)
                .steps.find("Copy the **Tags** into the tags "
                            "field.\n"),
            std::string::npos);

  // A tag limit keeps the first tags only.
  std::vector<std::string> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back("t" + std::to_string(i));
  EXPECT_EQ(snippet(planOf("behance", art({picture("p")}, twelve)), "Tags"),
            "t1, t2, t3, t4, t5, t6, t7, t8, t9, t10");

  // No title, description or tags: their steps and snippets are left out.
  PostVariant bare = art({picture("p")});
  bare.title.reset();
  bare.text = " ";
  const HandoffPlan plain = planOf("newgrounds", bare);
  EXPECT_TRUE(plain.snippets.empty());
  EXPECT_FALSE(plain.text.has_value());
  EXPECT_EQ(plain.steps.find("**Title**"), std::string::npos);

  // Ratings by maturity.
  struct Rating {
    std::string id;
    ArtworkMaturity maturity;
    std::string step;
  };
  for (const Rating& r : std::vector<Rating>{
           {"furaffinity", ArtworkMaturity::mature, "Set the rating to **Mature**."},
           {"weasyl", ArtworkMaturity::adult, "Set the rating to **Explicit**."},
           {"itaku", ArtworkMaturity::general, "Set **Maturity rating** to **SFW**."},
           {"newgrounds", ArtworkMaturity::general, " Work for everyone is rated E."},
           {"newgrounds", ArtworkMaturity::adult, " Explicit work is rated A."},
           {"behance", ArtworkMaturity::mature, "Tick **This project contains adult content**."},
           {"fivehundredpx", ArtworkMaturity::adult, "Turn on **NSFW**."}}) {
    EXPECT_NE(planOf(r.id, art({picture("p")}, {}, ArtworkDetails{.maturity = r.maturity}))
                  .steps.find(r.step),
              std::string::npos)
        << r.id << ": " << r.step;
  }
  // Without artwork details no rating step is offered.
  EXPECT_EQ(
      planOf("furaffinity", art({picture("p")}, {}, std::nullopt)).steps.find("Set the rating"),
      std::string::npos);
}

TEST(ArtHandoffSites, ItakuPicksItsPageByTheFilesAndHandsOverTheContentWarning) {
  EXPECT_EQ(planOf("itaku", art({clip("v")})).webAddress, "https://itaku.ee/new/video");
  EXPECT_EQ(planOf("itaku", art({picture("a"), picture("b")})).webAddress,
            "https://itaku.ee/new/images");
  EXPECT_EQ(planOf("itaku", art({picture("a"), textCard()})).webAddress,
            "https://itaku.ee/new/image");

  PostVariant warned = art({picture("a")});
  warned.contentWarning = "  flashing lights ";
  const HandoffPlan plan = planOf("itaku", warned);
  EXPECT_EQ(snippet(plan, "Content warning"), "flashing lights");
  EXPECT_NE(plan.steps.find("Copy the **Content warning** into the content warning field."),
            std::string::npos);
  // The extension copies the warning itself.
  EXPECT_EQ(plan.desktopSteps.value_or("").find("Content warning"), std::string::npos);
}

TEST(ArtHandoffSites, EverySiteTakesOnlyArtworkWithAFileItCanUse) {
  for (const auto& site : allSites()) {
    const PlatformDescriptor d = site->descriptor();
    SCOPED_TRACE(d.id);
    const auto account = handoffAccount(d.id);
    const auto notArt = site->validate(art({picture("p")}, {}, std::nullopt), account);
    const ValidationIssue* notArtwork = issueOf(notArt, "art.not_artwork");
    ASSERT_NE(notArtwork, nullptr);
    EXPECT_EQ(notArtwork->severity, IssueSeverity::error);
    EXPECT_EQ(notArtwork->field, "artwork");
    EXPECT_EQ(notArtwork->message,
              d.displayName + " only takes artwork. Turn on Artwork under Post to.");

    // A text card alone is no artwork; the general "media.required" never shows.
    const auto cardOnly = site->validate(art({textCard()}), account);
    const ValidationIssue* missing = issueOf(cardOnly, "art.media_required");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->field, "media");
    EXPECT_EQ(
        missing->message,
        d.displayName + (d.media.maxVideos > 0 ? " needs your artwork: add an image or a video"
                                               : " needs your artwork: add an image"));
    EXPECT_EQ(issueOf(cardOnly, "media.required"), nullptr);
    EXPECT_EQ(issueOf(site->validate(art({}), account), "media.required"), nullptr);
  }
  // A video counts only where the site takes videos.
  EXPECT_NE(issueOf(check("cara", art({clip("v")})), "art.media_required"), nullptr);
  EXPECT_EQ(issueOf(check("itaku", art({clip("v")})), "art.media_required"), nullptr);
}

TEST(ArtHandoffSites, SiteRulesWarnOrRefuse) {
  const ArtworkDetails ai{.aiGenerated = true};
  const ArtworkDetails mature{.maturity = ArtworkMaturity::mature};
  const ArtworkDetails adult{.maturity = ArtworkMaturity::adult};
  const std::vector<std::string> fiveTags{"ink", "sea", "boat", "dusk", "oil"};
  struct Case {
    std::string id;
    PostVariant variant;
    std::string code;
    IssueSeverity severity;
    std::string message;  // empty: not checked
  };
  const std::vector<Case> cases{
      {"artfol", art({picture("p")}, {}, ai), "artfol.ai", IssueSeverity::error,
       "Artfol does not accept AI-generated art"},
      {"artfol", art({picture("p")}, {}, adult), "artfol.adult", IssueSeverity::warning, ""},
      {"artstation", art({picture("p", 400, 800)}), "artstation.image_too_small",
       IssueSeverity::error,
       "An image is 400 x 800; ArtStation needs images larger than 400 x 400 "
       "pixels"},
      {"artstation", art({picture("p", 10'000, 2000)}), "artstation.image_too_large",
       IssueSeverity::error, ""},
      {"artstation", art({clip("v", 26'214'401)}), "artstation.video_size", IssueSeverity::warning,
       "ArtStation takes clips over 25 MB only with Premium"},
      {"artstation", art({picture("p")}, {}, mature), "artstation.mature", IssueSeverity::info, ""},
      {"behance", art({picture("p", 500, 300, "image/gif")}), "behance.cover_gif",
       IssueSeverity::warning, ""},
      {"behance", art({picture("a", 800, 900), picture("b", 900, 600)}), "behance.cover_size",
       IssueSeverity::warning, "A Behance cover needs an image of at least 808 x 632 pixels"},
      {"behance", art({picture("p")}, {}, adult), "behance.adult_content", IssueSeverity::info,
       "Tick \"This project contains adult content\" on Behance"},
      {"behance", art({picture("p")}, {}, ai), "behance.ai_tools", IssueSeverity::info, ""},
      {"cara", art({picture("p")}, {}, adult), "cara.adult", IssueSeverity::error, ""},
      {"cara", art({picture("p")}, {}, mature), "cara.mature", IssueSeverity::warning, ""},
      {"cara", art({picture("p")}, {}, ai), "cara.ai", IssueSeverity::warning, ""},
      {"fivehundredpx", art({picture("p")}, {}, mature), "fivehundredpx.nsfw", IssueSeverity::info,
       ""},
      {"furaffinity", art({picture("p")}, {"ink", "ab", "sea"}), "furaffinity.keywords",
       IssueSeverity::warning, ""},
      {"furaffinity", art({picture("p")}, {std::string(300, 'a'), std::string(201, 'b')}),
       "furaffinity.keywords_length", IssueSeverity::warning,
       "The keywords are 502 characters; Fur Affinity takes 500"},
      {"furaffinity", art({picture("p")}, fiveTags, ai), "furaffinity.ai", IssueSeverity::error,
       ""},
      {"itaku", art({picture("p")}, {"ink", " ", "sea"}), "itaku.tags", IssueSeverity::warning,
       "Itaku needs at least 5 tags (2 given)"},
      {"itaku", art({picture("p", 1200, 900, "image/png", 10'485'761)}, fiveTags),
       "itaku.image_size", IssueSeverity::warning, ""},
      {"itaku",
       art({picture("a", 1200, 900, "image/png", 100'000'000),
            picture("b", 1200, 900, "image/png", 174'857'600)},
           fiveTags),
       "itaku.batch_size", IssueSeverity::warning,
       "The images are 262.1 MB together; free Itaku accounts take 250 MB per upload"},
      {"itaku", art({clip("v", 262'144'001)}, fiveTags), "itaku.video_size", IssueSeverity::warning,
       ""},
      {"itaku", art({picture("p")}, fiveTags, ai), "itaku.ai", IssueSeverity::error, ""},
      {"kofi", art({picture("p", 1200, 900, "image/png", 26'214'401)}), "kofi.image_size",
       IssueSeverity::warning, ""},
      {"kofi", art({picture("p")}, {}, adult), "kofi.adult", IssueSeverity::warning, ""},
      {"newgrounds", art({picture("p")}, {}, ai), "newgrounds.ai", IssueSeverity::warning, ""},
      {"pixiv",
       art({picture("a", 1200, 900, "image/png", 104'857'600),
            picture("b", 1200, 900, "image/png", 104'857'601)}),
       "pixiv.post_too_large", IssueSeverity::error,
       "The images are 200.0 MB together; pixiv takes up to 200 MB per post"},
      {"pixiv", art({picture("p")}, {"short", std::string(31, 'x')}), "pixiv.tag_too_long",
       IssueSeverity::warning, "pixiv tags are up to 30 characters: #" + std::string(31, 'x')},
      {"weasyl", art({picture("p")}, {"ink"}), "weasyl.tags", IssueSeverity::warning,
       "Weasyl needs at least 2 tags (1 given)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " " + c.code);
    const auto issues = check(c.id, c.variant);
    const ValidationIssue* found = issueOf(issues, c.code);
    ASSERT_NE(found, nullptr) << ::testing::PrintToString(codes(issues));
    EXPECT_EQ(found->severity, c.severity);
    if (!c.message.empty()) {
      EXPECT_EQ(found->message, c.message);
    }
  }
}

TEST(ArtHandoffSites, SiteRulesStayQuietWithinTheLimits) {
  const std::vector<std::string> fiveTags{"ink", "sea", "boat", "dusk", "oil"};
  // Every ArtStation image is checked on its own; 401 by 401 and 9,999 wide pass.
  const auto artStation =
      check("artstation", art({picture("a", 401, 401), picture("b", 9999, 500),
                               picture("c", 300, 300), picture("d", 200, 900)}));
  const auto found = codes(artStation);
  EXPECT_EQ(std::count(found.begin(), found.end(), "artstation.image_too_small"), 2);
  EXPECT_EQ(issueOf(artStation, "artstation.image_too_large"), nullptr);
  // One large JPEG beside small ones is a good Behance cover; an image of unknown size may be.
  EXPECT_EQ(issueOf(check("behance", art({picture("a", 900, 700), picture("b", 300, 200)})),
                    "behance.cover_size"),
            nullptr);
  MediaAttachment unknown = picture("u");
  unknown.width.reset();
  EXPECT_EQ(issueOf(check("behance", art({unknown, picture("b", 300, 200)})), "behance.cover_size"),
            nullptr);
  EXPECT_EQ(issueOf(check("behance", art({picture("g", 900, 700, "image/gif"), picture("j")})),
                    "behance.cover_gif"),
            nullptr);
  // Without artwork details Artfol and Cara add nothing of their own.
  EXPECT_TRUE(siteFor("cara")->siteIssues(art({picture("p")}, {}, std::nullopt)).empty());
  EXPECT_TRUE(siteFor("artfol")->siteIssues(art({picture("p")}, {}, std::nullopt)).empty());
  // Within every limit the sites with tag rules are content.
  for (const char* id : {"furaffinity", "itaku", "weasyl", "pixiv", "kofi"}) {
    EXPECT_TRUE(siteFor(id)->siteIssues(art({picture("p")}, fiveTags)).empty()) << id;
  }
}

TEST(ArtHandoffSites, AccountsAreLabelsAndNothingIsPosted) {
  ArtStationAdapter site;
  HttpSettings http{.logger = Logger("http")};
  AdapterContext context(
      nullptr, TolvaraHttp(http), nullptr, [](const std::string&) {},
      [](const MediaAttachment&) { return std::string(); },
      AdapterContextOptions{.log = Logger("art")});
  const ConnectResult connected =
      site.connect(PlatformTier::handoff, {{"label", "  inkwell "}}, context);
  EXPECT_EQ(connected.account.id.rfind("artstation:handoff:", 0), 0u);
  EXPECT_EQ(connected.account.displayName, "inkwell");
  EXPECT_TRUE(connected.secrets.empty());
  EXPECT_THROW((void)site.connect(PlatformTier::openApi, {}, context), ConnectException);

  const PublishResult result = site.publish(art({picture("p")}), connected.account, {}, context);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::unsupported);

  // Behance's photo rule keeps pictures under 32 megapixels.
  EXPECT_EQ(BehanceAdapter().photoFit(connected.account).maxPixels, 32'000'000);
  EXPECT_FALSE(ArtfolAdapter().photoFit(connected.account).maxPixels.has_value());
}

}  // namespace
}  // namespace tolvara::art_sites
