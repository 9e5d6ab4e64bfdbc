// WordPress publishing steps that a real site rarely shows on demand: the featured-image choice,
// sound files with their track details, terms that cannot be made or already exist, an upload
// answered without an address, and withdrawing a held post once the route or the post is gone.
// The local site answers the REST routes as WordPress does, with its error bodies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blogs_fixture.h"
#include "adapters/blogs_a/wordpress_adapter.h"
#include "adapters/blogs_a/wordpress_api.h"
#include "support/local_server.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;

void wordPressAnswer(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=UTF-8");
}

Json wordPressError(const std::string& code, const std::string& message, int status) {
  return Json{{"code", code}, {"message", message}, {"data", {{"status", status}}}};
}

class WordPressRestSite {
 public:
  WordPressRestSite() {
    auto& s = http_.server();
    s.Post("/wp-json/wp/v2/media", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req, res)) return;
      std::lock_guard lock(mutex);
      const std::string disposition = req.get_header_value("Content-Disposition");
      const std::string name = disposition.substr(disposition.find("filename=\"") + 10);
      uploads.push_back(name.substr(0, name.find('"')) + " " +
                        req.get_header_value("Content-Type"));
      Json item{{"id", 100 + static_cast<int>(uploads.size())}};
      if (uploadAnswer) {
        item = *uploadAnswer;
      } else {
        item["source_url"] = site() + "/wp-content/uploads/" + name.substr(0, name.find('"'));
      }
      wordPressAnswer(res, 201, item);
    });
    s.Post(R"(/wp-json/wp/v2/media/(\d+))",
           [this](const httplib::Request& req, httplib::Response& res) {
             if (!authorised(req, res)) return;
             std::lock_guard lock(mutex);
             mediaUpdates.push_back(req.matches[1].str() + " " + req.body);
             wordPressAnswer(res, 200, Json{{"id", std::stoi(req.matches[1].str())}});
           });
    for (const char* taxonomy : {"tags", "categories"}) {
      const std::string route = std::string("/wp-json/wp/v2/") + taxonomy;
      s.Get(route, [this](const httplib::Request& req, httplib::Response& res) {
        if (!authorised(req, res)) return;
        wordPressAnswer(res, 200, Json::array());  // nothing stored under any name
      });
      s.Post(route, [this, taxonomy](const httplib::Request& req, httplib::Response& res) {
        if (!authorised(req, res)) return;
        const std::string name = Json::parse(req.body).value("name", "");
        std::lock_guard lock(mutex);
        termRequests.push_back(std::string(taxonomy) + ":" + name);
        if (name == "Refused") {
          return wordPressAnswer(
              res, 403,
              wordPressError("rest_cannot_create",
                             "Sorry, you are not allowed to create terms in this taxonomy.", 403));
        }
        if (name == "Existing") {
          Json body = wordPressError(
              "term_exists", "A term with the name provided already exists in this taxonomy.", 400);
          body["data"]["term_id"] = 77;
          return wordPressAnswer(res, 400, body);
        }
        if (name == "Broken") {
          return wordPressAnswer(
              res, 400, wordPressError("rest_invalid_param", "Invalid parameter(s): name", 400));
        }
        wordPressAnswer(res, 201, Json{{"id", 200 + static_cast<int>(termRequests.size())}});
      });
    }
    s.Post("/wp-json/wp/v2/posts", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req, res)) return;
      std::lock_guard lock(mutex);
      posts.push_back(Json::parse(req.body));
      wordPressAnswer(
          res, 201,
          postAnswer.value_or(Json{{"id", 41}, {"status", "publish"}, {"link", site() + "/p/"}}));
    });
    s.Delete(R"(/wp-json/wp/v2/posts/(\d+))", [this](const httplib::Request& req,
                                                     httplib::Response& res) {
      if (!authorised(req, res)) return;
      std::lock_guard lock(mutex);
      deletes.push_back(req.matches[1].str() + " force=" + req.get_param_value("force"));
      if (deleteMode == "gone") {
        return wordPressAnswer(res, 404,
                               wordPressError("rest_post_invalid_id", "Invalid post ID.", 404));
      }
      if (deleteMode == "no route") {
        return wordPressAnswer(
            res, 404,
            wordPressError("rest_no_route",
                           "No route was found matching the URL and request method.", 404));
      }
      if (deleteMode == "html") {
        res.status = 404;
        return res.set_content("<html><body>Page not found</body></html>",
                               "text/html; charset=UTF-8");
      }
      wordPressAnswer(res, 200, Json{{"deleted", true}});
    });
    http_.start();
  }

  std::string site() const { return "http://127.0.0.1:" + std::to_string(http_.port()); }

  std::mutex mutex;
  std::optional<Json> uploadAnswer;
  std::optional<Json> postAnswer;  // what a made post is answered with
  std::string deleteMode = "deleted";
  std::vector<std::string> uploads;
  std::vector<std::string> mediaUpdates;
  std::vector<std::string> termRequests;
  std::vector<Json> posts;
  std::vector<std::string> deletes;

 private:
  bool authorised(const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") == WordPressApi::authorization("alice", "abcdefgh")) {
      return true;
    }
    wordPressAnswer(res, 401,
                    wordPressError("incorrect_password",
                                   "The provided password is an invalid "
                                   "application password.",
                                   401));
    return false;
  }

  testing::LocalHttpServer http_;
};

