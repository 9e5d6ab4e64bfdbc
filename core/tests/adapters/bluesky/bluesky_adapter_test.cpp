// The adapter without a real server: checks, hand-off, renewal timing and the publishing steps
// a real server cannot show (the video service, link-card pages), against a small fake.
#include "adapters/bluesky/bluesky_adapter.h"

#include <gtest/gtest.h>

#include <mutex>

#include "adapters/adapter_exception.h"
#include "adapters/bluesky/bluesky_fixture.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "support/local_server.h"
#include "support/manual_clock.h"
#include "util/base64.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

const std::string kPng = *base64UrlDecode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg"
    "==");

std::string jwtEndingAt(Timestamp end) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(end.time_since_epoch());
  return "eyJhbGciOiJIUzI1NiJ9." +
         base64UrlEncodeUnpadded("{\"exp\":" + std::to_string(seconds.count()) + "}") + ".sig";
}

// What a PDS, the video service and a web page answer, recorded.
class FakeBluesky {
 public:
  FakeBluesky() {
    auto& s = server_.server();
    s.Post("/xrpc/com.atproto.repo.uploadBlob", [this](const httplib::Request& r,
                                                       httplib::Response& a) {
      std::unique_lock lock(mutex);
      if (auto trouble = blobTrouble) {
        lock.unlock();
        if (trouble(a, server_)) return;
        lock.lock();
      }
      blobs.push_back(r.get_header_value("Content-Type") + ":" + std::to_string(r.body.size()));
      a.set_content(R"({"blob":{"$type":"blob","ref":{"$link":"bafyblob)" +
                        std::to_string(blobs.size()) + R"("},"mimeType":")" +
                        r.get_header_value("Content-Type") + R"(","size":)" +
                        std::to_string(r.body.size()) + "}}",
                    "application/json");
    });
    s.Post("/xrpc/com.atproto.repo.createRecord",
           [this](const httplib::Request& r, httplib::Response& a) {
             std::lock_guard lock(mutex);
             records.push_back(Json::parse(r.body));
             const std::string n = std::to_string(records.size());
             a.set_content(R"({"uri":"at://did:plc:me/app.bsky.feed.post/rk)" + n +
                               R"(","cid":"cid)" + n + "\"}",
                           "application/json");
           });
    s.Post("/xrpc/com.atproto.server.refreshSession", [this](const httplib::Request& r,
                                                             httplib::Response& a) {
      std::lock_guard lock(mutex);
      refreshes.push_back(r.get_header_value("Authorization"));
      a.set_content(
          Json{{"accessJwt", freshAccess}, {"refreshJwt", "refresh-2"}, {"did", "did:plc:me"}}
              .dump(),
          "application/json");
    });
    s.Post("/xrpc/com.atproto.server.createSession", [](const httplib::Request&,
                                                        httplib::Response& a) {
      a.set_content(R"({"accessJwt":"a","refreshJwt":"r","did":"did:plc:me","active":false})",
                    "application/json");
    });
    s.Get("/xrpc/com.atproto.identity.resolveHandle",
          [](const httplib::Request&, httplib::Response& a) {
            a.status = 400;
            a.set_content(R"({"error":"InvalidRequest","message":"Unable to resolve handle"})",
                          "application/json");
          });
    s.Get("/xrpc/com.atproto.server.getServiceAuth",
          [this](const httplib::Request& r, httplib::Response& a) {
            std::lock_guard lock(mutex);
            serviceAuth = r.get_param_value("aud") + " " + r.get_param_value("lxm");
            a.set_content(R"({"token":"service-token"})", "application/json");
          });
    s.Post("/xrpc/app.bsky.video.uploadVideo", [this](const httplib::Request& r,
                                                      httplib::Response& a) {
      std::lock_guard lock(mutex);
      videoUpload = r.get_param_value("did") + " " + r.get_param_value("name") + " " +
                    r.get_header_value("Authorization") + " " + r.get_header_value("Content-Type");
      a.set_content(R"({"jobId":"job-1","state":"JOB_STATE_CREATED"})", "application/json");
    });
    s.Get("/xrpc/app.bsky.video.getJobStatus", [this](const httplib::Request&,
                                                      httplib::Response& a) {
      std::lock_guard lock(mutex);
      const int poll = ++jobPolls;
      if (poll <= 3) {
        a.set_content(R"({"jobStatus":{"jobId":"job-1","state":"JOB_STATE_ENCODING","progress":)" +
                          std::string(poll == 3 ? "55" : "40") + "}}",
                      "application/json");
        return;
      }
      a.status = 409;  // already known: the answer still holds the blob
      a.set_content(
          R"({"jobStatus":{"jobId":"job-1","state":"JOB_STATE_COMPLETED","blob":{"$type":"blob","ref":{"$link":"bafyvideo"},"mimeType":"video/mp4","size":4}}})",
          "application/json");
    });
    s.Get("/page", [](const httplib::Request&, httplib::Response& a) {
      a.set_content(R"(<html><head><meta property="og:title" content="Menu &amp; more">
        <meta property="og:description" content="Today's coffee">
        <meta property="og:image" content="/thumb.png"></head></html>)",
                    "text/html; charset=utf-8");
    });
    s.Get("/thumb.png",
          [](const httplib::Request&, httplib::Response& a) { a.set_content(kPng, "image/png"); });
    server_.start();
  }

  std::string base() const { return server_.url("/").substr(0, server_.url("/").size() - 1); }

  std::mutex mutex;
  std::vector<std::string> blobs;
  std::vector<Json> records;
  std::vector<std::string> refreshes;
  std::string serviceAuth;
  std::string videoUpload;
  int jobPolls = 0;
  std::string freshAccess = "fresh-access";
  // Answers an upload in place of the PDS when it returns true.
  std::function<bool(httplib::Response&, const testing::LocalHttpServer&)> blobTrouble;

 private:
  testing::LocalHttpServer server_;
};

