#include <gtest/gtest.h>

#include "adapters/tumblr/tumblr_fixture.h"
#include "handoff/handoff_plan.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_exception.h"
#include "support/bytes_media_host.h"

namespace tolvara {
namespace {

class TumblrChecksTest : public TumblrFixture {
 protected:
  std::vector<std::string> codes(const PostVariant& variant, const ConnectedAccount& account) {
    std::vector<std::string> out;
    for (const ValidationIssue& issue : adapter.validate(variant, account)) {
      if (issue.code.rfind("tumblr.", 0) == 0 || issue.code.rfind("schedule.", 0) == 0 ||
          issue.code == "account.no_blog" || issue.code == "media.gif_too_large" ||
          issue.code == "text.too_many_blocks" || issue.code == "text.too_many_links" ||
          issue.code == "tags.comma" || issue.code == "visibility.public" ||
          issue.code == "handoff.media" || issue.code == "media.alt_too_long") {
        out.push_back(issue.code);
      }
    }
    return out;
  }
  std::string message(const PostVariant& variant, const std::string& code) {
    for (const ValidationIssue& issue : adapter.validate(variant, oauth2Account().account)) {
      if (issue.code == code) return issue.message;
    }
    return "";
  }
};

TEST_F(TumblrChecksTest, TumblrsOwnLimitsAndOptions) {
  const ConnectedAccount account = oauth2Account().account;
  using Codes = std::vector<std::string>;
  MediaAttachment gif;
  gif.id = "g";
  gif.mimeType = "image/gif";
  gif.sizeBytes = 10'485'760;
  PostVariant atLimit = post("x");
  atLimit.media = {gif};
  EXPECT_EQ(codes(atLimit, account), Codes{});
  atLimit.media[0].sizeBytes += 1;
  EXPECT_EQ(codes(atLimit, account), Codes{"media.gif_too_large"});

  std::string lines;
  for (int i = 0; i < 991; ++i) lines += "line\n";
  PostVariant blocks = post(lines);
  blocks.title = "T";
  MediaAttachment photo;
  photo.id = "p";
  photo.mimeType = "image/jpeg";
  for (int i = 0; i < 7; ++i) blocks.media.push_back(photo);
  EXPECT_EQ(codes(blocks, account), Codes{});  // 999 blocks and room for the link
  blocks.media.push_back(photo);
  EXPECT_EQ(codes(blocks, account), Codes{"text.too_many_blocks"});

  std::string domains;
  for (int i = 0; i < 101; ++i) domains += "site" + std::to_string(i) + ".com ";
  EXPECT_EQ(codes(post(domains), account), Codes{"text.too_many_links"});

  PostVariant options = post("  ");
  options.extra = Json{{"tumblrPostType", "  "}, {"state", "later"}};
  options.tags = {"a,b"};
  options.visibility = Visibility::followers;
  EXPECT_EQ(codes(options, account), (Codes{"tags.comma", "tumblr.state", "visibility.public"}));
  options.extra = Json{{"tumblrPostType", "Quote"}};
  EXPECT_EQ(codes(options, account),
            (Codes{"tags.comma", "tumblr.quote_empty", "visibility.public"}));
  options.extra = Json{{"tumblrPostType", "poem"}};
  EXPECT_EQ(message(options, "tumblr.post_type"),
            "Unknown Tumblr post type \"poem\"; choose quote, chat or audio (or leave it "
            "automatic)");
  PostVariant audio = post("no link here");
  audio.extra = Json{{"tumblrPostType", "audio"}};
  EXPECT_EQ(codes(audio, account), Codes{"tumblr.audio_url"});
}

TEST_F(TumblrChecksTest, ScheduledPostsTumblrCannotHold) {
  const ConnectedAccount account = oauth2Account().account;
  PostVariant video = post("clip");
  MediaAttachment clip;
  clip.id = "v";
  clip.mimeType = "video/mp4";
  clip.sizeBytes = 314'572'800;
  video.media = {clip};
  video.scheduledAt = clock.now() + std::chrono::seconds(300 + 2047);
  EXPECT_EQ(message(video, "schedule.too_soon"),
            "Tumblr needs the post at least 39 minutes before its publishing time; TOLVARA keeps "
            "this schedule itself");
  video.scheduledAt = clock.now() + std::chrono::seconds(300 + 2048);
  EXPECT_EQ(message(video, "schedule.too_soon"), "");

  PostVariant draft = post("d");
  draft.extra = Json{{"state", "draft"}};
  draft.scheduledAt = clock.now() + std::chrono::hours(3);
  EXPECT_EQ(message(draft, "schedule.state"),
            "Tumblr can only hold queued posts, not drafts; TOLVARA keeps this schedule itself");

  ConnectedAccount handoff = account;
  handoff.tier = PlatformTier::handoff;
  handoff.config = Json::object();
  EXPECT_EQ(codes(draft, handoff), std::vector<std::string>{});
  ConnectedAccount noBlog = account;
  noBlog.config["blogName"] = "";
  EXPECT_EQ(codes(post("x"), noBlog), std::vector<std::string>{"account.no_blog"});
}

using TumblrHandoffTest = TumblrFixture;

QueryParameters shareQuery(const HandoffPlan& plan) {
  const auto url = Url::parse(*plan.intentUri);
  return parseQueryString(url->query.value_or(""));
}

TEST_F(TumblrHandoffTest, TextQuoteAndAudioPlans) {
  const ConnectedAccount account;
  PostVariant text = post("Look at this");
  text.link = "https://example.com/a";
  text.tags = {"art"};
  const HandoffPlan plan = *adapter.buildHandoff(text, account);
  EXPECT_EQ(shareQuery(plan), (QueryParameters{{"posttype", "link"},
                                               {"content", "https://example.com/a"},
                                               {"caption", "Look at this"},
                                               {"canonicalUrl", "https://example.com/a"},
                                               {"tags", "art"}}));
  EXPECT_EQ(plan.steps,
            "1. Tumblr opens a new post with your text and tags filled in (sign in if asked; the "
            "draft survives the sign-in).\n2. If anything is missing, paste it: the text is on "
            "the clipboard, the tags are listed below.\n3. Click **Post now**.");
  EXPECT_EQ(plan.method, HandoffMethod::webIntent);
  EXPECT_EQ(plan.text, "Look at this\n\nhttps://example.com/a");
  EXPECT_EQ(plan.desktopUri, server.base() + "/new/link");
  EXPECT_EQ(plan.desktopSteps,
            "1. Tumblr opens a new link post (sign in if asked), and the TOLVARA browser "
            "extension adds the link, the text and your tags.\n2. If the tags are missing, click "
            "Tumblr's tags field, then **Insert** next to Tags in the TOLVARA panel (they are "
            "also listed below).\n3. Check the post, then click **Post now**.");

  PostVariant quote = post("To be");
  quote.extra = Json{{"tumblrPostType", "quote"}, {"tumblrQuoteSource", "Hamlet"}};
  const HandoffPlan quoted = *adapter.buildHandoff(quote, account);
  EXPECT_EQ(shareQuery(quoted),
            (QueryParameters{{"posttype", "quote"}, {"content", "To be"}, {"caption", "Hamlet"}}));
  EXPECT_EQ(quoted.snippets.at(0).label, "Quote source");

  PostVariant audio = post("listen");
  audio.extra = Json{{"tumblrPostType", "audio"}};
  const HandoffPlan listen = *adapter.buildHandoff(audio, account);
  EXPECT_EQ(listen.method, HandoffMethod::manual);
  EXPECT_FALSE(listen.intentUri.has_value());
  EXPECT_EQ(listen.steps,
            "1. Tumblr opens a new audio post (sign in if asked).\n2. Then paste your text below "
            "it: it is on the clipboard.\n3. Click **Post now**.");
}

class HostForTest : public testing::BytesMediaHost {
 public:
  std::string id() const override { return "test"; }
  std::string name() const override { return "Test host"; }
  std::optional<std::int64_t> maxBytes() const override { return limit; }
  std::string verifiedMessage() const override { return "ok"; }
  HostedMedia upload(const MediaAttachment& file, const std::string&,
                     std::optional<std::chrono::seconds> ttl, const TolvaraHttp*) override {
    ttls.push_back(ttl);
    if (static_cast<int>(uploaded.size()) == cancelAt) OperationCancelledException::raise(false);
    if (static_cast<int>(uploaded.size()) == failAt) {
      throw MediaHostException("Test host is full", "test");
    }
    uploaded.push_back(file.id);
    return HostedMedia{
        .hostId = "test", .url = "https://media.example/" + file.id + ",x", .handle = file.id};
  }
  void delete_(const HostedMedia& media) override { deletedHandles.push_back(*media.handle); }
  void verify() override {}