class WordPressPublishTest : public BlogsFixture {
 protected:
  WordPressPublishTest() {
    account.id = "wordpress:5@127.0.0.1";
    account.platformId = "wordpress";
    account.tier = PlatformTier::openApi;
    account.displayName = "Alice (Fake)";
    account.config =
        Json{{"site", site.site()}, {"restBase", site.site() + "/wp-json/"}, {"username", "alice"}};
  }

  PublishResult publish(const PostVariant& variant) {
    auto context = makeContext();
    return adapter.publish(variant, account, {{"app_password", "abcdefgh"}}, *context);
  }

  MediaAttachment song(const std::string& id, std::optional<AudioTags> tags) {
    MediaAttachment m = gif(id, "Not for sound");
    m.mimeType = "audio/mpeg";
    m.path = "/media/" + id + ".mp3";
    m.fileName = id + ".mp3";
    m.audioTags = std::move(tags);
    return m;
  }

  std::string uploaded(const std::string& file) const {
    return site.site() + "/wp-content/uploads/" + file;
  }

  WordPressRestSite site;
  WordPressAdapter adapter;
  ConnectedAccount account;
};

TEST_F(WordPressPublishTest, TheFeaturedImageIsTheFirstPictureUnlessSwitchedOff) {
  PostVariant variant = post("Pictures", "Two pictures.");
  variant.media = {gif("first", "One"), gif("second", "Two")};
  ASSERT_TRUE(publish(variant).success);
  Json sent = site.posts.back();
  EXPECT_EQ(sent["featured_media"], 101);
  std::string content = sent["content"];
  EXPECT_THAT(content, ::testing::Not(HasSubstr(uploaded("first.gif"))));
  EXPECT_THAT(content, HasSubstr("<img src=\"" + uploaded("second.gif") + "\" alt=\"Two\"/>"));

  variant.extra = Json{{"featuredImage", false}};
  ASSERT_TRUE(publish(variant).success);
  sent = site.posts.back();
  EXPECT_FALSE(sent.contains("featured_media"));
  content = sent["content"];
  const auto first = content.find("<img src=\"" + uploaded("first.gif") + "\" alt=\"One\"/>");
  const auto second = content.find("<img src=\"" + uploaded("second.gif") + "\" alt=\"Two\"/>");
  ASSERT_NE(first, std::string::npos) << content;
  ASSERT_NE(second, std::string::npos) << content;
  EXPECT_LT(first, second);
}

TEST_F(WordPressPublishTest, PicturesBoundToParagraphsFollowTheirWords) {
  PostVariant variant = post("My trip", "Day one\n\nWe walked.\n\nDay two\n\nRain.");
  variant.media = {gif("first", "One"), gif("second", "Two"), gif("third", "Three")};
  variant.paragraphMedia = {{0, {"first"}}, {1, {"second"}}, {3, {"third"}}};
  ASSERT_TRUE(publish(variant).success);
  const Json sent = site.posts.back();
  EXPECT_EQ(sent["featured_media"], 101);
  const auto figure = [&](const std::string& file, const std::string& alt) {
    return "<figure class=\"wp-block-image\"><img src=\"" + uploaded(file) + "\" alt=\"" + alt +
           "\"/></figure>";
  };
  EXPECT_EQ(sent["content"],
            "<p>Day one</p>\n\n<p>We walked.</p>\n\n" + figure("second.gif", "Two") +
                "\n\n<p>Day two</p>\n\n<p>Rain.</p>\n\n" + figure("third.gif", "Three"));
}