class BlueskyAdapterTest : public BlueskyFakeFixture<FakeBluesky> {
 protected:
  PublishResult publish(const PostVariant& variant, const ConnectedAccount& target) {
    auto context = makeContext();
    return adapter.publish(variant, target, {{"access_token", "access-1"}}, *context);
  }

  MediaAttachment media(const std::string& id, const std::string& type, std::size_t bytes,
                        std::optional<std::string> name = std::nullopt) {
    files[id] = type == "image/png" && bytes == kPng.size() ? kPng : std::string(bytes, 'v');
    MediaAttachment m;
    m.id = id;
    m.path = "/media/" + id;
    m.mimeType = type;
    m.sizeBytes = static_cast<std::int64_t>(bytes);
    m.fileName = std::move(name);
    return m;
  }
};

std::vector<std::string> codesOf(const std::vector<ValidationIssue>& issues) {
  std::vector<std::string> codes;
  for (const auto& issue : issues) {
    if (issue.code.starts_with("bluesky.")) codes.push_back(issue.code);
  }
  return codes;
}

TEST_F(BlueskyAdapterTest, ChecksWhatBlueskyCannotCarry) {
  const MediaAttachment picture = media("p", "image/png", kPng.size());
  struct Case {
    std::string name;
    PostVariant variant;
    PlatformTier tier;
    std::vector<std::string> codes;
  };
  PostVariant bytes = post(std::string(3001, 'a'));
  PostVariant hidden = post("hi");
  hidden.visibility = Visibility::followers;
  hidden.contentWarning = "spoilers";
  PostVariant sensitive = post("hi");
  sensitive.sensitive = true;
  PostVariant labelled = post("hi https://example.com");
  labelled.media = {picture};
  labelled.extra = Json{{"bluesky.selfLabel", "gore"}};
  PostVariant mediaLater = post("a https://example.com");
  mediaLater.threadParts = {"a https://example.com", "b"};
  mediaLater.media = {picture};
  mediaLater.mediaPartIndexes = {1};
  const std::vector<Case> cases = {
      {"bytes", bytes, PlatformTier::openApi, {"bluesky.text_bytes"}},
      {"private with a warning",
       hidden,
       PlatformTier::openApi,
       {"bluesky.always_public", "bluesky.no_cw"}},
      {"sensitive text", sensitive, PlatformTier::openApi, {"bluesky.label_media_only"}},
      {"label and link beside media",
       labelled,
       PlatformTier::openApi,
       {"bluesky.bad_label", "bluesky.no_link_card"}},
      {"hand-off media",
       labelled.copyWith({.extra = Json::object()}),
       PlatformTier::handoff,
       {"bluesky.no_link_card", "bluesky.handoff_media"}},
      // The card goes on the first part; media further on leave it in place.
      {"thread with media after its first part", mediaLater, PlatformTier::openApi, {}},
      {"thread with media on its first part",
       mediaLater.copyWith({.mediaPartIndexes = std::vector<std::int64_t>{0}}),
       PlatformTier::openApi,
       {"bluesky.no_link_card"}},
      {"card switched off",
       labelled.copyWith({.extra = Json{{"bluesky.linkCard", false}}}),
       PlatformTier::openApi,
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codesOf(adapter.validate(c.variant, account(c.tier))), c.codes) << c.name;
  }
  const auto issues = adapter.validate(post("#" + std::string(70, 'x')), account());
  ASSERT_EQ(codesOf(issues), std::vector<std::string>{"bluesky.tag_too_long"});
  EXPECT_EQ(issues.back().message,
            "#xxxxxxxxxxxxxxxxxxxx… is longer than 64 characters and will not be clickable");
  const auto bad = adapter.validate(labelled, account());
  EXPECT_NE(
      std::find_if(
          bad.begin(), bad.end(),
          [](const ValidationIssue& i) {
            return i.message ==
                   "Unknown Bluesky label \"gore\"; use one of sexual, nudity, porn, graphic-media";
          }),
      bad.end());
  const auto thread = adapter.validate(
      post("a").copyWith({.threadParts = std::vector<std::string>{"a", std::string(3001, 'b')}}),
      account());
  EXPECT_NE(std::find_if(thread.begin(), thread.end(),
                         [](const ValidationIssue& i) {
                           return i.message ==
                                  "Part 2 is 3001 bytes; Bluesky allows 3000 UTF-8 bytes per post";
                         }),
            thread.end());
}