  std::optional<std::int64_t> limit;
  int failAt = -1;
  int cancelAt = -1;  // the run is cancelled while this upload (from 0) goes out
  std::vector<std::string> uploaded;
  std::vector<std::string> deletedHandles;
  std::vector<std::optional<std::chrono::seconds>> ttls;
};

TEST_F(TumblrHandoffTest, PhotosGoThroughTheMediaHostWhenTheyCan) {
  const ConnectedAccount account;
  PostVariant variant = post("Photos");
  variant.media = {media("p1", "image/jpeg", "ONE"), media("p2", "image/png", "TWO"),
                   media("p3", "image/png", "THREE")};
  auto host = std::make_shared<HostForTest>();

  {
    auto context = makeContext(std::chrono::seconds(10), host);
    const HandoffPlan plan = *adapter.prepareHandoff(variant, account, *context);
    EXPECT_EQ(host->uploaded, (std::vector<std::string>{"p1", "p2", "p3"}));
    EXPECT_EQ(host->ttls.front(), std::chrono::seconds(86400));
    const QueryParameters query = shareQuery(plan);
    EXPECT_EQ(query.at(1), (std::pair<std::string, std::string>{
                               "content",
                               "https://media.example/p1%2Cx,https://media.example/p2%2Cx,"
                               "https://media.example/p3%2Cx"}));
    EXPECT_EQ(plan.webAddress, server.base() + "/new/photo");
  }

  // The second of three fails: the first copy is removed and the plain media plan remains.
  host = std::make_shared<HostForTest>();
  host->failAt = 1;
  {
    auto context = makeContext(std::chrono::seconds(10), host);
    const HandoffPlan plan = *adapter.prepareHandoff(variant, account, *context);
    EXPECT_EQ(host->deletedHandles, std::vector<std::string>{"p1"});
    EXPECT_FALSE(plan.intentUri.has_value());
    EXPECT_NE(plan.note->find("not filled in this time. Test host is full."), std::string::npos)
        << *plan.note;
  }

  // Cancelled during the third: the copies already placed are removed all the same.
  host = std::make_shared<HostForTest>();
  host->cancelAt = 2;
  {
    auto context = makeContext(std::chrono::seconds(10), host);
    EXPECT_THROW((void)adapter.prepareHandoff(variant, account, *context),
                 OperationCancelledException);
    EXPECT_EQ(host->deletedHandles, (std::vector<std::string>{"p1", "p2"}));
  }

  // Too large for the host, or the extension fills the page: nothing is uploaded.
  host = std::make_shared<HostForTest>();
  host->limit = 4;
  {
    auto context = makeContext(std::chrono::seconds(10), host);
    const HandoffPlan plan = *adapter.prepareHandoff(variant, account, *context);
    EXPECT_TRUE(host->uploaded.empty());
    EXPECT_NE(plan.note->find("The photo p3 is larger than Test host accepts."), std::string::npos);
  }
  host->limit.reset();
  {
    auto context = makeContext(std::chrono::seconds(10), host, true);
    (void)adapter.prepareHandoff(variant, account, *context);
    EXPECT_TRUE(host->uploaded.empty());
  }
}

TEST_F(TumblrHandoffTest, AVideoAloneIsAVideoPlan) {
  PostVariant variant = post("");
  variant.media = {media("v", "video/mp4", "VID")};
  const HandoffPlan plan = *adapter.buildHandoff(variant, ConnectedAccount{});
  EXPECT_EQ(plan.method, HandoffMethod::shareSheet);
  EXPECT_EQ(plan.webAddress, server.base() + "/new/video");
  EXPECT_NE(plan.steps.find("saves the video with friendly names and opens the folder), open "
                            "Tumblr's new video post and drag the video into it."),
            std::string::npos)
      << plan.steps;
  EXPECT_EQ(plan.note->find("media host"), std::string::npos);
}

}  // namespace
}  // namespace tolvara