// A document made into a thread goes out as one post with the document's headings and lists.
TEST_F(WordPressPublishTest, ADocumentsHeadingsAndListsStayInTheBody) {
  PostVariant variant = post("My trip", "Day one\n\nWe walked.\n\nBy sea\n\n1. boat\n2. oars");
  variant.media = {gif("first", "One"), gif("second", "Two")};
  variant.paragraphMedia = {{1, {"second"}}};
  variant.blockStyles = {{.text = "Day one", .kind = TextBlockKind::heading, .level = 2},
                         {.text = "By sea", .kind = TextBlockKind::heading, .level = 3},
                         {.text = "1. boat\n2. oars", .kind = TextBlockKind::list}};
  ASSERT_TRUE(publish(variant).success);
  EXPECT_EQ(
      site.posts.back()["content"],
      "<h2>Day one</h2>\n\n<p>We walked.</p>\n\n<figure class=\"wp-block-image\"><img src=\"" +
          uploaded("second.gif") +
          "\" alt=\"Two\"/></figure>\n\n<h3>By "
          "sea</h3>\n\n<ol>\n<li>boat</li>\n<li>oars</li>\n</ol>");
}

TEST_F(WordPressPublishTest, ASoundFileGoesInAnAudioBlockWithItsTrackDetails) {
  PostVariant variant = post("Listen", "A new song.");
  variant.media = {
      song("tide", AudioTags{.title = "Tide", .artist = "Ana", .album = "Sea", .year = 2024}),
      song("demo", std::nullopt)};
  const PublishResult result = publish(variant);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(site.uploads, (std::vector<std::string>{"tide.mp3 audio/mpeg", "demo.mp3 audio/mpeg"}));
  // Track details for the tagged file only, and no alt text for either.
  const Json details{{"title", "Tide"},
                     {"caption", "Ana – Tide (Sea, 2024)"},
                     {"description", "Ana – Tide (Sea, 2024)"}};
  EXPECT_EQ(site.mediaUpdates, std::vector<std::string>{"101 " + details.dump()});
  EXPECT_THAT(progress, ::testing::Contains("Adding the track details to sound file 1"));

  const Json& sent = site.posts.back();
  EXPECT_FALSE(sent.contains("featured_media"));
  const std::string content = sent["content"];
  EXPECT_THAT(content, HasSubstr("<!-- wp:audio {\"id\":101} -->\n<figure class=\"wp-block-audio\">"
                                 "<audio controls src=\"" +
                                 uploaded("tide.mp3") +
                                 "\"></audio><figcaption class=\"wp-element-caption\">Ana – Tide "
                                 "(Sea, 2024)</figcaption></figure>\n<!-- /wp:audio -->"));
  EXPECT_THAT(content, HasSubstr("<!-- wp:audio {\"id\":102} -->\n<figure class=\"wp-block-audio\">"
                                 "<audio controls src=\"" +
                                 uploaded("demo.mp3") + "\"></audio></figure>"));
}

TEST_F(WordPressPublishTest, TermsThatExistAreReusedAndRefusedOnesAreLeftOut) {
  PostVariant variant = post("Terms", "Body");
  variant.tags = {"Existing", "#Refused", "Fresh"};
  variant.extra = Json{{"categories", "Refused, Existing"}};
  const PublishResult result = publish(variant);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(site.termRequests,
            (std::vector<std::string>{"tags:Existing", "tags:Refused", "tags:Fresh",
                                      "categories:Refused", "categories:Existing"}));
  const Json& sent = site.posts.back();
  EXPECT_EQ(sent["tags"], (Json{77, 203}));
  EXPECT_EQ(sent["categories"], (Json{77}));
  EXPECT_TRUE(logged("WordPress: not allowed to create tags \"Refused\"; skipping it"));
  EXPECT_TRUE(logged("WordPress: not allowed to create categories \"Refused\"; skipping it"));

  // Any other refusal stops the post before it is made.
  const std::size_t made = site.posts.size();
  variant.tags = {"Broken"};
  const PublishResult failed = publish(variant);
  ASSERT_FALSE(failed.success);
  EXPECT_EQ(failed.error->kind, PublishErrorKind::validation);
  EXPECT_EQ(failed.error->message, "WordPress tags \"Broken\": Invalid parameter(s): name");
  EXPECT_EQ(site.posts.size(), made);
}