// On a computer the browser extension fills the composer, so the plan carries its own address
// and steps there instead of the phone's share-sheet ones.
TEST_F(BlueskyAdapterTest, HandoffPlansHaveDesktopStepsForTheExtension) {
  struct Case {
    bool media;
    bool thread;
    std::string steps;
  };
  const std::vector<Case> cases = {
      {false, false,
       "1. The Bluesky composer opens with your text filled in (sign in if asked).\n"
       "2. Check the text and select **Post**."},
      {false, true,
       "1. The Bluesky composer opens with your text filled in (sign in if asked), and the "
       "TOLVARA browser extension adds the other 2 posts of the thread.\n"
       "2. Check the post and select **Post all**."},
      {true, false,
       "1. The Bluesky composer opens with your text filled in (sign in if asked), and the "
       "TOLVARA browser extension adds your images or video.\n"
       "2. Check the post, add alt text and select **Post**."},
      {true, true,
       "1. The Bluesky composer opens with your text filled in (sign in if asked), and the "
       "TOLVARA browser extension adds your images or video and the other 2 posts of the "
       "thread.\n"
       "2. Check the post, add alt text and select **Post all**."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.media ? "media" : "text") + (c.thread ? ", thread" : ""));
    PostVariant variant = post("one & two");
    if (c.thread) {
      variant =
          variant.copyWith({.threadParts = std::vector<std::string>{"one & two", "three", "four"}});
    }
    if (c.media) variant.media = {media("p", "image/png", kPng.size())};
    const HandoffPlan plan = *adapter.buildHandoff(variant, account(PlatformTier::handoff));
    EXPECT_EQ(plan.desktopUri, "https://bsky.app/intent/compose?text=one%20%26%20two");
    EXPECT_EQ(plan.desktopSteps, c.steps);
    EXPECT_NE(plan.desktopSteps, plan.steps);
  }
}

TEST_F(BlueskyAdapterTest, HandoffPlansAndAccounts) {
  const PostVariant thread =
      post("first & one").copyWith({.threadParts = std::vector<std::string>{"first & one", "two"}});
  const HandoffPlan plan = *adapter.buildHandoff(thread, account(PlatformTier::handoff));
  EXPECT_EQ(plan.method, HandoffMethod::webIntent);
  EXPECT_EQ(plan.intentUri, "https://bsky.app/intent/compose?text=first%20%26%20one");
  EXPECT_EQ(plan.text, "first & one\n\ntwo");
  EXPECT_NE(plan.steps.find("3. Only the first part is prefilled"), std::string::npos);
  EXPECT_EQ(plan.note, std::nullopt);

  PostVariant withMedia = post("look");
  withMedia.media = {media("p", "image/png", kPng.size())};
  const HandoffPlan share = *adapter.buildHandoff(withMedia, account(PlatformTier::handoff));
  EXPECT_EQ(share.method, HandoffMethod::shareSheet);
  EXPECT_TRUE(share.note);

  auto context = makeContext();
  const auto unnamed = adapter.connect(PlatformTier::handoff, {}, *context);
  EXPECT_EQ(unnamed.account.id, "bluesky:handoff:default");
  EXPECT_EQ(unnamed.account.displayName, "Bluesky (hand-off)");
  EXPECT_TRUE(unnamed.secrets.empty());
  const auto named =
      adapter.connect(PlatformTier::handoff, {{"handle", " @Writer.Example"}}, *context);
  EXPECT_EQ(named.account.id, "bluesky:handoff:writer.example");
  EXPECT_EQ(named.account.handle, "@writer.example");
  try {
    (void)adapter.connect(PlatformTier::byokApi, {}, *context);
    FAIL();
  } catch (const ConnectException& failure) {
    EXPECT_EQ(failure.message(), "Bluesky does not support the Your own API keys tier");
  }
  EXPECT_EQ(publish(post("x"), account(PlatformTier::handoff)).error->kind,
            PublishErrorKind::unsupported);
}

TEST_F(BlueskyAdapterTest, InactiveAccountsAndBadPostAddressesAreRefused) {
  auto context = makeContext();
  try {
    (void)adapter.connect(PlatformTier::openApi,
                          {{"identifier", "me.test"},
                           {"app_password", "ABCD-efgh-1234-mnop"},
                           {"service", fake.base()}},
                          *context);
    FAIL() << "an inactive account signed in";
  } catch (const ConnectException& failure) {
    EXPECT_EQ(failure.message(), "This Bluesky account is not active and cannot post.");
    EXPECT_EQ(failure.field(), std::nullopt);
  }
  const BlueskyApi api(*context, fake.base(), "access-1");
  try {
    (void)api.getPostRef("at://did:plc:me/app.bsky.feed.post");
    FAIL() << "read a post from half an address";
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().message,
              "Not a Bluesky post address: at://did:plc:me/app.bsky.feed.post");
  }
}

TEST_F(BlueskyAdapterTest, RenewsOnlyWhenTheAccessTokenEndsWithinFiveMinutes) {
  auto context = makeContext();
  const AccountSecrets later{{"access_token", jwtEndingAt(clock.now() + 10min)},
                             {"refresh_token", "refresh-1"},
                             {"app_password", "abcd-efgh-ijkl-mnop"}};
  EXPECT_EQ(adapter.refreshSecrets(account(), later, *context), std::nullopt);
  EXPECT_TRUE(fake.refreshes.empty());

  fake.freshAccess = jwtEndingAt(clock.now() + 2h);
  AccountSecrets soon = later;
  soon["access_token"] = jwtEndingAt(clock.now() + 4min);
  const auto renewed = adapter.refreshSecrets(account(), soon, *context);
  ASSERT_TRUE(renewed);
  EXPECT_EQ(fake.refreshes, std::vector<std::string>{"Bearer refresh-1"});
  EXPECT_EQ(renewed->at("access_token"), fake.freshAccess);
  EXPECT_EQ(renewed->at("refresh_token"), "refresh-2");
  EXPECT_EQ(renewed->at("app_password"), "abcd-efgh-ijkl-mnop");
  EXPECT_EQ(renewed->at("expires_at"), formatTimestamp(clock.now() + 2h));

  // A server address in clear text off this machine is never used for the tokens.
  ConnectedAccount remote = account();
  remote.config["service"] = "http://pds.example.com";
  remote.config["pds"] = "http://pds.example.com";
  EXPECT_EQ(BlueskyAdapter::serviceOf(remote), "https://bsky.social");
  EXPECT_EQ(publish(post("x"), remote).error->message,
            "This Bluesky account is missing its server details; reconnect it");
}

TEST_F(BlueskyAdapterTest, PostsALinkCardWithItsThumbnail) {
  // The card comes from the post's own link; the same address in the text, written with the
  // server's IP address, is a clickable link of the text.
  PostVariant variant = post("menu at " + fake.base() + "/page");
  variant.link = fake.base() + "/page";
  variant.language = "english";
  const PublishResult result = publish(variant, account());
  ASSERT_TRUE(result.success) << result.toString();
  ASSERT_EQ(fake.records.size(), 1u);
  const Json& record = fake.records[0]["record"];
  EXPECT_FALSE(record.contains("langs"));
  const std::string address = fake.base() + "/page";
  ASSERT_EQ(record["facets"].size(), 1u) << record.dump();
  EXPECT_EQ(record["facets"][0]["index"]["byteStart"], 8);
  EXPECT_EQ(record["facets"][0]["index"]["byteEnd"], 8 + address.size());
  EXPECT_EQ(record["facets"][0]["features"][0]["uri"], address);
  const Json& external = record["embed"]["external"];
  EXPECT_EQ(record["embed"]["$type"], "app.bsky.embed.external");
  EXPECT_EQ(external["uri"], fake.base() + "/page");
  EXPECT_EQ(external["title"], "Menu & more");
  EXPECT_EQ(external["description"], "Today's coffee");
  EXPECT_EQ(external["thumb"]["mimeType"], "image/png");
  EXPECT_EQ(fake.blobs, std::vector<std::string>{"image/png:" + std::to_string(kPng.size())});
  EXPECT_EQ(result.remoteUrl, "https://bsky.app/profile/me.test/post/rk1");

  // Switched off, the link stays in the text only.
  variant.extra = Json{{"bluesky.linkCard", false}};
  ASSERT_TRUE(publish(variant, account()).success);
  EXPECT_FALSE(fake.records[1]["record"].contains("embed"));
}