TEST_F(WordPressPublishTest, AnUploadAnsweredWithoutItsAddressStopsThePost) {
  for (const Json& answer : {Json{{"id", 101}}, Json{{"id", 101}, {"source_url", "  "}},
                             Json{{"source_url", "http://x/a.gif"}}}) {
    SCOPED_TRACE(answer.dump());
    site.uploads.clear();
    site.uploadAnswer = answer;
    PostVariant variant = post("Upload", "Body");
    variant.media = {gif("a"), gif("b")};
    const PublishResult result = publish(variant);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, PublishErrorKind::platform);
    EXPECT_EQ(result.error->message, "WordPress upload 1/2: WordPress did not return a media id");
    EXPECT_FALSE(result.error->retryable);
    EXPECT_EQ(site.uploads.size(), 1u);
  }
  EXPECT_TRUE(site.posts.empty());
}

TEST_F(WordPressPublishTest, APostMadeWithoutAUsableIdIsUnconfirmedNeverRepeated) {
  const std::vector<std::pair<const char*, Json>> cases = {
      {"a path", Json{{"id", "41/../42"}}},
      {"dot dot", Json{{"id", ".."}}},
      {"a slash", Json{{"id", "a/b"}}},
      {"a signed text", Json{{"id", "+41"}}},
      {"a fraction", Json{{"id", 41.5}}},
      {"negative", Json{{"id", -41}}},
      {"zero", Json{{"id", 0}}},
      {"huge", Json{{"id", 1e300}}},
      {"a list", Json{{"id", Json::array({41})}}},
      {"null", Json{{"id", nullptr}}},
      {"missing", Json{{"status", "publish"}}},
  };
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(name);
    site.posts.clear();
    site.postAnswer = answer;
    const PublishResult result = publish(post("A title", "Text."));
    ASSERT_FALSE(result.success);
    EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
    EXPECT_FALSE(result.error->retryable);
    EXPECT_THAT(result.error->message, HasSubstr("could not confirm this"));
    EXPECT_EQ(result.remoteId, std::nullopt);
    EXPECT_EQ(site.posts.size(), 1u);
  }
  // A text of digits is how some plugins rewrite the id: it is taken.
  site.postAnswer = Json{{"id", "41"}, {"status", "publish"}};
  const PublishResult digits = publish(post("A title", "Text."));
  ASSERT_TRUE(digits.success) << digits.error->message;
  EXPECT_EQ(digits.remoteId, "41");
}

TEST_F(WordPressPublishTest, WithdrawingAHeldPostWhenThePostOrTheRouteIsGone) {
  const PublishResult held =
      PublishResult::scheduled("41", Timestamp(std::chrono::seconds(1900000000)));
  auto context = makeContext();
  adapter.cancelScheduled(held, account, {{"app_password", "abcdefgh"}}, *context);
  EXPECT_TRUE(logged("WordPress post 41 deleted"));

  // Deleted in WordPress already: nothing left to do.
  site.deleteMode = "gone";
  adapter.cancelScheduled(held, account, {{"app_password", "abcdefgh"}}, *context);
  EXPECT_TRUE(logged("WordPress post 41 no longer exists"));

  struct Case {
    std::string mode;
    PublishErrorKind kind;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"no route", PublishErrorKind::configuration,
            "Removing the scheduled WordPress post: the WordPress REST route is missing on "
            "127.0.0.1: No route was found matching the URL and request method. Reconnect the "
            "account so TOLVARA can find the API again."},
           {"html", PublishErrorKind::platform,
            "Removing the scheduled WordPress post: HTTP 404 from 127.0.0.1"},
       }) {
    SCOPED_TRACE(c.mode);
    site.deleteMode = c.mode;
    try {
      adapter.cancelScheduled(held, account, {{"app_password", "abcdefgh"}}, *context);
      ADD_FAILURE() << "withdrawn";
    } catch (const AdapterException& failure) {
      EXPECT_EQ(failure.error().kind, c.kind);
      EXPECT_EQ(failure.error().message, c.message);
    }
  }
  EXPECT_EQ(site.deletes, std::vector<std::string>(4, "41 force=true"));

  // Without the post's number nothing is sent.
  try {
    adapter.cancelScheduled(PublishResult::scheduled("draft-7", Timestamp{}), account,
                            {{"app_password", "abcdefgh"}}, *context);
    ADD_FAILURE() << "withdrawn";
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().kind, PublishErrorKind::configuration);
  }
  EXPECT_EQ(site.deletes.size(), 4u);
}

}  // namespace
}  // namespace tolvara