TEST_F(BlueskyAdapterTest, AThumbnailThatFailsLeavesTheCardWithoutItsImage) {
  struct Case {
    std::string name;
    std::function<bool(httplib::Response&, const testing::LocalHttpServer&)> trouble;
  };
  const std::vector<Case> cases{
      {"an answer without a blob",
       [](httplib::Response& a, const testing::LocalHttpServer&) {
         a.set_content(R"({"size":4})", "application/json");
         return true;
       }},
      {"no answer in time",
       [](httplib::Response& a, const testing::LocalHttpServer& server) {
         (void)server.stopping().waitOpen(1500ms);
         a.set_content("{}", "application/json");
         return true;
       }},
  };
  httpTimeout = 300ms;
  PostVariant variant = post("menu");
  variant.link = fake.base() + "/page";
  for (const Case& c : cases) {
    fake.blobTrouble = c.trouble;
    logs.clear();
    const std::size_t before = fake.records.size();
    const PublishResult result = publish(variant, account());
    ASSERT_TRUE(result.success) << c.name << ": " << result.toString();
    ASSERT_EQ(fake.records.size(), before + 1) << c.name;
    const Json& external = fake.records.back()["record"]["embed"]["external"];
    EXPECT_EQ(external["title"], "Menu & more") << c.name;
    EXPECT_FALSE(external.contains("thumb")) << c.name;
    EXPECT_NE(std::find_if(logs.begin(), logs.end(),
                           [](const std::string& line) {
                             return line.starts_with(
                                        "warn: Bluesky: link-card image upload "
                                        "failed (") &&
                                    line.ends_with("); posting the card without it");
                           }),
              logs.end())
        << c.name;
  }
}

TEST_F(BlueskyAdapterTest, PostsAVideoThroughTheVideoService) {
  PostVariant variant = post("clip");
  variant.media = {media("v", "video/mp4", 4, "clip.MOV")};
  variant.media[0].altText = "A clip";
  const PublishResult result = publish(variant, account());
  ASSERT_TRUE(result.success) << result.toString();
  EXPECT_EQ(fake.serviceAuth, "did:web:127.0.0.1 com.atproto.repo.uploadBlob");
  EXPECT_EQ(fake.videoUpload, "did:plc:me clip.MOV.mp4 Bearer service-token video/mp4");
  const Json& embed = fake.records[0]["record"]["embed"];
  EXPECT_EQ(embed["$type"], "app.bsky.embed.video");
  EXPECT_EQ(embed["video"]["ref"]["$link"], "bafyvideo");
  EXPECT_EQ(embed["alt"], "A clip");
  EXPECT_TRUE(fake.blobs.empty());
  EXPECT_EQ(std::count(progress.begin(), progress.end(), "Bluesky is processing the video (40%)"),
            1);
  EXPECT_EQ(std::count(progress.begin(), progress.end(), "Bluesky is processing the video (55%)"),
            1);
}

TEST_F(BlueskyAdapterTest, ImagesOverTwoMegabytesAreRefusedBeforeAnyRecord) {
  PostVariant variant = post("big");
  variant.media = {media("fits", "image/jpeg", 2000000, "fits.jpg"),
                   media("big", "image/jpeg", 2000001, "big.jpg")};
  // The file grew after it was measured: the bytes read are what counts.
  variant.media[1].sizeBytes = 1000;
  const PublishResult result = publish(variant, account());
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::validation);
  EXPECT_EQ(result.error->message,
            "big.jpg is 2000001 bytes; Bluesky accepts images up to 2000000 bytes (2 MB). Resize "
            "or compress it and try again.");
  EXPECT_TRUE(fake.records.empty());
  EXPECT_EQ(fake.blobs, std::vector<std::string>{"image/jpeg:2000000"});
}

}  // namespace
}  // namespace tolvara
